// Hook and line events: the off-hook by the line's state, the on-hook's transfers and
// ring-back, the line-state share, and the events of the DSP and the FXO line.
#include <gmock/gmock.h>

#include "line_fixture.h"

namespace {

using linefake::callControl;
using linetest::LineTest;
namespace flash = callmgr::flash;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::chrono_literals;

// Exercises the line logic's reaction to hook, key, DSP and FXO events. A test first puts the line
// into a state, with calls on its sessions where needed, then either feeds an event to the
// simulated voice library and polls, or calls HookAction directly. The outcome is read from the
// system and session states, the timers, the shared counters, the journal of voice library calls
// and the record of call operations. Journal and record keep growing during a test, so tests with
// several steps note journalSize() or clear the calls before the next step.
class HookEventsTest : public LineTest {};

TEST_F(HookEventsTest, OffHookOnAnIdleLineGivesDialToneAndStartsTheOffHookTimers) {
    voice("hook 0 off");
    poll();
    EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL);
    EXPECT_EQ(GetActiveSession(0), 0);
    EXPECT_THAT(tones(0, 1), ElementsAre("0:12"));
    EXPECT_EQ(share(VOIP_LS_HOOK_STATE), 1u);
    // The state is shown on the LED but not published as a call.
    EXPECT_THAT(journal("vnh_SetLedDisplay"), ElementsAre("\"chid\":0,\"led\":0,\"mode\":2"));
    // The same timers are checked again after an on-hook in a later test, where none of them may
    // still be running.
    EXPECT_TRUE(running(ports[0].timeout_playbusytone));
    EXPECT_TRUE(running(ports[0].offhook_dialtimeout));
    EXPECT_TRUE(running(ports[0].stop_alltone));
}

// The stutter tone needs both the setting and a missing registration: the same setting with a
// registered proxy gives the plain 0:12 instead of 0:18. A waiting message gives 0:14 without the
// setting.
TEST_F(HookEventsTest, OffHookToneByLineAndRegistration) {
    tessivo_proxy_config registered{};
    registered.registered = 1;
    const struct {
        const char* name;
        bool stutter;
        tessivo_proxy_config* proxy;
        int flags;
        const char* tone;
    } cases[] = {
        {"plain", false, nullptr, 0, "0:12"},
        {"stutter while not registered", true, nullptr, 0, "0:18"},
        {"stutter setting while registered", true, &registered, 0, "0:12"},
        {"voicemail waiting", false, nullptr, FXS_MESSAGE_WAITING, "0:14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t from = journalSize();
        // The previous row left the line in SYS_STATE_DIAL, and the off-hook has to start from an
        // idle line again.
        ResetLineState(0);
        g_app_config.stutter_tone = c.stutter ? 1 : 0;
        ports[0].default_proxy = c.proxy;
        ports[0].fxsfeatureFlags = c.flags;
        HookAction(&ports[0], HOOK_ACTION_OFF_HOOK, command[0]);
        EXPECT_THAT(tones(0, 1, from), ElementsAre(c.tone));
        EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL);
    }
    // The proxy is a local of this test, so the port must not keep a pointer to it, whichever row
    // comes last in the table.
    ports[0].default_proxy = nullptr;
}

// The tone alone does not mean that the line is dialling: the state stays idle and no off-hook
// dial timer is started.
TEST_F(HookEventsTest, OffHookWithoutDspResourcesOnlyPlaysDialTone) {
    voice("resources 0 busy");
    voice("hook 0 off");
    poll();
    EXPECT_EQ(GetSysState(0), SYS_STATE_IDLE);
    EXPECT_THAT(tones(0, 1), ElementsAre("0:12"));
    EXPECT_FALSE(running(ports[0].offhook_dialtimeout));
}

