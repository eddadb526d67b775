// Outgoing subscriptions: the first SUBSCRIBE, refreshes inside the dialog, retries
// after challenges and interval answers, lookups and removal.
#include "sipua/sua_subscription_api.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "sipcore/dialog.h"
#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_records.h"
#include "sipua/sua_request.h"
#include "sipua/sua_services.h"
#include "sipua/sua_utils.h"
#include "sua_dialog_lookup.h"
#include "sua_internal.h"
#include "sua_resend.h"

namespace {

// Builds, posts, retries, finds and removes outgoing SUBSCRIBE requests, each kept as a
// subscription record in the shared sua.out_subscriptions list. The make functions return an
// unsent message that the caller may add to, and the matching post functions wrap it in a client
// transaction, queue it and wake the layer. The first request belongs to the subscription itself,
// while refreshes go into the client transaction list of a dialog. A refresh needs the dialog's
// previous SUBSCRIBE to have ended. Results below zero include -2 for bad arguments, -3 for a
// request still running and -6 when nothing matches.
constexpr const char* kTraceSource = "sua_subscription_api";

bool empty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

// Tells whether a transaction is over, which the refresh functions check so that two SUBSCRIBEs do
// not overlap in one dialog. Any state other than these four counts as still running, and the
// pointer must not be null.
bool ended(const sipc_transaction_record* transaction) {
    const int state = transaction->state;
    return state == NICT_COMPLETED || state == NICT_TERMINATED || state == NIST_COMPLETED ||
           state == NIST_TERMINATED;
}

// Owns a message while it is being built, so that an early error return frees it. release() hands
// the message to the caller and clears the field, so from then on the destructor no longer refers
// to it.
struct Draft {
    sipc_message_record* message = nullptr;
    ~Draft() { sipc_message_destroy(message); }
    sipc_message_record* release() {
        sipc_message_record* out = message;
        message = nullptr;
        return out;
    }
};

// Copies every extension header of that name from one message to another; false after
// a failed copy (traced).
bool copyHeaders(const sipc_message_record* from, sipc_message_record* to, const char* name,
                 const char* failure) {
    sipc_header_record* header = nullptr;
    // Each search resumes one past the last hit, so a header that occurs several times is copied
    // every time: a hit at position 2 makes the next search start at 3.
    for (int pos = sipc_message_find_header(from, name, 0, &header); pos >= 0;
         pos = sipc_message_find_header(from, name, pos + 1, &header)) {
        if (header == nullptr || sipc_message_add_header(to, header->name, header->value) != 0) {
            SIPC_TRACE(2, "%s", failure);
            return false;
        }
    }
    return true;
}

void copyAccepts(const sipc_message_record* from, sipc_message_record* to) {
    for (int pos = 0; sipc_list_past_end(&from->accept_list, pos) == 0; ++pos) {
        sipc_content_type_record* copy = nullptr;
        auto* accept =
            static_cast<sipc_content_type_record*>(sipc_list_element_at(&from->accept_list, pos));
        if (sipc_content_type_copy(accept, &copy) != 0 ||
            sipc_list_insert_at(&to->accept_list, copy, -1) < 0) {
            // Reached when either the copy or the insertion failed. In the second case the list
            // has not taken the copy, so it must be freed here.
            sipc_content_type_destroy(copy);
            SIPC_TRACE(2, "Error in Accept header\n");
            return;
        }
    }
    sipc_message_mark_dirty(to);
}

// The subscription interval after sending a SUBSCRIBE: 3600 lowered by its Expires.
void resetInterval(sua_out_subscription* subscription, const sipc_message_record* subscribe) {
    // The default goes in first so that the interval of an earlier SUBSCRIBE does not carry over
    // into this one.
    subscription->period = SUA_SUBSCRIBE_DEFAULT_INTERVAL;
    sua_out_subscription_update_interval(subscription, subscribe);
}

// The 423 rule: the SUBSCRIBE asks for the notifier's Min-Expires (a positive number).
int takeMinExpires(sipc_message_record* copy, const sipc_message_record* answer) {
    // Both values are needed, since the notifier's minimum replaces an Expires the request already
    // carries. With Expires 60 and an answer of Min-Expires 1800, the retry asks for 1800.
    const int seconds = sua_positive_number(sua_header_value(answer, "min-expires"));
    if (seconds < 0 || sua_header_value(copy, "expires") == nullptr) {
        SIPC_TRACE(2, "sua: missing Min-Expires or Expires in PUBLISH\n");
        return -5;
    }
    // Sixteen bytes hold any 32-bit int: at most eleven characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", seconds);
    return sua_set_header_value(copy, "expires", text);
}

}  // namespace

