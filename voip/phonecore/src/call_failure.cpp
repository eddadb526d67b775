// Final failures of the line's calls: the shown reason, the transfer NOTIFY, the retries
// that keep the call (challenge, session interval, fax fallback), and otherwise the end of
// the call with busy tone and the line's next state; and calls the user-agent layer
// released before they were reached.
#include <string>

#include "callmgr/flash_config.h"
#include "callmgr/line_state.h"
#include "callmgr/line_state_share.h"
#include "callmgr/log_init.h"
#include "callmgr/timer_table.h"
#include "phonecore/authentication.h"
#include "phonecore/call_progress.h"
#include "phonecore/calls.h"
#include "phonecore/media.h"
#include "phonecore/reinvites.h"
#include "phonecore/sdp_context.h"
#include "phonecore/session_slots.h"
#include "phonecore/uglib.h"
#include "reinvite_pending.h"
#include "sipcore/serializer.h"
#include "sipua/sua_call_api.h"
#include "voiceapi.h"

namespace flash = callmgr::flash;

namespace {

constexpr int kBusyTone = 17;
constexpr int kDialTone = 12;
// The status of a call that timed out in the user-agent layer.
constexpr int kTimeout = -110;
// NOTIFY kind 3: Subscription-State terminated;reason=completed.
constexpr int kNotifyTerminated = 3;

// How a failure status is shown, and what the transferor hears of it.
struct FailureRow {
    int status;
    const char* display;
    const char* sipfrag;  // the transfer NOTIFY's body; null: no NOTIFY
};

constexpr FailureRow kFailures[] = {
    {400, "Bad request", "SIP/2.0 400 Bad Request"},
    {404, "User cannot be found at given address.\n", "SIP/2.0 404 Not Found"},
    {415, "Remote user cannot support any of proposed codecs.",
     "SIP/2.0 415 Unsupported Media Type"},
    {422, "422 session to small,retry", nullptr},
    {480, "User is temporarily unavailable.", "SIP/2.0 486 Busy Here"},
    {486, "User is busy.", "SIP/2.0 486 Busy Here"},
    {487, "Request Cancelled.", "SIP/2.0 487 Request Cancelled"},
    {488, "Not Acceptable Here", nullptr},
    {600, "User does not want to be disturbed.", nullptr},
    {603, "Call declined.", nullptr},
    {-111, "Remote host was found but refused connection.", nullptr},
    {kTimeout, "Timeout.", nullptr},
};

const FailureRow* failureRow(int status) {
    for (const FailureRow& row : kFailures)
        if (row.status == status) return &row;
    return nullptr;
}

// A failed hold while the user dials a second call: the first call stays connected.
bool holdFailedWhileDialling(TessivoCore* lc, int ssid, tessivo_call* call, int status) {
    const int other = tessivo_other_session(ssid);
    if (call == nullptr || call->state != LCStateHoldPending ||
        GetSysState(lc->chid) != SYS_STATE_CONNECT_EDIT ||
        GetSessionState(lc->chid, other) != SS_STATE_IDLE)
        return false;
    vnh_SetPlayTone(lc->chid, other, kDialTone, 0, 0);
    SetSysState(lc->chid, SYS_STATE_CONNECT);
    SetActiveSession(lc->chid, tessivo_dsp_session(ssid), 1);
    SetCallState(lc->chid, ssid, &call->state, LCStateConnected);
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\ntessivo tessivo_call_failure chid[%d],ssid[ssid], status %d\n",
                lc->chid, status);
    return true;
}

// The dialling states that a failed call moves on by one (2 to 3, 7 to 8, 11 to 12). The
// attended-transfer dial (27) has no error state after it and stays.
int stateAfterFailedDial(int state) {
    switch (state) {
        case SYS_STATE_DIAL:
            return SYS_STATE_DIAL_ERROR;
        case SYS_STATE_CONNECT_EDIT:
            return SYS_STATE_CONNECT_EDIT_ERROR;
        case SYS_STATE_FLASH_DIAL:
            return SYS_STATE_FLASH_DIAL_ERROR;
        default:
            return state;
    }
}

void playBusy(TessivoCore* lc, int ssid) {
    vnh_SetPlayTone(lc->chid, tessivo_dsp_session(ssid), kBusyTone, 1, 0);
}

}  // namespace