TEST_F(HookEventsTest, HotLineImmediateDialsAtOnceAndDelayedAfterItsTimer) {
    flash::write(flash::hotline_mode, 1, 0);
    flash::writeText(flash::hotline_number, "5551234", 0);
    HookAction(&ports[0], HOOK_ACTION_OFF_HOOK, command[0]);
    // In immediate mode the number is handed over as the line's command within the off-hook
    // itself, with no timer to wait for.
    EXPECT_STREQ(command[0], "call 5551234");
    EXPECT_THAT(tones(0, 1), ElementsAre("0:16"));
    EXPECT_EQ(ports[0].ringing[0], 1);

    // Delayed: dial tone, and the number is run as a command when the delay is over.
    flash::write(flash::hotline_mode, 2, 1);
    flash::writeText(flash::hotline_number, "5550000", 1);
    // Starts with chid -1, so a check can tell that the hook has not run yet.
    struct Ran {
        int chid = -1, ssid = -1;
        std::string text;
    };
    // Static because the hook below is a lambda without captures, which can be used as a plain
    // function pointer but can reach only variables of static storage.
    static Ran ran;
    int mainSession = 7;
    const line_logic_hooks hooks{&mainSession, [](TessivoCore* lc, int ssid, const char* text) {
                                     ran = {lc->chid, ssid, text};
                                     return 1;
                                 }};
    line_logic_install_hooks(&hooks);
    const std::size_t from = journalSize();
    // Output printed during the off-hook is captured and dropped, which keeps it out of the test
    // log.
    testing::internal::CaptureStdout();
    HookAction(&ports[1], HOOK_ACTION_OFF_HOOK, command[1]);
    testing::internal::GetCapturedStdout();
    // The delayed number does not pass through the command buffer; it reaches the installed hook
    // when the timer ends.
    EXPECT_STREQ(command[1], "");
    EXPECT_THAT(tones(1, 1, from), ElementsAre("0:12"));
    // The two steps close in on the delay: nothing has run after 4.9 s, and the command has run at
    // 5.0 s.
    advance(4900ms);
    EXPECT_EQ(ran.chid, -1);
    advance(100ms);
    EXPECT_EQ(ran.chid, 1);
    EXPECT_EQ(ran.ssid, 0);
    EXPECT_EQ(ran.text, "call 5550000");
    // The dial tone started at off-hook has been stopped by the time the number is run.
    EXPECT_THAT(tones(1, 0, from), ElementsAre("0:12"));
}

// Runs the same off-hook twice, with the simulated FXO line accepting the seizure and then
// refusing it.
TEST_F(HookEventsTest, OffHookWhileTheFxoLineRings) {
    for (const bool seized : {true, false}) {
        SCOPED_TRACE(seized ? "seized" : "refused");
        ResetLineState(1);
        SetSysState(1, SYS_STATE_FXO_RINGING);
        // The outcome has to be set before the off-hook, because HookAction tries to seize the
        // line at once.
        voice(std::string("daa 1 ") + (seized ? "ok" : "fail"));
        const std::size_t from = journalSize();
        HookAction(&ports[1], HOOK_ACTION_OFF_HOOK, command[1]);
        // A seized line counts as an answered incoming call on session 0; a refused one ends in
        // the dial error state with tone 0:17.
        if (seized) {
            EXPECT_EQ(GetSysState(1), SYS_STATE_FXO_CONNECT);
            EXPECT_EQ(GetSessionState(1, 0), SS_STATE_CALLIN_TALK);
        } else {
            EXPECT_EQ(GetSysState(1), SYS_STATE_DIAL_ERROR);
            EXPECT_THAT(tones(1, 1, from), ElementsAre("0:17"));
        }
    }
}

// The off-hook leaves a command in the buffer, and its text depends on the active session:
// "answer" for session 0 and "answer2" for session 1. The ringing state is not set again between
// the two.
TEST_F(HookEventsTest, OffHookAnswersTheRingingCallOfTheActiveSession) {
    SetSysState(0, SYS_STATE_RINGING);
    testing::internal::CaptureStdout();
    HookAction(&ports[0], HOOK_ACTION_OFF_HOOK, command[0]);
    EXPECT_STREQ(command[0], "answer");
    SetActiveSession(0, 1, 1);
    HookAction(&ports[0], HOOK_ACTION_OFF_HOOK, command[0]);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(command[0], "answer2");
}

// The line is already in a call on session 1 when the handset is lifted, so the call is resumed
// and no dial tone state is entered. The two digits left in the dial buffer are dropped.
TEST_F(HookEventsTest, OffHookTakesTheRecalledCallBack) {
    connected(0, 1);
    ports[0].dial_data_index = 2;
    HookAction(&ports[0], HOOK_ACTION_OFF_HOOK, command[0]);
    EXPECT_THAT(callControl().calls, ElementsAre("resume 1"));
    EXPECT_EQ(ports[0].dial_data_index, 0);
    EXPECT_EQ(share(VOIP_LS_LINE_STATE), 1u);
}

