// The INVITE client transaction: its context, its actions and its transition table.
#include <cstring>
#include <iterator>

#include "fsm.h"
#include "machine_steps.h"
#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction_timers.h"
#include "sipcore/via.h"

namespace {

// Runs the client side of an INVITE from the first send to the end. Creating the context sets the
// timers and the destination; after that the dispatcher picks an action from kIctRows by state and
// event. Sending leads to CALLING and a 1xx to PROCEEDING. A 2xx ends the transaction, while a
// 3xx-6xx is answered with an ACK that is kept in COMPLETED, to be sent again until timer D fires.
// A send that fails ends the machine through failTransport.
constexpr const char* kTraceSource = "ict";

using namespace sipc_detail;

sipc_ict_context& ictOf(sipc_transaction_record* tr) {
    return *tr->ict_context;
}

int sendToDestination(sipc_transaction_record* tr, sipc_message_record* message, int socket) {
    return sendThroughContext(tr, message, ictOf(tr).destination, ictOf(tr).port, socket);
}

// After a send that returned 0: a reliable transport needs no timer A. False when the
// request's transport cannot be found (a transport error has then ended the machine).
bool settleTimerA(sipc_transaction_record* tr) {
    const char* protocol = nullptr;
    const int found = viaTransport(tr->request, &protocol);
    if (found < 0 || protocol == nullptr) {
        // The lookup can succeed and still give no protocol; -1 then serves as the error, since
        // found itself would not be negative.
        failTransport(tr, found < 0 ? found : -1, ICT_TERMINATED);
        return false;
    }
    if (isReliableTransport(protocol)) disarmTimer(&ictOf(tr).timer_a_ms, &ictOf(tr).timer_a_due);
    return true;
}

void ict_send_invite(sipc_transaction_record* tr, sipc_event_record* event) {
    takeRequest(tr, event);
    const int sent = sendToDestination(tr, tr->request, tr->request->out_socket);
    if (sent < 0) return failTransport(tr, sent, ICT_TERMINATED);
    // When settleTimerA gives false the machine has already ended, and going on would set it back
    // to CALLING. A send result above 0 skips this step, so timer A stays armed while the callback
    // and the state change still follow.
    if (sent == 0 && !settleTimerA(tr)) return;
    sipc_raise_message_callback(SIPCB_ICT_INVITE_OUT, tr, tr->request);
    tr->state = ICT_CALLING;
}

// Each expiry doubles the wait, with no upper limit here: from 500 it would go to 1000, 2000,
// 4000. The timer is armed again before the send, and settleTimerA disarms it afterwards if the
// transport is reliable.
void ict_on_timer_a(sipc_transaction_record* tr, sipc_event_record*) {
    sipc_ict_context& ict = ictOf(tr);
    ict.timer_a_ms *= 2;
    armTimer(&ict.timer_a_due, ict.timer_a_ms);
    count(tr, SIPC_COUNT_CALLS_FAILED_TIMEOUT);
    const int sent = sendToDestination(tr, tr->request, tr->send_socket);
    if (sent < 0) return failTransport(tr, sent, ICT_TERMINATED);
    // A result above 0 leaves the timer armed, but the send is neither counted nor reported as a
    // retransmission.
    if (sent > 0 || !settleTimerA(tr)) return;
    count(tr, SIPC_COUNT_INVITE_RETRANSMISSION_SENT);
    sipc_raise_message_callback(SIPCB_ICT_INVITE_OUT_AGAIN, tr, tr->request);
}

// No final or provisional response came in time, so the callback has no message to hand over.
void ict_on_timer_b(sipc_transaction_record* tr, sipc_event_record*) {
    disarmTimer(&ictOf(tr).timer_b_ms, &ictOf(tr).timer_b_due);
    count(tr, SIPC_COUNT_CALLS_FAILED_TIMEOUT);
    sipc_raise_message_callback(SIPCB_ICT_TIMEOUT, tr, nullptr);
    terminate(tr, ICT_TERMINATED);
}

void ict_on_timer_d(sipc_transaction_record* tr, sipc_event_record*) {
    disarmTimer(&ictOf(tr).timer_d_ms, &ictOf(tr).timer_d_due);
    count(tr, SIPC_COUNT_CALLS_FAILED_TIMEOUT);
    terminate(tr, ICT_TERMINATED);
}

// Also runs for each further 1xx in PROCEEDING; last_response then moves on to the newest one.
void ict_on_1xx(sipc_transaction_record* tr, sipc_event_record* event) {
    keepResponse(tr, event->sip);
    sipc_raise_message_callback(SIPCB_ICT_1XX_IN, tr, tr->last_response);
    tr->state = ICT_PROCEEDING;
}

// The ACK for a 2xx belongs to the owner (it opens the dialog).
void ict_on_2xx(sipc_transaction_record* tr, sipc_event_record* event) {
    keepResponse(tr, event->sip);
    sipc_raise_message_callback(SIPCB_ICT_2XX_IN, tr, tr->last_response);
    terminate(tr, ICT_TERMINATED);
}

// A null source counts as a failure, so a response without From, To, Call-ID or CSeq yields no
// ACK.
template <typename R>
bool copyInto(const R* source, R** target, int (*copy)(const R*, R**)) {
    return source != nullptr && copy(source, target) == 0;
}

// Takes the element over in either case: it ends up in the list or is destroyed, so a caller has
// nothing to clean up after false.
template <typename R>
bool appendOwned(sipc_list_head* list, R* element, void (*destroy)(R*)) {
    if (sipc_list_insert_at(list, element, -1) >= 0) return true;
    destroy(element);
    return false;
}

// False may leave the ACK partly filled; ict_make_ack then destroys it whole. To comes from the
// response because the far end may have added its tag there.
bool fillAck(sipc_message_record* ack, const sipc_message_record* invite,
             const sipc_via_record* topVia, const sipc_message_record* response) {
    if (!copyInto(response->from, &ack->from, sipc_name_addr_copy) ||
        !copyInto(response->to, &ack->to, sipc_name_addr_copy) ||
        !copyInto(response->call_id, &ack->call_id, sipc_call_id_copy) ||
        !copyInto(response->cseq, &ack->cseq, sipc_cseq_copy))
        return false;
    // The copied CSeq brings the response's method with it, which must be released before "ACK"
    // takes its place. The number stays, as the ACK must carry that of the INVITE.
    sipc_mem_release(ack->cseq->method);
    ack->cseq->method = sipc_str_duplicate("ACK");
    ack->method = sipc_str_duplicate("ACK");
    ack->version = sipc_str_duplicate(invite->version);
    if (ack->cseq->method == nullptr || ack->method == nullptr || ack->version == nullptr ||
        sipc_url_copy(&invite->req_uri, &ack->req_uri) != 0)
        return false;
    // The first Via carries the INVITE's branch, by which the next hop matches this ACK to its
    // transaction.
    sipc_via_record* via = nullptr;
    if (sipc_via_copy(topVia, &via) != 0 || !appendOwned(&ack->via_list, via, sipc_via_destroy))
        return false;
    for (int pos = 0; sipc_list_past_end(&invite->route_list, pos) == 0; ++pos) {
        auto* route = static_cast<sipc_name_addr*>(sipc_list_element_at(&invite->route_list, pos));
        sipc_name_addr* copy = nullptr;
        if (sipc_name_addr_copy(route, &copy) != 0 ||
            !appendOwned(&ack->route_list, copy, sipc_name_addr_destroy))
            return false;
    }
    return true;
}

// The ACK for a 3xx-6xx (RFC 3261 17.1.1.3): From, To, Call-ID and CSeq of the response
// (method ACK), the INVITE's request URI, first Via and Route set, nothing else. Null
// when it cannot be built.
sipc_message_record* ict_make_ack(const sipc_transaction_record* tr,
                                  const sipc_message_record* response) {
    const sipc_message_record* invite = tr->request;
    sipc_via_record* topVia = nullptr;
    // Checked before anything is created, so this return has nothing to free. topVia still belongs
    // to the INVITE and is only copied.
    if (invite == nullptr || sipc_message_via_at(invite, 0, &topVia) < 0) return nullptr;
    sipc_message_record* ack = nullptr;
    if (sipc_message_create(&ack) != 0) return nullptr;
    if (!fillAck(ack, invite, topVia, response)) {
        sipc_message_destroy(ack);
        return nullptr;
    }
    ack->status = 0;
    ack->property = SIPC_PROPERTY_CHANGED;
    return ack;
}

void ict_on_final(sipc_transaction_record* tr, sipc_event_record* event) {
    keepResponse(tr, event->sip);
    sipc_message_record* response = tr->last_response;
    sipc_message_record* ack = ict_make_ack(tr, response);
    if (ack == nullptr) {
        SIPC_TRACE(1, "could not build the ACK of transaction %i\n", tr->transactionid);
        return terminate(tr, ICT_TERMINATED);
    }
    // The ACK is stored before it is sent, because ict_retransmit_ack sends this same message
    // again for a repeated response.
    sipc_message_destroy(tr->ack);
    tr->ack = ack;
    const int sent = sendToDestination(tr, ack, tr->send_socket);
    // Any result but 0 ends the machine here, including one above 0, which the INVITE sends let
    // pass.
    if (sent != 0) return failTransport(tr, sent, ICT_TERMINATED);
    // The offset picks the callback for the response's class, counted from SIPCB_ICT_3XX_IN. With
    // offset 0 the response is not counted as a failed call.
    const int offset = sipc_detail::finalClassOffset(response->status);
    if (offset != 0) count(tr, SIPC_COUNT_CALLS_FAILED_OTHER);
    sipc_raise_message_callback(SIPCB_ICT_3XX_IN + offset, tr, response);
    sipc_raise_message_callback(SIPCB_ICT_ACK_OUT, tr, response);
    // Timer D starts only now. On a reliable transport its length is 0, so COMPLETED does not wait
    // for repeats.
    armTimer(&ictOf(tr).timer_d_due, ictOf(tr).timer_d_ms);
    tr->state = ICT_COMPLETED;
}

void ict_retransmit_ack(sipc_transaction_record* tr, sipc_event_record* event) {
    SIPC_TRACE(4, "ict_retransmit_ack\n");
    count(tr, SIPC_COUNT_RESPONSE_RETRANSMISSION_RECEIVED);
    sipc_raise_message_callback(SIPCB_ICT_FINAL_IN_AGAIN, tr, event->sip);
    // The repeat is not kept, so last_response remains the first final response. It is destroyed
    // only after the callback has seen it, and the event's pointer is cleared so that nothing uses
    // it afterwards.
    sipc_message_destroy(event->sip);
    event->sip = nullptr;
    const int sent = sendToDestination(tr, tr->ack, tr->send_socket);
    if (sent != 0) return failTransport(tr, sent, ICT_TERMINATED);
    count(tr, SIPC_COUNT_REQUEST_RETRANSMISSION_SENT);
    sipc_raise_message_callback(SIPCB_ICT_ACK_OUT_AGAIN, tr, tr->ack);
    tr->state = ICT_COMPLETED;
}

// A pair without a row runs no action. PROCEEDING has no rows for timers A and B, so the first 1xx
// stops both the resending and the timeout, and in COMPLETED a late 1xx or 2xx changes nothing.
constexpr sipc_fsm_row kIctRows[] = {
    {ICT_PRE_CALLING, TXE_OUT_INVITE, ict_send_invite},
    {ICT_CALLING, TXE_TIMER_A, ict_on_timer_a},
    {ICT_CALLING, TXE_TIMER_B, ict_on_timer_b},
    {ICT_CALLING, TXE_IN_1XX, ict_on_1xx},
    {ICT_CALLING, TXE_IN_2XX, ict_on_2xx},
    {ICT_CALLING, TXE_IN_FINAL, ict_on_final},
    {ICT_PROCEEDING, TXE_IN_1XX, ict_on_1xx},
    {ICT_PROCEEDING, TXE_IN_2XX, ict_on_2xx},
    {ICT_PROCEEDING, TXE_IN_FINAL, ict_on_final},
    {ICT_COMPLETED, TXE_IN_FINAL, ict_retransmit_ack},
    {ICT_COMPLETED, TXE_TIMER_D, ict_on_timer_d},
};

}  // namespace

