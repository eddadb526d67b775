// Received requests that no transaction took: the server transaction and the records
// they need, and the answers the layer gives by itself.
#include <strings.h>

#include <cstring>
#include <vector>

#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/dialog.h"
#include "sipcore/event.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_dispatch.h"
#include "sipua/sua_events.h"
#include "sipua/sua_invite_bound.h"
#include "sipua/sua_records.h"
#include "sipua/sua_request_bound.h"
#include "sipua/sua_response.h"
#include "sipua/sua_services.h"
#include "sua_call_watch.h"
#include "sua_dialog_index.h"
#include "sua_dispatch_detail.h"
#include "sua_internal.h"

namespace {
constexpr const char* kTraceSource = "sua_dispatch";
}  // namespace

namespace sua_dispatch_detail {

// Ownership of the response changes hands at the queue call: once that succeeds the transaction
// has it, and if it fails it is still ours and is destroyed here. With a null dialog, or one whose
// protocol dialog is already gone, the response is built from the request alone.
bool answer(sipc_transaction_record* transaction, const sua_dialog_rec* dialog,
            const sipc_message_record* request, int status) {
    sipc_message_record* response = nullptr;
    if (_sua_build_response_default(&response, dialog != nullptr ? dialog->dialog : nullptr, status,
                                    request) != 0)
        return false;
    sipc_message_add_content_length(response, "0");
    if (sua_transaction_queue_message(transaction, response) != 0) {
        sipc_message_destroy(response);
        return false;
    }
    return true;
}

// The transaction goes to the layer's list before it is answered, so a refused request does not
// sit in the dialog's received list, where the searches for an earlier INVITE or BYE would come
// across it.
void refuse(sipc_transaction_record* transaction, sua_dialog_rec* dialog,
            const sipc_message_record* request, int status, const char* reason) {
    sua_transaction_to_layer(transaction);
    sua_send_error_answer(dialog, transaction, request, status, reason);
}

// The old owner record is freed before the new one replaces the pointer to it. Insertion is at
// position 0, so the newest request comes first. If the list cannot take the transaction, it goes
// to the layer's list instead and still has a holder.
void keepInDialog(sipc_transaction_record* transaction, sua_dialog_rec* dialog,
                  sua_call_rec* call) {
    sua_transaction_owner_free(transaction);
    sipc_transaction_set_user_data(transaction,
                                   sua_transaction_owner_new(call, dialog, nullptr, nullptr));
    if (sipc_list_insert_at(&dialog->server_transactions, transaction, 0) < 0)
        sua_transaction_to_layer(transaction);
}

void keepInLayer(sipc_transaction_record* transaction, sua_call_rec* call) {
    sua_transaction_to_layer(transaction);
    sipc_transaction_set_user_data(transaction,
                                   sua_transaction_owner_new(call, nullptr, nullptr, nullptr));
}

// These are the states of an INVITE server transaction once a final answer has gone out: COMPLETED
// waits for the ACK of a non-2xx, CONFIRMED has it, and TERMINATED is also where a 2xx leads. In
// an earlier state the INVITE is still open, so it can be cancelled and it blocks a further INVITE
// in the dialog.
bool finished(const sipc_transaction_record* invite) {
    return invite->state == IST_COMPLETED || invite->state == IST_CONFIRMED ||
           invite->state == IST_TERMINATED;
}

}  // namespace sua_dispatch_detail

using namespace sua_dispatch_detail;

