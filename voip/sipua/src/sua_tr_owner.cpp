// Owner records of transactions, and the small transaction helpers the records share.
#include <strings.h>

#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/list.h"
#include "sipcore/single_headers.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipcore/url.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sua_internal.h"
#include "sua_layer_list.h"

namespace {
// Ties a transaction to the call, dialog and subscriptions it serves, through a small record kept
// in the transaction's user_data. The record is created first and attached by the caller, read
// back with a cast, and released before the transaction goes to the layer's list. The remaining
// helpers read transaction and parameter data and accept null, so callers can chain them without
// checks of their own.
constexpr const char* kTraceSource = "sua_tr_owner";
}  // namespace

// Only stores the pointers; the record does not own what they refer to. Returns null when memory
// runs out.
sua_transaction_owner* sua_transaction_owner_new(sua_call_rec* call, sua_dialog_rec* dialog,
                                                 sua_out_subscription* out_subscription,
                                                 sua_in_subscription* in_subscription) {
    auto* owner =
        static_cast<sua_transaction_owner*>(sipc_mem_alloc(sizeof(sua_transaction_owner)));
    if (owner == nullptr) return nullptr;
    owner->dialog = dialog;
    owner->call = call;
    owner->out_subscription = out_subscription;
    owner->in_subscription = in_subscription;
    return owner;
}

void sua_transaction_owner_free(sipc_transaction_record* transaction) {
    if (transaction == nullptr) return;
    sipc_mem_release(transaction->user_data);
    // Clearing the pointer makes sua_transaction_owner_of return null from now on instead of a
    // released record.
    transaction->user_data = nullptr;
}

sua_transaction_owner* sua_transaction_owner_of(const sipc_transaction_record* transaction) {
    // The cast relies on user_data holding nothing but an owner record or null.
    return transaction == nullptr ? nullptr
                                  : static_cast<sua_transaction_owner*>(transaction->user_data);
}

// Each of the four transaction kinds has its own final state. A null transaction counts as not
// terminated.
bool sua_transaction_terminated(const sipc_transaction_record* transaction) {
    if (transaction == nullptr) return false;
    switch (transaction->state) {
        case ICT_TERMINATED:
        case IST_TERMINATED:
        case NICT_TERMINATED:
        case NIST_TERMINATED:
            return true;
        default:
            return false;
    }
}

const char* sua_transaction_method(const sipc_transaction_record* transaction) {
    if (transaction == nullptr || transaction->cseq == nullptr) return nullptr;
    // The text belongs to the transaction's CSeq and must not be released or kept beyond it.
    return transaction->cseq->method;
}

void sua_transaction_to_layer(sipc_transaction_record* transaction) {
    if (transaction == nullptr) return;
    // The owner goes first, so a transaction waiting on the list no longer points to a call or
    // dialog that may be gone by then.
    sua_transaction_owner_free(transaction);
    if (sua_layer_keep(transaction) < 0)
        SIPC_TRACE(1, "sua: cannot keep transaction %i for release\n", transaction->transactionid);
}

sipc_param_record* sua_param(const sipc_list_head* params, const char* name) {
    sipc_param_record* param = nullptr;
    if (params == nullptr || sipc_param_list_find(params, name, &param) != 0) return nullptr;
    return param;
}

const char* sua_param_value(const sipc_list_head* params, const char* name) {
    sipc_param_record* param = sua_param(params, name);
    // Null means either that the parameter is absent or that it has no value; use sua_param to
    // tell the two apart.
    return param != nullptr ? param->value : nullptr;
}