sipc_fsm_table sipc_ict_table() {
    return {kIctRows, static_cast<int>(std::size(kIctRows))};
}

int sipc_ict_context_new(sipc_ict_context** out, sipc_context*,
                         const sipc_message_record* message) {
    SIPC_TRACE(4, "allocating ICT context\n");
    bool reliable = false;
    const int status = allocateKindContext(out, message, -5, &reliable);
    if (status != 0) return status;
    sipc_ict_context* ict = *out;
    ict->timer_d_ms = reliable ? 0 : SIPC_TIMER_64T1_MS;
    sipc_timeval_disarm(&ict->timer_d_due);
    // Timer A is armed for every transport; on a reliable one settleTimerA disarms it after the
    // first send. A and B both run from creation, not from the send.
    ict->timer_a_ms = SIPC_T1_MS;
    armTimer(&ict->timer_a_due, ict->timer_a_ms);
    clientDestination(message, ict->destination, sizeof ict->destination, &ict->port);
    ict->timer_b_ms = SIPC_TIMER_64T1_MS;
    armTimer(&ict->timer_b_due, ict->timer_b_ms);
    return 0;
}

int sipc_ict_context_free(sipc_ict_context* context) {
    if (context == nullptr) return 0;
    SIPC_TRACE(4, "free ict ressource\n");
    sipc_mem_release(context);
    return 0;
}

// Replaces the destination worked out at creation. Later sends all read it from the context, so it
// holds for repeats and the ACK too.
int sipc_ict_destination_set(sipc_ict_context* context, const char* host, int port) {
    if (context == nullptr || host == nullptr) return -2;
    sipc_str_copy_n(context->destination, host, SIPC_DESTINATION_MAX);
    context->port = port;
    return 0;
}
