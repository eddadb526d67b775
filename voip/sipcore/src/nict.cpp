// The non-INVITE client transaction: its context, its actions and its transition table.
#include <algorithm>
#include <iterator>

#include "fsm.h"
#include "machine_steps.h"
#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/message.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction_timers.h"

namespace {

// Runs the client's side of a non-INVITE request as a state machine: kNictRows pairs a state and
// an event with an action, and the actions send, report, handle timers and move tr->state on. The
// usual path is PRE_TRYING, TRYING, possibly PROCEEDING, then COMPLETED and TERMINATED. The
// request stays in the transaction so that timer E can send it again, while timer F limits the
// wait for a final response. All actions work on the context from sipc_nict_context_new, which
// must be in place before the first event.
constexpr const char* kTraceSource = "nict";

using namespace sipc_detail;

sipc_nict_context& nictOf(sipc_transaction_record* tr) {
    return *tr->nict_context;
}

// Callers tell three results apart: negative is a transport failure, 0 means the request went out,
// and positive means the transport has taken nothing yet.
int sendToDestination(sipc_transaction_record* tr, sipc_message_record* message) {
    return sendThroughContext(tr, message, nictOf(tr).destination, nictOf(tr).port,
                              tr->send_socket);
}

void nict_send_request(sipc_transaction_record* tr, sipc_event_record* event) {
    // Must come first, since the sending and reporting below read tr->request.
    takeRequest(tr, event);
    const int sent = sendToDestination(tr, tr->request);
    if (sent < 0) return failTransport(tr, sent, NICT_TERMINATED);
    // Status 0 marks a request. Its method becomes an offset from the REGISTER callback, so the
    // callback constants must keep the order methodKindOffset counts in.
    const char* method = tr->request->status == 0 ? tr->request->method : nullptr;
    sipc_raise_message_callback(SIPCB_NICT_REGISTER_OUT + methodKindOffset(method), tr,
                                tr->request);
    // On a reliable transport timer E runs only while the request waits for its
    // connection (the transport took nothing yet): the retransmission then sends it.
    const char* protocol = nullptr;
    const bool reliable =
        viaTransport(tr->request, &protocol) == 0 && isReliableTransport(protocol);
    // If no transport can be read from the Via, reliable is false and the timer is armed as well.
    if (nictOf(tr).timer_e_ms > 0 && (sent > 0 || !reliable))
        armTimer(&nictOf(tr).timer_e_due, nictOf(tr).timer_e_ms);
    tr->state = NICT_TRYING;
}

void nict_on_timer_e(sipc_transaction_record* tr, sipc_event_record*) {
    sipc_nict_context& nict = nictOf(tr);
    // In TRYING the interval doubles up to T2, and in PROCEEDING it is T2 at once. With the RFC
    // 3261 defaults of 500 ms and 4 s, the waits in TRYING are 500, 1000, 2000, 4000 and 4000 ms.
    nict.timer_e_ms =
        tr->state == NICT_PROCEEDING ? SIPC_T2_MS : std::min(nict.timer_e_ms * 2, SIPC_T2_MS);
    armTimer(&nict.timer_e_due, nict.timer_e_ms);
    const int sent = sendToDestination(tr, tr->request);
    if (sent < 0) return failTransport(tr, sent, NICT_TERMINATED);
    // Nothing went out, so nothing is counted or reported. The timer armed above brings the next
    // attempt.
    if (sent > 0) return;
    const char* protocol = nullptr;
    if (viaTransport(tr->request, &protocol) < 0 || protocol == nullptr)
        return failTransport(tr, -1, NICT_TERMINATED);
    // The request has now gone out over a reliable transport, which needs no repeats from this
    // layer.
    if (isReliableTransport(protocol)) disarmTimer(&nict.timer_e_ms, &nict.timer_e_due);
    count(tr, SIPC_COUNT_REQUEST_RETRANSMISSION_SENT);
    sipc_raise_message_callback(SIPCB_NICT_REQUEST_OUT_AGAIN, tr, tr->request);
}

void nict_on_timer_f(sipc_transaction_record* tr, sipc_event_record*) {
    disarmTimer(&nictOf(tr).timer_f_ms, &nictOf(tr).timer_f_due);
    // The message is null because there is no final response to hand over.
    sipc_raise_message_callback(SIPCB_NICT_TIMEOUT, tr, nullptr);
    terminate(tr, NICT_TERMINATED);
}

void nict_on_timer_k(sipc_transaction_record* tr, sipc_event_record*) {
    disarmTimer(&nictOf(tr).timer_k_ms, &nictOf(tr).timer_k_due);
    terminate(tr, NICT_TERMINATED);
}

// Serves TRYING and PROCEEDING alike, so every further 1xx is reported too. Timers E and F keep
// running, and the new state makes the next timer E switch to the T2 interval.
void nict_on_1xx(sipc_transaction_record* tr, sipc_event_record* event) {
    keepResponse(tr, event->sip);
    sipc_raise_message_callback(SIPCB_NICT_1XX_IN, tr, tr->last_response);
    tr->state = NICT_PROCEEDING;
}

void nict_on_final(sipc_transaction_record* tr, sipc_event_record* event) {
    keepResponse(tr, event->sip);
    sipc_message_record* response = tr->last_response;
    if (event->type == TXE_IN_2XX) {
        sipc_raise_message_callback(SIPCB_NICT_2XX_IN, tr, response);
    } else {
        // Not counted as a failed call: a REGISTER, BYE or OPTIONS refused (a challenge
        // above all, answered at once) is no call that failed.
        sipc_raise_message_callback(SIPCB_NICT_3XX_IN + finalClassOffset(response->status), tr,
                                    response);
    }
    // Timer K keeps the transaction in COMPLETED for late repeats of the response, for which the
    // table has no action. Timers E and F need no stopping, as they have no row in that state
    // either.
    armTimer(&nictOf(tr).timer_k_due, nictOf(tr).timer_k_ms);
    tr->state = NICT_COMPLETED;
}

constexpr sipc_fsm_row kNictRows[] = {
    {NICT_PRE_TRYING, TXE_OUT_REQUEST, nict_send_request},
    {NICT_TRYING, TXE_TIMER_F, nict_on_timer_f},
    {NICT_TRYING, TXE_TIMER_E, nict_on_timer_e},
    {NICT_TRYING, TXE_IN_1XX, nict_on_1xx},
    {NICT_TRYING, TXE_IN_2XX, nict_on_final},
    {NICT_TRYING, TXE_IN_FINAL, nict_on_final},
    {NICT_PROCEEDING, TXE_TIMER_F, nict_on_timer_f},
    {NICT_PROCEEDING, TXE_TIMER_E, nict_on_timer_e},
    {NICT_PROCEEDING, TXE_IN_1XX, nict_on_1xx},
    {NICT_PROCEEDING, TXE_IN_2XX, nict_on_final},
    {NICT_PROCEEDING, TXE_IN_FINAL, nict_on_final},
    {NICT_COMPLETED, TXE_TIMER_K, nict_on_timer_k},
};

}  // namespace

