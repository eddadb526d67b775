// The non-INVITE server transaction: its context, its actions and its transition table.
#include <iterator>

#include "fsm.h"
#include "machine_steps.h"
#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/message.h"
#include "sipcore/trace.h"
#include "sipcore/transaction_timers.h"

namespace {

// Runs the server's side of a non-INVITE request as a state machine driven by kNistRows. The
// request leads from PRE_TRYING to TRYING, a 1xx to PROCEEDING and a final response to COMPLETED,
// where repeated requests are still answered. Each response is stored in the transaction before it
// is sent, and the state moves on only after the send succeeded. Timer J can end the transaction
// from each of the three states after PRE_TRYING.
constexpr const char* kTraceSource = "nist";

using namespace sipc_detail;

sipc_nist_context& nistOf(sipc_transaction_record* tr) {
    return *tr->nist_context;
}

// The values are matched to the members of RepeatReport by position, so their order must follow
// that type.
constexpr RepeatReport kRepeatedRequest{SIPC_COUNT_REQUEST_RETRANSMISSION_RECEIVED,
                                        SIPCB_NIST_REQUEST_IN_AGAIN,
                                        SIPCB_NIST_1XX_OUT,
                                        SIPC_COUNT_RESPONSE_RETRANSMISSION_RECEIVED,
                                        SIPCB_NIST_2XX_OUT_AGAIN,
                                        SIPCB_NIST_FINAL_OUT_AGAIN};

void nist_on_request(sipc_transaction_record* tr, sipc_event_record* event) {
    // One action serves the first request and its repeats. Only in PRE_TRYING is the request taken
    // over; later ones are answered again and do not restart timer J here.
    if (tr->state != NIST_PRE_TRYING)
        return answerRepeatedRequest(tr, event, kRepeatedRequest, NIST_TERMINATED);
    takeRequest(tr, event);
    // Nothing else would ever end a transaction whose owner never answers: Timer J first
    // runs from the request's arrival, as long as its sender waits (its Timer F), whatever
    // the transport; a final response arms it anew.
    armTimer(&nistOf(tr).timer_j_due, SIPC_TIMER_64T1_MS);
    const char* method = tr->request->status == 0 ? tr->request->method : nullptr;
    sipc_raise_message_callback(SIPCB_NIST_REGISTER_IN + methodKindOffset(method), tr, tr->request);
    tr->state = NIST_TRYING;
}

void nist_send_1xx(sipc_transaction_record* tr, sipc_event_record* event) {
    keepResponse(tr, event->sip);
    // On a failed send the action stops, so no 1xx is reported as sent and PROCEEDING is not
    // entered.
    if (!sendServerResponse(tr, tr->last_response, NIST_TERMINATED)) return;
    sipc_raise_message_callback(SIPCB_NIST_1XX_OUT, tr, tr->last_response);
    tr->state = NIST_PROCEEDING;
}

void nist_send_final(sipc_transaction_record* tr, sipc_event_record* event) {
    keepResponse(tr, event->sip);
    if (!sendServerResponse(tr, tr->last_response, NIST_TERMINATED)) return;
    // A 2xx has its own callback. Other final responses are picked by class, counted from the 3XX
    // constant.
    const int kind = event->type == TXE_OUT_2XX
                         ? SIPCB_NIST_2XX_OUT
                         : SIPCB_NIST_3XX_OUT + finalClassOffset(tr->last_response->status);
    sipc_raise_message_callback(kind, tr, tr->last_response);
    // No other response may follow: a repeated request is answered with the text sent,
    // and the request serves only to know it again.
    keepSentText(tr);
    sipc_message_keep_key_headers(tr->request);
    // Replaces the deadline set at the request's arrival. The interval is 0 on a reliable
    // transport, where no repeats need to be awaited, and 64*T1 otherwise.
    armTimer(&nistOf(tr).timer_j_due, nistOf(tr).timer_j_ms);
    tr->state = NIST_COMPLETED;
}

// Covers two endings: a request that never got a final response, and the normal end of COMPLETED.
void nist_on_timer_j(sipc_transaction_record* tr, sipc_event_record*) {
    disarmTimer(&nistOf(tr).timer_j_ms, &nistOf(tr).timer_j_due);
    terminate(tr, NIST_TERMINATED);
}

// TRYING has no row for a repeated request, as there is no response yet to send again.
constexpr sipc_fsm_row kNistRows[] = {
    {NIST_PRE_TRYING, TXE_IN_REQUEST, nist_on_request},
    {NIST_TRYING, TXE_TIMER_J, nist_on_timer_j},
    {NIST_PROCEEDING, TXE_TIMER_J, nist_on_timer_j},
    {NIST_TRYING, TXE_OUT_1XX, nist_send_1xx},
    {NIST_TRYING, TXE_OUT_2XX, nist_send_final},
    {NIST_TRYING, TXE_OUT_FINAL, nist_send_final},
    {NIST_PROCEEDING, TXE_OUT_1XX, nist_send_1xx},
    {NIST_PROCEEDING, TXE_OUT_2XX, nist_send_final},
    {NIST_PROCEEDING, TXE_OUT_FINAL, nist_send_final},
    {NIST_PROCEEDING, TXE_IN_REQUEST, nist_on_request},
    {NIST_COMPLETED, TXE_TIMER_J, nist_on_timer_j},
    {NIST_COMPLETED, TXE_IN_REQUEST, nist_on_request},
};

}  // namespace

sipc_fsm_table sipc_nist_table() {
    return {kNistRows, static_cast<int>(std::size(kNistRows))};
}

int sipc_nist_context_new(sipc_nist_context** out, sipc_context*,
                          const sipc_message_record* request) {
    SIPC_TRACE(4, "allocating NIST context\n");
    bool reliable = false;
    const int status = allocateKindContext(out, request, -1, &reliable);
    if (status != 0) return status;
    sipc_nist_context* nist = *out;
    // Used only once a final response has been sent; the wait after the request's arrival uses the
    // constant directly.
    nist->timer_j_ms = reliable ? 0 : SIPC_TIMER_64T1_MS;
    sipc_timeval_disarm(&nist->timer_j_due);
    return 0;
}

int sipc_nist_context_free(sipc_nist_context* context) {
    if (context == nullptr) return 0;
    SIPC_TRACE(4, "free nist ressource\n");
    sipc_mem_release(context);
    return 0;
}
