// Incoming subscriptions: lookups, answers to the SUBSCRIBE, requests and NOTIFY in the
// subscription's dialog, and the NOTIFY resent with credentials.
#include "sipua/sua_insubscription_api.h"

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
#include "sipua/sua_records.h"
#include "sipua/sua_request.h"
#include "sipua/sua_response.h"
#include "sipua/sua_services.h"
#include "sipua/sua_utils.h"
#include "sua_dialog_lookup.h"
#include "sua_internal.h"
#include "sua_resend.h"

namespace {

// Serves the notifier's side of a subscription: it finds the subscription behind a transaction or
// dialog id, answers the SUBSCRIBE, and sends NOTIFY and other requests in the dialog. Answers and
// requests both go in two steps, a make call that builds a message for the caller to adjust and a
// post call that takes it over and sends it. A new request is refused with -3 while the last
// NOTIFY is still open. Failed lookups give -6 and bad arguments -2. The subscriptions hang in the
// shared list sua.in_subscriptions.
constexpr const char* kTraceSource = "sua_insubscription_api";
// The longest termination text, "terminated;reason=deactivated", takes 29 characters.
// "pending;expires=" takes 16 and a 64-bit number at most 20 more, so both forms fit with the
// terminating zero.
constexpr int kStateMax = 50;

void noSubscription() {
    SIPC_TRACE(2, "sua: No incoming subscription here?\n");
}

// Covers client and server transactions alike, because the last request looked at may be of either
// kind.
bool ended(const sipc_transaction_record* transaction) {
    const int state = transaction->state;
    return state == NICT_COMPLETED || state == NICT_TERMINATED || state == NIST_COMPLETED ||
           state == NIST_TERMINATED;
}

bool answered(const sipc_transaction_record* transaction) {
    return transaction->state == NIST_COMPLETED || transaction->state == NIST_TERMINATED;
}

bool isSubscribe(const sipc_message_record* request) {
    return std::strcmp(request->method, "SUBSCRIBE") == 0;
}

// Both times are widened to signed long before subtracting. An expiry at 1000 seen at 940 gives
// 60.
long secondsLeft(const sua_in_subscription* subscription) {
    return static_cast<long>(subscription->expires_at) - static_cast<long>(sua_now_seconds());
}

// The Subscription-State value of a status and reason.
void stateText(const sua_in_subscription* subscription, int status, int reason, char* out,
               std::size_t size) {
    // The SR_ reason values index this array directly, so its order has to follow theirs.
    static constexpr const char* kReasons[] = {"deactivated", "probation", "rejected",
                                               "timeout",     "giveup",    "noresource"};
    if (status == SS_TERMINATED) {
        // A reason outside the known range is reported as "noresource", which also keeps the index
        // inside the array.
        const int index = reason >= SR_DEACTIVATED && reason <= SR_GIVEUP ? reason : SR_NORESOURCE;
        std::snprintf(out, size, "terminated;reason=%s", kReasons[index]);
    } else {
        // Every status other than active and terminated is written as "pending".
        std::snprintf(out, size, "%s;expires=%li", status == SS_ACTIVE ? "active" : "pending",
                      secondsLeft(subscription));
    }
}

// Puts a NOTIFY (or other request) of the dialog in a new client transaction.
int sendInDialog(sua_in_subscription* subscription, sua_dialog_rec* dialog,
                 sipc_message_record* request) {
    sipc_transaction_record* transaction = nullptr;
    const int made = sua_transaction_create(&transaction, SIPC_KIND_NICT, sua.sipc, request);
    if (made != 0) {
        // Without a transaction nothing will take the request over, so it is freed here and
        // callers must not free it again.
        sipc_message_destroy(request);
        return made;
    }
    // New transactions go to the head of the list. One that cannot be listed is handed to the
    // layer and gets no owner data, since the dialog does not hold it.
    if (sipc_list_insert_at(&dialog->client_transactions, transaction, 0) < 0)
        sua_transaction_to_layer(transaction);
    else
        sipc_transaction_set_user_data(
            transaction, sua_transaction_owner_new(nullptr, dialog, nullptr, subscription));
    if (sua_transaction_queue_message(transaction, request) != 0) sipc_message_destroy(request);
    sua_wakeup();
    return 0;
}

}  // namespace

// Searches the SUBSCRIBE transaction of each subscription first, then the transactions of its
// dialogs. All three outputs are null when nothing matches.
int sua_insubscription_find_by_tid(int tid, sua_in_subscription** subscription,
                                   sua_dialog_rec** dialog, sipc_transaction_record** transaction) {
    *subscription = nullptr;
    *dialog = nullptr;
    *transaction = nullptr;
    for (sua_in_subscription* sub = sua.in_subscriptions; sub != nullptr; sub = sub->next) {
        // A SUBSCRIBE transaction is paired with the subscription's first dialog, which may be
        // null, so callers have to check the dialog even after a result of 0.
        if (sub->subscribe_server != nullptr && sub->subscribe_server->transactionid == tid) {
            *subscription = sub;
            *dialog = sub->dialogs;
            *transaction = sub->subscribe_server;
            return 0;
        }
        if (sua_dialogs_find_transaction(sub->dialogs, tid, dialog, transaction)) {
            *subscription = sub;
            return 0;
        }
    }
    return -6;
}

