// The transaction record: making, releasing, queueing and running its events.
#include "sipcore/transaction.h"

#include "fsm.h"
#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/event.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/port_fifo.h"
#include "sipcore/single_headers.h"
#include "sipcore/trace.h"
#include "sipcore/transaction_timers.h"
#include "sipcore/via.h"
#include "tx_schedule.h"
#include "tx_shared.h"

namespace {

// Builds a transaction from a message, queues events on its fifo, runs them through the state
// table of its kind and releases what it holds. Creation copies the identifying headers, makes the
// context of the kind and then lists the record, and a failure at any of these steps releases the
// partial record. Running an event looks for the table row that fits the event type and the
// current state, calls its action and reports the change for scheduling. Discard unlinks the
// record before releasing it, while release alone leaves the list untouched.
constexpr const char* kTraceSource = "sipc_transaction";

// A missing header becomes -2 here, so the copy functions are not called with a null source.
template <typename R>
int copyHeader(const R* source, R** target, int (*copy)(const R*, R**)) {
    return source != nullptr ? copy(source, target) : -2;
}

// Stops at the first copy that fails and returns its status: a message without From gives -2, and
// To, Call-ID and CSeq are not tried. The headers copied so far stay in the record for the
// caller's release.
int copyKeyHeaders(sipc_transaction_record* tr, const sipc_message_record* message) {
    sipc_via_record* via = nullptr;
    // The result is not tested: a via that is still null is turned into -2 by copyHeader.
    sipc_message_via_at(message, 0, &via);
    int status = copyHeader(via, &tr->top_via, sipc_via_copy);
    if (status == 0) status = copyHeader(message->from, &tr->from, sipc_name_addr_copy);
    if (status == 0) status = copyHeader(message->to, &tr->to, sipc_name_addr_copy);
    if (status == 0) status = copyHeader(message->call_id, &tr->call_id, sipc_call_id_copy);
    if (status == 0) status = copyHeader(message->cseq, &tr->cseq, sipc_cseq_copy);
    return status;
}

// Sets the start state and fills one of the four context pointers. Which pointer is set later
// tells client from server transactions, both in the destination lookup and in the matching
// functions.
int makeKindContext(sipc_transaction_record* tr, sipc_context* context,
                    const sipc_message_record* message) {
    switch (tr->kind) {
        case SIPC_KIND_ICT:
            tr->state = ICT_PRE_CALLING;
            return sipc_ict_context_new(&tr->ict_context, context, message);
        case SIPC_KIND_IST:
            tr->state = IST_PRE_PROCEEDING;
            return sipc_ist_context_new(&tr->ist_context, context, message);
        case SIPC_KIND_NICT:
            tr->state = NICT_PRE_TRYING;
            return sipc_nict_context_new(&tr->nict_context, context, message);
        case SIPC_KIND_NIST:
            tr->state = NIST_PRE_TRYING;
            return sipc_nist_context_new(&tr->nist_context, context, message);
    }
    return -2;
}

int addToList(sipc_context* context, sipc_transaction_record* tr) {
    switch (tr->kind) {
        case SIPC_KIND_ICT:
            return sipc_context_add_ict(context, tr);
        case SIPC_KIND_IST:
            return sipc_context_add_ist(context, tr);
        case SIPC_KIND_NICT:
            return sipc_context_add_nict(context, tr);
        case SIPC_KIND_NIST:
            return sipc_context_add_nist(context, tr);
    }
    return -2;
}

sipc_fsm_table tableOf(int kind) {
    switch (kind) {
        case SIPC_KIND_ICT:
            return sipc_ict_table();
        case SIPC_KIND_IST:
            return sipc_ist_table();
        case SIPC_KIND_NICT:
            return sipc_nict_table();
        case SIPC_KIND_NIST:
            return sipc_nist_table();
    }
    // With a count of 0 the dispatch loop finds no row, so an unknown kind ends as an unhandled
    // event.
    return {nullptr, 0};
}

}  // namespace

// Takes the first row in table order whose event and state both match; a later duplicate would not
// run. 0 means that an action was called, whatever it did, and -1 that no row fits.
int sipc_fsm_dispatch(int type, int state, sipc_fsm_table table, sipc_event_record* event,
                      sipc_transaction_record* transaction) {
    for (int i = 0; i < table.count; ++i) {
        const sipc_fsm_row& row = table.rows[i];
        if (row.event == type && row.state == state) {
            row.action(transaction, event);
            return 0;
        }
    }
    return -1;
}

