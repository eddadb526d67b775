// Dialog records of calls and subscriptions, and the transaction lookups inside a call.
#include <strings.h>

#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/dialog.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/transaction.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"
#include "sua_dialog_index.h"
#include "sua_internal.h"

namespace {

// Builds, links and frees the records that tie a call or subscription to its protocol dialog, and
// searches their transaction lists. Both constructors make the protocol dialog first and end in
// the function below, which owns it from then on and destroys it when the record cannot be
// allocated. A linked record must be unlinked before it is freed, as sua_dialog_list_free does.
// The lookups walk the server and client lists, where the first match counts as the newest, and
// the INVITE lookups fall back to the transactions kept on the call itself.
int finishDialog(sua_dialog_rec** out, sipc_dialog_record* protocol) {
    auto* dialog = static_cast<sua_dialog_rec*>(sipc_mem_alloc(sizeof(sua_dialog_rec)));
    if (dialog == nullptr) {
        sipc_dialog_destroy(protocol);
        return -4;
    }
    // Zeroing makes the links and stored messages start as null, which later code reads as absent.
    std::memset(dialog, 0, sizeof *dialog);
    dialog->id = -1;
    dialog->state = DLG_NEW;
    dialog->dialog = protocol;
    dialog->refresher = -1;
    dialog->resend_time = sua_now();
    // The deadline is counted from the making of the record; the dispatcher no longer resends a
    // stored ACK once it has passed.
    dialog->ack_deadline = dialog->resend_time;
    sipc_timeval_add_ms(&dialog->ack_deadline, SUA_ACK_DEADLINE_MS);
    sipc_list_reset(&dialog->client_transactions);
    sipc_list_reset(&dialog->server_transactions);
    // This must follow the setting of the protocol dialog, because the index takes the Call-ID
    // from there and notes nothing without one.
    sua_dialog_index_add(dialog);
    *out = dialog;
    return 0;
}

void releaseTransactions(sipc_list_head* list) {
    while (auto* transaction =
               static_cast<sipc_transaction_record*>(sipc_list_element_at(list, 0))) {
        // Taking the element off first means position 0 holds the next one in each round, and the
        // loop ends when the list is empty.
        sipc_list_delete_at(list, 0);
        sua_transaction_to_layer(transaction);
    }
}

// A transaction without a method name matches nothing. Without exact the case is ignored, so "bye"
// finds a BYE.
bool methodIs(const sipc_transaction_record* transaction, const char* method, bool exact) {
    const char* own = sua_transaction_method(transaction);
    if (own == nullptr) return false;
    return exact ? std::strcmp(own, method) == 0 : strcasecmp(own, method) == 0;
}

// The search stops at the first match, so it relies on lists kept newest first;
// sua_dialog_send_request inserts at position 0 to that end. With INVITEs C, B, A in the list and
// C as skip, the result is B.
sipc_transaction_record* newestIn(const sipc_list_head* list, const char* method, bool exact,
                                  const sipc_transaction_record* skip = nullptr) {
    for (int pos = 0; sipc_list_past_end(list, pos) == 0; ++pos) {
        auto* transaction = static_cast<sipc_transaction_record*>(sipc_list_element_at(list, pos));
        if (transaction != skip && methodIs(transaction, method, exact)) return transaction;
    }
    return nullptr;
}

// The later born of two, the client one on a tie.
sipc_transaction_record* newer(sipc_transaction_record* server, sipc_transaction_record* client) {
    if (server == nullptr) return client;
    if (client == nullptr) return server;
    return server->created_at > client->created_at ? server : client;
}

}  // namespace

int sua_dialog_new_as_caller(sua_dialog_rec** dialog, const sipc_message_record* message) {
    *dialog = nullptr;
    if (message == nullptr) return -2;
    sipc_dialog_record* protocol = nullptr;
    // A status other than 0 marks a response; a request has status 0 and goes through the other
    // constructor.
    const int made = message->status != 0
                         ? sipc_dialog_new_as_caller(&protocol, message)
                         : sipc_dialog_new_as_caller_from_request(&protocol, message, -1);
    if (made != 0) return made;
    return finishDialog(dialog, protocol);
}

int sua_dialog_new_as_callee(sua_dialog_rec** dialog, const sipc_message_record* request,
                             const sipc_message_record* response) {
    *dialog = nullptr;
    sipc_dialog_record* protocol = nullptr;
    const int made = sipc_dialog_new_as_callee(&protocol, request, response);
    if (made != 0) return made;
    protocol->local_cseq = 1;
    return finishDialog(dialog, protocol);
}

// The caller must have taken the record off its owner's list, since nothing here does so. The
// transactions are handed to the layer instead of being freed with the record.
void sua_dialog_free(sua_dialog_rec* dialog) {
    if (dialog == nullptr) return;
    sua_dialog_index_remove(dialog);
    releaseTransactions(&dialog->server_transactions);
    releaseTransactions(&dialog->client_transactions);
    sua_held_2xx_drop(dialog);
    sipc_message_destroy(dialog->stored_2xx);
    sipc_message_destroy(dialog->stored_ack);
    sipc_dialog_destroy(dialog->dialog);
    sipc_mem_release(dialog);
    sua_update_ids();
}

