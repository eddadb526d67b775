// The line's outgoing calls against sipp as the callee: ringing and answer, reliable
// provisional answers and early media, busy, CANCEL, and a 200 that crosses the CANCEL.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "call_fixture.h"
#include "callmgr/line_state.h"
#include "onu/testing/host_tools.h"
#include "phonecore/call_control.h"

namespace {

using namespace std::chrono_literals;
using call_test::journalHas;
using call_test::Peer;
using phonecore::testing::WholeLine;

class OutgoingCall : public ::testing::Test {
  protected:
    // The peer first: a proxy block may name its port.
    void start(const std::string& scenario, bool throughProxy = false) {
        peer_ = std::make_unique<Peer>(scenario);
        line_ = call_test::callLine(
            throughProxy ? call_test::proxySettings(call_test::kPeerAddress, peer_->port())
                         : std::vector<std::string>{});
        if (throughProxy) call_test::useMainProxy(*line_);
        // Off hook with the dial tone: the line dials on session 0.
        SetSysState(0, SYS_STATE_DIAL);
        SetActiveSession(0, 0, 1);
        SetSessionState(0, 0, SS_STATE_CALLOUT);
    }
    void SetUp() override { ONU_NEED(onu::testing::missingTools({"sipp"})); }
    TessivoCore* lc() { return &line_->line(0); }
    tessivo_call* call() { return lc()->call[0]; }
    bool connected() { return call() != nullptr && call()->state == LCStateConnected; }

    void TearDown() override {
        if (line_) call_test::freeCalls(*line_);
    }

    std::unique_ptr<Peer> peer_;
    std::unique_ptr<WholeLine> line_;
};

TEST_F(OutgoingCall, RingsWithRingbackIsAnsweredStartsTheMediaAndHangsUp) {
    start("callee_answers.xml");
    ASSERT_GT(tessivo_core_invite(lc(), 0, peer_->uri().c_str()), 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return connected(); }));
    EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"tone\":16", "\"play\":1"}));
    EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"tone\":16", "\"play\":0"}));
    EXPECT_FALSE(line_->voiceCalls("vnh_SetRtpConfig").empty());
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_CALLOUT_TALK);
    EXPECT_EQ(lc()->ringing[0], 0);

    tessivo_core_terminate_session(lc(), 0, 0);
    EXPECT_EQ(call(), nullptr);
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_IDLE);
    EXPECT_EQ(peer_->finish(), 0) << peer_->errors();
}

TEST_F(OutgoingCall, ReliableRingingGetsPrackAndEarlyMediaStartsTheStreamBeforeThe200) {
    // Through a proxy: the INVITE then offers 100rel.
    start("callee_prack_early_media.xml", true);
    ASSERT_GT(tessivo_core_invite(lc(), 0, "2001"), 0);
    // The 183's SDP starts the media while the call is still unanswered.
    ASSERT_TRUE(line_->pumpUntil([&] { return lc()->stream_running[0] != 0; }));
    EXPECT_EQ(line_->eventCount(SUA_CALL_ANSWERED), 0);
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_CALLOUT);
    ASSERT_TRUE(line_->pumpUntil([&] { return line_->eventCount(SUA_CALL_ANSWERED) == 1; }));
    EXPECT_TRUE(connected());
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_CALLOUT_TALK);
    EXPECT_GE(line_->voiceCalls("vnh_SetRtpConfig").size(), 2u);
    tessivo_core_terminate_session(lc(), 0, 0);
    EXPECT_EQ(peer_->finish(), 0) << peer_->errors();
}

TEST_F(OutgoingCall, BusyCalleeEndsTheCallWithTheBusyTone) {
    start("callee_busy.xml");
    ASSERT_GT(tessivo_core_invite(lc(), 0, peer_->uri().c_str()), 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return call() == nullptr; }));
    EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"tone\":17", "\"play\":1"}));
    EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL_ERROR);
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_IDLE);
    EXPECT_EQ(peer_->finish(), 0) << peer_->errors();
}

TEST_F(OutgoingCall, HangingUpWhileItRingsCancelsTheCall) {
    start(std::string(SUA_SIPP_SCENARIOS) + "/outgoing_cancelled.xml");
    const int cid = tessivo_core_invite(lc(), 0, peer_->uri().c_str());
    ASSERT_GT(cid, 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return lc()->ringing[0] != 0; }));
    tessivo_core_terminate_session(lc(), 0, 0);
    EXPECT_TRUE(journalHas(*line_, "vnh_SetRingFxs", {"\"ring\":0"}));
    ASSERT_NE(lc()->previous_call[0], nullptr);
    EXPECT_EQ(lc()->previous_call[0]->cid, cid);
    EXPECT_EQ(peer_->finish(), 0) << peer_->errors();
}

TEST_F(OutgoingCall, TwoHundredThatCrossesTheCancelIsAcknowledgedThenEndedWithBye) {
    start("callee_200_crosses_cancel.xml");
    ASSERT_GT(tessivo_core_invite(lc(), 0, peer_->uri().c_str()), 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return lc()->ringing[0] != 0; }));
    tessivo_core_terminate_session(lc(), 0, 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return line_->eventCount(SUA_CALL_ANSWERED) == 1; }));
    EXPECT_EQ(peer_->finish(), 0) << peer_->errors();
    EXPECT_EQ(call(), nullptr);
}

}  // namespace