// Builds the first SUBSCRIBE without sending it or creating a subscription. An empty route counts
// as none, and an expires of 0 is accepted while a negative one gives -2. The output stays null
// unless every step succeeds, and on success the caller owns the message until it is posted.
int sua_subscribe_make_first(sipc_message_record** subscribe, const char* to, const char* from,
                             const char* route, const char* event, int expires, int socket) {
    *subscribe = nullptr;
    if (empty(to) || empty(from) || empty(event) || expires < 0) return -2;
    // This parse only checks that the text is a valid To value; the parsed form is dropped and the
    // request is built from the text itself.
    sipc_name_addr* target = nullptr;
    int status = sipc_to_create(&target);
    if (status != 0) return status;
    status = sipc_to_parse_text(target, to);
    sipc_to_destroy(target);
    if (status != 0) return status;
    Draft draft;
    status = sua_build_out_of_dialog_request(&draft.message, "SUBSCRIBE", to, sua.transport, from,
                                             empty(route) ? nullptr : route, nullptr, socket);
    if (status != 0) return status;
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%d", expires);
    // The chain stops at the first step that fails and leaves its code in status, while the draft
    // frees the half-built message.
    if ((status = sua_request_add_contact(draft.message, nullptr)) != 0 ||
        (status = sipc_message_add_header(draft.message, "Expires", seconds)) != 0 ||
        (status = sipc_message_add_header(draft.message, "Event", event)) != 0)
        return status;
    *subscribe = draft.release();
    return 0;
}

// Takes over a non-null message on every path: it is either queued or destroyed here, so the
// caller must not touch it afterwards. Returns the id of the new subscription, or the error of the
// step that failed.
int sua_subscribe_post_first(sipc_message_record* subscribe) {
    if (subscribe == nullptr) return -2;
    sua_out_subscription* subscription = nullptr;
    int status = sua_out_subscription_new(&subscription);
    if (status != 0) {
        SIPC_TRACE(2, "sua: cannot subscribe.");
        sipc_message_destroy(subscribe);
        return status;
    }
    sipc_transaction_record* transaction = nullptr;
    status = sua_transaction_create(&transaction, SIPC_KIND_NICT, sua.sipc, subscribe);
    if (status != 0) {
        // Nothing is linked into the shared list yet, so freeing the two objects undoes
        // everything.
        sua_out_subscription_free(subscription);
        sipc_message_destroy(subscribe);
        return status;
    }
    resetInterval(subscription, subscribe);
    subscription->subscribe_client = transaction;
    // The owner record leads from the transaction back to its subscription; there is no dialog to
    // name yet.
    sipc_transaction_set_user_data(
        transaction, sua_transaction_owner_new(nullptr, nullptr, subscription, nullptr));
    if (sua_transaction_queue_message(transaction, subscribe) != 0) sipc_message_destroy(subscribe);
    // The order matters: the subscription joins the list before sua_update_ids runs, and its id is
    // read for the return value only after that.
    sua_list_push_front(&sua.out_subscriptions, subscription);
    sua_update_ids();
    sua_wakeup();
    return subscription->id;
}

