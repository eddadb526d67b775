// The line logic on the real phone core of a whole line, against a raw SIP peer on the
// loopback: what goes on the wire when the handset answers, flashes, hangs up, when an
// incoming call is left unanswered or forwarded, when a fax tone is heard, and when a
// consultation call is transferred.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "call_fixture.h"
#include "callmgr/digit_edit.h"
#include "callmgr/fax_events.h"
#include "callmgr/flash_config.h"
#include "callmgr/hook_events.h"
#include "callmgr/line_state.h"
#include "callmgr/line_timers.h"
#include "phonecore/call_control.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace {

using call_test::journalHas;
using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;
using namespace std::chrono_literals;
using sua_exchange::answerTo;
using sua_exchange::headerOr;

// The peer's address, apart from the line's.
constexpr const char* kPeerAddress = "127.0.1.33";

// An SDP offer or answer of the peer, for PCMU.
std::string peerSdp(const std::string& direction = "sendrecv") {
    return std::string("v=0\no=peer 1 1 IN IP4 ") + kPeerAddress + "\ns=-\nc=IN IP4 " +
           kPeerAddress + "\nt=0 0\nm=audio 40000 RTP/AVP 0\na=rtpmap:0 PCMU/8000\na=" + direction +
           "\n";
}

std::size_t crlfSize(const std::string& text) {
    return text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string body(const std::string& message) {
    return message.substr(message.find("\r\n\r\n") + 4);
}

class LineOnPhoneCore : public ::testing::Test {
  protected:
    void start(std::vector<std::string> settings = {}) {
        WholeLineOptions options;
        options.settings = call_test::codecSettings();
        for (const char* timer :
             {"dial_tone_timeout=10", "busy_tone_time=20", "warning_tone_time=30"})
            options.settings.push_back(timer);
        options.settings.insert(options.settings.end(), settings.begin(), settings.end());
        options.timers = {offhook_dialtimeout,  dial_interval_timeout, fxs_flashkeytimeout,
                          timeout_playbusytone, stop_alltone,          hotline,
                          no_answer_timeout};
        line_ = std::make_unique<WholeLine>(options);
        std::filesystem::create_directories(line_->path("/var/log"));
        qlx_debug_mask = 7;
        ResetLineState(0);
        lc()->command_text = command_;
    }
    void TearDown() override {
        if (line_) call_test::freeCalls(*line_);
    }
    TessivoCore* lc() { return &line_->line(0); }

    // The line's share of one pass of the main loop: fax check, SIP events and timers,
    // the line's events, then its command (run as the interpreter does) or the
    // no-answer check.
    void pass() {
        CheckFaxOnCall(lc());
        line_->pump();
        GetLineEvent(lc(), &session_, command_);
        const std::string text = command_;
        command_[0] = '\0';
        if (text == "answer") {
            tessivo_core_accept_dialog(lc(), session_, 0);
        } else if (text == "answer2") {
            tessivo_core_accept_dialog(lc(), 1, 0);
        } else if (text.rfind("call ", 0) == 0) {
            tessivo_core_invite(lc(), session_, text.substr(5).c_str());
        } else {
            qlx_tessivo_NoAnswerCheck(lc(), 0);
        }
    }
    // Passes until the peer receives a message starting with `start` (others skipped),
    // for 5 s at most.
    std::optional<std::string> receive(const std::string& start) {
        std::optional<std::string> found;
        passUntil([&] {
            while (auto got = peer_.receive(1ms)) {
                if (got->rfind(start, 0) == 0) {
                    found = got;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    void send(const std::string& text) {
        peer_.send(text, line_->sipPort(), line_->address().c_str());
    }
    std::string peerUri(const std::string& user = "peer") const {
        return "sip:" + user + "@" + peer_.hostPort();
    }
    // The peer's answer to a request it received (an SDP body when `sdp` is not empty).
    void answer(const std::string& request, const std::string& status,
                const std::string& sdp = "") {
        std::string text = answerTo(request, status, "Contact: <" + peerUri() + ">\n");
        if (!sdp.empty()) {
            text = text.substr(0, text.find("Content-Length: 0"));
            text +=
                "Content-Type: application/sdp\nContent-Length: " + std::to_string(crlfSize(sdp)) +
                "\n\n" + sdp;
        }
        send(text);
    }
    // The peer's ACK of the line's 200 to its INVITE.
    void ack(const std::string& ok) {
        std::string contact = headerOr(ok, "Contact");
        contact = contact.substr(contact.find('<') + 1);
        contact = contact.substr(0, contact.find('>'));
        send("ACK " + contact + " SIP/2.0\nVia: SIP/2.0/UDP " + peer_.hostPort() +
             ";branch=z9hG4bKack1\nFrom: " + headerOr(ok, "From") + "\nTo: " + headerOr(ok, "To") +
             "\nCall-ID: " + headerOr(ok, "Call-ID") +
             "\nCSeq: 1 ACK\nMax-Forwards: 70\nContent-Length: 0\n\n");
    }
    // Passes until `done` holds, for 60 s of real time at most (the SIP layer's worker
    // thread runs meanwhile; on a loaded machine it may be slow to).
    bool passUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            pass();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // The peer calls the line directly at its address; the line rings.
    void incomingCall() {
        const std::string invite =
            "INVITE sip:" + line_->address() + ":" + std::to_string(line_->sipPort()) +
            " SIP/2.0\nVia: SIP/2.0/UDP " + peer_.hostPort() +
            ";branch=z9hG4bKline1\nFrom: <sip:2001@" + peer_.hostPort() +
            ">;tag=peer\nTo: <sip:" + line_->address() +
            ">\nCall-ID: line-in-1\nCSeq: 1 "
            "INVITE\nContact: <sip:2001@" +
            peer_.hostPort() +
            ">\nMax-Forwards: 70\nContent-Type: application/sdp\nContent-Length: " +
            std::to_string(crlfSize(peerSdp())) + "\n\n" + peerSdp();
        send(invite);
        ASSERT_TRUE(passUntil([&] { return GetSysState(0) == SYS_STATE_RINGING; }))
            << line_->logText();
    }
    // A call placed on session `ssid` and answered by the peer.
    void outgoingCall(int ssid, const std::string& user) {
        ASSERT_GT(tessivo_core_invite(lc(), ssid, peerUri(user).c_str()), 0);
        const auto invite = receive("INVITE ");
        ASSERT_TRUE(invite);
        answer(*invite, "200 OK", peerSdp());
        ASSERT_TRUE(receive("ACK "));
        ASSERT_TRUE(passUntil([&] {
            return lc()->call[ssid] != nullptr && lc()->call[ssid]->state == LCStateConnected;
        }));
    }
    // Answers a re-INVITE with the peer's SDP in `direction` and waits for its ACK.
    void answerReinvite(const std::string& reinvite, const std::string& direction) {
        answer(reinvite, "200 OK", peerSdp(direction));
        ASSERT_TRUE(receive("ACK "));
    }
    std::unique_ptr<WholeLine> line_;
    sua_test::Peer peer_{kPeerAddress};
    char command_[TESSIVO_COMMAND_SIZE] = {};
    int session_ = 0;
};

TEST_F(LineOnPhoneCore, OffHookAnswersAndFlashHoldsForASecondCallThenTakesItBack) {
    start();
    ASSERT_NO_FATAL_FAILURE(incomingCall());
    line_->voice("hook 0 off");
    const auto ok = receive("SIP/2.0 200");
    ASSERT_TRUE(ok);
    EXPECT_NE(body(*ok).find("m=audio 7000 RTP/AVP 0"), std::string::npos) << *ok;
    ack(*ok);
    ASSERT_TRUE(passUntil([&] { return GetSysState(0) == SYS_STATE_CONNECT; }));

    // The flash holds the call (sendonly) and gives dial tone on the other session.
    line_->voice("flash 0");
    const auto hold = receive("INVITE ");
    ASSERT_TRUE(hold);
    EXPECT_NE(body(*hold).find("a=sendonly"), std::string::npos) << *hold;
    ASSERT_NO_FATAL_FAILURE(answerReinvite(*hold, "recvonly"));
    ASSERT_TRUE(passUntil([&] { return GetActiveSession(0) == 1; }));
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT_EDIT);
    EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"sid\":1", "\"tone\":12", "\"play\":1"}));

    // The flash again, with nothing dialled, takes the held call back.
    line_->voice("flash 0");
    const auto resume = receive("INVITE ");
    ASSERT_TRUE(resume);
    EXPECT_NE(body(*resume).find("a=sendrecv"), std::string::npos) << *resume;
    ASSERT_NO_FATAL_FAILURE(answerReinvite(*resume, "sendrecv"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);

    line_->voice("hook 0 on");
    const auto bye = receive("BYE ");
    ASSERT_TRUE(bye);
    answer(*bye, "200 OK");
    EXPECT_TRUE(passUntil([&] { return GetSysState(0) == SYS_STATE_IDLE; }));
}

TEST_F(LineOnPhoneCore, UnansweredCallIsRejected408WhenItsTimeIsOver) {
    start({"no_answer_time=30"});
    ASSERT_NO_FATAL_FAILURE(incomingCall());
    line_->advance(29s);
    EXPECT_FALSE(peer_.receiveStarting("SIP/2.0 408", 50ms));
    line_->advance(1s);
    const auto rejected = receive("SIP/2.0 408");
    ASSERT_TRUE(rejected);
    EXPECT_EQ(headerOr(*rejected, "Call-ID"), "line-in-1");
    EXPECT_EQ(GetSysState(0), SYS_STATE_IDLE);
    EXPECT_EQ(lc()->call[0], nullptr);
    EXPECT_TRUE(journalHas(*line_, "vnh_SetRingFxs", {"\"ring\":0"}));
}

TEST_F(LineOnPhoneCore, RingingLongerThanTheForwardingTimeIsAnswered302) {
    start({"line0.cfna_enable=1", "line0.cfna_number=0301234", "line0.cfna_time=5",
           "line0.proxy0.host=192.0.2.50", "line0.proxy0.port=5080"});
    ASSERT_NO_FATAL_FAILURE(incomingCall());
    line_->advance(6s);
    const auto moved = receive("SIP/2.0 302");
    ASSERT_TRUE(moved);
    // The forwarding target keeps its own port: it is not this unit's Contact.
    EXPECT_EQ(headerOr(*moved, "Contact"), "<sip:0301234@192.0.2.50:5080>");
    EXPECT_EQ(GetSysState(0), SYS_STATE_IDLE);
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_IDLE);
}

TEST_F(LineOnPhoneCore, FaxToneMovesTheCallToT38) {
    start({"line0.t38_enable=1", "line0.t38_port=9000"});
    SetActiveSession(0, 0, 1);
    ASSERT_NO_FATAL_FAILURE(outgoingCall(0, "fax"));
    SetSysState(0, SYS_STATE_CONNECT);
    line_->voice("fax 0 1 0x10001e");
    const auto reinvite = receive("INVITE ");
    ASSERT_TRUE(reinvite);
    EXPECT_NE(body(*reinvite).find("m=image"), std::string::npos) << *reinvite;
    EXPECT_EQ(lc()->call[0]->fax_state, FAX_RUN2);
}

TEST_F(LineOnPhoneCore, FlashKeyFourTransfersTheHeldPartyToTheConsultationCall) {
    start();
    SetActiveSession(0, 0, 1);
    ASSERT_NO_FATAL_FAILURE(outgoingCall(0, "first"));
    SetActiveSession(0, 1, 1);
    ASSERT_NO_FATAL_FAILURE(outgoingCall(1, "second"));
    SetSysState(0, SYS_STATE_TWO_CALLS);
    line_->voice("flash 0");
    line_->voice("+50 digits 0 4");
    const auto refer = receive("REFER ");
    ASSERT_TRUE(refer);
    const std::string referTo = headerOr(*refer, "Refer-To");
    EXPECT_NE(referTo.find("?Replaces="), std::string::npos) << referTo;
    EXPECT_NE(headerOr(*refer, "To").find("sip:first@"), std::string::npos) << *refer;
    EXPECT_EQ(GetSysState(0), SYS_STATE_ATT_TRANSFR_ONHOOK);
}

}  // namespace
