// The line's outgoing calls against sipp as the callee: ringing and answer, reliable
// provisional answers and early media, busy, CANCEL, and a 200 that crosses the CANCEL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "call_fixture.h"
#include "callmgr/line_state.h"
#include "onu/testbed/capture.h"
#include "onu/testing/host_tools.h"
#include "phonecore/call_control.h"

namespace {

using namespace std::chrono_literals;
using call_test::journalHas;
using call_test::Peer;
using phonecore::testing::WholeLine;
using testing::ElementsAre;

// Runs calls from the line to a sipp process and checks them from several sides: the call slot and
// session state, the journal of voice calls, sipp's exit status and, in two tests, the messages
// captured on the loopback. A test calls start() first, since the accessors and capture() use the
// peer and line it creates. It then dials with tessivo_core_invite and pumps the line until the
// awaited state or event appears. finish() comes after the call has ended, because it waits for
// sipp to exit.
class OutgoingCall : public ::testing::Test {
  protected:
    // The peer first: a proxy block may name its port.
    void start(const std::string& scenario, bool throughProxy = false) {
        peer_ = std::make_unique<Peer>(scenario);
        line_ = call_test::callLine(
            throughProxy ? call_test::proxySettings(call_test::kPeerAddress, peer_->port())
                         : std::vector<std::string>{});
        // Needed for the tests that dial a bare number such as 2001. Without a proxy the tests
        // dial the peer's full URI instead.
        if (throughProxy) call_test::useMainProxy(*line_);
        // Off hook with the dial tone: the line dials on session 0.
        SetSysState(0, SYS_STATE_DIAL);
        SetActiveSession(0, 0, 1);
        SetSessionState(0, 0, SS_STATE_CALLOUT);
    }
    void SetUp() override { ONU_NEED(onu::testing::missingTools({"sipp"})); }
    // tshark on the loopback for what crosses the peer's port (needs tshark and root).
    std::unique_ptr<onu::testbed::Capture> capture() {
        // The filter takes the peer's port and the line's root, so start() must have run. Open the
        // capture before dialling, or the ladder lacks the INVITE.
        auto wire = std::make_unique<onu::testbed::Capture>(onu::testbed::Capture::onHost(
            line_->root(), "lo", "wire", "udp port " + std::to_string(peer_->port())));
        // EXPECT and not ASSERT: the fatal macros return without a value, which a function
        // returning a pointer cannot do.
        EXPECT_TRUE(wire->started().ok()) << wire->started().describe();
        return wire;
    }
    // The ladder's messages: methods and status codes with their CSeq; a message sent again
    // only once.
    static std::vector<std::string> ladder(onu::testbed::Capture& wire) {
        wire.stop();
        std::vector<std::string> rows;
        // The CSeq tells apart answers with the same status: "200 20 CANCEL" answers the CANCEL
        // and "200 20 INVITE" the call itself.
        for (const onu::testbed::LadderRow& row : onu::testbed::onePerTransaction(wire.ladder()))
            rows.push_back(row.what + " " + row.cseq);
        return rows;
    }
    TessivoCore* lc() { return &line_->line(0); }
    tessivo_call* call() { return lc()->call[0]; }
    // The slot is null before dialling and again once the call has ended, so the pumps can poll
    // this at any time.
    bool connected() { return call() != nullptr && call()->state == LCStateConnected; }

    void TearDown() override {
        // line_ is still null when a test ends before start() has made it.
        if (line_) call_test::freeCalls(*line_);
    }

    // Members are destroyed in reverse order, so the line goes first, while its peer still exists.
    std::unique_ptr<Peer> peer_;
    std::unique_ptr<WholeLine> line_;
};

TEST_F(OutgoingCall, RingsWithRingbackIsAnsweredStartsTheMediaAndHangsUp) {
    // Both needs are checked before start(), so neither sipp nor the capture is running yet if one
    // is missing.
    ONU_NEED(onu::testing::missingTools({"tshark"}));
    ONU_NEED(onu::testing::missingRoot());
    start("callee_answers.xml");
    auto wire = capture();
    ASSERT_GT(tessivo_core_invite(lc(), 0, peer_->uri().c_str()), 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return connected(); }));
    EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"tone\":16", "\"play\":1"}));
    EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"tone\":16", "\"play\":0"}));
    // The DSP sends to the address of the callee's c= from the line's RTP port.
    EXPECT_TRUE(
        journalHas(*line_, "vnh_SetRtpConfig", {"\"remIp\":\"127.0.1.30\"", "\"extPort\":7000"}));
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_CALLOUT_TALK);
    EXPECT_EQ(lc()->ringing[0], 0);

    // The slot is expected to be empty as soon as this returns, with no pumping in between; the
    // callee's answer to the BYE arrives later.
    tessivo_core_terminate_session(lc(), 0, 0);
    EXPECT_EQ(call(), nullptr);
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_IDLE);
    EXPECT_EQ(peer_->finish(), 0) << peer_->errors();
    // Leaves time for the last messages to reach the capture before ladder() stops it.
    line_->pumpFor(200ms);
    // The match is exact, so an extra message fails it too. The ACK keeps the INVITE's number 20,
    // while the BYE is a new request in the dialog and takes 21.
    EXPECT_THAT(ladder(*wire),
                ElementsAre("INVITE 20 INVITE", "100 20 INVITE", "180 20 INVITE", "200 20 INVITE",
                            "ACK 20 ACK", "BYE 21 BYE", "200 21 BYE"));
}

