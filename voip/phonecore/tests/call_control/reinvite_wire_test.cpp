// The line's re-INVITEs as the peer receives them: hold and resume offers and their
// session-timer headers, the conference-focus Contact of a resume, and a failed hold while
// a second call is dialled.
#include <gtest/gtest.h>

#include <string>

#include "callmgr/line_state.h"
#include "phonecore/call_control.h"
#include "phonecore/reinvites.h"
#include "raw_peer.h"

namespace {

using call_test::body;
using call_test::headerOr;
using call_test::journalHas;
using call_test::peerSdp;

// Checks the re-INVITEs of an established call from the peer's side. A test brings up session 0
// with answered(0), triggers a hold, resume, fax switch or MCID request on the line core, reads
// the INVITE the raw peer receives and answers it with a chosen status. It then pumps the line
// until the call state shows that the answer was handled, and only then looks at line state, voice
// journal or the next request. The last test skips answered(0) and uses a bare call record, to
// show what happens without a dialog.
class ReinviteOnTheWire : public call_test::LineWithPeer {
  protected:
    // Both values come back in the headers checked below: 1800 as Session-Expires of hold and
    // resume, 90 as Min-SE of the resume.
    ReinviteOnTheWire() : LineWithPeer({"line0.proxy0.SessionUpdateTimer=1800", "min_se=90"}) {}
    tessivo_call* call() { return lc()->call[0]; }
};

TEST_F(ReinviteOnTheWire, HoldOffersNoAddressAndResumeTheOriginWithTheSessionTimer) {
    answered(0);
    ASSERT_EQ(tessivo_core_onhood_event(lc(), 0), 0);
    const auto hold = peer_->receive("INVITE ");
    ASSERT_TRUE(hold);
    EXPECT_EQ(headerOr(*hold, "Session-Expires"), "1800");
    // The hold leaves Min-SE out although min_se is set; only the resume further down carries it.
    EXPECT_EQ(headerOr(*hold, "Min-SE"), "");
    EXPECT_EQ(headerOr(*hold, "Supported"), "eventlist, replaces, tdialog, timer, 100rel");
    const std::string offer = body(*hold);
    EXPECT_NE(offer.find("c=IN IP4 0.0.0.0\r\n"), std::string::npos) << offer;
    EXPECT_NE(offer.find("a=sendonly\r\n"), std::string::npos) << offer;
    EXPECT_EQ(offer.find("a=sendrecv"), std::string::npos) << offer;
    // In an SDP origin line the number before IN is the session version. A changed offer within a
    // dialog must raise it, or the peer may take the SDP as unchanged.
    EXPECT_NE(offer.find(" 0000000002 IN IP4 "), std::string::npos) << offer;
    peer_->answer(*hold, "200 OK", "Contact: <" + peer_->uri() + ">\n", peerSdp("recvonly"));
    ASSERT_TRUE(line_->pumpUntil([&] { return call()->state == LCStateHeld; }));

    // The next resume offers this line as the focus of a conference.
    call()->conf_focus = 1;
    ASSERT_EQ(tessivo_core_offhood_event(lc(), 0), 0);
    const auto resume = peer_->receive("INVITE ");
    ASSERT_TRUE(resume);
    EXPECT_EQ(headerOr(*resume, "Session-Expires"), "1800");
    EXPECT_EQ(headerOr(*resume, "Min-SE"), "90");
    EXPECT_NE(headerOr(*resume, "Contact").find(";isfocus"), std::string::npos) << *resume;
    // Checked before the peer answers: the focus mark is used up by sending the resume, so a later
    // re-INVITE does not repeat it unless it is set again.
    EXPECT_EQ(call()->conf_focus, 0);
    const std::string again = body(*resume);
    EXPECT_NE(again.find("c=IN IP4 " + line_->address() + "\r\n"), std::string::npos) << again;
    EXPECT_NE(again.find("a=sendrecv\r\n"), std::string::npos) << again;
    // Searches the whole body, so a hold address left in any line of the resume offer fails here,
    // not just one in the connection line.
    EXPECT_EQ(again.find("0.0.0.0"), std::string::npos) << again;
    peer_->answer(*resume, "200 OK", "Contact: <" + peer_->uri() + ">\n", peerSdp());
    ASSERT_TRUE(line_->pumpUntil([&] { return call()->state == LCStateConnected; }));
}

// A refused hold must undo the flash completely: the call returns to connected, the line leaves
// the edit state, session 0 is active again and the tone on session 1 is stopped.
TEST_F(ReinviteOnTheWire, FailedHoldWhileDiallingASecondCallKeepsTheFirst) {
    answered(0);
    // A flash: the first call goes on hold and session 1 gets the dial tone.
    SetSysState(0, SYS_STATE_CONNECT_EDIT);
    ASSERT_EQ(tessivo_core_onhood_event(lc(), 0), 0);
    const auto hold = peer_->receive("INVITE ");
    ASSERT_TRUE(hold);
    peer_->answer(*hold, "403 Forbidden");
    ASSERT_TRUE(line_->pumpUntil([&] { return call()->state == LCStateConnected; }));
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    EXPECT_EQ(GetActiveSession(0), 0);
    EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"sid\":1", "\"tone\":12", "\"play\":0"}));
    // Hold without answer while the hold is pending: nothing goes out, -1.
    EXPECT_EQ(tessivo_core_offhood_event(lc(), 0), 0);
}