// The dialog id only serves to find the subscription; the whole subscription is removed, not just
// that dialog.
int sua_insubscription_delete(int did) {
    if (did <= 0) return -2;
    sua_in_subscription* subscription = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (sua_in_subscription_dialog_lookup(did, &subscription, &dialog) != 0) {
        noSubscription();
        return -6;
    }
    // Unlinking comes first so that the shared list never points to freed memory.
    sua_list_unlink(&sua.in_subscriptions, subscription);
    sua_in_subscription_free(subscription);
    return 0;
}

// On success the caller owns the answer until it is given to the post function; on failure the
// output stays null.
int sua_insubscription_make_answer(int tid, int status, sipc_message_record** answer) {
    *answer = nullptr;
    if (tid < 1) return -2;
    sua_in_subscription* subscription = nullptr;
    sua_dialog_rec* dialog = nullptr;
    sipc_transaction_record* transaction = nullptr;
    if (sua_insubscription_find_by_tid(tid, &subscription, &dialog, &transaction) != 0 ||
        dialog == nullptr || transaction->request == nullptr) {
        noSubscription();
        return -6;
    }
    // 100 is refused here, so the lowest status that can be built is 101.
    if (status < 101 || status > 699) {
        SIPC_TRACE(2, "sua: wrong status code (101<status<699)\n");
        return -2;
    }
    sipc_message_record* built = nullptr;
    int result = _sua_build_response_default(&built, dialog->dialog, status, transaction->request);
    if (result != 0) {
        SIPC_TRACE(2, "ERROR: Could not create response for %s\n",
                   transaction->request->method != nullptr ? transaction->request->method : "");
        return result;
    }
    // The answer leaves through the socket the request came in on.
    built->out_socket = transaction->recv_socket;
    // Expiry data goes into 2xx answers only, while the dialog headers go into provisional answers
    // as well. So 202 gets both, 180 only the dialog part and 403 neither.
    if (status >= 200 && status <= 299)
        result = sua_in_subscription_add_expires(subscription, built);
    if (result == 0 && status <= 299)
        result = complete_answer_that_establish_a_dialog(built, transaction->request);
    if (result != 0) {
        sipc_message_destroy(built);
        return result;
    }
    *answer = built;
    return 0;
}

// Works in two ways: with an answer it sends that message, without one it builds a plain answer
// from the status. Each check that fails destroys the given answer, so the caller must not use it
// after the call.
int sua_insubscription_post_answer(int tid, int status, sipc_message_record* answer) {
    if (tid <= 0) {
        sipc_message_destroy(answer);
        return -2;
    }
    sua_in_subscription* subscription = nullptr;
    sua_dialog_rec* dialog = nullptr;
    sipc_transaction_record* transaction = nullptr;
    if (sua_insubscription_find_by_tid(tid, &subscription, &dialog, &transaction) != 0 ||
        dialog == nullptr || transaction->request == nullptr ||
        transaction->request->method == nullptr) {
        noSubscription();
        sipc_message_destroy(answer);
        return -6;
    }
    const bool subscribe = isSubscribe(transaction->request);
    if (answer != nullptr) {
        // Checked before the dialog is touched, so a repeated answer cannot change its state.
        if (answered(transaction)) {
            SIPC_TRACE(2, "sua: transaction already answered\n");
            sipc_message_destroy(answer);
            return -3;
        }
        // The status argument is ignored when an answer is given; the code inside the message
        // counts.
        const int code = answer->status;
        if (subscribe && (code < 100 || code > 699)) {
            SIPC_TRACE(2, "sua: wrong status code (101<status<699)\n");
            sipc_message_destroy(answer);
            return -2;
        }
        if (subscribe && code >= 200 && code <= 299) {
            // A 2xx to SUBSCRIBE confirms the dialog, and this is recorded before the answer is
            // queued.
            sua_dialog_store_2xx(dialog, answer);
            sipc_dialog_state_set(dialog->dialog, DIALOG_CONFIRMED);
        }
        const int queued = sua_transaction_answer_now(transaction, answer);
        sua_update_ids();
        return queued;
    }
    // A bare 2xx is refused because accepting a subscription takes a full answer, with the expiry
    // and dialog data that the make function adds.
    if (subscribe && status >= 200 && status <= 299) {
        SIPC_TRACE(2, "sua: Wrong parameter?\n");
        return -2;
    }
    if (answered(transaction)) {
        SIPC_TRACE(2, "sua: transaction already answered\n");
        return -3;
    }
    if (!subscribe) {
        SIPC_TRACE(2, "sua: a response must be given!\n");
        return -2;
    }
    // The 2xx range was turned away above, so the final branch only sees 300 and higher.
    const int sent = status >= 200 ? sua_insubscription_answer_final(subscription, dialog, status)
                                   : sua_insubscription_answer_dialog(subscription, dialog, status);
    if (sent != 0) SIPC_TRACE(2, "sua: cannot send response!\n");
    return sent;
}

