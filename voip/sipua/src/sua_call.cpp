// Call records: made for a new incoming INVITE or an outgoing one, found by call,
// dialog or transaction id, and freed (their transactions go to the layer's list).
#include <cstring>
#include <initializer_list>

#include "sipcore/alloc.h"
#include "sipcore/list.h"
#include "sipcore/sdp_negotiation.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sua_call_watch.h"
#include "sua_internal.h"

namespace {

// Creates, finds and frees the call records linked in sua.calls. The lookups walk that list and
// touch the call they find; they return 0 on a hit and -6 on a miss, and clear their output
// pointers first. A call's INVITE transactions hang on the record itself, its other transactions
// on the lists of its dialogs, so the search and removal by transaction look in both places.
// Adding a record to the list and taking it out are left to the callers.
constexpr const char* kTraceSource = "sua_call";
constexpr int kUnansweredCallSeconds = 180;

bool listHolds(const sipc_list_head* list, int tid, sipc_transaction_record** found) {
    for (int pos = 0; sipc_list_past_end(list, pos) == 0; ++pos) {
        auto* transaction = static_cast<sipc_transaction_record*>(sipc_list_element_at(list, pos));
        if (transaction != nullptr && transaction->transactionid == tid) {
            *found = transaction;
            return true;
        }
    }
    return false;
}

// Only unlinks the transaction, comparing addresses; it stays allocated and the caller must still
// see to its release. Returning at once avoids going on with positions that the deletion has
// shifted.
bool removeFrom(sipc_list_head* list, const sipc_transaction_record* transaction) {
    for (int pos = 0; sipc_list_past_end(list, pos) == 0; ++pos) {
        if (sipc_list_element_at(list, pos) == transaction) {
            sipc_list_delete_at(list, pos);
            return true;
        }
    }
    return false;
}

}  // namespace

// The id of -1 marks a call not numbered yet, which sua_call_lookup cannot find since it refuses
// ids of 0 and below.
int sua_call_new(sua_call_rec** call) {
    *call = static_cast<sua_call_rec*>(sipc_mem_alloc(sizeof(sua_call_rec)));
    if (*call == nullptr) return -4;
    std::memset(*call, 0, sizeof(sua_call_rec));
    (*call)->id = -1;
    return 0;
}

// The call must be out of sua.calls before this, as nothing here unlinks it.
void sua_call_free(sua_call_rec* call) {
    if (call == nullptr) return;
    sua_call_watch_forget(call);
    // Needs an INVITE transaction of the call, so it comes before both are handed to the layer's
    // list.
    sua_forget_challenge(call->invite_server != nullptr ? call->invite_server
                                                        : call->invite_client);
    sua_dialog_list_free(&call->dialogs);
    sua_transaction_to_layer(call->invite_server);
    sua_transaction_to_layer(call->invite_client);
    sdp_offer_context_free(call->sdp);
    sipc_mem_release(call);
}

int sua_call_lookup(int cid, sua_call_rec** call) {
    *call = nullptr;
    if (cid <= 0) return -2;
    for (sua_call_rec* candidate = sua.calls; candidate != nullptr; candidate = candidate->next) {
        if (candidate->id == cid) {
            *call = candidate;
            sua_call_touch(candidate);
            return 0;
        }
    }
    return -6;
}

int sua_call_dialog_lookup(int did, sua_call_rec** call, sua_dialog_rec** dialog) {
    *call = nullptr;
    *dialog = nullptr;
    if (did <= 0) return -2;
    for (sua_call_rec* candidate = sua.calls; candidate != nullptr; candidate = candidate->next) {
        for (sua_dialog_rec* d = candidate->dialogs; d != nullptr; d = d->next) {
            if (d->id == did) {
                *call = candidate;
                *dialog = d;
                sua_call_touch(candidate);
                return 0;
            }
        }
    }
    return -6;
}

void sua_call_set_expire(sua_call_rec* call) {
    if (call == nullptr) return;
    call->expire_time = sua_now_seconds() + kUnansweredCallSeconds;
    sua_call_touch(call);
}

// For use before a dialog goes away: an INVITE's owner data would otherwise keep pointing at it.
// The INVITEs themselves stay with the call.
void sua_call_forget_dialog(sua_call_rec* call, const sua_dialog_rec* dialog) {
    if (call == nullptr) return;
    for (sipc_transaction_record* invite : {call->invite_server, call->invite_client}) {
        sua_transaction_owner* owner = sua_transaction_owner_of(invite);
        if (owner != nullptr && owner->dialog == dialog) owner->dialog = nullptr;
    }
}

int sua_call_remove_transaction(sipc_transaction_record* transaction, sua_call_rec* call) {
    sua_call_touch(call);
    if (call != nullptr && transaction != nullptr) {
        // The call gives up its pointer without freeing the transaction, which the caller still
        // holds.
        if (call->invite_server == transaction) {
            call->invite_server = nullptr;
            return 0;
        }
        for (sua_dialog_rec* d = call->dialogs; d != nullptr; d = d->next)
            if (removeFrom(&d->server_transactions, transaction)) return 0;
        if (call->invite_client == transaction) {
            call->invite_client = nullptr;
            return 0;
        }
        for (sua_dialog_rec* d = call->dialogs; d != nullptr; d = d->next)
            if (removeFrom(&d->client_transactions, transaction)) return 0;
    }
    SIPC_TRACE(2, "sua: No information.\n");
    return -6;
}

int sua_call_transaction_find(int tid, sua_call_rec** call, sua_dialog_rec** dialog,
                              sipc_transaction_record** transaction) {
    *call = nullptr;
    *dialog = nullptr;
    *transaction = nullptr;
    for (sua_call_rec* candidate = sua.calls; candidate != nullptr; candidate = candidate->next) {
        for (sipc_transaction_record* invite :
             {candidate->invite_server, candidate->invite_client}) {
            // An INVITE matched here is reported with the call's first dialog, which is null while
            // the call has none, so callers must check it.
            if (invite != nullptr && invite->transactionid == tid) {
                *call = candidate;
                *dialog = candidate->dialogs;
                *transaction = invite;
                sua_call_touch(candidate);
                return 0;
            }
        }
        for (sua_dialog_rec* d = candidate->dialogs; d != nullptr; d = d->next) {
            // listHolds writes its result on a hit only, so a miss in one list leaves the pointer
            // null for the next.
            if (listHolds(&d->server_transactions, tid, transaction) ||
                listHolds(&d->client_transactions, tid, transaction)) {
                *call = candidate;
                *dialog = d;
                sua_call_touch(candidate);
                return 0;
            }
        }
    }
    return -6;
}