TEST_F(OutgoingCall, ChallengedCallGoesAgainWithTheAccountsCredentials) {
    start("callee_challenged.xml", true);
    // The credentials have to be in place before the INVITE goes out, since the callee's challenge
    // is answered from them while the line is pumped.
    line_->setting("line0.proxy0.auth_id=auth1001");
    line_->setting("line0.proxy0.password=s3cret");
    ASSERT_GT(tessivo_core_invite(lc(), 0, "2001"), 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return connected(); }));
    EXPECT_EQ(call()->auth_failed, 0);
    tessivo_core_terminate_session(lc(), 0, 0);
    EXPECT_EQ(peer_->finish(), 0) << peer_->errors();
}

TEST_F(OutgoingCall, ReliableRingingGetsPrackAndEarlyMediaStartsTheStreamBeforeThe200) {
    // Through a proxy: the INVITE then offers 100rel.
    start("callee_prack_early_media.xml", true);
    ASSERT_GT(tessivo_core_invite(lc(), 0, "2001"), 0);
    // The 183's SDP starts the media while the call is still unanswered.
    ASSERT_TRUE(line_->pumpUntil([&] { return lc()->stream_running[0] != 0; }));
    // These checks must stay between the two pumps. Media already runs here, but the session is
    // still CALLOUT; it becomes CALLOUT_TALK only with the answer.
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
    // The test never hangs up: the refusal alone has to empty the slot, start tone 17 and leave
    // the line in the dial error state.
    ASSERT_TRUE(line_->pumpUntil([&] { return call() == nullptr; }));
    EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"tone\":17", "\"play\":1"}));
    EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL_ERROR);
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_IDLE);
    EXPECT_EQ(peer_->finish(), 0) << peer_->errors();
}

TEST_F(OutgoingCall, HangingUpWhileItRingsCancelsTheCall) {
    // A full path, unlike the bare file names of the other tests, because this scenario lies in
    // another directory.
    start(std::string(SUA_SIPP_SCENARIOS) + "/outgoing_cancelled.xml");
    // The id is kept because the call leaves its slot on hang-up; it is compared below with the
    // record in previous_call.
    const int cid = tessivo_core_invite(lc(), 0, peer_->uri().c_str());
    ASSERT_GT(cid, 0);
    // SIP allows a CANCEL only after a provisional answer, so the test waits for ringing before it
    // hangs up.
    ASSERT_TRUE(line_->pumpUntil([&] { return lc()->ringing[0] != 0; }));
    tessivo_core_terminate_session(lc(), 0, 0);
    EXPECT_TRUE(journalHas(*line_, "vnh_SetRingFxs", {"\"ring\":0"}));
    ASSERT_NE(lc()->previous_call[0], nullptr);
    EXPECT_EQ(lc()->previous_call[0]->cid, cid);
    EXPECT_EQ(peer_->finish(), 0) << peer_->errors();
}

TEST_F(OutgoingCall, TwoHundredThatCrossesTheCancelIsAcknowledgedThenEndedWithBye) {
    ONU_NEED(onu::testing::missingTools({"tshark"}));
    ONU_NEED(onu::testing::missingRoot());
    start("callee_200_crosses_cancel.xml");
    auto wire = capture();
    ASSERT_GT(tessivo_core_invite(lc(), 0, peer_->uri().c_str()), 0);
    ASSERT_TRUE(line_->pumpUntil([&] { return lc()->ringing[0] != 0; }));
    tessivo_core_terminate_session(lc(), 0, 0);
    // The hang-up came first, so this answer belongs to a call that is already over. It still has
    // to be waited for, because the ACK and the BYE follow from it.
    ASSERT_TRUE(line_->pumpUntil([&] { return line_->eventCount(SUA_CALL_ANSWERED) == 1; }));
    EXPECT_EQ(peer_->finish(), 0) << peer_->errors();
    EXPECT_EQ(call(), nullptr);
    line_->pumpFor(200ms);
    // The CANCEL carries the INVITE's number 20, as SIP requires. The 200 to the INVITE still sets
    // up a dialog, so it needs its own ACK and then a BYE numbered 21.
    EXPECT_THAT(ladder(*wire), ElementsAre("INVITE 20 INVITE", "180 20 INVITE", "CANCEL 20 CANCEL",
                                           "200 20 CANCEL", "200 20 INVITE", "ACK 20 ACK",
                                           "BYE 21 BYE", "200 21 BYE"));
}

}  // namespace
