// The hold and resume requests of a session: what a flash or a swap asks of the session's
// call by its state (a re-INVITE, or only the voice path and the tones).
#include "callmgr/line_state.h"
#include "phonecore/call_control.h"
#include "phonecore/calls.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/media.h"
#include "phonecore/reinvites.h"
#include "phonecore/sdp_context.h"
#include "phonecore/session_slots.h"
#include "phonecore/uglib.h"
#include "reinvite_pending.h"
#include "voiceapi.h"

namespace {

constexpr int kDialTone = 12;
constexpr int kHoldTone = 37;

// Gives null for a null line, an invalid slot and an empty slot alike; both event handlers treat
// that as nothing to do and return 0.
tessivo_call* callOf(TessivoCore* lc, int ssid) {
    return lc != nullptr && tessivo_valid_slot(ssid) ? lc->call[ssid] : nullptr;
}

void raiseVersion(tessivo_call* call) {
    if (call->sdpctx != nullptr) ++call->sdpctx->session_version;
}

// Returns the user-agent layer's own result, where 0 means sent. Only a sent request is noted as
// pending, and the version is raised beforehand so that the new offer carries it.
int sendHold(TessivoCore* lc, int ssid, tessivo_call* call) {
    raiseVersion(call);
    const int sent = qlx_tessivo_sua_on_hold(lc, ssid);
    if (sent == 0)
        phonecore::noteReinviteSent(lc, ssid, phonecore::ReinviteKind::Hold, LCStateConnected);
    return sent;
}

// The caller passes in the state the call had before LCStateResume, because by now call->state no
// longer holds it; it is noted with the pending request.
int sendResume(TessivoCore* lc, int ssid, tessivo_call* call, int previous) {
    tessivo_core_set_use_info_for_stun(lc);
    raiseVersion(call);
    const int sent = qlx_tessivo_sua_off_hold(lc, ssid);
    if (sent == 0) phonecore::noteReinviteSent(lc, ssid, phonecore::ReinviteKind::Resume, previous);
    return sent;
}

}  // namespace

int tessivo_core_onhood_event(TessivoCore* lc, int ssid) {
    QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_core_onhood_event ssid %d\n", ssid);
    tessivo_call* call = callOf(lc, ssid);
    if (call == nullptr) return 0;
    switch (call->state) {
        case LCStateConnected:
            // Set before sending, so a second flash that comes before the hold completes lands in
            // the LCStateHoldPending case.
            SetCallState(lc->chid, ssid, &call->state, LCStateHoldPending);
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\ntessivo-state chid[%d],ssid[%d], status %d\n", lc->chid,
                        ssid, call->state);
            return sendHold(lc, ssid, call) == 0 ? 0 : -1;
        // A hold is already under way: the request is repeated with a version one higher, and -1
        // is returned whether or not the repeat was sent.
        case LCStateHoldPending:
            sendHold(lc, ssid, call);
            return -1;
        // The call is held already, so no re-INVITE is needed. The voice path moves to the line's
        // other session, which gets dial tone only when idle; a call there is not disturbed by it.
        case LCStateHeld: {
            const int other = tessivo_other_session(ssid);
            SetActiveSession(lc->chid, other, 1);
            if (GetSessionState(lc->chid, other) == SS_STATE_IDLE)
                vnh_SetPlayTone(lc->chid, other, kDialTone, 1, 0);
            return 0;
        }
        case LCStateResume:
            return -1;
        default:
            return 0;
    }
}

int tessivo_core_offhood_event(TessivoCore* lc, int ssid) {
    QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_core_offhood_event ssid %d\n", ssid);
    tessivo_call* call = callOf(lc, ssid);
    // This test relies on the numeric order of the call states: LCStateUpdateAnswered2 and
    // whatever follows it are left alone. Keep that in mind when adding a state.
    if (call == nullptr || call->state >= LCStateUpdateAnswered2) return 0;
    const int dspSession = tessivo_dsp_session(ssid);
    switch (call->state) {
        case LCStateConnected:
            SetActiveSession(lc->chid, dspSession, 1);
            return 0;
        case LCStateHoldPending:
            return -1;
        case LCStateHeld:
        case LCStateHeldByRemoteAcked:
        case LCStateRemoteUpdate: {
            // Must be read before SetCallState changes the field; it is one of the three states of
            // these case labels.
            const int previous = call->state;
            SetCallState(lc->chid, ssid, &call->state, LCStateResume);
            return sendResume(lc, ssid, call, previous) == 0 ? 0 : -1;
        }
        case LCStateResume:
            QLX_SIP_LOG(QLX_LOG_INFO, "......LCStateResume.........\n");
            // The state before the first resume request is no longer known here, so LCStateHeld is
            // given in its place.
            sendResume(lc, ssid, call, LCStateHeld);
            return -1;
        // The far end holds the call, so there is nothing to resume from this side: no request is
        // sent, and the user hears the hold tone on the session's own voice path.
        case LCStateHeldByRemote:
            SetActiveSession(lc->chid, dspSession, 1);
            vnh_SetPlayTone(lc->chid, dspSession, kHoldTone, 1, 0);
            return 0;
        default:
            return 0;
    }
}
