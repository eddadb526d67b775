// The line's outgoing calls against sipp as the callee: ringing and answer, reliable
// provisional answers and early media, busy, a 200 that crosses the line's CANCEL.
#include <gtest/gtest.h>

#include <string>

#include "call_line.h"
#include "callmgr/line_state.h"
#include "phonecore/call_control.h"
#include "sipp_peer.h"

namespace {

using namespace std::chrono_literals;
using call_test::CallLine;
using call_test::SippPeer;

class OutgoingCall : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!call_test::haveSipp()) GTEST_SKIP() << "sipp is missing";
        line_ = std::make_unique<CallLine>();
        ASSERT_TRUE(line_->ready());
        // Off hook with the dial tone: the line dials on session 0.
        SetSysState(0, SYS_STATE_DIAL);
        SetActiveSession(0, 0, 1);
        SetSessionState(0, 0, SS_STATE_CALLOUT);
    }
    TessivoCore* lc() { return line_->lc; }
    tessivo_call* call() { return line_->lc->call[0]; }
    bool connected() { return call() != nullptr && call()->state == LCStateConnected; }
    // Pumps until sipp ends; its status.
    int finish(SippPeer& peer) {
        line_->pumpUntil([&] { return !peer.running(); }, 30s);
        line_->pumpFor(100ms);
        return peer.finish();
    }

    onu::testing::TempDir scratch_;
    std::unique_ptr<CallLine> line_;
};

TEST_F(OutgoingCall, RingsWithRingbackIsAnsweredStartsTheMediaAndHangsUp) {
    SippPeer peer("callee_answers.xml", scratch_ / "sipp");
    ASSERT_GT(tessivo_core_invite(lc(), 0, peer.uri().c_str()), 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return connected(); }));
    EXPECT_TRUE(line_->journalHas("vnh_SetPlayTone", {"\"tone\":16", "\"play\":1"}));
    EXPECT_TRUE(line_->journalHas("vnh_SetPlayTone", {"\"tone\":16", "\"play\":0"}));
    EXPECT_TRUE(line_->journalHas("vnh_SetRtpConfig", {}));
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_CALLOUT_TALK);
    EXPECT_EQ(lc()->ringing[0], 0);

    tessivo_core_terminate_session(lc(), 0, 0);
    EXPECT_EQ(call(), nullptr);
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_IDLE);
    EXPECT_EQ(finish(peer), 0) << peer.errors();
}

TEST_F(OutgoingCall, ReliableRingingGetsPrackAndEarlyMediaStartsTheStreamBeforeThe200) {
    SippPeer peer("callee_prack_early_media.xml", scratch_ / "sipp");
    // Through a proxy: the INVITE then offers 100rel.
    line_->useProxy(
        "sip:" + std::string(call_test::kPeerAddress) + ":" + std::to_string(peer.port()),
        "<sip:1001@127.0.0.2>");
    ASSERT_GT(tessivo_core_invite(lc(), 0, "2001"), 0);
    // The 183's SDP starts the media while the call is still unanswered.
    ASSERT_TRUE(line_->pumpUntil([&] { return lc()->stream_running[0] != 0; }));
    EXPECT_EQ(line_->events(SUA_CALL_ANSWERED), 0);
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_CALLOUT);
    ASSERT_TRUE(line_->pumpUntil([&] { return line_->events(SUA_CALL_ANSWERED) == 1; }));
    EXPECT_TRUE(connected());
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_CALLOUT_TALK);
    EXPECT_GE(line_->journal("vnh_SetRtpConfig").size(), 2u);
    tessivo_core_terminate_session(lc(), 0, 0);
    EXPECT_EQ(finish(peer), 0) << peer.errors();
}

TEST_F(OutgoingCall, BusyCalleeEndsTheCallWithTheBusyTone) {
    SippPeer peer("callee_busy.xml", scratch_ / "sipp");
    ASSERT_GT(tessivo_core_invite(lc(), 0, peer.uri().c_str()), 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return call() == nullptr; }));
    EXPECT_TRUE(line_->journalHas("vnh_SetPlayTone", {"\"tone\":17", "\"play\":1"}));
    EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL_ERROR);
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_IDLE);
    EXPECT_EQ(finish(peer), 0) << peer.errors();
}

TEST_F(OutgoingCall, HangingUpWhileItRingsCancelsTheCall) {
    SippPeer peer(std::string(SUA_SIPP_SCENARIOS) + "/outgoing_cancelled.xml", scratch_ / "sipp");
    const int cid = tessivo_core_invite(lc(), 0, peer.uri().c_str());
    ASSERT_GT(cid, 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return lc()->ringing[0] != 0; }));
    tessivo_core_terminate_session(lc(), 0, 0);
    EXPECT_TRUE(line_->journalHas("vnh_SetRingFxs", {"\"ring\":0"}));
    ASSERT_NE(lc()->previous_call[0], nullptr);
    EXPECT_EQ(lc()->previous_call[0]->cid, cid);
    EXPECT_EQ(finish(peer), 0) << peer.errors();
}

TEST_F(OutgoingCall, TwoHundredThatCrossesTheCancelIsAcknowledgedThenEndedWithBye) {
    SippPeer peer("callee_200_crosses_cancel.xml", scratch_ / "sipp");
    ASSERT_GT(tessivo_core_invite(lc(), 0, peer.uri().c_str()), 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return lc()->ringing[0] != 0; }));
    tessivo_core_terminate_session(lc(), 0, 0);
    EXPECT_EQ(finish(peer), 0) << peer.errors();
    EXPECT_EQ(call(), nullptr);
}

}  // namespace