// Needs an earlier transaction to take the transport and socket from: the last NOTIFY, or the
// SUBSCRIBE itself before any NOTIFY was sent.
int sua_insubscription_make_request(int did, const char* method, sipc_message_record** request) {
    *request = nullptr;
    if (method == nullptr || method[0] == '\0' || did <= 0) return -2;
    sua_in_subscription* subscription = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (sua_in_subscription_dialog_lookup(did, &subscription, &dialog) != 0 ||
        dialog->dialog == nullptr) {
        noSubscription();
        return -6;
    }
    const sipc_transaction_record* reference =
        sua_in_subscription_last_notify(subscription, dialog);
    // One request at a time: while the previous NOTIFY has not ended the caller gets -3 and can
    // try again later.
    if (reference != nullptr && !ended(reference)) return -3;
    if (reference == nullptr) reference = subscription->subscribe_server;
    if (reference == nullptr || reference->request == nullptr) {
        noSubscription();
        return -6;
    }
    // The new request keeps the transport named in the Via of the reference request and falls back
    // to UDP when there is none.
    const char* transport = sua_via_transport(reference->request);
    return sua_build_dialog_request(request, method, dialog->dialog,
                                    transport != nullptr ? transport : "UDP",
                                    reference->send_socket);
}

// Status and reason only shape the Subscription-State header; the stored subscription is not
// changed here. For example, an active status with 60 seconds left gives "active;expires=60".
int sua_insubscription_make_notify(int did, int status, int reason, sipc_message_record** request) {
    *request = nullptr;
    if (did < 1) return -2;
    sua_in_subscription* subscription = nullptr;
    sua_dialog_rec* dialog = nullptr;
    // The lookup is repeated inside the request builder, but the subscription itself is needed
    // here for its expiry time.
    if (sua_in_subscription_dialog_lookup(did, &subscription, &dialog) != 0) {
        noSubscription();
        return -6;
    }
    const int built = sua_insubscription_make_request(did, "NOTIFY", request);
    if (built != 0) return built;
    char state[kStateMax];
    stateText(subscription, status, reason, state, sizeof state);
    const int added = sipc_message_add_header(*request, "Subscription-State", state);
    // A NOTIFY without its state header is not handed out: it is destroyed and the output set back
    // to null.
    if (added != 0) {
        sipc_message_destroy(*request);
        *request = nullptr;
    }
    return added;
}

// Takes the request over in every case, so the caller must not free it even when an error comes
// back.
int sua_insubscription_post_request(int did, sipc_message_record* request) {
    if (request == nullptr) return -2;
    if (did < 1) {
        sipc_message_destroy(request);
        return -2;
    }
    sua_in_subscription* subscription = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (sua_in_subscription_dialog_lookup(did, &subscription, &dialog) != 0) {
        noSubscription();
        sipc_message_destroy(request);
        return -6;
    }
    const sipc_transaction_record* previous = sua_in_subscription_last_notify(subscription, dialog);
    // Checked again although the make function did so too, because another request may have been
    // posted in the dialog since this one was built.
    if (previous != nullptr && !ended(previous)) {
        sipc_message_destroy(request);
        return -3;
    }
    return sendInDialog(subscription, dialog, request);
}

int sua_insubscription_retry_with_credentials(sua_in_subscription* subscription,
                                              sua_dialog_rec* dialog,
                                              sipc_transaction_record* transaction) {
    if (subscription == nullptr || dialog == nullptr) return -2;
    // Without a given transaction the last NOTIFY is the one resent.
    if (transaction == nullptr) transaction = sua_in_subscription_last_notify(subscription, dialog);
    if (transaction == nullptr || transaction->request == nullptr ||
        transaction->last_response == nullptr)
        return -6;
    // Works on a copy because the original request still belongs to its old transaction. The last
    // response is required since it carries the challenge to be answered.
    sipc_message_record* copy = nullptr;
    int status = sua_resend_copy(transaction->request, &copy);
    if (status != 0) return status;
    if ((status = sua_resend_prepare(copy)) != 0) {
        sipc_message_destroy(copy);
        // Code -5 is passed back without a trace, while the other failures are logged.
        if (status != -5) SIPC_TRACE(2, "sua: unsupported protocol\n");
        return status;
    }
    // The dialog's counter moves on by one, from 7 to 8 for instance, and only after the copy was
    // prepared, so an earlier failure leaves it alone.
    if (dialog->dialog != nullptr) ++dialog->dialog->local_cseq;
    sua_resend_add_credentials(copy, transaction->last_response);
    // Marked after the credentials are added, so that the text sent is built with them.
    sipc_message_mark_dirty(copy);
    // Goes straight to sending, without the check for an open NOTIFY that the post function makes.
    status = sendInDialog(subscription, dialog, copy);
    sua_update_ids();
    return status;
}
