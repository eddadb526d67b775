// The ACK of an answered INVITE or re-INVITE: it carries the answer to an offer this side
// made in its 200, and it completes the call state the answer left.
#include "callmgr/line_state.h"
#include "dispatch_handlers.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/line_core.h"
#include "phonecore/media.h"
#include "phonecore/sdp_offer_answer.h"
#include "phonecore/uglib.h"
#include "sipcore/sdp_message.h"
#include "sipua/sua_events.h"
#include "sipua/sua_sdp.h"
#include "sua_lock.h"
#include "voiceapi.h"

namespace phonecore::dispatch {

namespace {

constexpr int kHoldTone = 37;

bool carriesSdp(const sipc_message_record* ack) {
    if (ack == nullptr) return false;
    sdp_message_record* sdp = nullptr;
    {
        SuaLock lock;
        sdp = sua_sdp_of_message(ack);
    }
    if (sdp == nullptr) return false;
    sdp_message_destroy(sdp);
    return true;
}

// The call states whose completion restarts the media anyway.
bool restartsMedia(int state) {
    return state == LCStateRinging || state == LCStateUpdateAnswered ||
           state == LCStateRemoteUpdate || state == LCStateUpdateAnswered2;
}

// Restarts the session's media; a session whose media cannot run is ended.
bool startOrEnd(TessivoCore* lc, int ssid, tessivo_call* call) {
    if (tessivo_core_start_media(lc, ssid, call) == 0) return true;
    tessivo_core_terminate_session(lc, ssid, 0);
    return false;
}

}  // namespace

void onAck(TessivoCore* lc, int ssid, sua_event* event) {
    const int chid = lc->chid;
    tessivo_call* call = lc->call[ssid];
    if (call == nullptr) return;
    const int dsp = tessivo_dsp_session(ssid);
    // The state the answer left decides what the ACK completes, also when the ACK brings
    // the answer to our offer (an INVITE without SDP was answered with one).
    const int state = call->state;
    if (carriesSdp(event->ack)) {
        QLX_SIP_LOG(QLX_LOG_INFO, "ACK have SDP, must update media\n");
        qlx_sdp_context_read_answer_by_sdp(call->sdpctx, event->ack);
        QLX_SIP_LOG(QLX_LOG_INFO, "aa lc->call[ssid]->state is %d\n", call->state);
        QLX_SIP_LOG(QLX_LOG_INFO, "ctx->remote_dir  is %d\n",
                    call->sdpctx != nullptr ? call->sdpctx->remote_direction : -1);
        SetCallState(chid, ssid, &call->state, LCStateConnected);
        vnh_SetPlayTone(chid, dsp, kHoldTone, 0, 0);
        if (!restartsMedia(state)) {
            media_stream_stop_with_dsp(lc, ssid);
            tessivo_core_start_media(lc, ssid, call);
        }
    }
    switch (state) {
        case LCStateRinging:
            SetSysState(chid, GetSysState(chid) == SYS_STATE_CONNECT ? SYS_STATE_TWO_CALLS_2
                                                                     : SYS_STATE_CONNECT);
            SetSessionState(chid, ssid, SS_STATE_CALLIN_TALK);
            SetActiveSession(chid, ssid, 1);
            startOrEnd(lc, ssid, call);
            break;
        case LCStateUpdateAnswered:
        case LCStateUpdateAnswered2:
            SetCallState(chid, ssid, &call->state, LCStateConnected);
            startOrEnd(lc, ssid, call);
            break;
        case LCStateHeldByRemote:
            SetCallState(chid, ssid, &call->state, LCStateHeldByRemoteAcked);
            media_stream_stop_with_dsp(lc, ssid);
            if (GetSysState(chid) != SYS_STATE_IN3WAY && GetActiveSession(chid) == dsp) {
                QLX_SIP_LOG(QLX_LOG_INFO, "play call hold tone 001\n");
                vnh_SetPlayTone(chid, dsp, kHoldTone, 1, 0);
            }
            break;
        case LCStateRemoteUpdate:
            SetCallState(chid, ssid, &call->state, LCStateConnected);
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\ntessivo-state aa chid[%d],ssid[ssid], status %d\n", chid,
                        call->state);
            if (startOrEnd(lc, ssid, call)) {
                vnh_SetPlayTone(chid, dsp, kHoldTone, 0, 0);
                ResetDialData(lc);
            }
            break;
        default:
            break;
    }
}

}  // namespace phonecore::dispatch
