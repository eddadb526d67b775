// The per-line timers of the line logic: the off-hook timers (busy tone, dial timeout,
// tones off), the inter-digit timer, the flash-key window, the hot line and the unanswered
// incoming call. Each callback takes the line number.
#include "callmgr/line_timers.h"

#include <syslog.h>

#include <cstdio>
#include <string>

#include "callmgr/digit_edit.h"
#include "callmgr/flash_config.h"
#include "callmgr/line_hooks.h"
#include "callmgr/line_state.h"
#include "callmgr/line_state_share.h"
#include "callmgr/system_log.h"
#include "callmgr/timer_table.h"
#include "line_actions.h"
#include "phonecore/call.h"
#include "phonecore/calls.h"
#include "phonecore/uglib.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_services.h"
#include "voiceapi.h"

namespace {

namespace line = callmgr::line;
namespace flash = callmgr::flash;

constexpr unsigned kMsPerSecond = 1000;
constexpr int kNoAnswerStatus = 408;

// The states that collect a number; a dial timeout moves each to the next one, its error
// state.
bool dialling(int state) {
    return state == SYS_STATE_DIAL || state == SYS_STATE_CONNECT_EDIT ||
           state == SYS_STATE_FLASH_DIAL;
}

}  // namespace

// All three timers start together, so each delay includes the ones before it. With settings of 10,
// 20 and 30 seconds they fire after 10, 30 and 60 seconds.
void qlx_start_offhook_timers(TessivoCore* lc) {
    if (lc == nullptr) return;
    const unsigned dial = flash::read(flash::dial_tone_timeout);
    const unsigned busy = flash::read(flash::busy_tone_time);
    const unsigned warning = flash::read(flash::warning_tone_time);
    qlx_timerLaunch(lc->timeout_playbusytone, dial * kMsPerSecond);
    qlx_timerLaunch(lc->offhook_dialtimeout, (dial + busy) * kMsPerSecond);
    qlx_timerLaunch(lc->stop_alltone, (dial + busy + warning) * kMsPerSecond);
}

// Only the tone changes here; the line keeps its state until offhook_dialtimeout. As in the other
// callbacks, a number without a line is ignored.
int timeout_playbusytone(int chid) {
    if (line::lineOf(chid) == nullptr) return 0;
    QLX_SIP_LOG(QLX_LOG_INFO, "timeout_playbusytone %d\n", chid);
    line::playTone(chid, line::activeSession(chid), line::kToneBusy);
    return 0;
}

int offhook_dialtimeout(int chid) {
    if (line::lineOf(chid) == nullptr) return 0;
    QLX_SIP_LOG(QLX_LOG_INFO, "offhook_dialtimeout %d\n", chid);
    line::stopTone(chid, line::activeSession(chid), line::kToneWarning);
    // Only dialling times out (2 to 3, 7 to 8, 11 to 12); the timer also runs after a
    // failed call, whose state must not move on.
    const int state = GetSysState(chid);
    if (!dialling(state)) return 0;
    // Relies on each error state being numbered directly after its dialling state, so renumbering
    // the states would break this step.
    SetSysState(chid, state + 1);
    voip_line_state_share_id_set(chid, VOIP_LS_ABANDONED_DIALLING, nullptr);
    return 0;
}

// Last of the three off-hook timers. It touches the tone only, not the line's state.
int stop_alltone(int chid) {
    if (line::lineOf(chid) == nullptr) return 0;
    QLX_SIP_LOG(QLX_LOG_INFO, "stop_alltone %d\n", chid);
    line::stopTone(chid, line::activeSession(chid), line::kToneWarning);
    return 0;
}

// Ends number entry after a pause by passing SIGN_AUTODIAL to the editor that also takes the keys.
// With no digit entered yet it only logs.
int dial_interval_timeout(int chid) {
    TessivoCore* lc = line::lineOf(chid);
    if (lc == nullptr) return 0;
    callmgr::processSystemLog().send(LOG_DEBUG, "Syslog test test test ");
    if (lc->dial_data_index == 0) {
        QLX_SIP_LOG(QLX_LOG_INFO,
                    "*** dial_interval_timeout ,bug dial_data_index is 0, no input\n");
        return 0;
    }
    // The line may have left dialling since the timer was started, and the editor is given the
    // command buffer, so both are checked first.
    if (!dialling(GetSysState(chid)) || lc->command_text == nullptr) return 0;
    CallDigitEdit(lc, line_logic_session(), SIGN_AUTODIAL, lc->command_text);
    return 0;
}

int fxs_flashkeytimeout(int chid) {
    TessivoCore* lc = line::lineOf(chid);
    if (lc == nullptr) return 0;
    QLX_SIP_LOG(QLX_LOG_INFO, "fxs_flashkeytimeout %d\n", chid);
    // Closes the flash-key window by clearing its bit alone; the other feature flags stay as they
    // are.
    lc->fxsfeatureFlags &= ~FXS_FLASH_KEY_WINDOW;
    line::stopTone(chid, line::activeSession(chid), line::recallTone());
    return 0;
}

// Builds a text command from the line's configured number, so 1234 becomes "call 1234", and runs
// it through the installed hook on the active session.
int hotline(int chid) {
    TessivoCore* lc = line::lineOf(chid);
    if (lc == nullptr) return 0;
    const std::string text = "call " + std::string(flash::readText(flash::hotline_number, chid));
    const int a = line::activeSession(chid);
    line_logic_run_command(lc, a, text.c_str());
    line::stopTone(chid, a, line::kToneDial);
    // Otherwise the off-hook timers would go on running and could play the busy tone over the
    // hot-line call.
    line::cancelOffHookTimers(lc);
    return 0;
}

// Rejects the first incoming session that has a call with status 408, then frees the call and
// returns the session to idle.
int no_answer_timeout(int chid) {
    TessivoCore* lc = line::lineOf(chid);
    if (lc == nullptr) return 0;
    int ssid = -1;
    for (int s = 0; s < TESSIVO_SESSIONS && ssid < 0; ++s) {
        if (GetSessionState(chid, s) != SS_STATE_CALLIN) continue;
        QLX_SIP_LOG(QLX_LOG_INFO, "Port %d session %d no_answer_timeout\n", chid, s);
        // An incoming session can lack a call, as when fxoRingOn marks one; the search then goes
        // on to the next session.
        if (lc->call[s] != nullptr) ssid = s;
    }
    if (ssid < 0) {
        std::printf("error : Port %d no_answer_timeout but no call\n", chid);
        return 0;
    }
    tessivo_call* call = lc->call[ssid];
    // The lock is held just for posting the answer; the line's own records are changed after it is
    // released.
    sua_lock_context();
    sua_call_post_answer(call->tid, kNoAnswerStatus, nullptr);
    sua_unlock_context();
    // The slot is emptied before the call is freed, so the line never points to a freed call.
    lc->call[ssid] = nullptr;
    tessivo_call_free(call);
    // The phone's ring is stopped only if this session was marked as ringing.
    if (lc->ringing[ssid]) {
        lc->ringing[ssid] = 0;
        vnh_SetRingFxs(chid, 0);
    }
    SetSessionState(chid, ssid, SS_STATE_IDLE);
    // A line in any other state, such as one connected on its other session, keeps that state.
    if (GetSysState(chid) == SYS_STATE_RINGING) SetSysState(chid, SYS_STATE_IDLE);
    return 0;
}