namespace {

// The comparison is case-sensitive, as SIP methods are: "invite" does not count as INVITE.
bool is(const sipc_message_record* request, const char* method) {
    return std::strcmp(request->method, method) == 0;
}

// True when the request has a Contact with a sip or sips URI and a host: the remote
// target of the dialog it would make.
bool reachableContact(const sipc_message_record* request) {
    // One usable Contact is enough. An entry without a host or with another scheme is passed over,
    // so a tel URI followed by a sip URI with a host still gives true, while an empty list gives
    // false. The scheme is compared without regard to case.
    for (const sipc_list_node* n = request->contact_list.first; n != nullptr; n = n->next) {
        const auto* contact = static_cast<const sipc_name_addr*>(n->element);
        if (contact == nullptr || contact->url.host[0] == '\0') continue;
        if (sipc_str_icmp(contact->url.scheme, "sip") == 0 ||
            sipc_str_icmp(contact->url.scheme, "sips") == 0)
            return true;
    }
    return false;
}

void setOwner(sipc_transaction_record* transaction, sua_call_rec* call, sua_dialog_rec* dialog,
              sua_out_subscription* out, sua_in_subscription* in) {
    // The record set earlier must be freed first, because the next call overwrites the one pointer
    // to it. Callers pass null for whatever the request does not belong to.
    sua_transaction_owner_free(transaction);
    sipc_transaction_set_user_data(transaction, sua_transaction_owner_new(call, dialog, out, in));
}

// The 101 a dialog is built from (never sent): the transaction's socket, no body,
// Contact and Record-Route; null after the traces of a failure.
sipc_message_record* dialogAnswer(sipc_transaction_record* transaction,
                                  const sipc_message_record* request, const char* buildFailure) {
    // The caller owns the returned message: it builds the dialog from it, then either queues it on
    // the transaction or destroys it. The buildFailure text is an extra trace for the first
    // failure and may be null, as it is for a SUBSCRIBE.
    sipc_message_record* provisional = nullptr;
    if (_sua_build_response_default(&provisional, nullptr, 101, request) != 0) {
        if (buildFailure != nullptr) SIPC_TRACE(2, "%s", buildFailure);
        SIPC_TRACE(2, "ERROR: Could not create response for invite\n");
        return nullptr;
    }
    provisional->out_socket = transaction->send_socket;
    sipc_message_add_content_length(provisional, "0");
    if (complete_answer_that_establish_a_dialog(provisional, request) != 0) {
        SIPC_TRACE(2, "sua: cannot complete answer!\n");
        sipc_message_destroy(provisional);
        return nullptr;
    }
    return provisional;
}

// Runs the rules for a request inside a known call dialog, in a fixed order: CSeq, a BYE already
// under way, INVITE, BYE, ACK, then the rest. A null transaction means an ACK, since
// unmatchedRequest makes a transaction for other methods. An ACK skips the first two checks
// because it repeats the number of its INVITE and cannot be answered.
void inDialog(sua_call_rec* call, sua_dialog_rec* dialog, sipc_transaction_record* transaction,
              const sipc_message_record* request) {
    sipc_dialog_record* protocol = dialog->dialog;
    // With remote_cseq at 5, a request numbered 5 is discarded unanswered, 4 is refused with 500,
    // and 6 or 9 goes on, as gaps are allowed. The test is skipped while no remote number is
    // known, that is while remote_cseq is not above 0.
    if (transaction != nullptr && request->cseq != nullptr && request->cseq->number != nullptr &&
        protocol->remote_cseq > 0) {
        const int cseq = sipc_str_to_int(request->cseq->number);
        if (cseq == protocol->remote_cseq) {
            SIPC_TRACE(2, "sua: receive a request with same cseq??\n");
            sipc_transaction_discard(transaction);
            return;
        }
        if (cseq < protocol->remote_cseq) {
            refuse(transaction, dialog, request, 500);
            return;
        }
    }
    // Once either side has sent a BYE the dialog is ending, so other requests get 481. A BYE is
    // let through this check because it has its own rules below, which also cover two BYEs that
    // cross.
    if (transaction != nullptr && !is(request, "BYE") &&
        (sua_find_last_server_transaction(call, dialog, "BYE") != nullptr ||
         sua_find_last_client_transaction(call, dialog, "BYE") != nullptr)) {
        refuse(transaction, dialog, request, 481);
        return;
    }
    // This comes after the comparison above, which needs the earlier number. A request refused up
    // to here leaves the dialog's number alone, whereas an INVITE refused below has already been
    // counted.
    if (transaction != nullptr) sipc_dialog_take_remote_cseq(protocol, request);
    if (is(request, "INVITE")) {
        // Both searches must run before keepInDialog: afterwards the new INVITE would itself be in
        // the received list and could be found as the one still open. An unfinished INVITE from
        // the peer gives 500, and one of ours still running gives 491, the answer for INVITEs that
        // cross.
        sipc_transaction_record* incoming = sua_find_last_server_invite(call, dialog);
        sipc_transaction_record* outgoing = sua_find_last_client_invite(call, dialog);
        if (incoming != nullptr && !finished(incoming)) {
            refuse(transaction, dialog, request, 500, "Retry Later");
        } else if (outgoing != nullptr && outgoing->state != ICT_COMPLETED &&
                   outgoing->state != ICT_TERMINATED) {
            refuse(transaction, dialog, request, 491);
        } else {
            // The peer's new Contact is taken only when the INVITE is accepted for handling, so a
            // refused one cannot move the dialog's remote target.
            sipc_dialog_take_remote_contact(protocol, request);
            keepInDialog(transaction, dialog, call);
            sipc_run_ist_events(sua.sipc);
            sua_event_report_request(
                sua_event_for_call(SUA_CALL_REINVITE, call, dialog, transaction), transaction,
                dialog);
        }
        return;
    }
    // A BYE for a dialog that is still proceeding is answered 200, but the protocol dialog is kept
    // and no closing event is posted here, unlike in the branch below.
    if (is(request, "BYE") && dialog->state == DLG_PROCEEDING) {
        keepInDialog(transaction, dialog, call);
        if (!answer(transaction, dialog, request, 200)) {
            sipc_list_delete_at(&dialog->server_transactions, 0);
            sua_transaction_to_layer(transaction);
        }
        sua_wakeup();
        return;
    }
    if (is(request, "BYE")) {
        if (sipc_name_addr_tag(request->to) == nullptr) {
            SIPC_TRACE(2, "Uncompliant user agent: missing a tag in To of incoming BYE\n");
            refuse(transaction, dialog, request, 481, "Missing tags in BYE");
            return;
        }
        if (sua_find_last_server_transaction(call, dialog, "BYE") != nullptr) {
            refuse(transaction, dialog, request, 500, "Call Already Terminated");
            return;
        }
        setOwner(transaction, call, nullptr, nullptr, nullptr);
        // The 200 is built while the protocol dialog still exists, since it is built from it. If
        // building or listing fails, the function returns with the dialog untouched and no event
        // posted.
        sipc_message_record* ok = nullptr;
        if (_sua_build_response_default(&ok, protocol, 200, request) != 0) {
            sua_transaction_to_layer(transaction);
            return;
        }
        sipc_message_add_content_length(ok, "0");
        if (sipc_list_insert_at(&dialog->server_transactions, transaction, 0) < 0) {
            sipc_message_destroy(ok);
            sua_transaction_to_layer(transaction);
            return;
        }
        // From here the dialog record stays in the call without a protocol dialog. Both dialog
        // searches skip such a record, so a later request with the same tags no longer finds it.
        // The pointer has to be cleared at once, because those searches test it.
        sipc_dialog_destroy(protocol);
        dialog->dialog = nullptr;
        // A failure to queue the 200 only frees the message. The call is over for this side either
        // way, so the two events below are still posted, the message first and the closing after
        // it.
        if (sua_transaction_queue_message(transaction, ok) != 0) sipc_message_destroy(ok);
        sipc_run_nist_events(sua.sipc);
        sua_event_post_call(SUA_CALL_MESSAGE_NEW, call, dialog, transaction);
        sua_event_post_call(SUA_CALL_CLOSED, call, dialog, transaction);
        sua_update_ids();
        sua_wakeup();
        return;
    }
    if (transaction == nullptr) {
        // An ACK: it ends the retransmission of the dialog's 2xx.
        if (sua_event* event = sua_event_for_call(SUA_CALL_ACK, call, dialog, nullptr)) {
            sipc_transaction_record* invite = sua_find_last_server_invite(call, dialog);
            if (invite != nullptr) {
                event->tid = invite->transactionid;
                sua_event_copy_messages(event, invite);
                // Copying the messages of the INVITE may have filled in an older ACK. It is freed
                // so that the event carries the one just received.
                sipc_message_destroy(event->ack);
                event->ack = nullptr;
            }
            // The event needs its own copy, because unmatchedRequest destroys the received message
            // as soon as this function returns. If copying fails, the event is still queued, with
            // a null ack.
            if (sipc_message_copy(request, &event->ack) != 0) {
                event->ack = nullptr;
                SIPC_TRACE(2, "failed to clone ACK for event\n");
            }
            sipc_message_destroy(dialog->stored_2xx);
            dialog->stored_2xx = nullptr;
            sua_held_2xx_drop(dialog);
            dialog->resend_count = 0;
            sua_event_queue(event);
        } else {
            // Even when no event could be made, the kept 2xx has to go. Otherwise it would go on
            // being resent after the peer has acknowledged it.
            sipc_message_destroy(dialog->stored_2xx);
            dialog->stored_2xx = nullptr;
            sua_held_2xx_drop(dialog);
            dialog->resend_count = 0;
        }
        return;
    }
    // Other methods, such as INFO or UPDATE, are not answered here. They wait in the dialog's list
    // with an owner naming both call and dialog.
    keepInDialog(transaction, dialog, call);
    sua_wakeup();
}

// Looks for the INVITE by transaction, not by dialog. For each call the first INVITE is tried,
// then the received lists of its dialogs, where a re-INVITE is found. A match on the first INVITE
// takes the call's first dialog, which may be null, so the code below has to cope with that.
void cancelRequest(sipc_transaction_record* transaction, const sipc_message_record* cancel) {
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    sipc_transaction_record* invite = nullptr;
    for (sua_call_rec* c = sua.calls; c != nullptr && invite == nullptr; c = c->next) {
        if (c->invite_server != nullptr && sua_cancel_matches(c->invite_server, cancel) == 0) {
            call = c;
            dialog = c->dialogs;
            invite = c->invite_server;
            sua_call_touch(c);
            break;
        }
        for (sua_dialog_rec* d = c->dialogs; d != nullptr && invite == nullptr; d = d->next) {
            for (int pos = 0; sipc_list_past_end(&d->server_transactions, pos) == 0; ++pos) {
                auto* candidate = static_cast<sipc_transaction_record*>(
                    sipc_list_element_at(&d->server_transactions, pos));
                if (candidate != transaction && sua_cancel_matches(candidate, cancel) == 0) {
                    call = c;
                    dialog = d;
                    invite = candidate;
                    break;
                }
            }
        }
    }
    // There is nothing left to cancel when no INVITE matched or it already has its final answer,
    // so the CANCEL gets 481. Its transaction joins the dialog only if a dialog is known and the
    // answer was queued. Otherwise the layer's list holds it.
    if (invite == nullptr || finished(invite)) {
        const bool answered =
            answer(transaction, invite != nullptr ? dialog : nullptr, cancel, 481);
        if (!answered) SIPC_TRACE(2, "sua: cannot cancel transaction.\n");
        sua_transaction_owner_free(transaction);
        if (invite != nullptr && dialog != nullptr && answered) {
            if (sipc_list_insert_at(&dialog->server_transactions, transaction, 0) < 0)
                sua_transaction_to_layer(transaction);
        } else {
            sua_transaction_to_layer(transaction);
        }
        sua_wakeup();
        return;
    }
    // Cancelling takes two answers on two transactions: 200 for the CANCEL here and 487 for the
    // INVITE below. The 200 comes first, and if it fails the INVITE is left as it was, still open.
    if (!answer(transaction, dialog, cancel, 200)) {
        SIPC_TRACE(2, "sua: cannot cancel transaction.\n");
        sua_transaction_to_layer(transaction);
        return;
    }
    sua_wakeup();
    if (dialog != nullptr)
        keepInDialog(transaction, dialog, call);
    else
        keepInLayer(transaction, call);
    // The 487 must be built from the INVITE's own request, not from the CANCEL, because a response
    // takes its CSeq method and other headers from the request it answers.
    if (!answer(invite, dialog, invite->request, 487))
        SIPC_TRACE(2, "sua: cannot cancel transaction.\n");
    sua_wakeup();
}

void newInvite(sipc_transaction_record* transaction, const sipc_message_record* request) {
    // No known dialog matched before this point, so a To tag names a dialog this side does not
    // have. Such an INVITE must not start a second call.
    if (sipc_name_addr_tag(request->to) != nullptr) {
        SIPC_TRACE(2, "ERROR: Existing To-Tag in new INVITE -> reject with 481\n");
        sua_transaction_owner_free(transaction);
        sua_update_ids();
        answer(transaction, nullptr, request, 481);
        sua_transaction_to_layer(transaction);
        return;
    }
    if (!reachableContact(request)) {
        // Without a Contact to send the BYE to, the call could never be ended (RFC 3261
        // 8.1.1.8): refused before any call record is made.
        SIPC_TRACE(2, "ERROR: new INVITE without a reachable Contact -> reject with 400\n");
        refuse(transaction, nullptr, request, 400, "Missing Contact");
        return;
    }
    sua_call_rec* call = nullptr;
    if (sua_call_new(&call) != 0) {
        sua_transaction_to_layer(transaction);
        return;
    }
    sua_list_push_front(&sua.calls, call);
    sua_call_watch_listed(call);
    sua_call_touch(call);
    sipc_message_record* provisional =
        dialogAnswer(transaction, request, "sua: cannot create dialog.");
    if (provisional == nullptr) {
        sua_transaction_to_layer(transaction);
        return;
    }
    sua_dialog_rec* dialog = nullptr;
    if (sua_dialog_new_as_callee(&dialog, request, provisional) != 0) {
        SIPC_TRACE(2, "sua: cannot create dialog!\n");
        sipc_message_destroy(provisional);
        sua_transaction_to_layer(transaction);
        return;
    }
    // The dialog is linked to the call before the owner record names both. The 101 is queued last
    // because the queue takes it over, and the dialog had to be built from it first.
    sua_dialog_link(call, dialog);
    setOwner(transaction, call, dialog, nullptr, nullptr);
    if (sua_transaction_queue_message(transaction, provisional) != 0)
        sipc_message_destroy(provisional);
    sua_update_ids();
    // cancelRequest finds the first INVITE of a call through this field.
    call->invite_server = transaction;
    sipc_run_ist_events(sua.sipc);
    // The received message reaches the transaction as a queued event, so its request is looked at
    // only after the run above has had the chance to process that event. While it is null, no
    // incoming call is reported.
    if (transaction->request != nullptr)
        sua_event_report_request(sua_event_for_call(SUA_CALL_INVITE, call, dialog, transaction),
                                 transaction, dialog);
    sua_wakeup();
}

// The first dialog, in the order of the records and of their dialogs, whose protocol
// dialog the request belongs to.
template <typename T>
sua_dialog_rec* walkForDialog(T* records, const sipc_message_record* request, T** owner) {
    // Note that the match function returns 0 for a match. Dialogs whose protocol dialog a BYE has
    // removed are skipped.
    for (T* record = records; record != nullptr; record = record->next) {
        for (sua_dialog_rec* d = record->dialogs; d != nullptr; d = d->next) {
            if (d->dialog != nullptr && sipc_dialog_matches_request(d->dialog, request) == 0) {
                *owner = record;
                return d;
            }
        }
    }
    return nullptr;
}

// The three overloads let requestDialog pick the link that fits its record type. The second
// argument serves only for its type, its value is never read, and the caller passes a null
// pointer.
sua_call_rec* linkedTo(const sua_dialog_rec* dialog, sua_call_rec*) {
    return dialog->call;
}
sua_out_subscription* linkedTo(const sua_dialog_rec* dialog, sua_out_subscription*) {
    return dialog->out_subscription;
}
sua_in_subscription* linkedTo(const sua_dialog_rec* dialog, sua_in_subscription*) {
    return dialog->in_subscription;
}

// What the walk would find, from the dialogs noted under the request's Call-ID (no other
// can match it): with one of them in a listed record of the kind, that one is tried as
// the walk would try it; with none, there is no match. With several, or one whose record
// is unknown (linked by other means), the walk's order decides, and it is walked.
template <typename T>
sua_dialog_rec* requestDialog(T* records, const sipc_message_record* request, T** owner) {
    if (request->call_id == nullptr || request->from == nullptr || request->to == nullptr)
        return nullptr;  // no protocol dialog matches it
    char* callId = nullptr;
    if (sipc_call_id_format(request->call_id, &callId) != 0) return nullptr;
    const std::vector<sua_dialog_rec*>* noted = nullptr;
    // False means the index cannot vouch for this Call-ID, so the full walk decides. True with a
    // null list means that no dialog has it.
    const bool known = sua_dialog_index_find(callId, &noted);
    sipc_mem_release(callId);
    if (!known) return walkForDialog(records, request, owner);
    if (noted == nullptr) return nullptr;
    sua_dialog_rec* only = nullptr;
    T* itsRecord = nullptr;
    for (sua_dialog_rec* d : *noted) {
        if (d->dialog == nullptr) continue;
        if (d->call == nullptr && d->out_subscription == nullptr && d->in_subscription == nullptr)
            return walkForDialog(records, request, owner);
        T* record = linkedTo(d, static_cast<T*>(nullptr));
        // A record without a predecessor that is not the head of the list is not listed, so the
        // walk would not meet it either. A null link means the dialog belongs to another kind:
        // with one call dialog and one subscription dialog under the same Call-ID, a search of the
        // calls keeps just the first.
        if (record == nullptr || (record != records && record->prev == nullptr)) continue;
        if (only != nullptr) return walkForDialog(records, request, owner);
        only = d;
        itsRecord = record;
    }
    // The same Call-ID is not enough. The full match must still hold, so a request with other tags
    // gets null here.
    if (only == nullptr || sipc_dialog_matches_request(only->dialog, request) != 0) return nullptr;
    *owner = itsRecord;
    return only;
}

// Ties a NOTIFY to one of our subscriptions that has no matching dialog yet. The Call-IDs must be
// equal, and the To tag of the NOTIFY must be the From tag we sent in the SUBSCRIBE. True means a
// subscription matched, even if its dialog could not be made, while false leaves the transaction
// to the caller.
bool firstNotify(sipc_transaction_record* transaction, const sipc_message_record* notify) {
    for (sua_out_subscription* sub = sua.out_subscriptions; sub != nullptr; sub = sub->next) {
        SIPC_TRACE(4, "Trying to match notify with subscribe\n");
        sipc_transaction_record* subscribe = sua_out_subscription_last_subscribe(sub, nullptr);
        if (subscribe == nullptr || subscribe->request == nullptr) continue;
        SIPC_TRACE(4, "subscribe transaction found\n");
        const sipc_message_record* sent = subscribe->request;
        if (notify->cseq == nullptr || notify->cseq->method == nullptr || notify->to == nullptr ||
            sipc_call_id_compare(notify->call_id, sent->call_id) != 0)
            continue;
        if (sipc_name_addr_tag(notify->to) == nullptr) {
            SIPC_TRACE(2, "Uncompliant user agent: no tag in from of outgoing request\n");
            continue;
        }
        if (sipc_name_addr_tag(sent->from) == nullptr) {
            SIPC_TRACE(2, "Uncompliant user agent: no tag in to of incoming request\n");
            continue;
        }
        if (std::strcmp(sipc_name_addr_tag(notify->to), sipc_name_addr_tag(sent->from)) != 0)
            continue;
        sua_dialog_rec* dialog = nullptr;
        if (sua_dialog_new_as_caller(&dialog, notify) != 0) {
            SIPC_TRACE(2, "sua: cannot establish a dialog\r\n");
            return true;
        }
        // The dialog is made from the NOTIFY, whose CSeq is the notifier's count, so our own count
        // is taken from the SUBSCRIBE. If that was sent with 20, local_cseq becomes 20 and our
        // numbering goes on from there.
        if (sent->cseq != nullptr && sent->cseq->number != nullptr)
            dialog->dialog->local_cseq = sipc_str_to_int(sent->cseq->number);
        SIPC_TRACE(4, "sua: local cseq has been updated\n");
        sua_dialog_link(sub, dialog);
        sua_update_ids();
        sua_process_notify_state(sub, dialog, transaction, notify);
        return true;
    }
    return false;
}

// Nothing is listed until the dialog exists. A To tag gives 481 and a subscription that cannot be
// made gives 400. In both cases there is no subscription to free.
void newSubscribe(sipc_transaction_record* transaction, const sipc_message_record* request) {
    sua_in_subscription* subscription = nullptr;
    int refusal = 0;
    if (sipc_name_addr_tag(request->to) != nullptr) {
        SIPC_TRACE(2, "ERROR: Existing To-Tag in new SUBSCRIBE -> reject with 481\n");
        refusal = 481;
    } else if (sua_in_subscription_new(&subscription, request) != 0) {
        SIPC_TRACE(2, "ERROR: missing contact or memory\n");
        refusal = 400;
    }
    if (refusal != 0) {
        sua_transaction_owner_free(transaction);
        sua_update_ids();
        answer(transaction, nullptr, request, refusal);
        sua_transaction_to_layer(transaction);
        return;
    }
    sua_in_subscription_set_expiry(subscription, request);
    sipc_message_record* provisional = dialogAnswer(transaction, request, nullptr);
    sua_dialog_rec* dialog = nullptr;
    if (provisional != nullptr && sua_dialog_new_as_callee(&dialog, request, provisional) != 0) {
        SIPC_TRACE(2, "sua: cannot create dialog!\n");
        sipc_message_destroy(provisional);
        provisional = nullptr;
    }
    // Both ways of failing meet here. The subscription is not yet in the layer's list, so it can
    // be freed without being taken out of one.
    if (provisional == nullptr) {
        sua_transaction_to_layer(transaction);
        sua_in_subscription_free(subscription);
        return;
    }
    sua_dialog_link(subscription, dialog);
    setOwner(transaction, nullptr, dialog, nullptr, subscription);
    if (sua_transaction_queue_message(transaction, provisional) != 0)
        sipc_message_destroy(provisional);
    sua_list_push_front(&sua.in_subscriptions, subscription);
    subscription->subscribe_server = transaction;
    sua_update_ids();
    sua_wakeup();
}

// The order of the cases matters. Dialogs of our own subscriptions come first, then a NOTIFY that
// may create one, then dialogs of subscriptions held by others, and last a new SUBSCRIBE. A method
// that fits none of these, such as MESSAGE or OPTIONS, is put in the layer's list unanswered.
void subscriptionRequest(sipc_transaction_record* transaction, const sipc_message_record* request) {
    sua_out_subscription* out = nullptr;
    if (sua_dialog_rec* dialog = requestDialog(sua.out_subscriptions, request, &out)) {
        if (!is(request, "NOTIFY")) {
            refuse(transaction, dialog, request, 501);
            return;
        }
        // Only a NOTIFY still unanswered holds the next one back: an answered one waits
        // for retransmissions for 32 s over UDP, which must not refuse the notifier.
        sipc_transaction_record* previous = sua_out_subscription_last_notify(out, dialog);
        if (previous != nullptr && previous->state != NIST_COMPLETED &&
            !sua_transaction_terminated(previous)) {
            refuse(transaction, dialog, request, 500, "Retry Later");
            return;
        }
        sipc_dialog_take_remote_cseq(dialog->dialog, request);
        sipc_dialog_take_remote_contact(dialog->dialog, request);
        sua_process_notify_state(out, dialog, transaction, request);
        return;
    }
    if (is(request, "NOTIFY")) {
        if (!firstNotify(transaction, request)) sua_transaction_to_layer(transaction);
        return;
    }
    sua_in_subscription* in = nullptr;
    if (sua_dialog_rec* dialog = requestDialog(sua.in_subscriptions, request, &in)) {
        if (!is(request, "SUBSCRIBE")) {
            refuse(transaction, dialog, request, 501);
            return;
        }
        // Searched before the new transaction is inserted, or the SUBSCRIBE could find itself and
        // be told to retry. One that is already answered does not hold the next one back.
        sipc_transaction_record* previous = sua_in_subscription_last_subscribe(in, dialog);
        if (previous != nullptr && previous->state != NIST_COMPLETED &&
            previous->state != NIST_TERMINATED) {
            refuse(transaction, dialog, request, 500, "Retry Later");
            return;
        }
        sipc_dialog_take_remote_cseq(dialog->dialog, request);
        sipc_dialog_take_remote_contact(dialog->dialog, request);
        sua_in_subscription_set_expiry(in, request);
        setOwner(transaction, nullptr, dialog, nullptr, in);
        // The new expiry must be set before this test. Equality counts as over: at second 1000 an
        // expires_at of 1000 ends the subscription, while 1001 keeps it.
        if (in->expires_at <= sua_now_seconds()) {
            in->sub_status = SS_TERMINATED;
            in->sub_reason = SR_TIMEOUT;
        }
        if (sipc_list_insert_at(&dialog->server_transactions, transaction, 0) < 0)
            sua_transaction_to_layer(transaction);
        sua_wakeup();
        return;
    }
    if (!is(request, "SUBSCRIBE")) {
        sua_transaction_to_layer(transaction);
        sua_wakeup();
        return;
    }
    newSubscribe(transaction, request);
}

// Whether a request belongs to the layer's calls or subscriptions: in one of their
// dialogs, or the first NOTIFY of a subscription of ours (its dialog is made from it).
bool ofOurExchanges(const sipc_message_record* request) {
    // A request inside a dialog carries a To tag, and so does the first NOTIFY, which repeats our
    // From tag. Without one, the searches can be spared.
    if (sipc_name_addr_tag(request->to) == nullptr) return false;
    sua_call_rec* call = nullptr;
    sua_out_subscription* out = nullptr;
    sua_in_subscription* in = nullptr;
    if (requestDialog(sua.calls, request, &call) != nullptr ||
        requestDialog(sua.out_subscriptions, request, &out) != nullptr ||
        requestDialog(sua.in_subscriptions, request, &in) != nullptr)
        return true;
    if (!is(request, "NOTIFY")) return false;
    for (sua_out_subscription* sub = sua.out_subscriptions; sub != nullptr; sub = sub->next) {
        const sipc_transaction_record* subscribe =
            sua_out_subscription_last_subscribe(sub, nullptr);
        // Equal Call-IDs are enough for this question, which changes no state. firstNotify
        // compares the tags later, before it makes a dialog.
        if (subscribe != nullptr && subscribe->request != nullptr &&
            sipc_call_id_compare(request->call_id, subscribe->request->call_id) == 0)
            return true;
    }
    return false;
}

// A request (not an ACK) over one of the layer's bounds is answered 503 before any state
// is made for it; a CANCEL and the requests of the layer's own calls and subscriptions
// pass the bounds kept for requests outside them.
bool refusedOverBound(const sipc_message_record* request, int socket) {
    // An INVITE has a bound of its own, tested first. One that passes it still goes through the
    // general admission below.
    if (is(request, "INVITE") && sua_invite_refused_over_bound(request, socket)) return true;
    const sua_admission admission = sua_request_admission(request);
    if (admission.over == sua_bound::none) return false;
    // The exemption holds only for bounds marked unless_in_dialog, so others apply to our own
    // exchanges too. The dialog searches run only once such a bound is exceeded.
    if (admission.unless_in_dialog && (is(request, "CANCEL") || ofOurExchanges(request)))
        return false;
    sua_request_refuse(request, admission.over, socket);
    return true;
}

// A request that has a place only inside a dialog: one that found none is answered 481
// (RFC 3261 section 12.2.2) and reaches nobody. A REFER or UPDATE with a To tag names a
// dialog this side gave the tag to; without one it is left to the phone core.
bool onlyInADialog(const sipc_message_record* request) {
    // As an example, an UPDATE with a To tag that matched no dialog gets 481, while one without a
    // tag goes on to subscriptionRequest and ends in the layer's list.
    if (is(request, "INFO") || is(request, "BYE") || is(request, "PRACK")) return true;
    return (is(request, "REFER") || is(request, "UPDATE")) &&
           sipc_name_addr_tag(request->to) != nullptr;
}

}  // namespace