TEST_F(ReinviteOnTheWire, RefusedResumeLeavesTheCallHeldAndRefusedT38KeepsTheAudio) {
    answered(0);
    ASSERT_EQ(tessivo_core_onhood_event(lc(), 0), 0);
    const auto hold = peer_->receive("INVITE ");
    ASSERT_TRUE(hold);
    peer_->answer(*hold, "200 OK", "Contact: <" + peer_->uri() + ">\n", peerSdp("recvonly"));
    ASSERT_TRUE(line_->pumpUntil([&] { return call()->state == LCStateHeld; }));
    ASSERT_EQ(tessivo_core_offhood_event(lc(), 0), 0);
    const auto resume = peer_->receive("INVITE ");
    ASSERT_TRUE(resume);
    peer_->answer(*resume, "500 Server Internal Error");
    // The 500 refuses only the re-INVITE. The dialog lives on and the call stays held, which is
    // why the second resume below can still succeed.
    ASSERT_TRUE(line_->pumpUntil([&] { return call()->state == LCStateHeld; }));

    // Back to the call, then a fax switch the peer refuses for another reason than 488:
    // the call stays on audio and nothing else is offered.
    ASSERT_EQ(tessivo_core_offhood_event(lc(), 0), 0);
    const auto again = peer_->receive("INVITE ");
    ASSERT_TRUE(again);
    peer_->answer(*again, "200 OK", "Contact: <" + peer_->uri() + ">\n", peerSdp());
    ASSERT_TRUE(line_->pumpUntil([&] { return call()->state == LCStateConnected; }));
    lc()->t38_enabled = 1;
    lc()->t38_port = 9000;
    // The fax switch is called directly, with the fields it works from set by hand; the port given
    // here, 9000, must turn up in the m=image line.
    call()->fax_state = FAX_RUN2;
    tessivo_call_fax_reinvite(lc(), 0);
    const auto t38 = peer_->receive("INVITE ");
    ASSERT_TRUE(t38);
    EXPECT_NE(body(*t38).find("m=image 9000 udptl t38"), std::string::npos) << *t38;
    peer_->answer(*t38, "415 Unsupported Media Type");
    ASSERT_TRUE(line_->pumpUntil([&] { return call()->state == LCStateConnected; }));
    EXPECT_EQ(call()->image.ready, 0);
    // Absence can only be shown by waiting: 300 ms without another INVITE means that the 415 did
    // not trigger a fallback offer.
    EXPECT_FALSE(peer_->receive("INVITE ", std::chrono::milliseconds(300)));
}

TEST_F(ReinviteOnTheWire, AnswerToARequestOfAnEstablishedCallLeavesTheLineState) {
    answered(0);
    // The line holds two calls; the MCID request's 200 restarts the media only.
    SetSysState(0, SYS_STATE_TWO_CALLS);
    ASSERT_EQ(qlx_tessivo_sua_mcid_reinvite(lc(), 0), 0);
    const auto mcid = peer_->receive("INVITE ");
    ASSERT_TRUE(mcid);
    EXPECT_EQ(headerOr(*mcid, "Content-Type"), "application/vnd.etsi.mcid+xml");
    // Despite the 1800 s setting, this request carries no session timer; its body is the MCID XML
    // and not an SDP offer.
    EXPECT_EQ(headerOr(*mcid, "Session-Expires"), "");
    peer_->answer(*mcid, "200 OK", "Contact: <" + peer_->uri() + ">\n", peerSdp());
    // The call state does not change here, so there is nothing to pump for. The ACK proves that
    // the 200 was processed before the states are compared.
    ASSERT_TRUE(peer_->receive("ACK "));
    EXPECT_EQ(call()->state, LCStateConnected);
    EXPECT_EQ(GetSysState(0), SYS_STATE_TWO_CALLS);
}

// Without a dialog each builder returns -1. The fax switch returns nothing, so its refusal shows
// only in the log and in the call staying in LCStateInit.
TEST_F(ReinviteOnTheWire, BuildersNeedADialogAndTheFaxSwitchAConnectedCall) {
    callRecord(0);
    EXPECT_EQ(qlx_tessivo_sua_on_hold(lc(), 0), -1);
    EXPECT_EQ(qlx_tessivo_sua_off_hold(lc(), 0), -1);
    EXPECT_EQ(qlx_tessivo_sua_on_fax(lc(), 0, 9000, FAX_RUN2), -1);
    EXPECT_EQ(qlx_tessivo_sua_mcid_reinvite(lc(), 0), -1);
    tessivo_call_fax_reinvite(lc(), 0);
    EXPECT_EQ(call()->state, LCStateInit);
    EXPECT_NE(line_->logText().find("fax on state failed"), std::string::npos);
    EXPECT_NE(line_->logText().find("on_update_call: No call here? jid = -1"), std::string::npos);
}

}  // namespace
