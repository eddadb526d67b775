// Progress and failures of the line's calls against a raw peer: the set-up delay, the
// connected identity shown on the phone, the far end's BYE, the line's next state after a
// failure by the state it was in, the transferor's NOTIFY when the transfer target fails,
// and calls the user-agent layer released.
#include <gtest/gtest.h>

#include <string>

#include "callmgr/line_state.h"
#include "phonecore/call_control.h"
#include "phonecore/call_progress.h"
#include "raw_peer.h"

namespace {

using namespace std::chrono_literals;
using call_test::headerOr;
using call_test::journalHas;
using call_test::peerSdp;

class CallProgress : public call_test::LineWithPeer {};

TEST_F(CallProgress, RingingReportsTheSetupDelayOnTheLinesClock) {
    ASSERT_GT(tessivo_core_invite(lc(), 0, peer_->uri().c_str()), 0);
    const auto invite = peer_->receive("INVITE ");
    ASSERT_TRUE(invite);
    line_->advance(1500ms);
    peer_->answer(*invite, "180 Ringing", "Contact: <" + peer_->uri() + ">\n");
    ASSERT_TRUE(line_->pumpUntil([&] { return lc()->ringing[0] != 0; }));
    const long long delay = call_test::shareValue(*line_, "max_call_setup_ms");
    // From the INVITE on the line's clock: the 1.5 s the test moved it on and the moments the
    // exchange took (a wrong clock or start would give far more than a minute).
    EXPECT_GE(delay, 1500);
    EXPECT_LT(delay, 60000);
    // A second 180 does not start the ringback tone again.
    peer_->answer(*invite, "180 Ringing", "Contact: <" + peer_->uri() + ">\n");
    line_->pumpFor(200ms);
    EXPECT_EQ(line_->voiceCalls("vnh_SetPlayTone").size(), 1u);
}

TEST_F(CallProgress, ConnectedNumberFromTheFirstTelIdentityOfDigitsIsShown) {
    answered(0,
             "P-Asserted-Identity: <tel:12ab>\n"
             "P-Asserted-Identity: \"Bob\" <tel:5551234;cpc=ordinary>\n"
             "P-Asserted-Identity: <tel:999>\n");
    const auto shown = line_->voiceCalls("vnh_GenCidAndFxsRing");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("\"5551234\""), std::string::npos) << shown[0];
}

TEST_F(CallProgress, PeersByeEndsTheCallAndStopsItsMedia) {
    const std::string invite = answered(0);
    ASSERT_NE(lc()->stream_running[0], 0);
    const std::string from = headerOr(invite, "From");
    peer_->send("BYE sip:unit@" + line_->address() + " SIP/2.0\nVia: SIP/2.0/UDP " +
                peer_->hostPort() + ";branch=z9hG4bKbye1\nFrom: " + headerOr(invite, "To") +
                ";tag=peer\nTo: " + from + "\nCall-ID: " + headerOr(invite, "Call-ID") +
                "\nCSeq: 2 BYE\nMax-Forwards: 70\nContent-Length: 0\n\n");
    EXPECT_TRUE(peer_->receive("SIP/2.0 200"));
    ASSERT_TRUE(line_->pumpUntil([&] { return lc()->call[0] == nullptr; }));
    EXPECT_EQ(lc()->stream_running[0], 0);
}

TEST_F(CallProgress, FailureMovesTheLineOnByTheStateItWasIn) {
    struct Row {
        int state;
        bool voicePath;
        int status;
        int next;
        const char* shown;
    } const rows[] = {
        {SYS_STATE_DIAL, true, 486, SYS_STATE_DIAL_ERROR, "User is busy."},
        {SYS_STATE_CONNECT_EDIT, true, 404, SYS_STATE_CONNECT_EDIT_ERROR,
         "User cannot be found at given address."},
        {SYS_STATE_FLASH_DIAL, true, 603, SYS_STATE_FLASH_DIAL_ERROR, "Call declined."},
        // The attended-transfer dial has no error state after it.
        {SYS_STATE_ATT_TRANSFER_DIAL, true, 480, SYS_STATE_ATT_TRANSFER_DIAL,
         "User is temporarily unavailable."},
        {SYS_STATE_CONNECT, true, -110, SYS_STATE_DIAL_ERROR, "Timeout."},
        {SYS_STATE_TWO_CALLS, true, 500, SYS_STATE_TWO_CALLS, "Internal Server Error"},
        {SYS_STATE_DIAL, false, 486, SYS_STATE_IDLE, "User is busy."},
    };
    for (const Row& row : rows) {
        callRecord(0);
        SetSysState(0, row.state);
        SetActiveSession(0, 0, row.voicePath ? 1 : 2);
        EXPECT_EQ(tessivo_call_failure(lc(), 0, row.status, nullptr), 0);
        EXPECT_EQ(lc()->call[0], nullptr) << row.status;
        EXPECT_EQ(GetSysState(0), row.next) << "from " << row.state << " with " << row.status;
        EXPECT_NE(line_->logText().find(row.shown), std::string::npos) << row.shown;
    }
    EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"tone\":17", "\"play\":1"}));
    EXPECT_EQ(call_test::shareValue(*line_, "calls_failed_timeout"), 1);
    EXPECT_EQ(call_test::shareValue(*line_, "calls_failed_other"), 6);

    // 422 waits for the layer's retry with the peer's Min-SE: the call and line stay.
    callRecord(0);
    SetSysState(0, SYS_STATE_DIAL);
    tessivo_call_failure(lc(), 0, 422, nullptr);
    EXPECT_NE(lc()->call[0], nullptr);
    EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL);
}

TEST_F(CallProgress, ReleasedCallGivesBusyToneAndMovesTheDialOn) {
    struct Row {
        int state;
        int next;
    } const rows[] = {
        {SYS_STATE_DIAL, SYS_STATE_DIAL_ERROR},
        {SYS_STATE_FLASH_DIAL, SYS_STATE_FLASH_DIAL_ERROR},
        {SYS_STATE_ATT_TRANSFER_DIAL, SYS_STATE_ATT_TRANSFER_DIAL},
        {SYS_STATE_CONNECT, SYS_STATE_CONNECT},
    };
    for (const Row& row : rows) {
        callRecord(0);
        lc()->call[0]->cid = 7;
        SetSysState(0, row.state);
        // Another call's release changes nothing.
        tessivo_release_unreached_call(lc(), 0, 8);
        ASSERT_NE(lc()->call[0], nullptr);
        tessivo_release_unreached_call(lc(), 0, 7);
        EXPECT_EQ(lc()->call[0], nullptr);
        EXPECT_EQ(GetSysState(0), row.next) << "from " << row.state;
    }
    EXPECT_EQ(call_test::shareValue(*line_, "unreachable_destination"), 4);
}

TEST_F(CallProgress, FailedTransferTargetIsReportedToTheTransferor) {
    // The transferor's call on session 1; the target is called on session 0.
    answered(1);
    SetSysState(0, SYS_STATE_TRANSFERRING);
    callRecord(0);
    tessivo_call_failure(lc(), 0, 480, nullptr);
    const auto notify = peer_->receive("NOTIFY ");
    ASSERT_TRUE(notify);
    EXPECT_EQ(headerOr(*notify, "Event"), "refer");
    EXPECT_NE(notify->find("\r\n\r\nSIP/2.0 486 Busy Here"), std::string::npos) << *notify;
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    EXPECT_EQ(GetActiveSession(0), 1);
}

}  // namespace
