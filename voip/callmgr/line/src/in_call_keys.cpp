// Keys of a line in a call: the hook flash and the flash keys for call waiting, a second
// call, the three-way conference and transfer (Europe: a flash opens a 10 s window in which
// the next key chooses; US: the flash acts alone), the in-call flash code and DTMF.
#include <cstdio>
#include <string_view>

#include "call_states.h"
#include "callmgr/digit_edit.h"
#include "callmgr/flash_config.h"
#include "callmgr/flash_features.h"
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

namespace callmgr::line {

namespace {

bool usFlash() {
    return (flash::rfcFlags() & kRfcFlashTypeUs) != 0;
}

uint32_t portFlags(int chid) {
    return flash::read(flash::fxsport_flag, chid);
}

int switchType(int a) {
    return a ? SESSION_SWITCH_1 : SESSION_SWITCH_2;
}

// Holds the active call and goes to the other session; the session variable follows.
void switchCalls(TessivoCore* lc, int a, int* session) {
    if (session_2_session_event(lc, switchType(a)) == 0) *session = activeSession(lc->chid);
}

void logSessions(int chid, int a, const char* otherName) {
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n active_session is %d\n", a);
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n %s session is %d\n", otherName, a ^ 1);
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n GetSessionState %d\n", GetSessionState(chid, a ^ 1));
}

// Ends the other call and stays in the active one.
void dropOther(TessivoCore* lc, int a) {
    tessivo_core_terminate_session(lc, a ^ 1, 0);
    SetSysState(lc->chid, SYS_STATE_CONNECT);
    ResetDialData(lc);
}

// Ends the active call and takes the held one back.
void dropActiveResumeHeld(TessivoCore* lc, int a) {
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\nClear active & switch to held call.");
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n active_session is %d\n", a);
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n on hold session is %d\n", a ^ 1);
    tessivo_core_terminate_session(lc, a, 0);
    tessivo_core_offhood_event(lc, a ^ 1);
    SetSysState(lc->chid, SYS_STATE_CONNECT);
    ResetDialData(lc);
}

// The consultation call answered: its far end replaces the held party's call by REFER.
void transferToConsultation(TessivoCore* lc) {
    char referTo[kReferToSize] = "";
    if (qlx_tessivo_build_refer_to_ssid1(lc, referTo, sizeof referTo) == 0)
        qlx_tessivo_send_refer(lc, 0, referTo);
    SetSysStateLedOnly(lc->chid, SYS_STATE_ATT_TRANSFR_ONHOOK);
}

// A key while the flash-key window is closed goes to the far end; the in-call flash code,
// typed since the call started, holds this call for a new one.
void keyInCall(TessivoCore* lc, int a, int* session, int key) {
    edit_invite_digit(lc, key);
    sendKey(lc, a, key);
    // Compared with the keys as typed, '*' and '#' included (the dial code has neither).
    const std::string_view code = flash::readText(flash::flash_code);
    if (code.empty() || std::string_view(lc->dial_data) != code) return;
    if (session_2_session_event(lc, switchType(a)) == 0) {
        *session = activeSession(lc->chid);
        SetSysStateLedOnly(lc->chid, SYS_STATE_FLASH_DIAL);
    }
    ResetDialData(lc);
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n start off_hook timer 006\n");
    restartOffHookTimers(lc);
}

void connectedFlashKey(TessivoCore* lc, int a, int* session, int key) {
    const int chid = lc->chid;
    closeFlashKeyWindow(lc, a);
    switch (key) {
        case 1:
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\nClear active & switch to incoming call.");
            logSessions(chid, a, "incoming");
            stopTone(chid, a, kToneCallWaiting);
            tessivo_core_terminate_session(lc, a, 0);
            SetSysState(chid, SYS_STATE_IDLE);
            tessivo_core_accept_dialog(lc, a ^ 1, 0);
            ResetDialData(lc);
            break;
        case 2:
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\n answer incoming call ");
            lc->fxsfeatureFlags |= FXS_CALLS_JOINED;
            switchCalls(lc, a, session);
            ResetDialData(lc);
            break;
        case 0:
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\nClear callwaiting call , still talk with active call\n");
            logSessions(chid, a, "incoming");
            stopTone(chid, a, kToneCallWaiting);
            tessivo_core_terminate_session(lc, a ^ 1, 0);
            ResetDialData(lc);
            break;
        default:
            break;
    }
}

void connectedFlash(TessivoCore* lc, int a, int* session) {
    const int chid = lc->chid;
    const int o = a ^ 1;
    if (GetSessionState(chid, o) != SS_STATE_CALLIN) {
        if (session_2_session_event(lc, switchType(a)) == 0) {
            *session = activeSession(chid);
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\n start off_hook timer 005\n");
            restartOffHookTimers(lc);
            ResetDialData(lc);
        }
        return;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n one session is SS_STATE_CALLIN\n");
    const tessivo_call* waiting = lc->call[o];
    if (waiting == nullptr || waiting->state != LCStateRinging) return;
    QLX_SIP_LOG(QLX_LOG_INFO, "lc->call[another_ssid] is %d\n", 1);
    QLX_SIP_LOG(QLX_LOG_INFO, " set flash ssid %d call-state  is %d\n", o, waiting->state);
    if (!usFlash()) {
        openFlashKeyWindow(lc, a);
        return;
    }
    lc->fxsfeatureFlags |= FXS_CALLS_JOINED;
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n answer incoming call ");
    switchCalls(lc, a, session);
    ResetDialData(lc);
}

void twoCallsFlashKey(TessivoCore* lc, int a, int* session, int key) {
    const int chid = lc->chid;
    stopTone(chid, a, recallTone());
    switch (key) {
        case 0:
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\nClear wait call , still talk with active call\n");
            logSessions(chid, a, "incoming");
            dropOther(lc, a);
            break;
        case 1:
            dropActiveResumeHeld(lc, a);
            break;
        case 2:
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\n switch call ");
            lc->fxsfeatureFlags |= FXS_CALLS_JOINED;
            switchCalls(lc, a, session);
            ResetDialData(lc);
            break;
        case 3:
            if (portFlags(chid) & kPortNoConference) break;
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\nenable  SIGN_KEY3 3way conference");
            lc->fxsfeatureFlags |= FXS_CALLS_JOINED;
            session_2_session_event(lc, SESSION_CONFERENCE);
            ResetDialData(lc);
            break;
        case 4:
            if (portFlags(chid) & kPortNoTransfer) break;
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\nenable  SIGN_KEY4 call transfer");
            lc->fxsfeatureFlags |= FXS_CALLS_JOINED;
            transferToConsultation(lc);
            ResetDialData(lc);
            break;
        default:
            break;
    }
    qlx_timerCancel(lc->fxs_flashkeytimeout);
    lc->fxsfeatureFlags &= ~FXS_FLASH_KEY_WINDOW;
}

// Leaves the DSP conference for two calls again (state 13) when the DSP allows it.
void leaveConference(TessivoCore* lc) {
    lc->fxsfeatureFlags |= FXS_CALLS_JOINED;
    if (session_2_session_event(lc, SESSION_RESOURCE_CHECK) == 0)
        SetSysStateLedOnly(lc->chid, SYS_STATE_TWO_CALLS);
}

void threeWayFlashKey(TessivoCore* lc, int a, int* session, int key) {
    const int chid = lc->chid;
    switch (key) {
        case 1:
            leaveConference(lc);
            dropActiveResumeHeld(lc, a);
            break;
        case 2:
            leaveConference(lc);
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\nenable  SIGN_KEY2 secondcall");
            switchCalls(lc, a, session);
            ResetDialData(lc);
            break;
        case 0:
            leaveConference(lc);
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\nClear wait call , still talk with active call\n");
            logSessions(chid, a, "incoming");
            dropOther(lc, a);
            break;
        default:
            break;
    }
    qlx_timerCancel(lc->fxs_flashkeytimeout);
    lc->fxsfeatureFlags &= ~FXS_FLASH_KEY_WINDOW;
}

// With two calls on the line: a key in the open flash-key window chooses by `chosen`, any
// other key goes to the far end, and a Europe flash opens the window. False for a US
// flash, which the caller acts on.
bool europeWindowKey(TessivoCore* lc, int a, int* session, int key,
                     void (*chosen)(TessivoCore*, int, int*, int)) {
    if (key != kKeyFlash) {
        if (flashKeyWindowOpen(lc))
            chosen(lc, a, session, key);
        else
            sendKey(lc, a, key);
        return true;
    }
    if (usFlash()) return false;
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\nenable  FXS_FLEASH_KEY");
    openFlashKeyWindow(lc, a);
    return true;
}

}  // namespace

void connectedKey(TessivoCore* lc, int a, int* session, int key) {
    const int chid = lc->chid;
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n SYS_STATE_CONNECT ssid %d\n ", a);
    QLX_SIP_LOG(QLX_LOG_INFO, "another_ssid is %d\n", a ^ 1);
    QLX_SIP_LOG(QLX_LOG_INFO, " ssid =0 , status is %d\n", GetSessionState(chid, 0));
    QLX_SIP_LOG(QLX_LOG_INFO, " ssid =1 , status is %d\n", GetSessionState(chid, 1));
    if (key == kKeyFlash && (flash::rfcFlags() & kRfcFlashAsDtmf) == 0) {
        connectedFlash(lc, a, session);
    } else if (!flashKeyWindowOpen(lc)) {
        keyInCall(lc, a, session, key);
    } else {
        connectedFlashKey(lc, a, session, key);
    }
}

void fxoRingInCallKey(TessivoCore* lc, int a, int* session, int key) {
    const int chid = lc->chid;
    if (key != kKeyFlash) {
        sendKey(lc, a, key);
        return;
    }
    tessivo_core_terminate_session(lc, a, 0);
    *session = 0;
    SetActiveSession(chid, 0, 1);
    if (vnh_DaaOffHook(chid) == VNH_DAA_FAILURE) {
        SetSysStateLedOnly(chid, SYS_STATE_DIAL_ERROR);
        playTone(chid, 0, kToneBusy);
    } else {
        SetSysStateLedOnly(chid, SYS_STATE_FXO_CONNECT);
        SetSessionState(chid, 0, SS_STATE_CALLOUT_TALK);
    }
}

void twoCallsKey(TessivoCore* lc, int a, int* session, int key) {
    const int chid = lc->chid;
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\nhave 2 call\n");
    if (europeWindowKey(lc, a, session, key, twoCallsFlashKey)) return;
    if (GetSysState(chid) == SYS_STATE_TWO_CALLS) {
        if (portFlags(chid) & kPortNoConference) return;
        lc->fxsfeatureFlags |= FXS_CALLS_JOINED;
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\nenable  SIGN_KEY3 3way conference");
        // The network conference has moved the line on to holding the first call.
        if (session_2_session_event(lc, SESSION_CONFERENCE) == 0 &&
            GetSysState(chid) != SYS_STATE_SERVER_CONF_HOLD)
            SetSysState(chid, SYS_STATE_IN3WAY);
        ResetDialData(lc);
        return;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n one call is in , only switch call ");
    switchCalls(lc, a, session);
    ResetDialData(lc);
}

void threeWayKey(TessivoCore* lc, int a, int* session, int key) {
    const int chid = lc->chid;
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n SYS_STATE_IN3WAY ");
    if (key != kKeyFlash) stopTone(chid, a, recallTone());
    if (europeWindowKey(lc, a, session, key, threeWayFlashKey)) return;
    QLX_SIP_LOG(QLX_LOG_INFO, "usa type, enable 3way conf \n");
    leaveConference(lc);
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n active_session is %d\n", a);
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n GetSessionState %d\n", GetSessionState(chid, a ^ 1));
    dropOther(lc, a);
}

}  // namespace callmgr::line