// The first round lasts 2.5 s without a digit: one abandoned dialling and a maximum of 2500 ms.
// The second has a digit and lasts 1 s, so the count stays at 1 and the shorter period does not
// replace the maximum.
TEST_F(HookEventsTest, OnHookCountsAbandonedDiallingOnlyBeforeAnyDigitAndKeepsTheLongestPeriod) {
    voice("hook 0 off");
    poll();
    advance(2500ms);
    voice("hook 0 on");
    poll();
    EXPECT_EQ(share(VOIP_LS_ABANDONED_DIALLING), 1u);
    EXPECT_EQ(share(VOIP_LS_MAX_OFFHOOK_MS), 2500u);
    EXPECT_EQ(share(VOIP_LS_HOOK_STATE), 0u);
    EXPECT_EQ(GetSysState(0), SYS_STATE_IDLE);

    // The map needs four digits, so the single digit sent below leaves the number unfinished and
    // no call is started.
    plan(0, "xxxx");
    voice("hook 0 off");
    poll();
    voice("digits 0 1");
    poll();
    advance(1000ms);
    voice("hook 0 on");
    poll();
    EXPECT_EQ(share(VOIP_LS_ABANDONED_DIALLING), 1u);
    EXPECT_EQ(share(VOIP_LS_MAX_OFFHOOK_MS), 2500u);
    // Everything the off-hook started is over.
    for (int id : {ports[0].offhook_dialtimeout, ports[0].timeout_playbusytone,
                   ports[0].stop_alltone, ports[0].dial_interval_timeout})
        EXPECT_FALSE(running(id));
    EXPECT_EQ(ports[0].dial_data_index, 0);
}

TEST_F(HookEventsTest, OnHookWithoutAnOffHookReportsNoPeriod) {
    voice("hook 0 on");
    poll();
    // With no off-hook before it there is no start time to measure from, and the maximum must stay
    // 0.
    EXPECT_EQ(share(VOIP_LS_MAX_OFFHOOK_MS), 0u);
}