// Leaves *transaction null on failure, so the caller has nothing to release. The record keeps the
// message as key_source but does not store it as its request here, so the failure path does not
// destroy the caller's message.
int sipc_transaction_new(sipc_transaction_record** transaction, int kind, sipc_context* context,
                         sipc_message_record* message) {
    *transaction = nullptr;
    // The kind is checked as a plain int before the cast to the enum, and the Call-ID text is
    // needed by the trace below.
    if (message == nullptr || message->call_id == nullptr ||
        message->call_id->local_part == nullptr || kind < 0 || kind >= SIPC_TX_KINDS)
        return -2;
    auto* tr =
        static_cast<sipc_transaction_record*>(sipc_mem_alloc(sizeof(sipc_transaction_record)));
    if (tr == nullptr) return -4;
    *tr = sipc_transaction_record{};
    tr->created_at = sipc_clock_seconds();
    tr->send_socket = message->out_socket;
    tr->kind = static_cast<sipc_tx_kind>(kind);
    tr->transactionid = sipc_detail::nextTransactionId();
    SIPC_TRACE(4, "allocating transaction ressource %i %s\n", tr->transactionid,
               message->call_id->local_part);

    // The steps are chained through status. A message without Via sets -5, which skips the fifo,
    // the context and the listing and goes straight to the release.
    int status = message->via_list.count > 0 ? copyKeyHeaders(tr, message) : -5;
    tr->key_source = message;
    if (status == 0) {
        tr->context = context;
        tr->event_fifo = port_fifo_new();
        status = tr->event_fifo != nullptr ? makeKindContext(tr, context, message) : -4;
    }
    // An unlisted transaction could never be found nor run: a failed listing fails it.
    if (status == 0) status = addToList(context, tr);
    if (status != 0) {
        // Release and not discard, because a record that failed on the way is not in a list to be
        // unlinked from.
        sipc_transaction_release(tr);
        return status;
    }
    *transaction = tr;
    return 0;
}

// A listed transaction must be unlinked first, as discard does, or the list would keep a pointer
// to freed memory.
int sipc_transaction_release(sipc_transaction_record* transaction) {
    if (transaction == nullptr) return -2;
    sipc_transaction_record* tr = transaction;
    if (tr->request != nullptr && tr->request->call_id != nullptr &&
        tr->request->call_id->local_part != nullptr)
        SIPC_TRACE(4, "free transaction ressource %i %s\n", tr->transactionid,
                   tr->request->call_id->local_part);
    sipc_ict_context_free(tr->ict_context);
    sipc_ist_context_free(tr->ist_context);
    sipc_nict_context_free(tr->nict_context);
    sipc_nist_context_free(tr->nist_context);
    // Events that never ran are reached only through the fifo, so it is emptied, with their
    // messages, before it is freed.
    while (void* queued = port_fifo_pop_nowait(tr->event_fifo))
        sipc_event_destroy(static_cast<sipc_event_record*>(queued));
    port_fifo_free(tr->event_fifo);
    sipc_message_destroy(tr->request);
    sipc_message_destroy(tr->last_response);
    sipc_message_destroy(tr->ack);
    sipc_mem_release(tr->sent_response);
    // Shared key headers are left alone, since destroying them here would take them from the other
    // holder.
    if (!tr->keys_shared) {
        sipc_via_destroy(tr->top_via);
        sipc_call_id_destroy(tr->call_id);
        sipc_name_addr_destroy(tr->from);
        sipc_name_addr_destroy(tr->to);
        sipc_cseq_destroy(tr->cseq);
    }
    sipc_mem_release(tr);
    return 0;
}

// A transaction with no context, or one already out of its list, is traced and still released. Any
// non-null pointer passed in is therefore invalid afterwards.
int sipc_transaction_discard(sipc_transaction_record* transaction) {
    if (transaction == nullptr) return -2;
    if (transaction->context == nullptr ||
        sipc_context_unlink_transaction(transaction->context, transaction) != 0)
        SIPC_TRACE(2, "transaction already removed from list %i!\n", transaction->transactionid);
    return sipc_transaction_release(transaction);
}

// Takes over the event when both pointers are set: a refused event is destroyed and the result is
// still 0, so the caller must not touch it after a 0. After -2 the caller still holds it.
int sipc_transaction_queue_event(sipc_transaction_record* transaction, sipc_event_record* event) {
    if (transaction == nullptr || event == nullptr) return -2;
    event->transactionid = transaction->transactionid;
    if (port_fifo_push(transaction->event_fifo, event) != 0) {
        SIPC_TRACE(1, "event %d refused by the fifo of transaction %i: released\n", event->type,
                   transaction->transactionid);
        sipc_event_destroy(event);
    } else {
        sipc_detail::scheduleQueued(transaction);
    }
    return 0;
}

