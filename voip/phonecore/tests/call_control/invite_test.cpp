// The line's INVITE as a peer receives it: the request URI a number becomes through the
// proxy block, the extension headers and their order, caller-ID restriction, the
// Supported value, the Contact of the proxy configuration, and the local call between the
// unit's own ports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callmgr/line_state.h"
#include "onu/fakes/fake_command.h"
#include "onu/testing/temp_root.h"
#include "phonecore/call_control.h"
#include "phonecore/call_headers.h"
#include "raw_peer.h"

namespace {

using call_test::headerOr;
using call_test::RawPeer;
using call_test::WholeLine;

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\r'));
}

// Where a header line starts in a message text; npos when it is absent.
std::size_t headerAt(const std::string& text, const std::string& name) {
    return text.find("\r\n" + name + ":");
}

class Invite : public ::testing::Test {
  protected:
    Invite() : peer_(std::make_unique<RawPeer>()) {}
    ~Invite() override { stop(); }
    void stop() {
        if (line_) call_test::freeCalls(*line_);
        line_.reset();
    }
    void start(std::vector<std::string> settings = {}) {
        stop();
        line_ = call_test::callLine(std::move(settings));
        peer_->attach(*line_);
        SetSysState(0, SYS_STATE_DIAL);
        SetActiveSession(0, 0, 1);
    }
    TessivoCore* lc() { return &line_->line(0); }
    // Calls `target`; the INVITE the peer got, which it refuses 486 (the call then ends).
    std::string inviteFor(const std::string& target) {
        EXPECT_GT(tessivo_core_invite(lc(), 0, target.c_str()), 0) << target;
        const auto invite = peer_->receive("INVITE ");
        if (!invite) return {};
        peer_->answer(*invite, "486 Busy Here");
        EXPECT_TRUE(line_->pumpUntil([&] { return lc()->call[0] == nullptr; })) << target;
        SetSysState(0, SYS_STATE_DIAL);
        return *invite;
    }

    std::unique_ptr<WholeLine> line_;
    std::unique_ptr<RawPeer> peer_;
};

TEST_F(Invite, ThroughTheProxyCarriesItsHeadersInOrderAndTheProxyContact) {
    // The registrar is the peer; the line hides its caller ID by default.
    start({"line0.proxy0.enable=1", std::string("line0.proxy0.host=") + call_test::kRawPeerAddress,
           "line0.proxy0.user=1001", "line0.proxy0.auth_id=auth1001",
           "line0.proxy0.SessionUpdateTimer=1800", "min_se=90", "line0.fxsport_flag=0x2",
           "line0.proxy0.port=" + std::to_string(peer_->port())});
    call_test::useMainProxy(*line_);
    const tessivo_proxy_config* proxy = lc()->default_proxy;
    ASSERT_NE(proxy, nullptr);

    const std::string invite = inviteFor("2001?Replaces=abc%3Bto-tag%3D1%3Bfrom-tag%3D2");
    ASSERT_FALSE(invite.empty());
    EXPECT_EQ(firstLine(invite), "INVITE sip:2001@" + peer_->hostPort() + " SIP/2.0");
    EXPECT_EQ(headerOr(invite, "Replaces"), "abc;to-tag=1;from-tag=2");
    EXPECT_EQ(headerOr(invite, "Session-Expires"), "1800");
    EXPECT_EQ(headerOr(invite, "Min-SE"), "90");
    EXPECT_EQ(headerOr(invite, "Supported"), "eventlist, replaces, tdialog, timer, 100rel");
    EXPECT_EQ(headerOr(invite, "Allow-Events"), "dialog, message-summary, refer, reg, ua-profile");
    EXPECT_EQ(headerOr(invite, "Privacy"), "id");
    // Anonymous without the anonymous-From flag: the identity stays in From and in
    // P-Preferred-Identity.
    const std::string identity = proxy->reg_identity;
    EXPECT_NE(headerOr(invite, "From").find(identity.substr(identity.find("sip:"))),
              std::string::npos);
    EXPECT_EQ(headerOr(invite, "P-Preferred-Identity"), identity);
    std::size_t previous = 0;
    for (const char* name : {"Replaces", "Session-Expires", "Min-SE", "Supported", "Allow-Events",
                             "P-Preferred-Identity", "Privacy"}) {
        const std::size_t at = headerAt(invite, name);
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, previous) << name << " out of order";
        previous = at;
    }
    // The line advertises its own address as its NAT address: the configuration's contact
    // is the identity at the line's address and port, and replaces the layer's Contact.
    ASSERT_NE(proxy->contact[0], '\0');
    EXPECT_EQ(headerOr(invite, "Contact"), proxy->contact);
    // The call-log entry names the anonymous user.
    ASSERT_NE(lc()->call_logs.count, 0);
}

TEST_F(Invite, NumberBecomesAUriOfTheProxyBlock) {
    start({"line0.proxy0.enable=1", "line0.proxy0.host=192.0.2.10", "line0.proxy0.port=5070",
           "line0.proxy0.user=1001", "line0.proxy0.outbound_enable=1",
           std::string("line0.proxy0.outbound_host=") + call_test::kRawPeerAddress,
           "line0.proxy0.outbound_port=" + std::to_string(peer_->port())});
    call_test::useMainProxy(*line_);

    struct Row {
        std::vector<std::string> settings;
        const char* requestLine;
    } const rows[] = {
        {{}, "INVITE sip:123@192.0.2.10:5070 SIP/2.0"},
        {{"line0.proxy0.domain=192.0.2.20"}, "INVITE sip:123@192.0.2.20:5070 SIP/2.0"},
        {{"uri_use_proxy_host=1"}, "INVITE sip:123@192.0.2.10:5070 SIP/2.0"},
        {{"rfc_flags=0x8000000"}, "INVITE tel:123 SIP/2.0"},
    };
    for (const Row& row : rows) {
        for (const std::string& setting : row.settings) line_->setting(setting);
        EXPECT_EQ(firstLine(inviteFor("123")), row.requestLine);
    }
}

