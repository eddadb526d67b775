// Release of finished calls, registrations, publications and subscriptions, run after
// every worker pass under the layer lock.
#include "sipua/sua_release.h"

#include <strings.h>

#include <climits>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "sipcore/context.h"
#include "sipcore/dialog.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_events.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"
#include "sipua/sua_utils.h"
#include "sua_call_watch.h"
#include "sua_internal.h"
#include "sua_layer_list.h"

namespace {

// Finished SIP state is cleared in passes: old transactions leave their dialogs, dialogs leave
// their calls, calls leave sua.calls, and ended registrations, publications and subscriptions are
// freed. For calls, one sweep puts each selected call's dialogs through an ordered set of rules,
// and a second sweep judges the calls that have no dialogs. Transactions taken out of a dialog go
// to the layer's list, which is cleared at the end of the call pass. Little is removed from a
// dialog at a time; touching the call brings it up again in a later pass.
constexpr const char* kTraceSource = "sua_release";
// Counted from the creation of the transaction, not from its end. The comparison is strict: at an
// age of 30 it stays, at 31 it may go.
constexpr int kOldTransactionSeconds = 30;
constexpr int kUnansweredSeconds = 180;
// Counted from ended_at of the outgoing INVITE, for a call that has no dialogs.
constexpr int kCallAfterInviteSeconds = 9;
constexpr int kAnsweredLoneRequestSeconds = 4;
// Shared by registrations and publications through releaseWhenEnded, and counted from the creation
// of their last transaction.
constexpr int kUnregistrationSeconds = 75;
constexpr int kUnsubscribeSeconds = 15;
constexpr int kUnconfirmedSubscriptionSeconds = 64;

std::int32_t ageOf(const sipc_transaction_record* transaction, std::int32_t now) {
    return now - transaction->created_at;
}

bool isInvite(const sipc_transaction_record* transaction) {
    const char* method = sua_transaction_method(transaction);
    return method != nullptr && strcasecmp(method, "INVITE") == 0;
}

// Takes a transaction out of the core's lists and one dialog list into the layer's.
void releaseFromList(sipc_list_head* list, int pos, sipc_transaction_record* transaction) {
    // The deletion goes by position and not by pointer, so pos must be the transaction's current
    // index in this very list.
    sipc_context_unlink_transaction(transaction->context, transaction);
    sipc_list_delete_at(list, pos);
    sua_transaction_to_layer(transaction);
}

// The newest BYE, REFER and INVITE of one side of a dialog, gathered in one walk of its
// list: what sua_find_last_server_transaction, sua_find_last_client_transaction and the
// INVITE finders give (BYE and REFER in any letter case, INVITE exactly, the call's own
// INVITE of that side when the dialog has none). The release rules ask for each several
// times per dialog and pass.
struct Newest {
    sipc_transaction_record* bye = nullptr;
    sipc_transaction_record* refer = nullptr;
    sipc_transaction_record* invite = nullptr;
};

// The list is read as newest first, so the first match of each method is kept and the walk ends
// once all three are found. A list of BYE, INVITE B, INVITE A gives that BYE and INVITE B.
Newest newestOf(const sipc_list_head* list, sipc_transaction_record* callInvite) {
    Newest newest;
    for (const sipc_list_node* node = list->first; node != nullptr; node = node->next) {
        auto* transaction = static_cast<sipc_transaction_record*>(node->element);
        const char* method = sua_transaction_method(transaction);
        if (method == nullptr) continue;
        if (strcasecmp(method, "BYE") == 0) {
            if (newest.bye == nullptr) newest.bye = transaction;
        } else if (strcasecmp(method, "REFER") == 0) {
            if (newest.refer == nullptr) newest.refer = transaction;
        } else if (newest.invite == nullptr && std::strcmp(method, "INVITE") == 0) {
            newest.invite = transaction;
        }
        if (newest.bye != nullptr && newest.refer != nullptr && newest.invite != nullptr) break;
    }
    if (newest.invite == nullptr) newest.invite = callInvite;
    return newest;
}

// A BYE or REFER transaction of the dialog that is not finished: true while it may
// still hold the dialog; one older than 180 s is forced out of the call (*removed set).
bool holdsDialog(sua_call_rec* call, sipc_transaction_record* transaction, std::int32_t now,
                 bool* removed) {
    if (transaction == nullptr || sua_transaction_terminated(transaction)) return false;
    // At an age of 179 seconds the transaction still holds the dialog; at 180 it is forced out
    // below.
    if (ageOf(transaction, now) < kUnansweredSeconds) return true;
    // It leaves the context and the call before it joins the layer's list, so that it does not
    // stay behind in its old lists once the layer may free it.
    sipc_context_unlink_transaction(transaction->context, transaction);
    sua_call_remove_transaction(transaction, call);
    sua_transaction_to_layer(transaction);
    sua_call_touch(call);
    *removed = true;
    return false;
}

// Forcing a BYE or REFER out changes no newest transaction of another method or side, so
// the newest found before stand for the finds the rules make after it.
bool guarded(sua_call_rec* call, const Newest& server, const Newest& client, std::int32_t now,
             bool* removed) {
    // The order is BYE then REFER, and for each the server side before the client side. The first
    // one that holds the dialog ends the search, so overdue ones after it wait for a later pass.
    for (sipc_transaction_record* Newest::*method : {&Newest::bye, &Newest::refer}) {
        if (holdsDialog(call, server.*method, now, removed) ||
            holdsDialog(call, client.*method, now, removed))
            return true;
    }
    const sipc_transaction_record* incoming = server.invite;
    if (incoming != nullptr && !sua_transaction_terminated(incoming) &&
        ageOf(incoming, now) < kUnansweredSeconds)
        return true;
    // An outgoing INVITE is bounded by the call's own expire_time and not by the fixed 180
    // seconds. With an expire_time of 1120 it holds the dialog up to second 1119.
    const sipc_transaction_record* outgoing = client.invite;
    return outgoing != nullptr && !sua_transaction_terminated(outgoing) && call->expire_time > now;
}

// Releases the first transaction after the newest of a list that is terminated and 30 s
// old (an INVITE only when it is not the newest INVITE of that side).
bool releaseOldOne(sipc_list_head* list, const sipc_transaction_record* newestInvite, int did,
                   bool server, std::int32_t now) {
    if (list->first == nullptr) return false;
    // The head of the list is kept whatever its age, so both the walk and pos start at the second
    // element.
    int pos = 1;
    for (const sipc_list_node* node = list->first->next; node != nullptr;
         node = node->next, ++pos) {
        auto* transaction = static_cast<sipc_transaction_record*>(node->element);
        if (!sua_transaction_terminated(transaction) ||
            ageOf(transaction, now) <= kOldTransactionSeconds)
            continue;
        const bool invite = isInvite(transaction);
        // The newest INVITE stays even when it is old and terminated; an older INVITE behind it
        // may go.
        if (invite && transaction == newestInvite) continue;
        if (server)
            SIPC_TRACE(4,
                       invite ? "sua: release INVITE server transaction (did=%i)\n"
                              : "sua: release non-INVITE server transaction (did=%i)\n",
                       did);
        else
            SIPC_TRACE(4,
                       invite ? "sua: release INVITE client transaction (did=%i)\n"
                              : "sua: release non INVITE client transaction (did=%i)\n",
                       did);
        releaseFromList(list, pos, transaction);
        // The walk must end here, because the node it stands on has just been deleted. At most one
        // transaction leaves a list per call.
        return true;
    }
    return false;
}

void dropDialog(sua_call_rec* call, sua_dialog_rec* dialog) {
    // The call forgets the dialog and drops it from its list before the memory is released, so it
    // keeps no pointer to a freed dialog.
    sua_call_touch(call);
    sua_call_forget_dialog(call, dialog);
    sua_list_unlink(&call->dialogs, dialog);
    sua_dialog_free(dialog);
}

const char* classText(int status) {
    // The hundreds digit picks the text: 486 gives 486 / 100 - 3 = 1, which is "4xx". A status
    // outside 300 to 699 gives null, which releaseDialog reads as not a failure.
    static const char* const kClasses[] = {"3xx", "4xx", "5xx", "6xx"};
    return status >= 300 && status <= 699 ? kClasses[status / 100 - 3] : nullptr;
}

// NextCall stops the walk over the call's dialogs. It is needed where the call itself was freed,
// since the saved next dialog may not be read then; in the other cases the remaining dialogs wait
// for a later pass.
enum class Outcome { NextDialog, NextCall };

// The rules run in a fixed order and the first that applies ends the visit: an unfinished
// transaction holds the dialog, old transactions go, a terminated BYE drops the dialog, then a
// missing, failed or overdue INVITE is handled, and last the id of a removed dialog.
Outcome releaseDialog(sua_call_rec* call, sua_dialog_rec* dialog) {
    Newest server = newestOf(&dialog->server_transactions, call->invite_server);
    Newest client = newestOf(&dialog->client_transactions, call->invite_client);
    bool removed = false;
    if (guarded(call, server, client, sua_now_seconds(), &removed)) return Outcome::NextDialog;
    // A BYE or REFER that was forced out now belongs to the layer. The newest are gathered again
    // so that the BYE rule below does not judge a transaction that has left the dialog.
    if (removed) {
        server = newestOf(&dialog->server_transactions, call->invite_server);
        client = newestOf(&dialog->client_transactions, call->invite_client);
    }
    std::int32_t now = sua_now_seconds();
    // Both lists are tried before the result is looked at, so one transaction from each side can
    // go in the same pass.
    const bool serverReleased =
        releaseOldOne(&dialog->server_transactions, server.invite, dialog->id, true, now);
    const bool clientReleased =
        releaseOldOne(&dialog->client_transactions, client.invite, dialog->id, false, now);
    if (serverReleased || clientReleased) {
        sua_call_touch(call);  // one a pass: the next may be due as well
        return Outcome::NextDialog;
    }
    // A terminated BYE from either side ends the dialog. The client side's BYE is looked at only
    // when there is no server BYE.
    sipc_transaction_record* bye = server.bye != nullptr ? server.bye : client.bye;
    if (bye != nullptr && (bye->state == NIST_TERMINATED || bye->state == NICT_TERMINATED)) {
        SIPC_TRACE(4, "sua: sua_release_finished_calls remove a dialog (cid=%i did=%i)\n", call->id,
                   dialog->id);
        dropDialog(call, dialog);
        return Outcome::NextDialog;
    }
    // From here the call's own INVITE decides, not the newest one of the dialog. The incoming one
    // is taken when both are set.
    sipc_transaction_record* invite =
        call->invite_server != nullptr ? call->invite_server : call->invite_client;
    now = sua_now_seconds();
    if (invite == nullptr) {
        SIPC_TRACE(4, "sua: sua_release_aborted_calls remove an empty dialog\n");
        dropDialog(call, dialog);
        return Outcome::NextCall;
    }
    const char* failure = classText(sipc_transaction_response_status(invite));
    if (sua_transaction_terminated(invite)) {
        if (invite == call->invite_server && failure != nullptr) {
            SIPC_TRACE(4, "sua: sua_release_aborted_calls answered with a %s\n", failure);
            sua_release_call(call, dialog);
            return Outcome::NextCall;
        }
        // An outgoing INVITE that ended without any response counts as failed as well. One
        // answered with 2xx matches neither this branch nor the one above, so its dialog stays.
        if (invite == call->invite_client &&
            (invite->last_response == nullptr || failure != nullptr)) {
            if (failure == nullptr)
                SIPC_TRACE(4, "sua: sua_release_aborted_calls completed with no answer\n");
            else
                SIPC_TRACE(4, "sua: sua_release_aborted_calls completed answered with %s\n",
                           failure);
            sua_release_call(call, dialog);
            return Outcome::NextCall;
        }
    } else if (ageOf(invite, now) > kUnansweredSeconds) {
        SIPC_TRACE(
            4, "sua: sua_release_aborted_calls remove a dialog for an unfinished transaction\n");
        // The event is given the dialog, so the dialog is freed only after the event was posted.
        // The call itself stays in the list and falls under the rules for calls without dialogs
        // once its last dialog is gone.
        sua_call_forget_dialog(call, dialog);
        sua_list_unlink(&call->dialogs, dialog);
        sua_event_post_call(SUA_CALL_NOANSWER, call, dialog, nullptr);
        sua_call_touch(call);
        sua_dialog_free(dialog);
        sua_wakeup();
        return Outcome::NextCall;
    }
    // An id of -1 marks a dialog as removed. This rule comes last, so a dialog dropped here has an
    // INVITE that none of the rules above acted on.
    if (dialog->id == -1) {
        SIPC_TRACE(4, "sua: sua_release_terminated_calls delete a removed dialog (cid=%i did=%i)\n",
                   call->id, dialog->id);
        dropDialog(call, dialog);
    }
    return Outcome::NextDialog;
}

void releaseCallWithoutDialogs(sua_call_rec* call, std::int32_t now) {
    // An unfinished INVITE, incoming or outgoing, has 180 seconds from its creation before the
    // call is given up. The incoming one is judged first.
    const sipc_transaction_record* incoming = call->invite_server;
    const sipc_transaction_record* outgoing = call->invite_client;
    if (incoming != nullptr && !sua_transaction_terminated(incoming) &&
        ageOf(incoming, now) > kUnansweredSeconds) {
        SIPC_TRACE(4, "sua: remove an incoming call with no final answer\n");
        sua_release_call(call, nullptr);
    } else if (outgoing != nullptr && !sua_transaction_terminated(outgoing) &&
               ageOf(outgoing, now) > kUnansweredSeconds) {
        SIPC_TRACE(4, "sua: remove an outgoing call with no final answer\n");
        sua_release_call(call, nullptr);
    } else if (incoming != nullptr && !sua_transaction_terminated(incoming)) {
        // A young incoming INVITE keeps the call. This test has to come before the last one, where
        // a missing outgoing INVITE would release the call at once.
        return;
    } else if (outgoing == nullptr || (sua_transaction_terminated(outgoing) &&
                                       now - outgoing->ended_at > kCallAfterInviteSeconds)) {
        // With no outgoing INVITE there is nothing to wait for. An outgoing one that ended at
        // second 1000 keeps the call up to 1009, and the call goes at 1010.
        SIPC_TRACE(4, "sua: remove a call\n");
        sua_release_call(call, nullptr);
    }
}

// The rule of layerTransactionDone below, as the first second at which it holds.
std::int32_t releaseSecond(const sipc_transaction_record* transaction) {
    if (sua_transaction_terminated(transaction)) {
        // The smallest value lies before any clock reading, so such a transaction is due at once.
        if (transaction->kind != SIPC_KIND_NICT || transaction->last_response == nullptr)
            return INT32_MIN;
        // The added second turns the strict comparison into a first moment: with an end at 100,
        // now - 100 > 4 first holds at 105. The limit of 180 seconds below is treated the same
        // way.
        return transaction->ended_at + kAnsweredLoneRequestSeconds + 1;
    }
    return transaction->created_at + kUnansweredSeconds + 1;
}

// This rule and releaseSecond must give the same answer, so a change to a limit or condition in
// one has to be made in the other.
bool layerTransactionDone(const sipc_transaction_record* transaction, std::int32_t now) {
    if (sua_transaction_terminated(transaction)) {
        // Only a non-INVITE client transaction that got a response is kept for a few seconds after
        // its end; other terminated ones go at once.
        if (transaction->kind != SIPC_KIND_NICT) return true;
        return transaction->last_response == nullptr ||
               now - transaction->ended_at > kAnsweredLoneRequestSeconds;
    }
    return ageOf(transaction, now) > kUnansweredSeconds;
}

void freeLayerTransactions() {
    sua_layer_release_done(sua_now_seconds(), layerTransactionDone, sua_layer_transaction_free);
}

bool releaseWhenEnded(int period, const sipc_transaction_record* last, std::int32_t now,
                      const char* old, const char* answered) {
    // A period other than 0 means the record is still wanted, and without a transaction there is
    // no outcome to judge. Both cases keep it.
    if (period != 0 || last == nullptr) return false;
    if (ageOf(last, now) > kUnregistrationSeconds) {
        SIPC_TRACE(4, "%s", old);
        return true;
    }
    const int status = sipc_transaction_response_status(last);
    // A failure such as 401 does not end the record here. It stays until the last transaction is
    // more than 75 seconds old, which leaves time for another request with credentials.
    if (status >= 200 && status <= 299) {
        SIPC_TRACE(4, "%s", answered);
        return true;
    }
    return false;
}

bool unsubscribed(sua_out_subscription* subscription, std::int32_t now) {
    const sipc_transaction_record* last =
        sua_out_subscription_last_subscribe(subscription, subscription->dialogs);
    if (last == nullptr || last->request == nullptr || !sua_transaction_terminated(last) ||
        ageOf(last, now) <= kUnsubscribeSeconds)
        return false;
    const char* expires = sua_header_value(last->request, "expires");
    // The header is compared as text, so only an Expires of exactly "0" marks the last SUBSCRIBE
    // as an unsubscription; one with "600" leaves the subscription in place.
    return expires != nullptr && std::strcmp(expires, "0") == 0;
}

bool subscriptionUnconfirmed(const sua_out_subscription* subscription, std::int32_t now) {
    // The age is that of the stored SUBSCRIBE transaction: 64 seconds still pass, 65 do not.
    // Without that transaction the limit does not apply.
    return subscription->subscribe_client != nullptr &&
           ageOf(subscription->subscribe_client, now) > kUnconfirmedSubscriptionSeconds;
}

void releaseCallDialogs(sua_call_rec* call) {
    for (sua_dialog_rec* dialog = call->dialogs; dialog != nullptr;) {
        // The next dialog is read first because releaseDialog may free this one. After NextCall
        // even the saved pointer is not used, as the whole call may be gone.
        sua_dialog_rec* nextDialog = dialog->next;
        if (releaseDialog(call, dialog) == Outcome::NextCall) break;
        dialog = nextDialog;
    }
}

}  // namespace

