// Transfer and redirection against a raw UDP peer: the Refer-To that replaces a session's
// dialog (target from the remote target or the call log, tags in the right places,
// escaped as a URI header), the REFER that carries it, and the 302 with a new Contact.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "phonecore/call.h"
#include "phonecore/call_log.h"
#include "phonecore/line_core.h"
#include "phonecore/transfer.h"
#include "sipcore/alloc.h"
#include "sipcore/dialog.h"
#include "sipcore/name_addr.h"
#include "sipcore/url.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_records.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace {

using sua_exchange::answerTo;
using sua_exchange::headerOr;
using sua_exchange::requestText;
using sua_test::EventGuard;
using sua_test::Layer;
using sua_test::Locked;
using sua_test::Peer;
using sua_test::waitEvent;

std::string escapedHeader(const std::string& text) {
    char* escaped = sipc_url_escape_header(text.c_str());
    std::string out = escaped;
    sipc_mem_release(escaped);
    return out;
}

class Transfer : public ::testing::Test {
  protected:
    Transfer() {
        layer_.listen();
        std::memset(&lc_, 0, sizeof lc_);
        for (int ssid = 0; ssid < 2; ++ssid) {
            std::memset(&calls_[ssid], 0, sizeof calls_[ssid]);
            std::memset(&logs_[ssid], 0, sizeof logs_[ssid]);
            calls_[ssid].lc = &lc_;
            calls_[ssid].log = &logs_[ssid];
            calls_[ssid].did = -1;
            lc_.call[ssid] = &calls_[ssid];
        }
    }

    // A call of the layer that the peer answers with `contact`; the dialog id, with the
    // Call-ID and the layer's tag of the INVITE.
    int answeredCall(const std::string& contact, std::string& callId, std::string& localTag) {
        {
            Locked lock;
            sipc_message_record* invite = nullptr;
            const std::string to = "<sip:200@" + peer_.hostPort() + ">";
            EXPECT_EQ(sua_call_make_invite(&invite, to.c_str(), "<sip:unit@127.0.0.2>", "", "",
                                           layer_.socket()),
                      0);
            EXPECT_GT(sua_call_start_invite(invite), 0);
        }
        const auto invite = peer_.receiveStarting("INVITE ");
        if (!invite) return -1;
        callId = headerOr(*invite, "Call-ID");
        const std::string from = headerOr(*invite, "From");
        localTag = from.substr(from.find(";tag=") + 5);
        peer_.send(
            answerTo(*invite, "200 OK", contact.empty() ? "" : "Contact: " + contact + "\n", "R"),
            layer_.port());
        EventGuard answered{waitEvent(SUA_CALL_ANSWERED)};
        if (answered.event == nullptr) return -1;
        Locked lock;
        sua_call_post_ack(answered.event->did, nullptr);
        return answered.event->did;
    }

    Layer layer_;
    Peer peer_;
    TessivoCore lc_;
    tessivo_call calls_[2];
    tessivo_call_log logs_[2];
};

TEST_F(Transfer, ReferToNamesTheRemoteTargetAndTheDialogToReplace) {
    std::string callId, localTag;
    calls_[1].did = answeredCall("<sip:200@192.0.2.5:5062>", callId, localTag);
    ASSERT_GT(calls_[1].did, 0);
    const std::string expected = "<sip:200@192.0.2.5:5062?Replaces=" +
                                 escapedHeader(callId + ";to-tag=R;from-tag=" + localTag) + ">";
    EXPECT_EQ(tessivo_refer_to_replacing(&lc_, 1), expected);

    char buffer[512];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(qlx_tessivo_build_refer_to_ssid1(&lc_, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), expected);
    // A buffer one byte short is refused and left alone.
    char small[512];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(qlx_tessivo_build_refer_to_ssid1(&lc_, small, expected.size()), -1);
    EXPECT_EQ(small[0], 'x');
    // Session 0's call has no dialog.
    EXPECT_EQ(qlx_tessivo_build_refer_to_ssid0(&lc_, buffer, sizeof buffer), -1);
    // With only one call on the line neither side can be replaced.
    lc_.call[0] = nullptr;
    EXPECT_EQ(qlx_tessivo_build_refer_to_ssid1(&lc_, buffer, sizeof buffer), -1);
    EXPECT_EQ(tessivo_refer_to_replacing(&lc_, 1), "");
}

TEST_F(Transfer, TargetWithoutUserOrRemoteTargetComesFromTheHostOrTheCallLog) {
    std::string callId, localTag;
    calls_[0].did = answeredCall("<sip:192.0.2.5>", callId, localTag);
    ASSERT_GT(calls_[0].did, 0);
    const std::string replaces =
        "?Replaces=" + escapedHeader(callId + ";to-tag=R;from-tag=" + localTag) + ">";
    EXPECT_EQ(tessivo_refer_to_replacing(&lc_, 0), "<sip:192.0.2.5" + replaces);

    // The dialog loses its remote target: the call log's "to" text names the target, and
    // without one there is no Refer-To.
    {
        Locked lock;
        sua_call_rec* call = nullptr;
        sua_dialog_rec* dialog = nullptr;
        ASSERT_EQ(sua_call_dialog_lookup(calls_[0].did, &call, &dialog), 0);
        sipc_name_addr_destroy(dialog->dialog->remote_target);
        dialog->dialog->remote_target = nullptr;
    }
    char to[] = "sip:201@192.0.2.7";
    logs_[0].to = to;
    EXPECT_EQ(tessivo_refer_to_replacing(&lc_, 0), "<sip:201@192.0.2.7" + replaces);
    char empty[] = "";
    logs_[0].to = empty;
    char buffer[256] = "kept";
    EXPECT_EQ(qlx_tessivo_build_refer_to_ssid0(&lc_, buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "kept");
}

TEST_F(Transfer, ReferCarriesTheValueAndRedirectAnswers302WithTheContact) {
    std::string callId, localTag;
    calls_[1].did = answeredCall("<sip:200@" + peer_.hostPort() + ">", callId, localTag);
    ASSERT_GT(calls_[1].did, 0);
    const std::string referTo = "<sip:300@192.0.2.9?Replaces=a%3Bto-tag%3Db%3Bfrom-tag%3Dc>";
    qlx_tessivo_send_refer(&lc_, 1, referTo.c_str());
    const auto refer = peer_.receiveStarting("REFER ");
    ASSERT_TRUE(refer);
    EXPECT_EQ(headerOr(*refer, "Refer-To"), referTo);
    qlx_tessivo_send_refer(&lc_, 2, referTo.c_str());  // no call in the slot: nothing

    peer_.send(requestText("INVITE", "redirect-1", 1, peer_.hostPort()), layer_.port());
    EventGuard invited{waitEvent(SUA_CALL_INVITE)};
    ASSERT_NE(invited.event, nullptr);
    calls_[0].tid = invited.event->tid;
    qlx_tessivo_redirect_call(&lc_, 0, "<sip:300@192.0.2.9>", 0);
    const auto moved = peer_.receiveStarting("SIP/2.0 302");
    ASSERT_TRUE(moved);
    EXPECT_EQ(headerOr(*moved, "Contact"), "<sip:300@192.0.2.9>");
}

}  // namespace
