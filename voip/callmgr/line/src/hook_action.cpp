// What the handset's hook does to a line: off hook by the line's state (dial tone, the hot
// line, the FXO line, answering, taking a held call back) and on hook (transfers by
// hanging up, ending the calls or ringing back for the one still there).
#include <cstdio>
#include <cstring>
#include <string>

#include "callmgr/config_file.h"
#include "callmgr/dialplan_help.h"
#include "callmgr/flash_config.h"
#include "callmgr/hook_events.h"
#include "callmgr/line_state.h"
#include "callmgr/line_timers.h"
#include "callmgr/timer_table.h"
#include "line_actions.h"
#include "line_refer.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/transfer.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace {

namespace line = callmgr::line;
namespace flash = callmgr::flash;

// The values are compared with the stored hotline_mode setting, so they must keep their numbers. A
// stored value other than 1 or 2 gives the ordinary dial tone.
enum HotlineMode { kHotlineOff = 0, kHotlineImmediate = 1, kHotlineDelayed = 2 };
// The fxsfeatureFlags bit an on-hook keeps.
constexpr int kKeptFeatureFlags = FXS_SPECIAL_CONDITION;

// An idle line goes off hook: dial tone, or the hot line.
void offHookIdle(TessivoCore* lc, char* command) {
    // Session 0 carries the new call. Of the three outcomes, an immediate hot line dials at once,
    // a delayed one waits on its timer, and otherwise the user gets a dial tone with the off-hook
    // timers running.
    const int chid = lc->chid;
    SetActiveSession(chid, 0, 1);
    SetSysStateLedOnly(chid, SYS_STATE_DIAL);
    const uint32_t mode = flash::read(flash::hotline_mode, chid);
    const std::string number(flash::readText(flash::hotline_number, chid));
    // A hot line without a number falls through to the ordinary dial tone, so a half-filled
    // setting still leaves the line usable for dialling.
    if (mode == kHotlineImmediate && !number.empty()) {
        line::playTone(chid, 0, line::kToneRingback);
        lc->ringing[0] = 1;
        DialPlanCallNumber(lc, 0, command, number.c_str());
        return;
    }
    // The user hears a dial tone while the hot line waits. This path returns before
    // qlx_start_offhook_timers, so the hot line's timer is the one started here.
    if (mode == kHotlineDelayed && !number.empty()) {
        line::playTone(chid, 0, line::dialTone(lc));
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n start hotline_timer  001\n");
        std::printf("start hotline  timeout=%d\n", lc->hotline_timeout);
        // The setting is in seconds and the timer takes milliseconds: a timeout of 5 launches
        // 5000.
        qlx_timerLaunch(lc->hotline_timer, static_cast<unsigned>(lc->hotline_timeout) * 1000u);
        return;
    }
    // get_dialtone_type chooses the tone, but the stutter tone overrides it when line::dialTone
    // asks for one, that is with the setting on and the line unregistered.
    int tone = get_dialtone_type(lc);
    if (line::dialTone(lc) == line::kToneStutter) {
        QLX_SIP_LOG(QLX_LOG_INFO, "play DSPCODEC_TONE_STUTTERDIAL ");
        tone = line::kToneStutter;
    }
    line::playTone(chid, 0, tone);
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n start busytone_timer  009\n");
    qlx_start_offhook_timers(lc);
}

// What lifting the handset means depends on the state the last event left. An answer is not made
// here: its command word is written for the caller to run.
void offHook(TessivoCore* lc, char* command) {
    const int chid = lc->chid;
    if (vnh_VoipResourceCheck(chid, 0) == 0) {
        line::playTone(chid, 0, line::kToneDial);
        return;
    }
    switch (GetSysState(chid)) {
        // The last hang-up left a transfer pending with both calls still up. They are ended first,
        // so that the new dial tone starts on a line with two free sessions.
        case SYS_STATE_ATT_TRANSFR_ONHOOK:
            tessivo_core_terminate_session(lc, 0, 0);
            tessivo_core_terminate_session(lc, 1, 0);
            SetSysState(chid, SYS_STATE_IDLE);
            offHookIdle(lc, command);
            break;
        case SYS_STATE_IDLE:
            offHookIdle(lc, command);
            break;
        case SYS_STATE_FXO_RINGING:
            SetActiveSession(chid, 0, 1);
            // The FXO call is taken on session 0, which was made active above. If the port cannot
            // be seized, the user hears busy and the session state is not changed.
            if (vnh_DaaOffHook(chid) == VNH_DAA_FAILURE) {
                SetSysStateLedOnly(chid, SYS_STATE_DIAL_ERROR);
                line::playTone(chid, 0, line::kToneBusy);
            } else {
                SetSysStateLedOnly(chid, SYS_STATE_FXO_CONNECT);
                SetSessionState(chid, 0, SS_STATE_CALLIN_TALK);
            }
            break;
        case SYS_STATE_RINGING: {
            // The raw session number is used: 1 gives "answer2", and anything else, a negative one
            // included, gives "answer".
            const int active = GetActiveSession(chid);
            std::printf("answer the active session is %d\n", active);
            std::snprintf(command, TESSIVO_COMMAND_SIZE, "%s", active == 1 ? "answer2" : "answer");
            break;
        }
        // Reached when onHook rang back for a call that was still up: it left the line in
        // SYS_STATE_CONNECT with that call's session active, and lifting the handset takes the
        // call back. State and dialled digits are reset only if that succeeds.
        case SYS_STATE_CONNECT: {
            const int a = line::activeSession(chid);
            QLX_SIP_LOG(QLX_LOG_INFO, "1 answer the active session is %d\n", a);
            if (tessivo_core_offhood_event(lc, a) == 0) {
                SetSysState(chid, SYS_STATE_CONNECT);
                ResetDialData(lc);
            }
            break;
        }
        default:
            break;
    }
}

