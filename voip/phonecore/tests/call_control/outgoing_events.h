// The dispatcher's handling of the events of this side's calls, as the tests need it until
// the dispatcher itself is linked: the call found by its id among the line's call slots
// (or as a previous call, for a 200 that crossed the end of the call), then the handler of
// the event's type.
#pragma once

#include <string.h>

#include <cstdlib>

#include "callmgr/line_state.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/call_progress.h"
#include "phonecore/line_core.h"
#include "phonecore/media.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipua/sua_events.h"
#include "sipua/sua_periodic.h"
#include "sipua/sua_services.h"

namespace outgoing_events {

// Routes one event of the line's stack to the call it belongs to. dispatch() looks up the event's
// cid with slotOf(), which gives the first matching slot or -1, and then picks the handler by
// event type. Answers go through answered(), which sends the ACK before the call is accepted. An
// answer with no slot is looked up among the previous calls, and other events without a slot are
// dropped.
inline int slotOf(const TessivoCore* lc, int cid) {
    for (int slot = 0; slot < TESSIVO_CALL_SLOTS; ++slot)
        if (lc->call[slot] != nullptr && lc->call[slot]->cid == cid) return slot;
    return -1;
}

// Gives 0 when the event carries no response.
inline int statusOf(const sua_event* event) {
    return event->response != nullptr ? sipc_message_status_get(event->response) : 0;
}

inline void answered(TessivoCore* lc, int ssid, sua_event* event) {
    tessivo_call* call = lc->call[ssid];
    // If the slot is not marked as ringing, the ids come from this answer; otherwise the call
    // keeps those it has.
    if (!lc->ringing[ssid]) {
        call->cid = event->cid;
        call->did = event->did;
        call->tid = event->tid;
    }
    const sipc_cseq_record* cseq =
        event->response != nullptr ? sipc_message_cseq_header(event->response) : nullptr;
    const int number = cseq != nullptr && cseq->number != nullptr ? atoi(cseq->number) : -1;
    // One ACK per CSeq number: a 200 numbered 20 is acknowledged and stored, and a later
    // re-INVITE's 200 numbered 21 differs and is acknowledged too. Without a CSeq the number is -1
    // and the ACK is still sent.
    if (cseq == nullptr || number != call->last_cseq) {
        call->last_cseq = number;
        qlx_sua_call_ack(lc, ssid, event);
    }
    tessivo_call_accepted(lc, ssid, event);
}

inline void dispatch(TessivoCore* lc, sua_event* event) {
    const int ssid = slotOf(lc, event->cid);
    if (ssid < 0) {
        if (event->type != SUA_CALL_ANSWERED) return;
        // Reached when a 200 crossed the hang-up: the call has left its slot, but its record in
        // previous_call still has the cid.
        for (int slot = 0; slot < TESSIVO_SESSIONS; ++slot) {
            const tessivo_call* previous = lc->previous_call[slot];
            if (previous != nullptr && previous->cid == event->cid) {
                qlx_sua_call_ack_for_cancel(lc, slot, event);
                return;
            }
        }
        return;
    }
    switch (event->type) {
        case SUA_CALL_PROCEEDING:
            lc->call[ssid]->cid = event->cid;
            lc->call[ssid]->did = event->did;
            lc->call[ssid]->tid = event->tid;
            break;
        case SUA_CALL_RINGING:
            tessivo_call_ringing(lc, ssid, event);
            break;
        case SUA_CALL_ANSWERED:
            answered(lc, ssid, event);
            break;
        case SUA_CALL_NOANSWER:
        case SUA_CALL_TIMEOUT:
            // A fixed code, since these events may come without a response and statusOf() would
            // then give 0.
            tessivo_call_failure(lc, ssid, -110, event);
            break;
        case SUA_CALL_REDIRECTED:
            // Early media may already be running before the final answer, so it is stopped before
            // the call is retried or failed.
            if (lc->stream_running[ssid]) media_stream_stop_with_dsp(lc, ssid);
            if (statusOf(event) == 380) {
                tessivo_call_failure(lc, ssid, 380, event);
            } else {
                // The retry runs under the stack's lock. The call stays in its slot, so the events
                // of the new attempt still find it by cid.
                sua_lock_context();
                sua_event_auto_retry(event);
                sua_unlock_context();
            }
            break;
        case SUA_CALL_REQUESTFAILURE:
        case SUA_CALL_SERVERFAILURE:
        case SUA_CALL_GLOBALFAILURE:
            // The handler gets the real status, for example 486 from a busy callee.
            tessivo_call_failure(lc, ssid, statusOf(event), event);
            break;
        case SUA_CALL_CANCELLED:
        case SUA_CALL_CLOSED:
            tessivo_call_closed(lc, ssid, event);
            // Read after the call is closed; a line that is idle by then stays idle and is not put
            // back to dialling.
            if (GetSysState(lc->chid) != SYS_STATE_IDLE) SetSysState(lc->chid, SYS_STATE_DIAL);
            // There can be more call slots than sessions, so the index is checked before it is
            // used as a session.
            if (ssid < TESSIVO_SESSIONS) SetSessionState(lc->chid, ssid, SS_STATE_IDLE);
            break;
        case SUA_CALL_RELEASED:
            tessivo_release_unreached_call(lc, ssid, event->cid);
            break;
        default:
            break;
    }
}

}  // namespace outgoing_events