TEST_F(HookEventsTest, OnHookEndsTheCallOrRingsBackForTheOtherOne) {
    // Alone in a call: the call ends and the line is idle.
    connected(0, 0);
    HookAction(&ports[0], HOOK_ACTION_ON_HOOK, command[0]);
    EXPECT_THAT(callControl().calls, ElementsAre("end 0", "end 1"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_IDLE);
    EXPECT_EQ(GetActiveSession(0), -1);

    // A held call on the other session: the phone rings to take it back.
    callControl().calls.clear();
    connected(0, 0);
    giveCall(0, 1, LCStateHeld, SS_STATE_CALLIN_TALK);
    // Two flags are set to show that the on-hook clears the joined mark and leaves the other flag
    // alone.
    ports[0].fxsfeatureFlags = FXS_CALLS_JOINED | FXS_SPECIAL_CONDITION;
    const std::size_t from = journalSize();
    HookAction(&ports[0], HOOK_ACTION_ON_HOOK, command[0]);
    // Only the call that was hung up ends. The held one becomes the active session, and the line
    // stays in SYS_STATE_CONNECT while the phone rings.
    EXPECT_THAT(callControl().calls, ElementsAre("end 0"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    EXPECT_EQ(GetActiveSession(0), 1);
    EXPECT_EQ(ports[0].ringing[1], 1);
    EXPECT_THAT(journal("vnh_SetRingFxs", from), ElementsAre("\"chid\":0,\"ring\":1"));
    EXPECT_EQ(ports[0].fxsfeatureFlags, FXS_SPECIAL_CONDITION);

    // A waiting call still ringing: the line rings for it.
    callControl().calls.clear();
    connected(0, 0);
    giveCall(0, 1, LCStateRinging, SS_STATE_CALLIN);
    HookAction(&ports[0], HOOK_ACTION_ON_HOOK, command[0]);
    // The line is now in the same state as for a first incoming call, but with session 1 active,
    // so lifting the handset again would give "answer2".
    EXPECT_EQ(GetSysState(0), SYS_STATE_RINGING);
    EXPECT_EQ(GetActiveSession(0), 1);
}

TEST_F(HookEventsTest, HangingUpWithACallOnEachSessionTransfersOneToTheOther) {
    connected(0, 0, SS_STATE_CALLOUT_TALK);
    giveCall(0, 1, LCStateHeld, SS_STATE_CALLIN_TALK);
    HookAction(&ports[0], HOOK_ACTION_ON_HOOK, command[0]);
    // Neither call is ended at this point: the line goes to a state of its own with no active
    // session after sending the REFER.
    EXPECT_THAT(callControl().calls, ElementsAre("refer 0 " + callControl().referTo));
    EXPECT_EQ(GetSysState(0), SYS_STATE_ATT_TRANSFR_ONHOOK);
    EXPECT_EQ(GetActiveSession(0), -1);

    // Not when the line may not transfer, or a flash feature joined the calls.
    for (const bool joined : {false, true}) {
        callControl().calls.clear();
        ResetLineState(0);
        connected(0, 0, SS_STATE_CALLOUT_TALK);
        giveCall(0, 1, LCStateHeld, SS_STATE_CALLIN_TALK);
        // Each pass tests one reason alone: the first sets the port flag to 0x4 with the calls not
        // joined, the second puts the flag back to 0 and marks the calls as joined.
        flash::write(flash::fxsport_flag, joined ? 0 : 0x4, 0);
        ports[0].fxsfeatureFlags = joined ? FXS_CALLS_JOINED : 0;
        HookAction(&ports[0], HOOK_ACTION_ON_HOOK, command[0]);
        // Without a transfer the on-hook ends the active call and keeps the held one. The streamed
        // value tells which pass failed.
        EXPECT_THAT(callControl().calls, ElementsAre("end 0")) << joined;
        EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    }
}

// The REFER has to come first, as it goes out on the held call of session 0 and its target is
// built while both slots still have a call. After that both sessions are ended.
TEST_F(HookEventsTest, OnHookAfterTheConsultationCallWasAnsweredTransfersAndEndsBoth) {
    connected(0, 1, SS_STATE_CALLOUT_TALK);
    giveCall(0, 0, LCStateHeld, SS_STATE_CALLOUT_TALK);
    SetSysState(0, SYS_STATE_ATT_TRANSFER_TALK);
    HookAction(&ports[0], HOOK_ACTION_ON_HOOK, command[0]);
    EXPECT_THAT(callControl().calls,
                ElementsAre("refer 0 " + callControl().referTo, "end 1", "end 0"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_IDLE);
}

TEST_F(HookEventsTest, HangingUpWhileTheSecondCallRingsSendsTheHeldPartyToIt) {
    plan(0, "x.");
    giveCall(0, 0, LCStateHeld, SS_STATE_CALLOUT_TALK);
    tessivo_call* second = giveCall(0, 1, LCStateRinging, SS_STATE_CALLOUT);
    // A writable array that stays in scope until HookAction has read the number from the call.
    char to[] = "2001";
    second->to = to;
    SetActiveSession(0, 1, 1);
    SetSysState(0, SYS_STATE_FLASH_DIAL);
    HookAction(&ports[0], HOOK_ACTION_ON_HOOK, command[0]);
    // Both session states are idle after the REFER, so the on-hook ends what is left.
    EXPECT_THAT(callControl().calls,
                ElementsAre("refer 0 sip:2001@registrar.example", "end 1", "end 0", "end 1"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_IDLE);
}

// The conference is switched off with both entries null. The second "end 1" finds the slot already
// empty and is recorded all the same.
TEST_F(HookEventsTest, OnHookInAThreeWayCallEndsTheConferenceAndBothCalls) {
    connected(0, 0);
    giveCall(0, 1, LCStateConnected, SS_STATE_CALLIN_TALK);
    ports[0].fxsfeatureFlags = FXS_CALLS_JOINED;
    SetSysState(0, SYS_STATE_IN3WAY);
    HookAction(&ports[0], HOOK_ACTION_ON_HOOK, command[0]);
    EXPECT_THAT(journal("vnh_SetConference"),
                ElementsAre("\"record\":{\"chid\":0,\"on\":0,\"entry0\":null,\"entry1\":null}"));
    EXPECT_THAT(callControl().calls, ElementsAre("end 0", "end 1", "end 1"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_IDLE);
}

TEST_F(HookEventsTest, HoldToneStopsUnlessTheHandsetIsStillOffHook) {
    connected(0, 0);
    HookAction(&ports[0], HOOK_ACTION_ON_HOOK, command[0]);
    // Tone 37 is stopped on both sessions, although only session 0 had a call.
    EXPECT_THAT(tones(0, 0), ElementsAre("0:37", "1:37"));
}

TEST_F(HookEventsTest, KeysFromThePollReachTheKeyHandlerPulseDigitsAsDtmf) {
    // Five digits are required, so the three keys below do not complete a number and the buffers
    // can still be read.
    plan(0, "xxxxx");
    HookAction(&ports[0], HOOK_ACTION_OFF_HOOK, command[0]);
    voice("digits 0 1");
    voice("pulse 0 5");
    voice("digits 0 *");
    // One poll for each event queued above. The pulse digit 5 lands in the buffers like a DTMF
    // key, and the star is kept as '*' in dial_data but as '.' in dial_code.
    for (int i = 0; i < 3; ++i) poll();
    EXPECT_STREQ(ports[0].dial_data, "15*");
    EXPECT_STREQ(ports[0].dial_code, "15.");
}

// Exactly one ring-off may appear in the journal, from the first event on the idle line. The
// events sent after the line is set to ringing must not add another.
TEST_F(HookEventsTest, CallerIdEndStopsTheRingOfAnIdleLineOnly) {
    voice("dsp 0 0 0x40000b");
    poll();
    SetSysState(0, SYS_STATE_RINGING);
    voice("dsp 0 1 0x40000a");
    voice("dsp 0 0 0x400018 8");
    poll();
    EXPECT_THAT(journal("vnh_SetRingFxs"), ElementsAre("\"chid\":0,\"ring\":0"));
}

TEST_F(HookEventsTest, FxoLineRingingAnIdleOrBusyPhone) {
    // Line 1 is the unit's FXO port.
    setenv("VOICE_FXS", "1", 1);
    // Both port counts are set before the simulator is reset and the features are read again, so
    // that the polls below work with the new layout.
    setenv("VOICE_FXO", "1", 1);
    voicesim_reset();
    vnh_GetVoIPFeature();
    // Idle: the phone rings for the FXO line.
    voice("fxo 1 ring");
    poll(1);
    EXPECT_EQ(GetSysState(1), SYS_STATE_FXO_RINGING);
    voice("fxo 1 ringoff");
    poll(1);
    EXPECT_EQ(GetSysState(1), SYS_STATE_IDLE);
    // Covers the idle phone's part so far: one ring for the FXO line and one stop when it falls
    // silent.
    EXPECT_THAT(journal("vnh_SetRingFxs"),
                ElementsAre("\"chid\":1,\"ring\":1", "\"chid\":1,\"ring\":0"));

    // In a call with media: the call-waiting tone, and back when the ring stops.
    connected(1, 0);
    voice("fxo 1 ring");
    poll(1);
    EXPECT_EQ(GetSysState(1), SYS_STATE_FXO_RING_IN_CALL);
    // The FXO ring takes the free session as a waiting incoming call, and the end of the ring
    // makes that session idle again.
    EXPECT_EQ(GetSessionState(1, 1), SS_STATE_CALLIN);
    voice("fxo 1 ringoff");
    poll(1);
    EXPECT_EQ(GetSysState(1), SYS_STATE_CONNECT);
    EXPECT_EQ(GetSessionState(1, 1), SS_STATE_IDLE);
    // Counted over the whole test, so ringing the idle phone earlier must not have started a tone.
    // The call-waiting tone goes to session 0, which has the call.
    EXPECT_THAT(tones(1, 1), ElementsAre("0:27"));
    EXPECT_THAT(tones(1, 0), ElementsAre("0:27"));

    // A call whose media is not running only gets the warning.
    calls[1][0].state = LCStateHoldPending;
    voice("fxo 1 ring");
    poll(1);
    EXPECT_EQ(GetSysState(1), SYS_STATE_CONNECT);
    EXPECT_THAT(warnings(), ElementsAre("Active session not AV Running!?\\n\""));
}

TEST_F(HookEventsTest, EventsThatAreNoneOfTheLinesOnlyLog) {
    voice("fxs 0 25");
    poll();
    // 5 is neither the on-hook nor the off-hook action, so HookAction logs a warning and leaves
    // the line idle.
    HookAction(&ports[0], 5, command[0]);
    EXPECT_THAT(warnings(),
                ElementsAre("=> unknown (0): 25 !?\\n\"", "invalid input in HookAction\\n\""));
    EXPECT_EQ(GetSysState(0), SYS_STATE_IDLE);
}

}  // namespace
