// Retries on demand: the phone core's failure events, and the resend of a lone or
// publication transaction with credentials.
#include <cstdio>
#include <cstring>

#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_insubscription_api.h"
#include "sipua/sua_periodic.h"
#include "sipua/sua_records.h"
#include "sipua/sua_register_api.h"
#include "sipua/sua_services.h"
#include "sipua/sua_subscription_api.h"
#include "sua_internal.h"
#include "sua_layer_list.h"
#include "sua_resend.h"

namespace {

// Decides from a failed response whether to send a request again, and does so. A 3xx goes to the
// redirect branch and a 401 or 407 to the challenge branch, which picks the owner from the event's
// ids and hands over to that owner's retry function. Publications and requests without an owner
// end in resend, which copies the old request, adjusts its headers, starts a new transaction and
// moves the old one's user data to it. Until that new transaction exists, a failure frees the copy
// and leaves the holder as it was.
constexpr const char* kTraceSource = "sua_periodic";

// The retry count that limits a record's automatic retries: the dialog's once it has a
// protocol dialog, else the owner's.
int* countOf(sua_dialog_rec* dialog, int* owner) {
    return dialog != nullptr && dialog->dialog != nullptr ? &dialog->retries : owner;
}

template <typename Retry>
int counted(int* count, Retry retry) {
    // The count goes up before the attempt, so an attempt that fails at once is used up too. At
    // SUA_MAX_AUTO_RETRIES nothing is sent and the caller gets -1.
    if (*count >= SUA_MAX_AUTO_RETRIES) return -1;
    ++*count;
    return retry();
}

// Finds the owner, dialog and transaction of a transaction id with `find` (tracing
// `missing` when there is none) and retries with them.
template <typename Owner, typename Find, typename Retry>
int withOwner(int tid, Find find, const char* missing, Retry retry) {
    Owner* owner = nullptr;
    sua_dialog_rec* dialog = nullptr;
    sipc_transaction_record* transaction = nullptr;
    const int found = find(tid, &owner, &dialog, &transaction);
    if (found != 0) {
        SIPC_TRACE(2, "%s", missing);
        return found;
    }
    return retry(owner, dialog, transaction);
}

constexpr const char* kNoCall = "sua: call dialog not found\n";

int redirected(const sua_event* event) {
    switch (event->type) {
        case SUA_CALL_REDIRECTED:
            return withOwner<sua_call_rec>(event->tid, sua_call_transaction_find, kNoCall,
                                           sua_call_retry_request);
        case SUA_CALL_REQUEST_3XX:
        case SUA_OUTSIDE_REQUEST_3XX:
        case SUA_SUBSCRIBE_3XX:
            SIPC_TRACE(2, "sua: not implemented\n");
            return -1;
        default:
            SIPC_TRACE(2, "sua: Can't redirect event %d\n", event->type);
            return -1;
    }
}

int challengedRequest(const sua_event* event) {
    // The first positive id decides, in the order rid, cid, sid, nid; an event with none of them
    // is matched by its transaction alone.
    if (event->rid > 0) {
        sua_reg_rec* registration = nullptr;
        const int found = sua_reg_find_id(&registration, event->rid);
        if (found != 0) {
            SIPC_TRACE(2, "sua: registration not found\n");
            return found;
        }
        return counted(&registration->retries,
                       [&] { return sua_register_post(registration->id, nullptr); });
    }
    if (event->cid > 0) {
        return withOwner<sua_call_rec>(
            event->tid, sua_call_transaction_find, kNoCall,
            [](sua_call_rec* call, sua_dialog_rec* dialog, sipc_transaction_record* transaction) {
                return counted(countOf(dialog, &call->retries),
                               [&] { return sua_call_retry_request(call, dialog, transaction); });
            });
    }
    if (event->sid > 0) {
        return withOwner<sua_out_subscription>(
            event->tid, sua_subscribe_transaction_find, "sua: subscribe dialog not found\n",
            [](sua_out_subscription* subscription, sua_dialog_rec* dialog,
               sipc_transaction_record* transaction) {
                return counted(countOf(dialog, &subscription->retries), [&] {
                    return sua_subscribe_retry(subscription, dialog, transaction);
                });
            });
    }
    if (event->nid > 0) {
        return withOwner<sua_in_subscription>(event->tid, sua_insubscription_find_by_tid,
                                              "sua: notify dialog not found\n",
                                              sua_insubscription_retry_with_credentials);
    }
    // The caller has already checked that the request is there.
    if (event->request->method != nullptr && std::strcmp(event->request->method, "PUBLISH") == 0) {
        sua_pub_rec* publication = nullptr;
        if (sua_pub_find_by_tid(&publication, event->tid) != 0) {
            SIPC_TRACE(2, "sua: publish transaction not found\n");
            return -6;
        }
        // The record's own field is passed, so that resend can put the new transaction in it.
        return sua_transaction_retry_with_auth(&publication->last_transaction);
    }
    sipc_transaction_record* transaction = nullptr;
    if (sua_transaction_find(event->tid, &transaction) != 0) {
        SIPC_TRACE(2, "sua: Can't retry event %d with auth\n", event->type);
        return -1;
    }
    // A local holder is enough here: for a method other than PUBLISH resend leaves it alone and
    // gives the new transaction to the layer's list.
    return sua_transaction_retry_with_auth(&transaction);
}

enum class Resend { kWithAuth, kPublication };

int resend(sipc_transaction_record** holder, Resend kind) {
    sipc_transaction_record* old = holder != nullptr ? *holder : nullptr;
    if (old == nullptr || old->request == nullptr || old->last_response == nullptr) return -2;
    const sipc_message_record* answer = old->last_response;
    sipc_message_record* copy = nullptr;
    int status = sua_resend_copy(old->request, &copy);
    if (status != 0) return status;
    if ((status = sua_resend_prepare(copy)) != 0) {
        sipc_message_destroy(copy);
        return status;
    }
    status = sua_resend_add_credentials(copy, answer);
    // A plain retry is pointless without credentials. A publication goes on without them, since it
    // may be resent for a 412 or 423, which need not carry a challenge.
    if (status < 0 && kind == Resend::kWithAuth) {
        sipc_message_destroy(copy);
        return status;
    }
    // 412 means the server no longer knows the entity tag. Without SIP-If-Match the copy is a
    // fresh publication.
    if (kind == Resend::kPublication && answer->status == 412) {
        sipc_header_record* match = nullptr;
        const int at = sipc_message_find_header(copy, "sip-if-match", 0, &match);
        if (at >= 0) {
            // Unlinked first and destroyed after, so the list is not left with a freed header.
            sipc_list_delete_at(&copy->extension_headers, at);
            sipc_header_destroy(match);
        }
    }
    // 423 means the requested interval was too brief: with Min-Expires 1800 in the answer, Expires
    // of the copy becomes 1800.
    if (kind == Resend::kPublication && answer->status == 423) {
        const int seconds = sua_positive_number(sua_header_value(answer, "min-expires"));
        char text[16];
        std::snprintf(text, sizeof text, "%d", seconds);
        if (seconds < 0 || sua_set_header_value(copy, "expires", text) != 0) {
            SIPC_TRACE(2, "sua: missing Min-Expires or Expires in PUBLISH\n");
            sipc_message_destroy(copy);
            return -5;
        }
    }
    sipc_message_mark_dirty(copy);
    const bool invite = copy->method != nullptr && std::strcmp(copy->method, "INVITE") == 0;
    sipc_transaction_record* retry = nullptr;
    status =
        sua_transaction_create(&retry, invite ? SIPC_KIND_ICT : SIPC_KIND_NICT, sua.sipc, copy);
    if (status != 0) {
        sipc_message_destroy(copy);
        return status;
    }
    // A publication's holder must point to its current transaction, so the new one replaces the
    // old, which goes to the layer's list for release. For other methods the old one stays with
    // its owner and the new one is put in the list.
    if (copy->method != nullptr && std::strcmp(copy->method, "PUBLISH") == 0) {
        *holder = retry;
        sua_transaction_to_layer(old);
    } else if (sua_layer_keep(retry) < 0) {
        SIPC_TRACE(1, "sua: cannot keep transaction %i for release\n", retry->transactionid);
    }
    // The user data moves over, so the two transactions do not both refer to it.
    retry->user_data = old->user_data;
    old->user_data = nullptr;
    if (sua_transaction_queue_message(retry, copy) != 0) sipc_message_destroy(copy);
    sua_update_ids();
    sua_wakeup();
    return 0;
}

}  // namespace

int sua_event_auto_retry(const sua_event* event) {
    if (event == nullptr || event->response == nullptr) return -2;
    const int status = event->response->status;
    if (status >= 300 && status <= 399) return redirected(event);
    if (status == 401 || status == 407) {
        if (event->request == nullptr) return -2;
        return challengedRequest(event);
    }
    // Neither a redirect nor a challenge, for example 486: 1 tells the caller that nothing was
    // tried.
    return 1;
}

int sua_transaction_retry_with_auth(sipc_transaction_record** holder) {
    return resend(holder, Resend::kWithAuth);
}

int sua_publish_refresh(sipc_transaction_record** holder) {
    return resend(holder, Resend::kPublication);
}
