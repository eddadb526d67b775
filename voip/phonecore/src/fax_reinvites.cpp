// The fax and modem detection's switch of a connected call to fax media and back: T.38 on
// the line's T.38 port, or audio with PCMA, or the line's normal audio again.
#include "callmgr/line_state.h"
#include "phonecore/calls.h"
#include "phonecore/reinvites.h"
#include "phonecore/sdp_context.h"
#include "phonecore/session_slots.h"
#include "phonecore/uglib.h"
#include "reinvite_pending.h"

namespace {

// Yields null for a null line, an invalid or empty slot and a call in another state alike, so
// after this one check the callers may use both lc and the call freely.
tessivo_call* connectedCall(TessivoCore* lc, int ssid) {
    tessivo_call* call = lc != nullptr && tessivo_valid_slot(ssid) ? lc->call[ssid] : nullptr;
    return call != nullptr && call->state == LCStateConnected ? call : nullptr;
}

void switchMedia(TessivoCore* lc, int ssid, tessivo_call* call, int port) {
    // The state leaves LCStateConnected before the request goes out, so a further fax switch is
    // refused by connectedCall while this one is pending.
    SetCallState(lc->chid, ssid, &call->state, LCStateFaxPending);
    // SDP offer/answer expects a higher session version whenever the description changes, so it is
    // raised before the request is sent.
    if (call->sdpctx != nullptr) ++call->sdpctx->session_version;
    if (qlx_tessivo_sua_on_fax(lc, ssid, port, call->fax_state) == 0)
        phonecore::noteReinviteSent(lc, ssid, phonecore::ReinviteKind::Fax, LCStateConnected, port,
                                    call->fax_state);
}

}  // namespace

void tessivo_call_fax_reinvite(TessivoCore* lc, int ssid) {
    QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_call_fax_reinvite\n");
    tessivo_call* call = connectedCall(lc, ssid);
    if (call == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "\nfax on state failed\n");
        return;
    }
    int port = 0;
    // T.38 needs both the line's setting and FAX_RUN2. With t38_enabled at 1 but another
    // fax_state, port stays 0 and the image media is marked not ready.
    if (lc->t38_enabled == 1 && call->fax_state == FAX_RUN2) {
        port = lc->t38_port;
        call->image.ready = 1;
    } else {
        call->image.ready = 0;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "+++++DEBUG:PortNumber:%d+++++\n", port);
    QLX_SIP_LOG(QLX_LOG_INFO, "+++++DEBUG:Enable%d+++++\n", lc->t38_enabled);
    switchMedia(lc, ssid, call, port);
}

void qlx_tessivo_call_off_fax_reinvite(TessivoCore* lc, int ssid) {
    QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_call_off_fax_reinvite\n");
    tessivo_call* call = connectedCall(lc, ssid);
    if (call == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "\nfax off state failed\n");
        return;
    }
    call->image.ready = 0;
    switchMedia(lc, ssid, call, 0);
}