void sua_dialog_list_free(sua_dialog_rec** dialogs) {
    while (sua_dialog_rec* dialog = *dialogs) {
        // The head is unlinked before it is freed, so the next round reads a new head from the
        // list and not from released memory.
        sua_list_unlink(dialogs, dialog);
        sua_dialog_free(dialog);
    }
}

// The three overloads differ in the back pointer they set; the other two stay null from the making
// of the record unless set elsewhere.
void sua_dialog_link(sua_call_rec* call, sua_dialog_rec* dialog) {
    sua_list_push_front(&call->dialogs, dialog);
    dialog->call = call;
}

void sua_dialog_link(sua_out_subscription* subscription, sua_dialog_rec* dialog) {
    sua_list_push_front(&subscription->dialogs, dialog);
    dialog->out_subscription = subscription;
}

void sua_dialog_link(sua_in_subscription* subscription, sua_dialog_rec* dialog) {
    sua_list_push_front(&subscription->dialogs, dialog);
    dialog->in_subscription = subscription;
}

void sua_dialog_set_state(sua_dialog_rec* dialog, int state) {
    if (dialog != nullptr) dialog->state = state;
}

int sua_dialog_store_2xx(sua_dialog_rec* dialog, const sipc_message_record* answer) {
    if (dialog == nullptr) return -2;
    sipc_message_record* copy = nullptr;
    // The copy is made before the old 2xx is destroyed, so a failure leaves the former answer and
    // its timing as they were.
    const int copied = sipc_message_copy(answer, &copy);
    if (copied != 0) return copied;
    sipc_message_destroy(dialog->stored_2xx);
    dialog->stored_2xx = copy;
    sua_held_2xx_note(dialog);
    // The first resend falls due SUA_FIRST_2XX_RESEND_MS from now, and the count starts over when
    // an earlier 2xx is replaced.
    dialog->resend_time = sua_now();
    sipc_timeval_add_ms(&dialog->resend_time, SUA_FIRST_2XX_RESEND_MS);
    dialog->resend_count = 0;
    return 0;
}

// Only an early dialog is ended. The record lives on without a protocol dialog and stays in the
// index, so readers must check dialog->dialog for null.
void sua_dialog_drop_early(sua_dialog_rec* dialog) {
    if (dialog == nullptr || dialog->dialog == nullptr || dialog->dialog->state != DIALOG_EARLY)
        return;
    sipc_dialog_destroy(dialog->dialog);
    dialog->dialog = nullptr;
    sua_update_ids();
    dialog->state = DLG_TERMINATED;
}

sipc_transaction_record* sua_find_last_server_transaction(sua_call_rec*, sua_dialog_rec* dialog,
                                                          const char* method) {
    if (dialog == nullptr || method == nullptr || method[0] == '\0') return nullptr;
    return newestIn(&dialog->server_transactions, method, false);
}

sipc_transaction_record* sua_find_last_client_transaction(sua_call_rec*, sua_dialog_rec* dialog,
                                                          const char* method) {
    if (dialog == nullptr || method == nullptr || method[0] == '\0') return nullptr;
    return newestIn(&dialog->client_transactions, method, false);
}

sipc_transaction_record* sua_find_last_transaction(sua_call_rec* call, sua_dialog_rec* dialog,
                                                   const char* method) {
    return newer(sua_find_last_server_transaction(call, dialog, method),
                 sua_find_last_client_transaction(call, dialog, method));
}

// An INVITE in the dialog's own list wins; the one kept on the call serves only when the list has
// none or there is no dialog.
sipc_transaction_record* sua_find_last_server_invite(sua_call_rec* call, sua_dialog_rec* dialog) {
    sipc_transaction_record* found =
        dialog != nullptr ? newestIn(&dialog->server_transactions, "INVITE", true) : nullptr;
    if (found == nullptr && call != nullptr) found = call->invite_server;
    return found;
}

sipc_transaction_record* sua_find_last_client_invite(sua_call_rec* call, sua_dialog_rec* dialog) {
    sipc_transaction_record* found =
        dialog != nullptr ? newestIn(&dialog->client_transactions, "INVITE", true) : nullptr;
    if (found == nullptr && call != nullptr) found = call->invite_client;
    return found;
}

sipc_transaction_record* sua_find_last_invite(sua_call_rec* call, sua_dialog_rec* dialog) {
    return newer(sua_find_last_server_invite(call, dialog),
                 sua_find_last_client_invite(call, dialog));
}

// Both sides leave out last, in the list as well as in the fallback. If call->invite_server is
// last itself and the server list holds no other INVITE, the client side alone decides.
sipc_transaction_record* sua_find_previous_invite(sua_call_rec* call, sua_dialog_rec* dialog,
                                                  const sipc_transaction_record* last) {
    sipc_transaction_record* server =
        dialog != nullptr ? newestIn(&dialog->server_transactions, "INVITE", true, last) : nullptr;
    if (server == nullptr && call != nullptr && call->invite_server != last)
        server = call->invite_server;
    sipc_transaction_record* client =
        dialog != nullptr ? newestIn(&dialog->client_transactions, "INVITE", true, last) : nullptr;
    if (client == nullptr && call != nullptr && call->invite_client != last)
        client = call->invite_client;
    return newer(server, client);
}