// Hanging up in the middle of a transfer or a three-way call.
void onHookByState(TessivoCore* lc, int state) {
    // Runs before onHook picks its active session, because the FLASH_DIAL case can change which
    // one is active.
    const int chid = lc->chid;
    switch (state) {
        case SYS_STATE_FXO_CONNECT:
            vnh_DaaOnHook(chid);
            break;
        // With no Refer-To built, no REFER is sent, but the states change all the same. Marking
        // both sessions idle keeps onHook's later tests from finding a pair to transfer or a call
        // to ring back for.
        case SYS_STATE_ATT_TRANSFER_TALK: {
            char referTo[line::kReferToSize] = "";
            if (qlx_tessivo_build_refer_to_ssid1(lc, referTo, sizeof referTo) == 0)
                qlx_tessivo_send_refer(lc, 0, referTo);
            SetSysStateLedOnly(chid, SYS_STATE_ATT_TRANSFR_ONHOOK);
            SetSessionState(chid, 0, SS_STATE_IDLE);
            SetSessionState(chid, 1, SS_STATE_IDLE);
            break;
        }
        // Only the line number is filled in; the zeros in the rest of the request end the
        // conference. The system state stays SYS_STATE_IN3WAY, which onHook reads afterwards to
        // end both calls.
        case SYS_STATE_IN3WAY: {
            vnh_conference_t end{};
            end.chid = static_cast<uint8_t>(chid);
            vnh_SetConference(&end);
            break;
        }
        case SYS_STATE_FLASH_DIAL: {
            // The second call still rings at its far end: the held party is sent to it.
            const int s = line::activeSession(chid);
            // Once the second call is answered, or if it was never placed, this case does nothing
            // and onHook handles the sessions by their states.
            if (GetSessionState(chid, s) != SS_STATE_CALLOUT) break;
            // The held party's session becomes the active one. With the second call on session 1,
            // s ^ 1 is 0: the REFER goes out on session 0 and session 1 is then ended.
            SetActiveSession(chid, s ^ 1, 1);
            // The target is read from the second call, so this has to come before that call is
            // terminated. An empty target skips the REFER, yet the second call still ends.
            const std::string target = line::callTargetUri(lc, s);
            if (!target.empty()) qlx_tessivo_send_refer(lc, s ^ 1, target.c_str());
            tessivo_core_terminate_session(lc, s, 0);
            SetSysStateLedOnly(chid, SYS_STATE_ATT_TRANSFR_ONHOOK);
            SetSessionState(chid, 0, SS_STATE_IDLE);
            SetSessionState(chid, 1, SS_STATE_IDLE);
            break;
        }
        default:
            break;
    }
}

// Both ways out of onHook finish here, so no timer or digit of this call reaches the next one. The
// joined-calls mark is wiped too, which is why this must follow the transfer test that reads it.
void clearAfterOnHook(TessivoCore* lc) {
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n ****stop offhook_timer 001 \n");
    line::cancelOffHookTimers(lc);
    line::cancelDialIntervalTimer(lc);
    qlx_timerCancel(lc->fxs_flashkeytimeout);
    qlx_timerCancel(lc->hotline_timer);
    lc->fxsfeatureFlags &= kKeptFeatureFlags;
    ResetDialData(lc);
}

