// re-INVITEs of an answered call against sipp: hold and resume, a refusal that keeps the
// call, 491 sent again after the back-off, 481 that ends the call, the T.38 switch that
// falls back to PCMA on 488, and the MCID request.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "call_fixture.h"
#include "callmgr/line_state.h"
#include "onu/testing/host_tools.h"
#include "phonecore/call_control.h"
#include "phonecore/reinvites.h"

namespace {

using namespace std::chrono_literals;
using call_test::journalHas;
using call_test::Peer;
using phonecore::testing::WholeLine;

// Changes calls that are already answered and checks how each re-INVITE ends. Every test begins
// with answered(), which dials sipp and returns once the call is connected. It then starts one
// change, such as a hold, and pumps the line until a state, an event count or an empty slot shows
// the result. Tests whose call survives end with hangUp(), and the one whose call is ended by the
// refusal uses finish() alone. In both cases sipp's exit status is the last check.
class Reinvite : public ::testing::Test {
  protected:
    // An answered call on session 0 to sipp playing `scenario`.
    void SetUp() override { ONU_NEED(onu::testing::missingTools({"sipp"})); }
    void answered(const std::string& scenario) {
        peer_ = std::make_unique<Peer>(scenario);
        line_ = call_test::callLine();
        SetSysState(0, SYS_STATE_DIAL);
        SetActiveSession(0, 0, 1);
        SetSessionState(0, 0, SS_STATE_CALLOUT);
        // The ASSERT macros leave the function with a plain return, so this helper has to return
        // void.
        ASSERT_GT(tessivo_core_invite(lc(), 0, peer_->uri().c_str()), 0);
        ASSERT_TRUE(line_->pumpUntil([&] { return state() == LCStateConnected; }));
        ASSERT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    }
    TessivoCore* lc() { return &line_->line(0); }
    tessivo_call* call() { return lc()->call[0]; }
    // Gives -1 for an empty slot, so a pump can go on comparing states after the call has gone.
    int state() { return call() != nullptr ? call()->state : -1; }
    bool inState(int wanted) {
        return line_->pumpUntil([&] { return state() == wanted; });
    }
    // The first answer is the call's own, counted in answered(). A count of 2 therefore means that
    // a re-INVITE was accepted.
    int answers() { return line_->eventCount(SUA_CALL_ANSWERED); }
    int finish() { return peer_->finish(); }
    // Hangs up and waits for sipp's end: its status.
    int hangUp() {
        // The callee needs this BYE to finish its scenario, so the hang-up must come before the
        // wait.
        tessivo_core_terminate_session(lc(), 0, 0);
        return finish();
    }

    void TearDown() override {
        if (line_) call_test::freeCalls(*line_);
    }

    std::unique_ptr<Peer> peer_;
    std::unique_ptr<WholeLine> line_;
};

TEST_F(Reinvite, HoldStopsTheMediaAndResumeStartsItAgain) {
    answered("callee_hold_resume.xml");
    // The first answer has already configured RTP, so the resume is proved by growth over this
    // count and not by the mere presence of an entry.
    const std::size_t started = line_->voiceCalls("vnh_SetRtpConfig").size();
    EXPECT_EQ(tessivo_core_onhood_event(lc(), 0), 0);
    // The pending state is set by the call itself, before any pumping; Held follows only when the
    // callee has answered.
    EXPECT_EQ(state(), LCStateHoldPending);
    ASSERT_TRUE(inState(LCStateHeld));
    EXPECT_EQ(lc()->stream_running[0], 0);
    EXPECT_EQ(tessivo_core_offhood_event(lc(), 0), 0);
    EXPECT_EQ(state(), LCStateResume);
    ASSERT_TRUE(inState(LCStateConnected));
    EXPECT_NE(lc()->stream_running[0], 0);
    EXPECT_GT(line_->voiceCalls("vnh_SetRtpConfig").size(), started);
    EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"tone\":37", "\"play\":0"}));
    EXPECT_EQ(hangUp(), 0) << peer_->errors();
}

TEST_F(Reinvite, RefusedHoldKeepsTheCallConnected) {
    answered("callee_reinvite_refused.xml");
    EXPECT_EQ(tessivo_core_onhood_event(lc(), 0), 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return line_->eventCount(SUA_CALL_REQUESTFAILURE) == 1; }));
    EXPECT_EQ(state(), LCStateConnected);
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    EXPECT_NE(lc()->stream_running[0], 0);
    // Tone 17 is what a call ended by a refusal plays, as in the 481 test. A refused hold must not
    // take that path.
    EXPECT_FALSE(journalHas(*line_, "vnh_SetPlayTone", {"\"tone\":17"}));
    EXPECT_EQ(hangUp(), 0) << peer_->errors();
}

TEST_F(Reinvite, HoldRefusedWith491GoesAgainOnceAfterTheBackoff) {
    answered("callee_reinvite_491.xml");
    EXPECT_EQ(tessivo_core_onhood_event(lc(), 0), 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return line_->eventCount(SUA_CALL_REQUESTFAILURE) == 1; }));
    const auto refused = std::chrono::steady_clock::now();
    // The call stays in the pending state after the 491, because the hold is still to be sent
    // again.
    EXPECT_EQ(state(), LCStateHoldPending);
    ASSERT_TRUE(inState(LCStateHeld));
    const auto waited = std::chrono::steady_clock::now() - refused;
    // SIP has the side that made the call wait between 2.1 and 4 seconds after a 491. The upper
    // bound adds half a second for the second exchange: a wait of 3 s passes, one of 1 s means the
    // hold went out too early.
    EXPECT_GE(waited, 2100ms);
    EXPECT_LE(waited, 4500ms);
    EXPECT_EQ(hangUp(), 0) << peer_->errors();
}

TEST_F(Reinvite, HoldAnswered481EndsTheCallWithByeAndTheBusyTone) {
    answered("callee_reinvite_481.xml");
    EXPECT_EQ(tessivo_core_onhood_event(lc(), 0), 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return call() == nullptr; }));
    EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"tone\":17", "\"play\":1"}));
    EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL_ERROR);
    // finish() and not hangUp(): the slot is already empty, so there is no call left to terminate.
    EXPECT_EQ(finish(), 0) << peer_->errors();
}

TEST_F(Reinvite, T38RefusedWith488FallsBackToPcmaAndTheCallStays) {
    answered("callee_fax_t38_refused.xml");
    lc()->t38_enabled = 1;
    lc()->t38_port = 9000;
    call()->fax_state = FAX_RUN2;
    tessivo_call_fax_reinvite(lc(), 0);
    EXPECT_EQ(state(), LCStateFaxPending);
    EXPECT_EQ(call()->image.ready, 1);
    // The 488 is a failure and does not count as an answer. The second answer is thus the one to
    // the PCMA offer, after which image.ready is back to 0.
    ASSERT_TRUE(line_->pumpUntil([&] { return answers() == 2; }));
    EXPECT_EQ(state(), LCStateConnected);
    EXPECT_EQ(call()->image.ready, 0);
    EXPECT_EQ(hangUp(), 0) << peer_->errors();
}

TEST_F(Reinvite, McidRequestCarriesTheEtsiBody) {
    answered("callee_mcid.xml");
    EXPECT_EQ(qlx_tessivo_sua_mcid_reinvite(lc(), 0), 0);
    // The test itself never looks at the body; sipp's exit status below is its only word on what
    // the callee received.
    ASSERT_TRUE(line_->pumpUntil([&] { return answers() == 2; }));
    EXPECT_EQ(state(), LCStateConnected);
    EXPECT_EQ(hangUp(), 0) << peer_->errors();
}

}  // namespace