void sua_layer_transaction_free(sipc_transaction_record* transaction) {
    // What hangs on the transaction is released first, since naptr_record can be read only while
    // the transaction still exists.
    sua_transaction_owner_free(transaction);
    sua_naptr_free(transaction->naptr_record);
    sipc_transaction_discard(transaction);
}

std::int32_t sua_layer_release_second(const sipc_transaction_record* transaction) {
    return releaseSecond(transaction);
}

// The call leaves the list first, the event is posted while the call still exists, and only then
// is it freed. Callers must not touch the call afterwards; dialog may be null for a call that has
// none.
void sua_release_call(sua_call_rec* call, sua_dialog_rec* dialog) {
    sua_list_unlink(&sua.calls, call);
    sua_event_post_call(SUA_CALL_RELEASED, call, dialog, nullptr);
    sua_call_free(call);
    sua_wakeup();
}

void sua_release_terminated_calls() {
    // Between whole seconds only the calls touched since the last pass can have changed
    // what the rules decide; they are taken in list order.
    const bool everyCall = sua_call_watch_begin(sua_now_seconds());
    // Static so that the storage can be used again from pass to pass, which relies on passes not
    // running at the same time.
    static std::vector<sua_call_rec*> wanted;
    if (!everyCall && sua_call_watch_wanted(&wanted)) {
        // A call gathered earlier may have been released since, so each pointer is checked against
        // the current list before it is used.
        for (sua_call_rec* call : wanted)
            if (sua_call_watch_listed_now(call)) releaseCallDialogs(call);
        // The second sweep starts after the dialogs of every wanted call were handled, so a call
        // that has just lost its last dialog is judged in the same pass.
        const std::int32_t now = sua_now_seconds();
        for (sua_call_rec* call : wanted) {
            if (sua_call_watch_listed_now(call) && call->dialogs == nullptr)
                releaseCallWithoutDialogs(call, now);
        }
    } else {
        // The same two sweeps over the whole list, for a pass that takes every call or one for
        // which no wanted list could be had. The next call is saved before each visit because the
        // visit may free the current one.
        for (sua_call_rec* call = sua.calls; call != nullptr;) {
            sua_call_rec* nextCall = call->next;
            if (everyCall || sua_call_watch_wants(call)) releaseCallDialogs(call);
            call = nextCall;
        }
        const std::int32_t now = sua_now_seconds();
        for (sua_call_rec* call = sua.calls; call != nullptr;) {
            sua_call_rec* nextCall = call->next;
            if (call->dialogs == nullptr && (everyCall || sua_call_watch_wants(call)))
                releaseCallWithoutDialogs(call, now);
            call = nextCall;
        }
    }
    sua_call_watch_end();
    // Done last, so that transactions handed to the layer in this pass can be freed in it if their
    // rule already holds.
    freeLayerTransactions();
}