// Consumes the event. The result is 0 for a kill event and 1 for the others, even when no action
// fitted, so 1 does not prove that the state changed.
int sipc_transaction_run_event(sipc_transaction_record* transaction, sipc_event_record* event) {
    if (transaction == nullptr || event == nullptr) return -2;
    if (event->type == TXE_KILL) {
        sipc_mem_release(event);
        return 0;
    }
    SIPC_TRACE(4, "sipevent tr->transactionid: %i\n", transaction->transactionid);
    SIPC_TRACE(4, "sipevent tr->state: %i\n", transaction->state);
    SIPC_TRACE(4, "sipevent evt->type: %i\n", event->type);
    SIPC_TRACE(4, "sipevent evt->sip: %p\n", static_cast<void*>(event->sip));
    // The action may end the transaction and its kill handler unlink it: only what is read
    // before it runs is used afterwards.
    sipc_context* context = transaction->context;
    const int kind = transaction->kind;
    // A message event must carry its message: the actions read it.
    const bool incomplete = sipc_event_has_message(event->type) && event->sip == nullptr;
    // The incomplete test comes first and cuts the dispatch short, so an action never sees a
    // message event without its message.
    if (incomplete || sipc_fsm_dispatch(event->type, transaction->state, tableOf(transaction->kind),
                                        event, transaction) != 0) {
        SIPC_TRACE(4, "USELESS event!\n");
        // No action received the message, so it is destroyed here. After a successful dispatch it
        // is left to the action.
        if (sipc_event_has_message(event->type)) sipc_message_destroy(event->sip);
    } else {
        SIPC_TRACE(4, "sipevent evt: method called!\n");
        // Context and kind come from the copies taken before the action, because the record behind
        // the pointer may be gone.
        sipc_detail::scheduleChanged(context, kind, transaction);
    }
    sipc_mem_release(event);
    return 1;
}

// A stored last_response wins over the sent one: with 180 in last_response and 200 as
// sent_response_status the result is 180. 0 means no response yet, or a null transaction.
int sipc_transaction_response_status(const sipc_transaction_record* transaction) {
    if (transaction == nullptr) return 0;
    if (transaction->last_response != nullptr) return transaction->last_response->status;
    return transaction->sent_response != nullptr ? transaction->sent_response_status : 0;
}

// Only the pointer is kept. Releasing the transaction does not free the data, so it remains the
// caller's.
int sipc_transaction_set_user_data(sipc_transaction_record* transaction, void* data) {
    if (transaction == nullptr) return -2;
    transaction->user_data = data;
    return 0;
}

void* sipc_transaction_get_user_data(const sipc_transaction_record* transaction) {
    return transaction != nullptr ? transaction->user_data : nullptr;
}

// The new state is also reported to the scheduling step, which a direct write to the field would
// skip.
int sipc_transaction_set_state(sipc_transaction_record* transaction, sipc_tx_state state) {
    if (transaction == nullptr) return -2;
    transaction->state = state;
    sipc_detail::scheduleChanged(transaction->context, transaction->kind, transaction);
    return 0;
}

int sipc_transaction_set_recv_socket(sipc_transaction_record* transaction, int socket) {
    if (transaction == nullptr) return -2;
    transaction->recv_socket = socket;
    return 0;
}

int sipc_transaction_set_send_socket(sipc_transaction_record* transaction, int socket) {
    if (transaction == nullptr) return -2;
    transaction->send_socket = socket;
    return 0;
}

int sipc_transaction_set_naptr(sipc_transaction_record* transaction, void* record) {
    if (transaction == nullptr) return -2;
    transaction->naptr_record = record;
    return 0;
}

// Only client transactions have a destination; a server one gives -1 and leaves host and port
// unwritten. The host is borrowed from the context, so the caller must not release it or use it
// after the transaction ends.
int sipc_transaction_get_destination(const sipc_transaction_record* transaction, const char** host,
                                     int* port) {
    if (transaction == nullptr) return -2;
    if (transaction->ict_context != nullptr) {
        *host = transaction->ict_context->destination;
        *port = transaction->ict_context->port;
        return 0;
    }
    if (transaction->nict_context != nullptr) {
        *host = transaction->nict_context->destination;
        *port = transaction->nict_context->port;
        return 0;
    }
    return -1;
}
