// A 200 to one of the line's INVITEs: the ACK (once per CSeq), the call's acceptance, and
// what the answer completes: a transfer, a flash dial, a requested MCID.
#include "callmgr/line_state.h"
#include "callmgr/voip_ports.h"
#include "dispatch_handlers.h"
#include "other_session.h"
#include "phonecore/call.h"
#include "phonecore/call_progress.h"
#include "phonecore/line_core.h"
#include "phonecore/reinvites.h"
#include "phonecore/uglib.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipua/sua.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "voiceapi.h"

namespace phonecore::dispatch {

namespace {

// A 200 for a call that has ended already (it crossed our CANCEL or BYE): the ended
// call's line acknowledges it.
void answerForEndedCall(TessivoCore* ports, sua_event* event) {
    if (event->cid <= 0) return;
    for (int chid = 0; chid < g_MaxVoIPPorts; ++chid) {
        for (int slot = 0; slot < TESSIVO_CALL_SLOTS; ++slot) {
            const tessivo_call* ended = ports[chid].previous_call[slot];
            if (ended != nullptr && ended->cid == event->cid) {
                qlx_sua_call_ack_for_cancel(&ports[chid], slot, event);
                return;
            }
        }
    }
}

// Sends the ACK unless this CSeq was acknowledged already (a resent 200).
void acknowledgeOnce(TessivoCore* lc, int ssid, tessivo_call* call, sua_event* event) {
    const sipc_cseq_record* cseq =
        event->response != nullptr ? sipc_message_cseq_header(event->response) : nullptr;
    if (cseq != nullptr && cseq->number != nullptr) {
        const int number = sipc_str_to_int(cseq->number);
        if (number == call->last_cseq) return;
        call->last_cseq = number;
    }
    qlx_sua_call_ack(lc, ssid, event);
}

}  // namespace

void onAnswered(TessivoCore* ports, sua_event* event) {
    int chid = -1;
    int ssid = -1;
    if (!lookupCall(ports, event, &chid, &ssid)) {
        answerForEndedCall(ports, event);
        return;
    }
    TessivoCore* lc = &ports[chid];
    const int stateBefore = GetSysState(chid);
    // An answer to this side's INVITE carries the call's ids; one to an answered incoming
    // call (still flagged ringing) keeps them.
    tessivo_call* call =
        lc->ringing[ssid] ? lc->call[ssid] : tessivo_call_take_ids(lc, ssid, event);
    if (call == nullptr) {
        if (lc->ringing[ssid]) tessivo_call_proceeding();
        return;
    }
    acknowledgeOnce(lc, ssid, call, event);
    if (tessivo_call_accepted(lc, ssid, event) == -1) return;
    const int other = otherSession(ssid);
    if (sua.ivr_transfer && GetSysState(chid) == SYS_STATE_FLASH_DIAL)
        vnh_SetPlayTone(chid, other, 12, 0, 0);
    const tessivo_call* transferor = lc->call[other];
    if (stateBefore == SYS_STATE_TRANSFERRING && transferor != nullptr && transferor->state != 0)
        qlx_sua_transfer_send_notify(transferor->did, 3, "SIP/2.0 200 OK");
    if ((lc->fxsfeatureFlags & FXS_MCID_REQUESTED) != 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n ********send  MCID reinvite \n");
        lc->fxsfeatureFlags &= ~FXS_MCID_REQUESTED;
        qlx_tessivo_sua_mcid_reinvite(lc, ssid);
    }
}

}  // namespace phonecore::dispatch
