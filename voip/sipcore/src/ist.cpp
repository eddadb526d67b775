// The INVITE server transaction: its context, its actions and its transition table.
#include <algorithm>
#include <iterator>

#include "fsm.h"
#include "machine_steps.h"
#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/message.h"
#include "sipcore/trace.h"
#include "sipcore/transaction_timers.h"

namespace {

constexpr const char* kTraceSource = "ist";

using namespace sipc_detail;

sipc_ist_context& istOf(sipc_transaction_record* tr) {
    return *tr->ist_context;
}

// The values are matched by position, so their order must follow the fields of RepeatReport.
constexpr RepeatReport kRepeatedInvite{SIPC_COUNT_INVITE_RETRANSMISSION_RECEIVED,
                                       SIPCB_IST_INVITE_IN_AGAIN,
                                       SIPCB_IST_1XX_OUT,
                                       SIPC_COUNT_INVITE_RESPONSE_RESENT,
                                       SIPCB_IST_2XX_OUT_AGAIN,
                                       SIPCB_IST_FINAL_OUT_AGAIN};

// Serves three rows of the table; the state tells a first INVITE from a repeated one, which is
// answered without going to the owner as new.
void ist_on_invite(sipc_transaction_record* tr, sipc_event_record* event) {
    if (tr->state != IST_PRE_PROCEEDING)
        return answerRepeatedRequest(tr, event, kRepeatedInvite, IST_TERMINATED);
    takeRequest(tr, event);
    sipc_raise_message_callback(SIPCB_IST_INVITE_IN, tr, tr->request);
    tr->state = IST_PROCEEDING;
}

// The state stays as it is, so more 1xx, a 2xx or a final response can follow. When
// sendServerResponse gives false there is nothing left to report or change, hence the bare return.
void ist_send_1xx(sipc_transaction_record* tr, sipc_event_record* event) {
    keepResponse(tr, event->sip);
    if (!sendServerResponse(tr, tr->last_response, IST_TERMINATED)) return;
    sipc_raise_message_callback(SIPCB_IST_1XX_OUT, tr, tr->last_response);
}

// The transaction ends on a 2xx; resending it until the ACK arrives is the owner's
// business (sipcore/retx.h), and so is recognising the INVITE when it comes again after
// that (sipc_dialog_is_invite_retransmission, sipcore/dialog.h).
void ist_send_2xx(sipc_transaction_record* tr, sipc_event_record* event) {
    keepResponse(tr, event->sip);
    if (!sendServerResponse(tr, tr->last_response, IST_TERMINATED)) return;
    sipc_raise_message_callback(SIPCB_IST_2XX_OUT, tr, tr->last_response);
    terminate(tr, IST_TERMINATED);
}

void ist_send_final(sipc_transaction_record* tr, sipc_event_record* event) {
    keepResponse(tr, event->sip);
    if (!sendServerResponse(tr, tr->last_response, IST_TERMINATED)) return;
    sipc_raise_message_callback(SIPCB_IST_3XX_OUT + finalClassOffset(tr->last_response->status), tr,
                                tr->last_response);
    // No other response may follow: timer G and a repeated INVITE send the text sent.
    keepSentText(tr);
    sipc_ist_context& ist = istOf(tr);
    // A length of -1 marks a reliable transport, where the response is not repeated. Timer H is
    // armed in both cases, since the ACK can fail to arrive on either.
    if (ist.timer_g_ms != -1) armTimer(&ist.timer_g_due, ist.timer_g_ms);
    armTimer(&ist.timer_h_due, ist.timer_h_ms);
    tr->state = IST_COMPLETED;
}

void ist_on_timer_g(sipc_transaction_record* tr, sipc_event_record*) {
    sipc_ist_context& ist = istOf(tr);
    // Doubles the wait up to SIPC_T2_MS. With 500 and 4000 as the two constants, the waits would
    // be 500, 1000, 2000, 4000 and then 4000 each time.
    ist.timer_g_ms = std::min(ist.timer_g_ms * 2, SIPC_T2_MS);
    armTimer(&ist.timer_g_due, ist.timer_g_ms);
    const LastResponse again(tr);
    if (again.get() == nullptr || !sendServerResponse(tr, again.get(), IST_TERMINATED)) return;
    sipc_raise_message_callback(SIPCB_IST_FINAL_OUT_AGAIN, tr, again.get());
}

// No timeout callback: the owner learns the end through the kill handler.
void ist_on_timer_h(sipc_transaction_record* tr, sipc_event_record*) {
    disarmTimer(&istOf(tr).timer_h_ms, &istOf(tr).timer_h_due);
    terminate(tr, IST_TERMINATED);
}

void ist_on_ack(sipc_transaction_record* tr, sipc_event_record* event) {
    // The transaction owns the newest ACK, so the one it held is destroyed before the event's
    // message takes its place.
    sipc_message_destroy(tr->ack);
    tr->ack = event->sip;
    if (tr->state == IST_COMPLETED) {
        sipc_raise_message_callback(SIPCB_IST_ACK_IN, tr, tr->ack);
    } else {
        count(tr, SIPC_COUNT_REQUEST_RETRANSMISSION_RECEIVED);
        sipc_raise_message_callback(SIPCB_IST_ACK_IN_AGAIN, tr, tr->ack);
    }
    // A repeated ACK starts the wait afresh. Timers G and H are not disarmed here, but they have
    // no rows in CONFIRMED, so their expiry does nothing.
    armTimer(&istOf(tr).timer_i_due, istOf(tr).timer_i_ms);
    tr->state = IST_CONFIRMED;
}

void ist_on_timer_i(sipc_transaction_record* tr, sipc_event_record*) {
    disarmTimer(&istOf(tr).timer_i_ms, &istOf(tr).timer_i_due);
    terminate(tr, IST_TERMINATED);
}

// The responses have rows only in PROCEEDING, so after a final response no second one can be sent
// through this table.
constexpr sipc_fsm_row kIstRows[] = {
    {IST_PRE_PROCEEDING, TXE_IN_INVITE, ist_on_invite},
    {IST_PROCEEDING, TXE_IN_INVITE, ist_on_invite},
    {IST_COMPLETED, TXE_IN_INVITE, ist_on_invite},
    {IST_COMPLETED, TXE_TIMER_G, ist_on_timer_g},
    {IST_COMPLETED, TXE_TIMER_H, ist_on_timer_h},
    {IST_PROCEEDING, TXE_OUT_1XX, ist_send_1xx},
    {IST_PROCEEDING, TXE_OUT_2XX, ist_send_2xx},
    {IST_PROCEEDING, TXE_OUT_FINAL, ist_send_final},
    {IST_COMPLETED, TXE_IN_ACK, ist_on_ack},
    {IST_CONFIRMED, TXE_IN_ACK, ist_on_ack},
    {IST_CONFIRMED, TXE_TIMER_I, ist_on_timer_i},
};

}  // namespace

sipc_fsm_table sipc_ist_table() {
    return {kIstRows, static_cast<int>(std::size(kIstRows))};
}

int sipc_ist_context_new(sipc_ist_context** out, sipc_context*,
                         const sipc_message_record* request) {
    SIPC_TRACE(4, "allocating IST context\n");
    bool reliable = false;
    const int status = allocateKindContext(out, request, -1, &reliable);
    if (status != 0) return status;
    sipc_ist_context* ist = *out;
    ist->timer_g_ms = reliable ? -1 : SIPC_T1_MS;
    ist->timer_i_ms = reliable ? 0 : SIPC_T4_MS;
    ist->timer_h_ms = SIPC_TIMER_64T1_MS;
    sipc_timeval_disarm(&ist->timer_g_due);
    sipc_timeval_disarm(&ist->timer_h_due);
    sipc_timeval_disarm(&ist->timer_i_due);
    return 0;
}

int sipc_ist_context_free(sipc_ist_context* context) {
    if (context == nullptr) return 0;
    SIPC_TRACE(4, "free ist ressource\n");
    sipc_mem_release(context);
    return 0;
}