// The row count comes from the array itself, so a new row needs no other change.
sipc_fsm_table sipc_nict_table() {
    return {kNictRows, static_cast<int>(std::size(kNictRows))};
}

int sipc_nict_context_new(sipc_nict_context** out, sipc_context*,
                          const sipc_message_record* message) {
    SIPC_TRACE(4, "allocating NICT context\n");
    bool reliable = false;
    const int status = allocateKindContext(out, message, -1, &reliable);
    if (status != 0) return status;
    sipc_nict_context* nict = *out;
    nict->timer_k_ms = reliable ? 0 : SIPC_T4_MS;
    // Set for reliable transports too, because the request may have to wait for its connection
    // there.
    nict->timer_e_ms = SIPC_T1_MS;
    sipc_timeval_disarm(&nict->timer_e_due);
    sipc_timeval_disarm(&nict->timer_k_due);
    clientDestination(message, nict->destination, sizeof nict->destination, &nict->port);
    nict->timer_f_ms = SIPC_TIMER_64T1_MS;
    // Timer F starts with the context, not with the first send, so time spent before sending
    // counts against the limit.
    armTimer(&nict->timer_f_due, nict->timer_f_ms);
    return 0;
}

int sipc_nict_context_free(sipc_nict_context* context) {
    if (context == nullptr) return 0;
    SIPC_TRACE(4, "free nict ressource\n");
    sipc_mem_release(context);
    return 0;
}

// Overrides the destination taken from the message. Each send reads it afresh, so a change also
// applies to later retransmissions.
int sipc_nict_destination_set(sipc_nict_context* context, const char* host, int port) {
    if (context == nullptr || host == nullptr) return -2;
    sipc_str_copy_n(context->destination, host, SIPC_DESTINATION_MAX);
    context->port = port;
    return 0;
}
