// The per-line timers: busy tone, dial timeout and tones off after an unanswered
// off-hook, the dial timeout's state change, the unanswered incoming call.
#include <gmock/gmock.h>

#include "line_fixture.h"

namespace {

using linefake::callControl;
using linetest::LineTest;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::chrono_literals;
namespace flash = callmgr::flash;

class LineTimersTest : public LineTest {};

TEST_F(LineTimersTest, AnOffHookWithoutDiallingGivesBusyToneThenTheErrorStateThenSilence) {
    // dial_tone_timeout 10 s, busy_tone_time 20 s, warning_tone_time 30 s.
    HookAction(&ports[0], HOOK_ACTION_OFF_HOOK, command[0]);
    advance(9999ms);
    EXPECT_THAT(tones(0, 1), ElementsAre("0:12"));
    advance(1ms);
    EXPECT_THAT(tones(0, 1), ElementsAre("0:12", "0:17"));
    advance(19999ms);
    EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL);
    advance(1ms);
    EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL_ERROR);
    EXPECT_EQ(share(VOIP_LS_ABANDONED_DIALLING), 1u);
    EXPECT_EQ(share(VOIP_LS_LINE_STATE), 0u);
    EXPECT_THAT(tones(0, 0), ElementsAre("0:38"));
    advance(30000ms);
    EXPECT_THAT(tones(0, 0), ElementsAre("0:38", "0:38"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL_ERROR);
}

TEST_F(LineTimersTest, DialTimeoutMovesOnlyADiallingState) {
    const struct {
        int state;
        int next;
    } cases[] = {
        {SYS_STATE_DIAL, SYS_STATE_DIAL_ERROR},
        {SYS_STATE_CONNECT_EDIT, SYS_STATE_CONNECT_EDIT_ERROR},
        {SYS_STATE_FLASH_DIAL, SYS_STATE_FLASH_DIAL_ERROR},
        // After a failed call (state 3), in a call, in the transfer states: no change.
        {SYS_STATE_DIAL_ERROR, SYS_STATE_DIAL_ERROR},
        {SYS_STATE_RINGING, SYS_STATE_RINGING},
        {SYS_STATE_CONNECT, SYS_STATE_CONNECT},
        {SYS_STATE_BLIND_TRANSFER_DIAL, SYS_STATE_BLIND_TRANSFER_DIAL},
        {SYS_STATE_ATT_TRANSFER_DIAL, SYS_STATE_ATT_TRANSFER_DIAL},
    };
    uint32_t abandoned = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        SetSysStateLedOnly(0, c.state);
        offhook_dialtimeout(0);
        EXPECT_EQ(GetSysState(0), c.next);
        if (c.next != c.state) ++abandoned;
        EXPECT_EQ(share(VOIP_LS_ABANDONED_DIALLING), abandoned);
    }
    // A line number that names no line is left alone.
    EXPECT_EQ(offhook_dialtimeout(7), 0);
    EXPECT_EQ(offhook_dialtimeout(-1), 0);
}

TEST_F(LineTimersTest, InterDigitExpiryDialsOnlyWhileDialling) {
    // Nothing dialled: nothing to do.
    SetSysStateLedOnly(0, SYS_STATE_DIAL);
    dial_interval_timeout(0);
    EXPECT_STREQ(command[0], "");
    // State 3: nothing is dialled either.
    edit_invite_digit(&ports[0], 4);
    SetSysStateLedOnly(0, SYS_STATE_DIAL_ERROR);
    dial_interval_timeout(0);
    EXPECT_STREQ(command[0], "");
    // The second call: dialled on the idle session, which the main loop's session follows.
    int mainSession = 0;
    const line_logic_hooks hooks{&mainSession, nullptr};
    line_logic_install_hooks(&hooks);
    giveCall(0, 0, LCStateHeld, SS_STATE_CALLOUT_TALK);
    SetSysStateLedOnly(0, SYS_STATE_CONNECT_EDIT);
    dial_interval_timeout(0);
    EXPECT_STREQ(command[0], "call 4");
    EXPECT_EQ(mainSession, 1);
}

TEST_F(LineTimersTest, NoAnswerTimeoutRejectsTheRingingCall) {
    testing::internal::CaptureStdout();
    no_answer_timeout(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "error : Port 0 no_answer_timeout but no call\n");

    // Session 0 rings without a call record; session 1's call is the one rejected.
    SetSysState(0, SYS_STATE_RINGING);
    SetSessionState(0, 0, SS_STATE_CALLIN);
    giveCall(0, 1, LCStateRinging, SS_STATE_CALLIN);
    ports[0].ringing[1] = 1;
    no_answer_timeout(0);
    EXPECT_THAT(callControl().calls, ElementsAre("free c01"));
    EXPECT_EQ(ports[0].call[1], nullptr);
    EXPECT_EQ(ports[0].ringing[1], 0);
    EXPECT_EQ(GetSessionState(0, 1), SS_STATE_IDLE);
    EXPECT_EQ(GetSysState(0), SYS_STATE_IDLE);
    EXPECT_THAT(journal("vnh_SetRingFxs"), ElementsAre("\"chid\":0,\"ring\":0"));

    // A waiting call during a call leaves the call's state.
    callControl().calls.clear();
    connected(0, 0);
    giveCall(0, 1, LCStateRinging, SS_STATE_CALLIN);
    no_answer_timeout(0);
    EXPECT_THAT(callControl().calls, ElementsAre("free c01"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
}

TEST_F(LineTimersTest, FlashKeyWindowClosesWithItsRecallTone) {
    connected(0, 1);
    giveCall(0, 0, LCStateRinging, SS_STATE_CALLIN);
    key(SIGN_FLASH);
    ASSERT_TRUE(ports[0].fxsfeatureFlags & FXS_FLASH_KEY_WINDOW);
    advance(9999ms);
    EXPECT_TRUE(ports[0].fxsfeatureFlags & FXS_FLASH_KEY_WINDOW);
    advance(1ms);
    EXPECT_FALSE(ports[0].fxsfeatureFlags & FXS_FLASH_KEY_WINDOW);
    EXPECT_THAT(tones(0, 0), ElementsAre("1:12"));
}

}  // namespace
