// Keys of a line that is dialling: the first call (states 2 and 3), a second call while the
// first is held (7 and 8), the number after the in-call flash code (11 and 27) and the
// target of a blind transfer (26). The handlers write the call into the line's command text
// through the dial plan and the feature codes; they never place a call themselves.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "call_states.h"
#include "callmgr/config_file.h"
#include "callmgr/dialplan_help.h"
#include "callmgr/digit_edit.h"
#include "callmgr/flash_config.h"
#include "callmgr/flash_features.h"
#include "callmgr/line_state.h"
#include "callmgr/line_timers.h"
#include "callmgr/timer_table.h"
#include "line_actions.h"
#include "phonecore/call_control.h"
#include "phonecore/uglib.h"
#include "sipua/sua.h"

namespace callmgr::line {

namespace {

// Keys after which the first call's number can no longer grow.
constexpr int kDialDataLimit = 63;

bool dialCodeEmpty(const TessivoCore* lc) {
    return lc->dial_code[0] == '\0';
}

bool startsWithFeatureKey(const TessivoCore* lc) {
    return lc->dial_data[0] == '#' || lc->dial_data[0] == '*';
}

// Takes the '#' that ended dialling off the dialled keys.
void dropDialNowKey(TessivoCore* lc) {
    if (lc->dial_data_index > 0 && lc->dial_data[lc->dial_data_index - 1] == '#')
        lc->dial_data[--lc->dial_data_index] = '\0';
}

// Dials the collected number when the dial plan accepts it, else busy tone.
void dialCollectedOrBusy(TessivoCore* lc, int a, char* command) {
    if (DoDialPlanCheck(lc))
        DialPlanCallDialled(lc, a, command);
    else
        busy(lc, a);
}

// A feature code the unit acted on alone (such as "*43#"): nothing is dialled for it, even
// when the digit map would take the keys as a number. The confirmation tone plays and the
// line waits, with empty dial buffers, for a number or the on hook.
void featureDoneLocally(TessivoCore* lc, int a) {
    QLX_SIP_LOG(QLX_LOG_INFO, "feature code done on the unit, nothing dialled\n");
    cancelDialIntervalTimer(lc);
    ResetDialData(lc);
    playTone(lc->chid, a, kToneConfirm);
    qlx_start_offhook_timers(lc);
}

void firstCallFlash(TessivoCore* lc, int a) {
    if (lc->call[a] != nullptr) tessivo_core_terminate_session(lc, a, 0);
    playTone(lc->chid, a, dialTone(lc));
    ResetDialData(lc);
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n start off_hook timer 003\n");
    restartOffHookTimers(lc);
}

void firstCallHash(TessivoCore* lc, int a, char* command) {
    edit_invite_digit(lc, kKeySharp);
    if (dialCodeEmpty(lc)) stopTone(lc->chid, a, kToneDial);
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n check prefixkey 002 ******\n");
    const int feature = MatchFeatureCodeAction(lc, kKeySharp, a, command);
    if (feature == FEATURE_CODE_DIALLED) {
        QLX_SIP_LOG(QLX_LOG_INFO, "match phone feature key\n");
        return;
    }
    if (feature == FEATURE_CODE_LOCAL) {
        featureDoneLocally(lc, a);
        return;
    }
    if (hashIsDigit()) return;
    if (startsWithFeatureKey(lc)) {
        if (DialPlanTryCallInvite(lc, a, command) == 0) {
            busy(lc, a);
            cancelDialIntervalTimer(lc);
        }
        return;
    }
    cancelDialIntervalTimer(lc);
    if (dialCodeEmpty(lc)) return;
    // '#' was the dial-now key here, not a digit: a digit map takes it off the number unless
    // one of its rules holds it, and without a map it is not part of the number either (as
    // after a second call's number).
    if (!DialPlanJudgesNumbers(lc)) dropDialNowKey(lc);
    dialCollectedOrBusy(lc, a, command);
}

void firstCallDialNow(TessivoCore* lc, int a, char* command) {
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n CallInviteByDialPlan by SIGN_AUTODIAL\n");
    cancelDialIntervalTimer(lc);
    cancelOffHookTimers(lc);
    const int feature = MatchFeatureCodeAction(lc, kKeyDialNow, a, command);
    if (feature == FEATURE_CODE_DIALLED) {
        QLX_SIP_LOG(QLX_LOG_INFO, "match phone feature key\n");
        return;
    }
    if (feature == FEATURE_CODE_LOCAL) {
        featureDoneLocally(lc, a);
        return;
    }
    if (DoDialPlanCheck(lc)) {
        DialPlanCallDialled(lc, a, command);
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n after CallInviteByDialPlan , src_ptr %s\n", command);
    } else {
        busy(lc, a);
    }
}

void firstCallDigit(TessivoCore* lc, int a, int key, char* command) {
    const int chid = lc->chid;
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n call edit_invite_digit 001\n");
    edit_invite_digit(lc, key);
    if (SecondDialtoneCheck(lc)) {
        playTone(chid, a, kToneDial);
        cancelDialIntervalTimer(lc);
        qlx_start_offhook_timers(lc);
    } else {
        stopTone(chid, a, kToneDial);
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n ****stop offhook_timer 001 \n");
        cancelOffHookTimers(lc);
    }
    qlx_timerCancel(lc->hotline_timer);
    if (qlx_checkInternalPhoneBook(lc)) {
        QLX_SIP_LOG(QLX_LOG_INFO, "dial to local \n");
        cancelDialIntervalTimer(lc);
        SetSessionState(chid, a, SS_STATE_CALLOUT);
        writeCommand(command, "localcall", lc->dial_code);
        ResetDialData(lc);
        return;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n check prefixkey 001 ******\n");
    const int feature = MatchFeatureCodeAction(lc, key, a, command);
    if (feature == FEATURE_CODE_DIALLED) {
        std::printf("match phone feature key");
        return;
    }
    if (feature == FEATURE_CODE_LOCAL) {
        featureDoneLocally(lc, a);
        return;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n DialPlanTryCallInvite 002\n");
    if (DialPlanTryCallInvite(lc, a, command) == 0) {
        busy(lc, a);
        cancelDialIntervalTimer(lc);
    }
}

// Resumes the held call; the line is back in the call when that works.
bool resumeHeld(TessivoCore* lc, int a, int* session) {
    if (tessivo_core_offhood_event(lc, a ^ 1) != 0) return false;
    *session = activeSession(lc->chid);
    SetSysState(lc->chid, SYS_STATE_CONNECT);
    return true;
}

// Dials through the dial plan on the idle session s (the session variable follows a call
// that was placed).
void tryOnIdleSession(TessivoCore* lc, int* session, char* command) {
    const int s = idleSession(lc->chid);
    if (s < 0) {
        ResetDialData(lc);
        return;
    }
    if (DialPlanTryCallInvite(lc, s, command) == 1) *session = s;
}

void secondCallHash(TessivoCore* lc, int a, int* session, char* command) {
    const bool hashDigit = hashIsDigit();
    if (hashDigit) edit_invite_digit(lc, kKeySharp);
    if (dialCodeEmpty(lc)) {
        if (!hashDigit) edit_invite_digit(lc, kKeySharp);
        return;
    }
    const int s = idleSession(lc->chid);
    if (s < 0) {
        ResetDialData(lc);
        return;
    }
    if (!hashDigit) {
        cancelDialIntervalTimer(lc);
        DialPlanCallDialled(lc, s, command);
        *session = s;
        return;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n DialPlanTryCallInvite 003");
    const int feature = MatchFeatureCodeAction(lc, kKeySharp, s, command);
    if (feature == FEATURE_CODE_DIALLED) return;
    // A code acted on locally (MCID among them) is not dialled: back to the held call, its
    // keys dropped (left over, they would stand before the in-call keys that follow).
    if (feature == FEATURE_CODE_LOCAL || (lc->fxsfeatureFlags & FXS_MCID_REQUESTED)) {
        cancelOffHookTimers(lc);
        ResetDialData(lc);
        resumeHeld(lc, a, session);
        return;
    }
    if (!startsWithFeatureKey(lc)) {
        cancelDialIntervalTimer(lc);
        std::snprintf(lc->dial_data, sizeof lc->dial_data, "%s", lc->dial_code);
        lc->dial_data_index = static_cast<int>(std::strlen(lc->dial_data));
        DialPlanCallDialled(lc, s, command);
    } else {
        DialPlanTryCallInvite(lc, s, command);
    }
    *session = s;
}

// The in-call codes of the configuration file, compared with the keys as dialled: the dial
// code holds '.' for '*' and never '#', so a code such as "*99#" could never equal it. The
// '#' that ends the dialling is not stored, so the code's final '#' may be missing.
bool codeIs(const TessivoCore* lc, const char* code) {
    const std::string_view wanted(code);
    const std::string_view keys(lc->dial_data);
    if (wanted.empty()) return false;
    return keys == wanted || (wanted.back() == '#' && keys == wanted.substr(0, wanted.size() - 1));
}

void flashDialDone(TessivoCore* lc, int a, int* session, char* command) {
    const int chid = lc->chid;
    if (dialCodeEmpty(lc)) return;
    const int s = idleSession(chid);
    if (s < 0) {
        ResetDialData(lc);
        return;
    }
    if (codeIs(lc, g_app_config.ivr_conference)) {
        SetSysStateLedOnly(chid, SYS_STATE_CONNECT_EDIT);
        playTone(chid, a, kToneDial);
        ResetDialData(lc);
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n start off_hook timer 007\n");
        restartOffHookTimers(lc);
        return;
    }
    if (sua.ivr_transfer != 0) {
        int next = -1;
        if (codeIs(lc, sua.ivr_blind_transfer))
            next = SYS_STATE_BLIND_TRANSFER_DIAL;
        else if (codeIs(lc, sua.ivr_attended_transfer))
            next = SYS_STATE_ATT_TRANSFER_DIAL;
        if (next >= 0) {
            SetSysStateLedOnly(chid, next);
            playTone(chid, a, kToneDial);
            ResetDialData(lc);
            return;
        }
    }
    DialPlanCallDialled(lc, s, command);
    *session = s;
}

}  // namespace

void dialKey(TessivoCore* lc, int a, int* session, int key, char* command) {
    (void)session;
    if (GetSessionState(lc->chid, a) == SS_STATE_CALLOUT) {
        QLX_SIP_LOG(QLX_LOG_INFO,
                    "\r\n send invite before first response recive dial digit, must be  ignore \n");
        ResetDialData(lc);
        return;
    }
    if (key == kKeyFlash) {
        firstCallFlash(lc, a);
    } else if (key == kKeySharp) {
        firstCallHash(lc, a, command);
    } else if (key == kKeyDialNow) {
        firstCallDialNow(lc, a, command);
    } else if (lc->dial_data_index < kDialDataLimit) {
        firstCallDigit(lc, a, key, command);
    } else {
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n timerCancel dialtimeout_timer\n");
        cancelDialIntervalTimer(lc);
        dialCollectedOrBusy(lc, a, command);
    }
}

void dialFailedKey(TessivoCore* lc, int a, int key) {
    if (key != kKeyFlash) return;
    playTone(lc->chid, a, kToneDial);
    ResetDialData(lc);
    SetSysStateLedOnly(lc->chid, SYS_STATE_DIAL);
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n start off_hook timer 004\n");
    qlx_timer_now(&lc->off_hook_start);
    cancelDialIntervalTimer(lc);
    qlx_start_offhook_timers(lc);
}

void secondCallKey(TessivoCore* lc, int a, int* session, int key, char* command) {
    const int chid = lc->chid;
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n **  CallDigitEdit SYS_STATE_CONNECT_EDIT\n");
    if (key == kKeyFlash) {
        if (GetSessionState(chid, a) == SS_STATE_CALLOUT) tessivo_core_terminate_session(lc, a, 0);
        stopTone(chid, a, kToneDial);
        resumeHeld(lc, a, session);
        QLX_SIP_LOG(QLX_LOG_INFO, "****stop offhook_timer 020 \n");
        cancelOffHookTimers(lc);
        cancelDialIntervalTimer(lc);
        ResetDialData(lc);
    } else if (key == kKeyDialNow) {
        const int s = idleSession(chid);
        if (s < 0) {
            ResetDialData(lc);
            return;
        }
        const int feature = MatchFeatureCodeAction(lc, kKeyDialNow, s, command);
        if (feature == FEATURE_CODE_DIALLED) return;
        if (feature == FEATURE_CODE_LOCAL) {
            cancelOffHookTimers(lc);
            ResetDialData(lc);
            resumeHeld(lc, a, session);
            return;
        }
        DialPlanCallDialled(lc, s, command);
        *session = s;
    } else if (key == kKeySharp) {
        secondCallHash(lc, a, session, command);
    } else {
        QLX_SIP_LOG(QLX_LOG_INFO, "****stop offhook_timer 030 \n");
        cancelOffHookTimers(lc);
        edit_invite_digit(lc, key);
        stopTone(chid, a, kToneDial);
        tryOnIdleSession(lc, session, command);
    }
}

void secondCallFailedKey(TessivoCore* lc, int a, int key) {
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n **  CallDigitEdit SYS_STATE_CONNECT_EDIT_ERROR\n");
    if (key != kKeyFlash) return;
    if (GetSessionState(lc->chid, a) == SS_STATE_CALLOUT) tessivo_core_terminate_session(lc, a, 0);
    if (tessivo_core_offhood_event(lc, a ^ 1) == 0) SetSysState(lc->chid, SYS_STATE_CONNECT);
    ResetDialData(lc);
}

void flashDialKey(TessivoCore* lc, int a, int* session, int key, char* command) {
    if (key == kKeyFlash) {
        if (session_2_session_event(lc, a ? 1 : 2) == 0) {
            *session = activeSession(lc->chid);
            SetSysState(lc->chid, SYS_STATE_CONNECT);
        }
        ResetDialData(lc);
    } else if (key == kKeyDialNow || (key == kKeySharp && !hashIsDigit())) {
        flashDialDone(lc, a, session, command);
    } else {
        edit_invite_digit(lc, key);
        stopTone(lc->chid, a, kToneDial);
        tryOnIdleSession(lc, session, command);
    }
}

void blindTransferKey(TessivoCore* lc, int a, int* session, int key) {
    const int held = a ^ 1;
    if (key == kKeyDialNow || (key == kKeySharp && !hashIsDigit())) {
        if (dialCodeEmpty(lc)) return;
        *session = held;
        DialPlanTransferDialled(lc, held);
        tessivo_core_terminate_session(lc, held, 0);
        playTone(lc->chid, held, kToneBusy);
        return;
    }
    edit_invite_digit(lc, key);
    stopTone(lc->chid, a, kToneDial);
    if (dialCodeEmpty(lc)) return;
    *session = held;
    // Only a number the dial plan completed went out as REFER (and emptied the dial
    // buffers); "wait for more keys", or an answer without a dial plan, leaves the held
    // call alone.
    if (DialPlanTryTransfer(lc, held) == 1 && lc->dial_data_index == 0) {
        tessivo_core_terminate_session(lc, held, 0);
        playTone(lc->chid, held, kToneBusy);
    }
}

}  // namespace callmgr::line