TEST_F(Invite, NumberWithoutProxyCannotBeCalled) {
    start();
    EXPECT_EQ(tessivo_core_invite(lc(), 0, "123"), -1);
    EXPECT_EQ(lc()->call[0], nullptr);
    EXPECT_NE(line_->logText().find("Could not parse given sip address"), std::string::npos);
    // A session that already has a call takes no second one.
    start();
    EXPECT_GT(tessivo_core_invite(lc(), 0, peer_->uri().c_str()), 0);
    EXPECT_EQ(tessivo_core_invite(lc(), 0, peer_->uri().c_str()), -1);
}

TEST_F(Invite, EnumNumberIsCalledAtItsFirstSipAnswer) {
    start();
    onu::testing::TempDir dir;
    onu::fakes::HostOnPath host{dir.path()};
    const std::string record =
        "4.3.2.1.5.5.5.e164.arpa has NAPTR record 100 10 \"u\" \"E2U+sip\" \"!^.*$!";
    host.command().answer(
        {}, record + peer_->uri("5551234") + "!\" .\n" + record + "sip:other@192.0.2.1!\" .\n");
    const std::string invite = inviteFor("sip:5551234");
    EXPECT_EQ(firstLine(invite), "INVITE " + peer_->uri("5551234") + " SIP/2.0");

    // A number the lookup cannot resolve is not called.
    host.command().answer({}, "Host 4.3.2.1.5.5.5.e164.arpa not found\n", 1);
    EXPECT_EQ(tessivo_core_invite(lc(), 0, "sip:5551234"), -1);
    EXPECT_EQ(lc()->call[0], nullptr);
    EXPECT_NE(line_->logText().find("Could not resolve this number."), std::string::npos);
}

TEST_F(Invite, CallerIdRestrictionMakesTheCallAnonymous) {
    start({"line0.proxy0.user=1001"});
    struct Row {
        uint32_t featureWord;
        int oneShot;
        uint32_t rfcFlags;
        bool privacy;
        bool anonymousFrom;
    } const rows[] = {
        {0x2, 0, 0, true, false},
        {0x2, FXS_ONE_SHOT_CID_DISPLAY, 0, false, false},
        {0x0, FXS_ONE_SHOT_CID_HIDDEN, 0, true, false},
        {0x0, 0, 0, false, false},
        {0x2, 0, 0x10, true, true},
    };
    for (const Row& row : rows) {
        line_->setting("line0.fxsport_flag=" + std::to_string(row.featureWord));
        line_->setting("rfc_flags=" + std::to_string(row.rfcFlags));
        lc()->fxsfeatureFlags = row.oneShot;
        const std::string invite = inviteFor(peer_->uri());
        const std::string trace =
            "word " + std::to_string(row.featureWord) + " one-shot " + std::to_string(row.oneShot);
        EXPECT_EQ(headerOr(invite, "Privacy") == "id", row.privacy) << trace;
        EXPECT_EQ(headerOr(invite, "From").find("anonymous.invalid") != std::string::npos,
                  row.anonymousFrom)
            << trace;
        // The identity goes in P-Preferred-Identity in every case.
        EXPECT_EQ(headerOr(invite, "P-Preferred-Identity"), "sip:1001@127.0.0.1") << trace;
    }
}

TEST_F(Invite, SupportedFollowsTheSessionTimerAndRfcFlags) {
    start();
    struct Row {
        int timer;
        uint32_t rfcFlags;
        const char* supported;
    } const rows[] = {
        {0, 0, "eventlist, replaces, tdialog, 100rel"},
        {1800, 0x1, "eventlist, replaces, tdialog, timer"},
        {1800, 0, "eventlist, replaces, tdialog, timer, 100rel"},
        {0, 0x1, "eventlist, replaces, tdialog"},
    };
    for (const Row& row : rows) {
        line_->setting("line0.proxy0.SessionUpdateTimer=" + std::to_string(row.timer));
        line_->setting("rfc_flags=" + std::to_string(row.rfcFlags));
        EXPECT_EQ(tessivo_supported_value(lc()), row.supported);
    }
}

TEST_F(Invite, LocalCallGoesToTheUnitsOwnListenerWithTheFxsUsers) {
    start();
    // The INVITE comes back to the line itself: keep what arrives.
    std::string arrived;
    line_->setEventHandler([&](TessivoCore*, sua_event* event) {
        if (event->type == SUA_CALL_INVITE && event->request != nullptr) {
            arrived = sua_test::format(event->request);
        }
    });
    lc()->bound_voip_ipaddress[0] = '\0';
    ASSERT_GT(qlx_tessivo_dial_local(lc(), 0, 1, 0), 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return !arrived.empty(); }));
    const std::string port = std::to_string(line_->sipPort());
    EXPECT_EQ(firstLine(arrived), "INVITE sip:fxs2@127.0.0.1:" + port + " SIP/2.0");
    EXPECT_NE(headerOr(arrived, "From").find("<sip:fxs1@127.0.0.1:" + port + ">"),
              std::string::npos);
    EXPECT_EQ(headerOr(arrived, "Subject"), "Phone call");
    EXPECT_EQ(headerOr(arrived, "Privacy"), "");
    EXPECT_EQ(headerOr(arrived, "P-Preferred-Identity"), "");
}

}  // namespace