void sua_release_finished_registrations() {
    const std::int32_t now = sua_now_seconds();
    for (sua_reg_rec* registration = sua.registrations; registration != nullptr;) {
        // Read before the record may be freed below.
        sua_reg_rec* next = registration->next;
        if (releaseWhenEnded(registration->period, registration->last_transaction, now,
                             "Release a terminated registration\n",
                             "Release a terminated registration with 2xx\n")) {
            sua_list_unlink(&sua.registrations, registration);
            sua_reg_free(registration);
        }
        registration = next;
    }
}

void sua_release_finished_publications() {
    const std::int32_t now = sua_now_seconds();
    for (sua_pub_rec* publication = sua.publications; publication != nullptr;) {
        sua_pub_rec* next = publication->next;
        // Publications follow the same rule as registrations: with a period of 0 they go on a 2xx,
        // or once the last transaction is more than 75 seconds old.
        if (releaseWhenEnded(publication->period, publication->last_transaction, now,
                             "Release a terminated publication\n",
                             "Release a terminated publication with 2xx\n")) {
            sua_list_unlink(&sua.publications, publication);
            sua_pub_free(publication);
        }
        publication = next;
    }
}

void sua_release_finished_subscriptions() {
    const std::int32_t now = sua_now_seconds();
    for (sua_out_subscription* subscription = sua.out_subscriptions; subscription != nullptr;
         subscription = subscription->next) {
        bool release = false;
        if (subscription->dialogs != nullptr) {
            release = unsubscribed(subscription, now);
            // The walk ends at the first dialog that calls for release. Each dialog it visits has
            // an old transaction trimmed from each side where one is due.
            for (sua_dialog_rec* dialog = subscription->dialogs; !release && dialog != nullptr;
                 dialog = dialog->next) {
                sua_release_dialog_transactions(dialog);
                // A record without a SIP dialog, or with one still in the early state, counts as
                // unconfirmed, and only then does the 64 second limit apply.
                const bool unconfirmed =
                    dialog->dialog == nullptr || dialog->dialog->state == DIALOG_EARLY;
                release = unconfirmed && subscriptionUnconfirmed(subscription, now);
            }
        } else {
            release = subscriptionUnconfirmed(subscription, now);
        }
        if (release) {
            sua_list_unlink(&sua.out_subscriptions, subscription);
            sua_out_subscription_free(subscription);
            sua_wakeup();
            // One subscription goes per pass. The loop cannot continue, as its step would read
            // next from the freed record; the wakeup asks for another pass.
            return;
        }
    }
}