// Builds a refresh from the dialog state and the last SUBSCRIBE sent in it, whatever transaction
// the caller passes. Event, Expires and Accept are not copied here, so the caller adds them before
// posting, as sua_subscribe_send_refresh does.
int sua_subscribe_make_refresh(int did, sipc_message_record** subscribe,
                               sipc_transaction_record* /*unused*/) {
    *subscribe = nullptr;
    if (did <= 0) return -2;
    sua_out_subscription* subscription = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (sua_out_subscription_dialog_lookup(did, &subscription, &dialog) != 0 || dialog == nullptr ||
        dialog->dialog == nullptr) {
        SIPC_TRACE(2, "sua: No subscribe here?\n");
        return -6;
    }
    const sipc_transaction_record* previous =
        sua_out_subscription_last_subscribe(subscription, dialog);
    if (previous == nullptr || previous->request == nullptr) {
        SIPC_TRACE(2, "sua: No subscribe here?\n");
        return -6;
    }
    if (!ended(previous)) return -3;
    // The refresh keeps the transport named in the previous request's Via, with UDP as the
    // fallback, and goes out on the same socket.
    const char* transport = sua_via_transport(previous->request);
    Draft draft;
    const int status =
        sua_build_dialog_request(&draft.message, "SUBSCRIBE", dialog->dialog,
                                 transport != nullptr ? transport : "UDP", previous->send_socket);
    if (status != 0) return status;
    copyHeaders(previous->request, draft.message, "supported", "Error in Supported header\n");
    sua_add_authorization(draft.message, nullptr);
    *subscribe = draft.release();
    return 0;
}

// Once the arguments pass the first check, the message is consumed whatever the result.
int sua_subscribe_post_refresh(int did, sipc_message_record* subscribe) {
    if (did < 1 || subscribe == nullptr) return -2;
    sua_out_subscription* subscription = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (sua_out_subscription_dialog_lookup(did, &subscription, &dialog) != 0 || dialog == nullptr) {
        SIPC_TRACE(2, "sua: No subscribe here?\n");
        sipc_message_destroy(subscribe);
        return -6;
    }
    const sipc_transaction_record* previous =
        sua_out_subscription_last_subscribe(subscription, dialog);
    // Checked again here because the message may be posted some time after it was built. Unlike
    // when building, having no previous SUBSCRIBE is acceptable, as nothing needs to be copied
    // from one.
    if (previous != nullptr && !ended(previous)) {
        sipc_message_destroy(subscribe);
        return -3;
    }
    sipc_transaction_record* transaction = nullptr;
    const int status = sua_transaction_create(&transaction, SIPC_KIND_NICT, sua.sipc, subscribe);
    if (status != 0) {
        sipc_message_destroy(subscribe);
        return status;
    }
    // Done only once the transaction exists, so a failed creation leaves the old interval in
    // place.
    resetInterval(subscription, subscribe);
    if (sipc_list_insert_at(&dialog->client_transactions, transaction, 0) < 0)
        sua_transaction_to_layer(transaction);
    else
        sipc_transaction_set_user_data(
            transaction, sua_transaction_owner_new(nullptr, dialog, subscription, nullptr));
    if (sua_transaction_queue_message(transaction, subscribe) != 0) sipc_message_destroy(subscribe);
    sua_wakeup();
    return 0;
}

// Makes and posts a refresh in one go, repeating the Expires, Accept and Event values of the given
// transaction's request. If that asked for 600 seconds, so does the refresh.
int sua_subscribe_send_refresh(sua_out_subscription* subscription, sua_dialog_rec* dialog,
                               sipc_transaction_record* transaction) {
    if (subscription == nullptr || dialog == nullptr || transaction == nullptr ||
        transaction->request == nullptr)
        return -2;
    sipc_message_record* subscribe = nullptr;
    const int built = sua_subscribe_make_refresh(dialog->id, &subscribe, transaction);
    if (built != 0) return built;
    const sipc_message_record* previous = transaction->request;
    const char* expires = sua_header_value(previous, "expires");
    if (expires != nullptr && expires[0] != '\0')
        sipc_message_add_header(subscribe, "Expires", expires);
    copyAccepts(previous, subscribe);
    copyHeaders(previous, subscribe, "event", "Error in Event header\n");
    return sua_subscribe_post_refresh(dialog->id, subscribe);
}

