// Context services: transactions made, found and handed messages, the id pass over
// calls, subscriptions and dialogs, and the renewal of a Via branch.
#include "sipua/sua_services.h"

#include <cstdio>
#include <vector>

#include "sipcore/alloc.h"
#include "sipcore/event.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/port_fifo.h"
#include "sipcore/random.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipcore/url.h"
#include "sipcore/via.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_utils.h"
#include "sua_call_watch.h"
#include "sua_layer_list.h"

namespace {

// Messages reach a transaction as events in its own queue: each is wrapped, stamped with the
// transaction's id and queued, and the queue can then be run on the spot. Calls, subscriptions and
// their dialogs draw ids from one shared counter in sua_update_ids, which has to run after a new
// record is linked and before anyone looks it up by id.
constexpr const char* kTraceSource = "sua_services";
constexpr int kLastId = 32767;

// The one counter of calls, subscriptions and their dialogs; it lives as long as the
// process.
int g_next_id = 1;

int takeId() {
    return g_next_id++;
}

// True when a dialog's id changed.
bool numberDialogs(sua_dialog_rec* dialogs) {
    bool changed = false;
    for (sua_dialog_rec* dialog = dialogs; dialog != nullptr; dialog = dialog->next) {
        const int before = dialog->id;
        // A record without a protocol dialog gets -1, which no lookup by a positive id can match.
        // As -1 also counts as unnumbered, the record draws a fresh id if a protocol dialog is
        // attached later: 7 becomes -1, then perhaps 12.
        if (dialog->dialog == nullptr)
            dialog->id = -1;
        else if (dialog->id <= 0)
            dialog->id = takeId();
        changed = changed || dialog->id != before;
    }
    return changed;
}

}  // namespace

int sua_transaction_create(sipc_transaction_record** transaction, int kind, sipc_context* context,
                           sipc_message_record* message) {
    // A client request with an empty proxy field gets its own host there, before the transaction
    // is made from the message. Server kinds and a proxy already set are left alone.
    if (message != nullptr && (kind == SIPC_KIND_ICT || kind == SIPC_KIND_NICT) &&
        message->req_uri.proxy[0] == '\0') {
        sipc_str_copy_n(message->req_uri.proxy, message->req_uri.host, SIPC_URL_PROXY_SIZE - 1);
    }
    const int made = sipc_transaction_new(transaction, kind, context, message);
    if (made != 0) return made;
    void* naptr = nullptr;
    // Having no NAPTR result is not an error: the transaction is kept and 0 is returned.
    if (sua_naptr_decide(message, &naptr) == 0) sipc_transaction_set_naptr(*transaction, naptr);
    return 0;
}

int sua_transaction_find(int tid, sipc_transaction_record** transaction) {
    *transaction = sua_layer_find(tid);
    return *transaction != nullptr ? 0 : -6;
}

int sua_transaction_queue_message(sipc_transaction_record* transaction,
                                  sipc_message_record* message) {
    if (transaction == nullptr || message == nullptr) return -2;
    sipc_event_record* event = sipc_event_new_outgoing(message);
    if (event == nullptr) return -4;
    event->transactionid = transaction->transactionid;
    return sipc_transaction_queue_event(transaction, event);
}

void sua_transaction_run_now(sipc_transaction_record* transaction) {
    if (transaction == nullptr) return;
    while (auto* event =
               static_cast<sipc_event_record*>(port_fifo_pop_nowait(transaction->event_fifo)))
        sipc_transaction_run_event(transaction, event);
}

// Takes the answer over whatever the result: one that cannot be queued is destroyed, so the caller
// must not use it after the call. Running the queue here processes the answer before returning,
// without waiting for the worker.
int sua_transaction_answer_now(sipc_transaction_record* transaction, sipc_message_record* answer) {
    const int queued = sua_transaction_queue_message(transaction, answer);
    if (queued != 0)
        sipc_message_destroy(answer);
    else
        sua_transaction_run_now(transaction);
    sua_wakeup();
    return queued;
}

void sua_update_ids() {
    if (g_next_id == kLastId) g_next_id = 1;
    const auto numberCall = [](sua_call_rec* call) {
        bool changed = false;
        if (call->id <= 0) {
            call->id = takeId();
            changed = true;
        }
        // numberDialogs stands first so that it always runs; with the operands swapped, a newly
        // numbered call would skip its dialogs.
        if (numberDialogs(call->dialogs) || changed) sua_call_touch(call);
    };
    // Only a call listed or touched since the last pass can have a record to number (a new
    // call or dialog, a protocol dialog ended): those are taken in list order, as a walk
    // would, when the watch can tell which they are.
    static std::vector<sua_call_rec*> changed;
    if (sua_call_watch_numbering(sua.calls, &changed)) {
        for (sua_call_rec* call : changed) numberCall(call);
    } else {
        for (sua_call_rec* call = sua.calls; call != nullptr; call = call->next) numberCall(call);
    }
    sua_call_watch_numbered();
    for (sua_out_subscription* sub = sua.out_subscriptions; sub != nullptr; sub = sub->next) {
        if (sub->id <= 0) sub->id = takeId();
        numberDialogs(sub->dialogs);
    }
    for (sua_in_subscription* sub = sua.in_subscriptions; sub != nullptr; sub = sub->next) {
        if (sub->id <= 0) sub->id = takeId();
        numberDialogs(sub->dialogs);
    }
}

int sua_new_via_branch(sipc_message_record* request) {
    sipc_via_record* via = nullptr;
    if (request == nullptr || sipc_message_via_at(request, 0, &via) < 0 || via == nullptr) {
        SIPC_TRACE(2, "missing via in SIP message\n");
        return -5;
    }
    sipc_param_record* branch = nullptr;
    if (sipc_param_list_find(&via->params, "branch", &branch) != 0 || branch == nullptr) {
        SIPC_TRACE(2, "missing branch parameter via in SIP message\n");
        return -5;
    }
    char text[40];
    // The prefix z9hG4bK is the mark RFC 3261 requires on a branch; a random 123 gives z9hG4bK123.
    // With ten digits the text takes 18 bytes including its end, so it fits.
    std::snprintf(text, sizeof text, "z9hG4bK%u", static_cast<unsigned>(sipc_random_get()));
    // The old value is released only once the new one exists, so a failed allocation leaves the
    // request with its former branch.
    char* value = sipc_str_duplicate(text);
    if (value == nullptr) return -4;
    sipc_mem_release(branch->value);
    branch->value = value;
    sipc_message_mark_dirty(request);
    return 0;
}
