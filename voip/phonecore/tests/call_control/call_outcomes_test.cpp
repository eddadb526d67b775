// How the line's outgoing call ends when the far end does not simply answer or refuse it:
// forwarded by a 3xx, refused by a 380, never answered, ringing for good, answered with an
// SDP answer the line cannot use; and the line's next state when a call ends on an FXO
// ring or during a transfer. Against a raw peer on the wire.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "callmgr/line_state.h"
#include "phonecore/call_control.h"
#include "raw_peer.h"

namespace {

using namespace std::chrono_literals;
using call_test::headerOr;
using call_test::journalHas;
using call_test::peerSdp;
using testing::HasSubstr;
using testing::StartsWith;

class CallOutcomes : public call_test::LineWithPeer {
  public:
    // For the rows' far ends.
    using LineWithPeer::lc;
    using LineWithPeer::line_;
    using LineWithPeer::peer_;

    // Moves the clock on step by step (the worker and the release pass run in between)
    // until the call of session 0 is gone, at most `steps` times.
    void advanceUntilEnded(std::chrono::milliseconds step, int steps) {
        for (int i = 0; i < steps && lc()->call[0] != nullptr; ++i) {
            line_->advance(step);
            line_->pumpFor(20ms);
        }
    }

  protected:
    std::size_t busyTones() {
        std::size_t n = 0;
        for (const std::string& entry : line_->voiceCalls("vnh_SetPlayTone"))
            n += entry.find("\"tone\":17") != std::string::npos &&
                         entry.find("\"play\":1") != std::string::npos
                     ? 1
                     : 0;
        return n;
    }
    // A request of the peer inside the call of `invite` (answered by the peer with tag
    // "peer").
    std::string inCall(const std::string& method, const std::string& invite, int cseq) {
        return method + " sip:unit@" + line_->address() + " SIP/2.0\nVia: SIP/2.0/UDP " +
               peer_->hostPort() + ";branch=z9hG4bK" + method + std::to_string(cseq) +
               "\nFrom: " + headerOr(invite, "To") + ";tag=peer\nTo: " + headerOr(invite, "From") +
               "\nCall-ID: " + headerOr(invite, "Call-ID") + "\nCSeq: " + std::to_string(cseq) +
               " " + method + "\nMax-Forwards: 70\nContent-Length: 0\n\n";
    }
};

// Each row: what the peer does with the line's INVITE, then what the line must show. Every
// row ends the call with the busy tone and the dial moved on to its error state.
TEST_F(CallOutcomes, UnansweredRedirectedAndUnusableCallsEndWithTheBusyTone) {
    struct Row {
        const char* name;
        std::function<void(CallOutcomes&, const std::string& invite)> farEnd;
        const char* logged;  // a log text the row's path writes
    };
    const Row rows[] = {
        // The layer follows a 302 to its Contact: a new INVITE there, refused busy.
        {"302 followed",
         [](CallOutcomes& t, const std::string& invite) {
             t.peer_->answer(invite, "302 Moved Temporarily",
                             "Contact: <" + t.peer_->uri("moved") + ">\n");
             const auto again = t.peer_->receive("INVITE ");
             ASSERT_TRUE(again) << "the redirection was not followed";
             EXPECT_THAT(*again, StartsWith("INVITE " + t.peer_->uri("moved")));
             EXPECT_NE(headerOr(*again, "Call-ID"), "");
             t.peer_->answer(*again, "486 Busy Here");
         },
         "SUA_CALL_REDIRECTED status code is 302"},
        // A 380 names a service, not a place to call: the call fails.
        {"380 fails",
         [](CallOutcomes& t, const std::string& invite) {
             t.peer_->answer(invite, "380 Alternative Service",
                             "Contact: <" + t.peer_->uri("service") + ">\n");
             const auto again = t.peer_->receive("INVITE ", 300ms);
             EXPECT_FALSE(again) << "a 380 was followed: " << again.value_or("");
         },
         "SUA_CALL_REDIRECTED status code is 380"},
        // No answer at all: the INVITE transaction times out and the layer releases the
        // call.
        {"never answered", [](CallOutcomes& t, const std::string&) { t.advanceUntilEnded(1s, 90); },
         "SUA_CALL_RELEASED"},
        // Ringing for good: the layer gives the early dialog up after three minutes.
        {"rings for good",
         [](CallOutcomes& t, const std::string& invite) {
             t.peer_->answer(invite, "180 Ringing", "Contact: <" + t.peer_->uri() + ">\n");
             ASSERT_TRUE(t.line_->pumpUntil([&] { return t.lc()->ringing[0] != 0; }));
             t.advanceUntilEnded(5s, 80);
         },
         "SUA_CALL_NOANSWER"},
        // Answered with only a codec the line does not offer: acknowledged, then ended.
        {"unusable answer",
         [](CallOutcomes& t, const std::string& invite) {
             std::string sdp = peerSdp();
             sdp.replace(sdp.find("RTP/AVP 0"), 9, "RTP/AVP 18");
             sdp.replace(sdp.find("0 PCMU/8000"), 11, "18 G729/8000");
             t.peer_->answer(invite, "200 OK", "Contact: <" + t.peer_->uri() + ">\n", sdp);
             EXPECT_TRUE(t.peer_->receive("ACK ")) << "the 200 was not acknowledged";
             const auto bye = t.peer_->receive("BYE ");
             ASSERT_TRUE(bye) << "the call was not ended";
             t.peer_->answer(*bye, "200 OK");
         },
         "tessivo_call_failure code is 488"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // What the rows before left on the way (retransmissions while the clock moved).
        for (int stale = 0; stale < 50 && peer_->receive("", 100ms); ++stale) {
        }
        SetSysState(0, SYS_STATE_DIAL);
        SetActiveSession(0, 0, 1);
        const std::size_t tones = busyTones();
        ASSERT_GT(tessivo_core_invite(lc(), 0, peer_->uri().c_str()), 0);
        const auto invite = peer_->receive("INVITE ");
        ASSERT_TRUE(invite);
        row.farEnd(*this, *invite);
        ASSERT_TRUE(line_->pumpUntil([&] { return lc()->call[0] == nullptr; }));
        EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL_ERROR);
        EXPECT_GT(busyTones(), tones);
        EXPECT_EQ(lc()->stream_running[0], 0);
        EXPECT_THAT(line_->logText(), HasSubstr(row.logged));
    }
}

// The transfer target never answers: once the layer releases that call, the transferor
// hears of it (NOTIFY with 400) and the line goes back to the transferor's call.
TEST_F(CallOutcomes, ATransferTargetThatNeverAnswersIsReportedToTheTransferor) {
    ASSERT_FALSE(answered(1).empty());
    SetSysState(0, SYS_STATE_TRANSFERRING);
    ASSERT_GT(tessivo_core_invite(lc(), 0, peer_->uri("target").c_str()), 0);
    ASSERT_TRUE(peer_->receive("INVITE "));
    advanceUntilEnded(1s, 90);
    ASSERT_EQ(lc()->call[0], nullptr);
    std::optional<std::string> notify;
    for (int i = 0; i < 20 && !notify; ++i) {
        const auto got = peer_->receive("NOTIFY ", 500ms);
        if (!got) break;
        if (got->find("\r\n\r\nSIP/2.0 400 Bad Request") != std::string::npos) notify = got;
    }
    ASSERT_TRUE(notify) << "the transferor was not told";
    EXPECT_EQ(headerOr(*notify, "Event"), "refer");
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    EXPECT_EQ(GetActiveSession(0), 1);
    EXPECT_THAT(line_->logText(), HasSubstr("SUA_CALL_RELEASED"));
}

// A call that ends while the line rings its FXO port goes over to the FXO line; one that
// ends while the line transfers leaves the transfer to finish.
TEST_F(CallOutcomes, TheFarEndsByeOnAnFxoRingOrDuringATransfer) {
    struct Row {
        int state;
        int next;
        bool fxoOffHook;
    } const rows[] = {
        {SYS_STATE_FXO_RING_IN_CALL, SYS_STATE_FXO_CONNECT, true},
        {SYS_STATE_TRANSFERRING, SYS_STATE_TRANSFERRING, false},
    };
    int cseq = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        SetSysState(0, SYS_STATE_DIAL);
        const std::string invite = answered(0);
        ASSERT_FALSE(invite.empty());
        const std::size_t offHooks = line_->voiceCalls("vnh_DaaOffHook").size();
        SetSysState(0, row.state);
        peer_->send(inCall("BYE", invite, ++cseq));
        EXPECT_TRUE(peer_->receive("SIP/2.0 200"));
        ASSERT_TRUE(line_->pumpUntil([&] { return lc()->call[0] == nullptr; }));
        EXPECT_EQ(GetSysState(0), row.next);
        EXPECT_EQ(line_->voiceCalls("vnh_DaaOffHook").size(), offHooks + (row.fxoOffHook ? 1 : 0));
        if (row.fxoOffHook) {
            EXPECT_EQ(GetActiveSession(0), 0);
            EXPECT_EQ(GetSessionState(0, 0), 2);
        }
    }
}

}  // namespace