// The order matters: the state's own action first, then media and tones off, then the choice
// between joining the two parties, ringing back for a remaining call and releasing the line.
void onHook(TessivoCore* lc) {
    const int chid = lc->chid;
    long hook = 0;
    // The tones stop unless the handset is still off hook (a flash seen as on-hook).
    const bool stopTones = GetHookStatus(chid, &hook) != 1;
    onHookByState(lc, GetSysState(chid));

    // activeSession gives 0 or 1 even when no session is active, so both a and o can index the
    // call array.
    const int a = line::activeSession(chid);
    const int o = 1 - a;
    QLX_SIP_LOG(QLX_LOG_INFO, "another_ssid is %d\n", o);
    QLX_SIP_LOG(QLX_LOG_INFO, " ssid =0 , status is %d\n", GetSessionState(chid, 0));
    QLX_SIP_LOG(QLX_LOG_INFO, " ssid =1 , status is %d\n", GetSessionState(chid, 1));
    for (int s = 0; s < TESSIVO_SESSIONS; ++s) {
        vnh_SetRtpSessionState(chid, s, 0);
        if (stopTones) line::stopTone(chid, s, line::kToneHold);
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "GetSessionState(lc->chid, another_ssid) is %d\n",
                GetSessionState(chid, o));
    QLX_SIP_LOG(QLX_LOG_INFO, "GetSessionState(lc->chid, active_session) is %d\n",
                GetSessionState(chid, a));
    QLX_SIP_LOG(QLX_LOG_INFO, "lc->fxsfeatureFlags is %d", lc->fxsfeatureFlags);

    // Hanging up with a call answered on each session hands one party to the other.
    if (GetSessionState(chid, o) == SS_STATE_CALLIN_TALK &&
        GetSessionState(chid, a) == SS_STATE_CALLOUT_TALK && lc->call[o] != nullptr &&
        (flash::read(flash::fxsport_flag, chid) & line::kPortNoTransfer) == 0 &&
        (lc->fxsfeatureFlags & FXS_CALLS_JOINED) == 0) {
        // This needs an answered incoming call on the other session and an answered outgoing one
        // on the active session, with transfer allowed on the port. FXS_CALLS_JOINED, set when the
        // user has switched between the calls or joined them by a flash, rules it out.
        QLX_SIP_LOG(QLX_LOG_INFO, "start call transfer\n");
        char referTo[line::kReferToSize] = "";
        if (qlx_tessivo_build_refer_to_ssid1(lc, referTo, sizeof referTo) == 0)
            qlx_tessivo_send_refer(lc, 0, referTo);
        // Neither call is ended here. The line waits in this state, and an off-hook that finds it
        // there ends both sessions.
        SetSysStateLedOnly(chid, SYS_STATE_ATT_TRANSFR_ONHOOK);
        ReleaseChannel(chid);
        clearAfterOnHook(lc);
        return;
    }

    // Taken before the first call is ended, so that the decision rests on the state at hang-up.
    const bool threeWay = GetSysState(chid) == SYS_STATE_IN3WAY;
    tessivo_core_terminate_session(lc, a, 0);
    if (threeWay) tessivo_core_terminate_session(lc, o, 0);

    const tessivo_call* other = lc->call[o];
    const int otherState = GetSessionState(chid, o);
    bool ringBack = false;
    // The session state and the call's own state must both say it is ringing. With a = 0 and o = 1
    // the line goes to RINGING with session 1 active, and the next off-hook writes "answer2".
    if (otherState == SS_STATE_CALLIN && other != nullptr && other->state == LCStateRinging) {
        QLX_SIP_LOG(QLX_LOG_INFO, "antoer call incoming still incoming \n");
        SetSysStateLedOnly(chid, SYS_STATE_RINGING);
        ringBack = true;
    } else if ((otherState == SS_STATE_CALLOUT_TALK || otherState == SS_STATE_CALLIN_TALK) &&
               other != nullptr) {
        // An answered call left behind, such as a held one, is not dropped: the phone rings, and
        // the CONNECT case of offHook resumes it.
        SetSysState(chid, SYS_STATE_CONNECT);
        ringBack = true;
    }
    if (ringBack) {
        lc->ringing[o] = 1;
        vnh_SetRingFxs(chid, 1);
        SetActiveSession(chid, o, 1);
    } else {
        // The other session is ended whatever its state, so an outgoing call that has not been
        // answered does not outlive the hang-up.
        QLX_SIP_LOG(QLX_LOG_INFO, "no antoer call inoming \n");
        tessivo_core_terminate_session(lc, o, 0);
        SetSysState(chid, SYS_STATE_IDLE);
        ReleaseChannel(chid);
    }
    clearAfterOnHook(lc);
}

}  // namespace

// The command buffer must hold TESSIVO_COMMAND_SIZE bytes. It is passed on for off-hook events
// alone; an on-hook leaves its text as it was.
void HookAction(TessivoCore* lc, int event, char* command) {
    if (lc == nullptr || command == nullptr) return;
    if (event == HOOK_ACTION_OFF_HOOK) {
        offHook(lc, command);
    } else if (event == HOOK_ACTION_ON_HOOK) {
        onHook(lc);
    } else {
        QLX_SIP_LOG(QLX_LOG_ERROR, "invalid input in HookAction\n");
    }
}
