// A NOTIFY received in an outgoing subscription's dialog: answered, and its
// Subscription-State followed (a terminated one ends the subscription).
#include <strings.h>

#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_dispatch.h"
#include "sipua/sua_events.h"
#include "sipua/sua_records.h"
#include "sipua/sua_response.h"
#include "sipua/sua_services.h"
#include "sua_internal.h"

namespace {

// Answers a NOTIFY of an outgoing subscription and moves the subscription to the state it names.
// Anything that stops a 200 from being built is refused first, before the subscription is changed.
// An active or pending state keeps the transaction with the dialog; a terminated one reports an
// event and then frees the subscription, so the caller must not use it afterwards.
constexpr const char* kTraceSource = "sua_subscription";

void refuse(sipc_transaction_record* transaction, const sipc_message_record* notify, int status,
            const char* reason) {
    // The layer takes the transaction before the error goes out, so it is not tied to the
    // subscription or dialog.
    sua_transaction_to_layer(transaction);
    sua_send_error_answer(nullptr, transaction, notify, status, reason);
}

}  // namespace

void sua_process_notify_state(sua_out_subscription* subscription, sua_dialog_rec* dialog,
                              sipc_transaction_record* transaction,
                              const sipc_message_record* notify) {
    if (dialog == nullptr) {
        refuse(transaction, notify, 500, "Internal SIP Error");
        return;
    }
    const char* state = sua_header_value(notify, "subscription-state");
    if (state == nullptr || state[0] == '\0') {
        refuse(transaction, notify, 400, nullptr);
        return;
    }
    sipc_message_record* ok = nullptr;
    // Built before any state changes, so a failure here leaves sub_status as it was.
    if (_sua_build_response_default(&ok, dialog->dialog, 200, notify) != 0) {
        refuse(transaction, notify, 500, "Internal SIP Error");
        return;
    }
    // Only the leading word is compared, in any case, so "Active;expires=600" matches. An unknown
    // word still gets the 200 but leaves sub_status alone.
    if (strncasecmp(state, "active", 6) == 0)
        subscription->sub_status = SS_ACTIVE;
    else if (strncasecmp(state, "pending", 7) == 0)
        subscription->sub_status = SS_PENDING;
    if (strncasecmp(state, "terminated", 10) != 0) {
        // The old owner is freed first, since setting the new one overwrites the only pointer to
        // it.
        sua_transaction_owner_free(transaction);
        sipc_transaction_set_user_data(
            transaction, sua_transaction_owner_new(nullptr, dialog, subscription, nullptr));
        // If the dialog's list cannot take the transaction, the layer's list does, so it always
        // has a holder.
        if (sipc_list_insert_at(&dialog->server_transactions, transaction, 0) < 0)
            sua_transaction_to_layer(transaction);
        if (sua_transaction_queue_message(transaction, ok) != 0) sipc_message_destroy(ok);
    } else {
        subscription->sub_status = SS_TERMINATED;
        // The event is made while the subscription still exists, as it is filled from it.
        if (sua_event* event = sua_event_for_out_subscription(SUA_SUBSCRIPTION_NOTIFY, subscription,
                                                              dialog, transaction)) {
            // The event gets its own copy of the NOTIFY; if copying fails it is still queued,
            // without a request.
            if (event->request == nullptr && sipc_message_copy(notify, &event->request) != 0) {
                event->request = nullptr;
                SIPC_TRACE(2, "failed to clone request for event\n");
            }
            sua_event_queue(event);
        }
        if (sua_transaction_queue_message(transaction, ok) != 0) sipc_message_destroy(ok);
        sua_transaction_to_layer(transaction);
        // Unlinked before it is freed, so the list never points at released memory.
        sua_list_unlink(&sua.out_subscriptions, subscription);
        sua_out_subscription_free(subscription);
    }
    sua_wakeup();
}
