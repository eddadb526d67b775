// Finding a transaction among the dialogs of a call or subscription, and the INVITE of a
// call's dialog.
#pragma once

#include <initializer_list>

#include "sipcore/list.h"
#include "sipcore/transaction.h"
#include "sipua/sua_records.h"

// The dialog of the list whose received or sent transactions hold the id (received
// first), with that transaction; false when none.
inline bool sua_dialogs_find_transaction(sua_dialog_rec* dialogs, int tid, sua_dialog_rec** dialog,
                                         sipc_transaction_record** transaction) {
    for (sua_dialog_rec* d = dialogs; d != nullptr; d = d->next) {
        for (const sipc_list_head* list : {&d->server_transactions, &d->client_transactions}) {
            for (const sipc_list_node* node = list->first; node != nullptr; node = node->next) {
                auto* candidate = static_cast<sipc_transaction_record*>(node->element);
                if (candidate != nullptr && candidate->transactionid == tid) {
                    *dialog = d;
                    *transaction = candidate;
                    return true;
                }
            }
        }
    }
    return false;
}

// The call and dialog of a dialog id with the dialog's last INVITE transaction (which has
// its request); nullptr with the trace when the call, its dialog or the INVITE is missing.
const sipc_transaction_record* sua_call_dialog_invite(int did, sua_call_rec** call,
                                                      sua_dialog_rec** dialog);
