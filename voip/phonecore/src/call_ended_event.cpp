// The far end ended or cancelled a call: the call is closed and the line moves on to what
// its other session holds.
#include "callmgr/line_state.h"
#include "callmgr/timer_table.h"
#include "dispatch_handlers.h"
#include "other_session.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/call_progress.h"
#include "phonecore/conference_entry.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/line_core.h"
#include "phonecore/media.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace phonecore::dispatch {

namespace {

constexpr int kRingbackTone = 16;
constexpr int kBusyTone = 17;
constexpr int kWaitingTone = 27;
constexpr int kHoldTone = 37;
// vnh_DaaOffHook's failure.
constexpr int kDaaFailure = 255;

void playBusy(int chid, int dspSession) {
    vnh_SetPlayTone(chid, dspSession, kBusyTone, 1, 0);
}

// The line's three-way conference lost a party: on the server the conference call ending
// ends the conference; locally the remaining party is talked to alone.
void leaveConference(TessivoCore* lc, int ssid, int other) {
    // A conference on the server outlives the loss of one party: only the end of the call in
    // TESSIVO_CONFERENCE_SLOT takes the line to idle, otherwise SYS_STATE_IN3WAY stays.
    const int chid = lc->chid;
    if (tessivo_line_conference_on_server(chid)) {
        if (ssid == TESSIVO_CONFERENCE_SLOT) {
            playBusy(chid, 0);
            QLX_SIP_LOG(QLX_LOG_INFO, "system state SYS_STATE_IN3WAY\n");
            SetSysState(chid, SYS_STATE_IDLE);
        }
        QLX_SIP_LOG(QLX_LOG_INFO, "system state SYS_STATE_IN3WAY\n");
        return;
    }
    SetSysState(chid, SYS_STATE_CONNECT);
    // Starts zeroed, and only the remaining party is filled in: with other = 1, entry[1] comes
    // from its session and entry[0] stays zero.
    vnh_conference_t conference{};
    conference.chid = static_cast<uint8_t>(chid);
    GetConfCfgFromSession(&conference.entry[other], lc, other);
    vnh_SetConference(&conference);
    SetActiveSession(chid, other, 1);
}

// The line after the session ended, by what the other session holds.
void continueWithOther(TessivoCore* lc, int ssid, int other, int otherState) {
    const int chid = lc->chid;
    const int dsp = tessivo_dsp_session(ssid);
    const int state = GetSysState(chid);
    // The FXO call takes the line whatever the other session holds. Session 0 becomes active
    // before going off hook, so it stays active when that fails.
    if (state == SYS_STATE_FXO_RING_IN_CALL) {
        SetActiveSession(chid, 0, 1);
        if (vnh_DaaOffHook(chid) == kDaaFailure) {
            SetSysState(chid, SYS_STATE_DIAL_ERROR);
            playBusy(chid, 0);
        } else {
            SetSysState(chid, SYS_STATE_FXO_CONNECT);
            SetSessionState(chid, 0, SS_STATE_CALLOUT_TALK);
        }
        return;
    }
    if (state == SYS_STATE_TRANSFERRING || state == SYS_STATE_TRANSFERRING_NOTIFIED) {
        QLX_SIP_LOG(QLX_LOG_INFO, "system state SYS_STATE_TRANSFERRING\n");
        return;
    }
    if (state == SYS_STATE_ATT_TRANSFR_ONHOOK) {
        // The close has already emptied the ended call's slot, so a slot still set is a remaining
        // call; the line goes idle only when both are empty.
        if (lc->call[0] != nullptr || lc->call[1] != nullptr) {
            QLX_SIP_LOG(QLX_LOG_INFO, "system state SYS_STATE_ATT_TRANSFR_ONHOOK\n");
        } else {
            QLX_SIP_LOG(QLX_LOG_INFO, "system state SYS_STATE_IDLE\n");
            playBusy(chid, dsp);
            SetSysState(chid, SYS_STATE_IDLE);
        }
        return;
    }
    // -1 means no active session; this is settled before the conference and two-session cases
    // below, which need one.
    const int active = GetActiveSession(chid);
    if (active == -1) {
        SetSysState(chid, SYS_STATE_IDLE);
        return;
    }
    if (state == SYS_STATE_IN3WAY) {
        leaveConference(lc, ssid, other);
        return;
    }
    // The session in use is the one that stays, so no switch is needed and only the line state is
    // matched to it. An unanswered incoming call is not expected here; it is logged and the state
    // kept.
    if (active == other) {
        if (otherState == SS_STATE_IDLE || otherState == SS_STATE_CALLOUT) {
            SetSysState(chid, SYS_STATE_DIAL);
        } else if (otherState == SS_STATE_CALLIN) {
            QLX_SIP_LOG(QLX_LOG_ERROR, "process_event: SS_STATE_CALLIN in active session\n");
        } else {
            SetSysState(chid, SYS_STATE_CONNECT);
            vnh_SetPlayTone(chid, other, kHoldTone, 0, 0);
        }
        return;
    }
    switch (otherState) {
        case SS_STATE_CALLOUT:
            SetSysState(chid, SYS_STATE_DIAL);
            SetActiveSession(chid, other, 1);
            // Ringback depends on the other call's ringing flag; without it the session is made
            // active with no tone started.
            if (lc->ringing[other]) vnh_SetPlayTone(chid, other, kRingbackTone, 1, 0);
            break;
        case SS_STATE_IDLE:
            playBusy(chid, dsp);
            SetSysState(chid, SYS_STATE_DIAL_ERROR);
            break;
        case SS_STATE_CALLIN:
            // The waiting call is answered now that the first one is gone.
            SetSysState(chid, SYS_STATE_RINGING);
            vnh_SetPlayTone(chid, dsp, kWaitingTone, 0, 0);
            tessivo_core_accept_dialog(lc, other, 0);
            SetActiveSession(chid, other, 1);
            break;
        // The other session keeps its call but is not made active here; busy tone plays on the
        // ended session.
        default:
            playBusy(chid, dsp);
            SetSysState(chid, SYS_STATE_CONNECT_EDIT);
            break;
    }
}

}  // namespace

void onCallEnded(TessivoCore* lc, int ssid, sua_event* event) {
    const int chid = lc->chid;
    if (tessivo_line_conference_on_server(chid) && GetSysState(chid) == SYS_STATE_IN3WAY) {
        QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_call_terminated_3way_on_server ,ssid =%d\n", ssid);
        tessivo_call_terminated_3way_on_server(lc, ssid, event);
    } else {
        tessivo_call_closed(lc, ssid, event);
    }
    qlx_timerCancel(lc->no_answer_timer);
    // Tested after the close and the timer cancel, so the call is freed even when the line is
    // already idle and has nothing to move on to.
    if (GetSysState(chid) == SYS_STATE_IDLE) return;
    vnh_SetRingFxs(chid, 0);
    // Slots from TESSIVO_SESSIONS upwards have no session state to reset.
    if (ssid < TESSIVO_SESSIONS) SetSessionState(chid, ssid, SS_STATE_IDLE);
    const int other = otherSession(ssid);
    continueWithOther(lc, ssid, other, GetSessionState(chid, other));
    vnh_StopCid(chid, 2);
    vnh_SetRingFxs(chid, 0);
}

}  // namespace phonecore::dispatch