namespace sua_dispatch_detail {

// Control runs from the bounds to the transaction, then to CANCEL, the call dialogs, the methods
// that need a dialog, a new INVITE and finally the subscriptions. An ACK skips the bounds and gets
// no transaction, since SIP has no answer to it.
void unmatchedRequest(sipc_event_record* event, int socket) {
    const sipc_message_record* request = event->sip;
    const bool ack = is(request, "ACK");
    if (!ack && refusedOverBound(request, socket)) {
        sipc_event_destroy(event);
        return;
    }
    sipc_transaction_record* transaction = nullptr;
    if (!ack) {
        const int kind = is(request, "INVITE") ? SIPC_KIND_IST : SIPC_KIND_NIST;
        if (sua_transaction_create(&transaction, kind, sua.sipc, event->sip) != 0) {
            sipc_event_destroy(event);
            return;
        }
        sipc_transaction_set_recv_socket(transaction, socket);
        sipc_transaction_set_send_socket(transaction, socket);
        // The id is copied and the user data cleared before the event is queued, because the event
        // is given away there. The request pointer remains usable afterwards, since the
        // transaction now holds the message.
        event->transactionid = transaction->transactionid;
        sipc_transaction_set_user_data(transaction, nullptr);
        sipc_transaction_queue_event(transaction, event);
        event = nullptr;  // the transaction owns it and its message now
    }
    // A CANCEL must be taken out before the dialog search. It repeats the CSeq number of its
    // INVITE, so with both at 7 inDialog would discard it as a repeated request.
    if (!ack && is(request, "CANCEL")) {
        cancelRequest(transaction, request);
        return;
    }
    sua_call_rec* call = nullptr;
    if (sua_dialog_rec* dialog = requestDialog(sua.calls, request, &call)) {
        sua_call_touch(call);
        inDialog(call, dialog, transaction, request);
    } else if (ack) {
        // An ACK outside any dialog is dropped.
    } else if (onlyInADialog(request)) {
        refuse(transaction, nullptr, request, 481);
        // Answered here: nobody above hears of it (an owner of nothing says so).
        sipc_transaction_set_user_data(
            transaction, sua_transaction_owner_new(nullptr, nullptr, nullptr, nullptr));
    } else if (is(request, "INVITE")) {
        newInvite(transaction, request);
    } else {
        subscriptionRequest(transaction, request);
    }
    // Only an ACK still has its event at this point. For other requests the pointer was set to
    // null when the transaction took the event over.
    sipc_event_destroy(event);
}

}  // namespace sua_dispatch_detail
