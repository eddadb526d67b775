// Hold and resume asked of a session whose call is already on its way somewhere (a hold or
// a resume pending, or held by the far end), and the hold that starts the network
// conference: against a raw peer on the wire.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "callmgr/line_state.h"
#include "phonecore/call_control.h"
#include "raw_peer.h"

namespace {

using namespace std::chrono_literals;
using call_test::body;
using call_test::journalHas;
using call_test::peerSdp;
using testing::HasSubstr;
using testing::StartsWith;

class HoldRequests : public call_test::LineWithPeer {};

TEST_F(HoldRequests, AskedWhileAHoldOrResumeIsPendingOrTheFarEndHolds) {
    enum Request { Hold, Resume };
    struct Row {
        const char* name;
        Request request;
        int state;
        int result;
        const char* sent;  // the direction of the re-INVITE sent; null: none is sent
        int stateAfter;
    } const rows[] = {
        // A hold still pending is asked again: the re-INVITE goes again, the result says
        // the hold is not there yet.
        {"hold while holding", Hold, LCStateHoldPending, -1, "a=sendonly", LCStateHoldPending},
        {"hold while resuming", Hold, LCStateResume, -1, nullptr, LCStateResume},
        {"hold while held by the far end", Hold, LCStateHeldByRemote, 0, nullptr,
         LCStateHeldByRemote},
        {"resume while holding", Resume, LCStateHoldPending, -1, nullptr, LCStateHoldPending},
        {"resume while resuming", Resume, LCStateResume, -1, "a=sendrecv", LCStateResume},
        // Held by the far end: the voice path comes back to the session with the hold tone.
        {"resume while held by the far end", Resume, LCStateHeldByRemote, 0, nullptr,
         LCStateHeldByRemote},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetSysState(0, SYS_STATE_DIAL);
        ASSERT_FALSE(answered(0).empty());
        SetActiveSession(0, 1, 1);  // the voice path elsewhere, as during a second call
        lc()->call[0]->state = row.state;
        const std::size_t holdTones = line_->voiceCalls("vnh_SetPlayTone").size();
        const int result = row.request == Hold ? tessivo_core_onhood_event(lc(), 0)
                                               : tessivo_core_offhood_event(lc(), 0);
        EXPECT_EQ(result, row.result);
        const auto reinvite = peer_->receive("INVITE ", row.sent ? 5000ms : 300ms);
        ASSERT_EQ(reinvite.has_value(), row.sent != nullptr);
        if (reinvite) {
            EXPECT_THAT(body(*reinvite), HasSubstr(row.sent));
        }
        EXPECT_EQ(lc()->call[0]->state, row.stateAfter);
        if (row.state == LCStateHeldByRemote && row.request == Resume) {
            EXPECT_EQ(GetActiveSession(0), 0);
            EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"tone\":37", "\"play\":1"}));
        } else if (row.state == LCStateHeldByRemote) {
            EXPECT_EQ(line_->voiceCalls("vnh_SetPlayTone").size(), holdTones);
        }
        if (reinvite) {
            // Answered, so that no transaction of this row is left for the next.
            peer_->answer(*reinvite, "200 OK", "Contact: <" + peer_->uri() + ">\n",
                          peerSdp(row.request == Hold ? "recvonly" : "sendrecv"));
            EXPECT_TRUE(peer_->receive("ACK "));
        }
        tessivo_core_terminate_session(lc(), 0, 0);
        const auto bye = peer_->receive("BYE ");
        ASSERT_TRUE(bye);
        peer_->answer(*bye, "200 OK");
    }
}

// In the network conference the answered hold of the first call is the cue to call the
// conference server on the conference slot.
TEST_F(HoldRequests, TheHeldFirstCallOfANetworkConferenceCallsTheConferenceServer) {
    ASSERT_FALSE(answered(0).empty());
    line_->setting("conference_uri=conf@" + peer_->hostPort());
    SetSysState(0, SYS_STATE_SERVER_CONF_HOLD);
    ASSERT_EQ(tessivo_core_onhood_event(lc(), 0), 0);
    const auto hold = peer_->receive("INVITE ");
    ASSERT_TRUE(hold);
    EXPECT_THAT(body(*hold), HasSubstr("a=sendonly"));
    peer_->answer(*hold, "200 OK", "Contact: <" + peer_->uri() + ">\n", peerSdp("recvonly"));
    const auto conference = peer_->receive("INVITE ");
    ASSERT_TRUE(conference) << "the conference server was not called";
    EXPECT_THAT(*conference, StartsWith("INVITE sip:conf@" + peer_->hostPort()));
    EXPECT_EQ(GetSysState(0), SYS_STATE_SERVER_CONF_INVITE);
    ASSERT_NE(lc()->call[2], nullptr);
    EXPECT_EQ(lc()->call[0]->state, LCStateHeld);
    EXPECT_EQ(lc()->stream_running[0], 0);
}

}  // namespace