void sua_release_notification_transactions() {
    for (sua_in_subscription* subscription = sua.in_subscriptions; subscription != nullptr;
         subscription = subscription->next) {
        // On this side only the transactions of the dialogs are trimmed; the subscriptions
        // themselves are not released here.
        for (sua_dialog_rec* dialog = subscription->dialogs; dialog != nullptr;
             dialog = dialog->next)
            sua_release_dialog_transactions(dialog);
    }
}

int sua_release_dialog_transactions(sua_dialog_rec* dialog) {
    if (dialog == nullptr) return -1;
    const std::int32_t now = sua_now_seconds();
    bool released = false;
    for (sipc_list_head* list : {&dialog->server_transactions, &dialog->client_transactions}) {
        const bool server = list == &dialog->server_transactions;
        bool passed = false;
        int pos = 0;
        for (const sipc_list_node* node = list->first; node != nullptr; node = node->next, ++pos) {
            auto* transaction = static_cast<sipc_transaction_record*>(node->element);
            const char* method = sua_transaction_method(transaction);
            const bool keeper = method != nullptr && (strcasecmp(method, "SUBSCRIBE") == 0 ||
                                                      strcasecmp(method, "NOTIFY") == 0);
            // Everything up to and including the first SUBSCRIBE or NOTIFY is kept. In a list of
            // INFO, NOTIFY, NOTIFY, SUBSCRIBE the first two stay, and the others may go once they
            // are terminated and more than 30 seconds old.
            if (!passed) {
                passed = keeper;
                continue;
            }
            if (!sua_transaction_terminated(transaction) ||
                ageOf(transaction, now) <= kOldTransactionSeconds)
                continue;
            SIPC_TRACE(4,
                       server ? "sua: releaase non-INVITE server transaction (did=%i)\n"
                              : "sua: release non INVITE client transaction (did=%i)\n",
                       dialog->id);
            releaseFromList(list, pos, transaction);
            released = true;
            // The node was deleted with its transaction, so this walk ends and the other list is
            // taken next.
            break;
        }
    }
    // 0 tells that at least one transaction was released; -1 stands for nothing to release as well
    // as for a null dialog.
    return released ? 0 : -1;
}