namespace phonecore {

bool faxFallback(TessivoCore* lc, int ssid) {
    tessivo_call* call = lc->call[ssid];
    if (call == nullptr || call->fax_state != FAX_RUN2 || call->state != LCStateFaxPending ||
        !call->image.ready)
        return false;
    QLX_SIP_LOG(QLX_LOG_INFO, "+++++DEBUG:lc flag is %d, call->state is %d +++++\n",
                call->fax_state, call->state);
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n *** tessivo_call_failure , 488 FAX must implement \n");
    if (call->sdpctx != nullptr) ++call->sdpctx->session_version;
    call->image.ready = 0;
    if (qlx_tessivo_sua_on_fax(lc, ssid, 0, FAX_RUN2) == 0)
        noteReinviteSent(lc, ssid, ReinviteKind::Fax, LCStateConnected, 0, FAX_RUN2);
    return true;
}

void endFailedCall(TessivoCore* lc, int ssid, bool transfer) {
    const int chid = lc->chid;
    lc->ringing[ssid] = 0;
    vnh_SetRingFxs(chid, 0);
    playBusy(lc, ssid);
    const unsigned busy = flash::read(flash::busy_tone_time);
    const unsigned warning = flash::read(flash::warning_tone_time);
    qlx_timerLaunch(lc->offhook_dialtimeout, busy * 1000);
    qlx_timerLaunch(lc->stop_alltone, (busy + warning) * 1000);
    if (ssid < TESSIVO_SESSIONS) SetSessionState(chid, ssid, SS_STATE_IDLE);
    media_stream_stop_with_dsp(lc, ssid);
    clearReinvite(lc, ssid);
    tessivo_call_free(lc->call[ssid]);
    lc->call[ssid] = nullptr;

    if (GetActiveSession(chid) == -1) {
        SetSysState(chid, SYS_STATE_IDLE);
    } else if (transfer) {
        SetActiveSession(chid, tessivo_other_session(ssid), 1);
        SetSysState(chid, SYS_STATE_CONNECT);
    } else {
        const int state = GetSysState(chid);
        const int next =
            state == SYS_STATE_CONNECT ? SYS_STATE_DIAL_ERROR : stateAfterFailedDial(state);
        if (next != state) SetSysState(chid, next);
    }
}

}  // namespace phonecore

void tessivo_count_call_failure(int chid, int status) {
    voip_line_state_share_id_set(
        chid, status == kTimeout ? VOIP_LS_CALLS_FAILED_TIMEOUT : VOIP_LS_CALLS_FAILED_OTHER,
        nullptr);
}

int tessivo_call_failure(TessivoCore* lc, int ssid, int status, sua_event* event) {
    if (lc == nullptr || !tessivo_valid_slot(ssid)) return 0;
    tessivo_call* call = lc->call[ssid];
    // A refused re-INVITE or UPDATE is about the session, not about the call's existence.
    if (call != nullptr && phonecore::inDialogRequest(event))
        return phonecore::reinviteFailed(lc, ssid, status, event);

    tessivo_count_call_failure(lc->chid, status);
    QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_call_failure code is %d,ssid %d\n", status, ssid);
    const int other = tessivo_other_session(ssid);
    const tessivo_call* target = lc->call[other];
    // Calling the transfer target failed: the transferor hears how.
    const bool transfer = GetSysState(lc->chid) == SYS_STATE_TRANSFERRING && target != nullptr &&
                          target->state != LCStateInit;
    if (status >= 201 && status <= 602)
        voip_line_state_share_id_set(lc->chid, VOIP_LS_CALLS_ENDED_WITH_STATUS, nullptr);

    if (status == 401 || status == 407) {
        if (call != nullptr && tessivo_call_authentication_required(lc, call, event) == 0) return 0;
    } else if (const FailureRow* row = failureRow(status)) {
        tessivoc_display_something(lc, row->display);
        if (transfer && row->sipfrag != nullptr)
            qlx_sua_transfer_send_notify(target->did, kNotifyTerminated, row->sipfrag);
        if (status == 422) return 0;  // the user-agent layer resends with the peer's Min-SE
        if (status == 488 && phonecore::faxFallback(lc, ssid)) return 0;
    } else if (status >= 1) {
        const char* reason = sipc_reason_phrase_for(status);
        tessivoc_display_something(lc, reason != nullptr ? reason : "");
    } else {
        QLX_SIP_LOG(QLX_LOG_WARNING, "failure_cb unknown code=%i\n", status);
    }

    if (holdFailedWhileDialling(lc, ssid, call, status)) return 0;
    phonecore::endFailedCall(lc, ssid, transfer);
    return 0;
}

int tessivo_release_unreached_call(TessivoCore* lc, int ssid, int cid) {
    if (lc == nullptr || !tessivo_valid_slot(ssid)) return 0;
    tessivo_call* call = lc->call[ssid];
    if (call == nullptr || call->cid != cid) return 0;
    phonecore::clearReinvite(lc, ssid);
    tessivo_call_free(call);
    lc->call[ssid] = nullptr;
    tessivoc_display_warning(lc, "Could not reach destination.\n");
    voip_line_state_share_id_set(lc->chid, VOIP_LS_UNREACHABLE_DESTINATION, nullptr);
    playBusy(lc, ssid);
    if (ssid < TESSIVO_SESSIONS) SetSessionState(lc->chid, ssid, SS_STATE_IDLE);
    const int state = GetSysState(lc->chid);
    const int next = stateAfterFailedDial(state);
    if (next != state) SetSysState(lc->chid, next);
    return 0;
}