// Sends a SUBSCRIBE again after an answer that calls for changes. It works on a copy, so the old
// transaction keeps its own request, and without a given transaction it takes the last SUBSCRIBE.
// With no request or no response to work from it gives -6.
int sua_subscribe_retry(sua_out_subscription* subscription, sua_dialog_rec* dialog,
                        sipc_transaction_record* transaction) {
    if (subscription == nullptr) return -2;
    if (transaction == nullptr)
        transaction = sua_out_subscription_last_subscribe(subscription, dialog);
    if (transaction == nullptr || transaction->request == nullptr ||
        transaction->last_response == nullptr)
        return -6;
    const sipc_message_record* answer = transaction->last_response;
    Draft copy;
    int status = sua_resend_copy(transaction->request, &copy.message);
    if (status != 0) return status;
    sipc_dialog_record* protocol = dialog != nullptr ? dialog->dialog : nullptr;
    // A request sent before the dialog existed has no To tag. Once the dialog knows the remote
    // tag, the copy needs it to be matched to that dialog; an existing tag is left alone.
    if (copy.message->to != nullptr && sua_param(&copy.message->to->params, "tag") == nullptr &&
        protocol != nullptr && protocol->remote_tag != nullptr)
        sipc_param_list_append(&copy.message->to->params, sipc_str_duplicate("tag"),
                               sipc_str_duplicate(protocol->remote_tag));
    if ((status = sua_resend_prepare(copy.message)) != 0) return status;
    // SIP wants a rising CSeq for new requests within a dialog, so the dialog's counter moves on
    // with the retry.
    if (protocol != nullptr) ++protocol->local_cseq;
    sua_resend_add_credentials(copy.message, answer);
    if (answer->status == 423 && (status = takeMinExpires(copy.message, answer)) != 0)
        return status;
    sipc_message_mark_dirty(copy.message);
    sipc_transaction_record* retry = nullptr;
    status = sua_transaction_create(&retry, SIPC_KIND_NICT, sua.sipc, copy.message);
    if (status != 0) return status;
    // The retry takes the place of the transaction it repeats. For the subscription's first
    // request that is the subscribe_client field, and the old transaction goes to the layer;
    // otherwise it joins the front of the dialog's list. The answer belongs to the old
    // transaction, so it must not be read after this point.
    if (transaction == subscription->subscribe_client) {
        subscription->subscribe_client = retry;
        sua_transaction_to_layer(transaction);
    } else if (dialog == nullptr ||
               sipc_list_insert_at(&dialog->client_transactions, retry, 0) < 0) {
        sua_transaction_to_layer(retry);
    }
    sipc_transaction_set_user_data(
        retry, sua_transaction_owner_new(nullptr, dialog, subscription, nullptr));
    // Ownership leaves the draft only now, so every earlier return frees the copy. From here the
    // queue has it, or it is destroyed on failure.
    sipc_message_record* request = copy.release();
    if (sua_transaction_queue_message(retry, request) != 0) sipc_message_destroy(request);
    sua_update_ids();
    sua_wakeup();
    return 0;
}

int sua_subscribe_transaction_find(int tid, sua_out_subscription** subscription,
                                   sua_dialog_rec** dialog, sipc_transaction_record** transaction) {
    *subscription = nullptr;
    *dialog = nullptr;
    *transaction = nullptr;
    for (sua_out_subscription* sub = sua.out_subscriptions; sub != nullptr; sub = sub->next) {
        // The subscription's own transactions are tried before those of its dialogs. For a match
        // here, dialog is set to the head of the dialog list, which is null while none exists, so
        // callers must check it.
        for (sipc_transaction_record* own : {sub->second_transaction, sub->subscribe_client}) {
            if (own != nullptr && own->transactionid == tid) {
                *subscription = sub;
                *dialog = sub->dialogs;
                *transaction = own;
                return 0;
            }
        }
        if (sua_dialogs_find_transaction(sub->dialogs, tid, dialog, transaction)) {
            *subscription = sub;
            return 0;
        }
    }
    return -6;
}

// Drops the local record only; no SUBSCRIBE ending the subscription is built here. The dialog
// found is not checked, so a subscription without one can be removed too.
int sua_subscribe_remove(int did) {
    if (did <= 0) return -2;
    sua_out_subscription* subscription = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (sua_out_subscription_dialog_lookup(did, &subscription, &dialog) != 0) {
        SIPC_TRACE(2, "sua: No outgoing subscription here?\n");
        return -6;
    }
    // Unlinking comes before freeing so that the shared list does not keep a pointer to freed
    // memory.
    sua_list_unlink(&sua.out_subscriptions, subscription);
    sua_out_subscription_free(subscription);
    return 0;
}
