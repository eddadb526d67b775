// The handlers of received responses: dialogs made and kept up to date from 1xx and
// 2xx, registration and subscription periods, session timers, and the events of every
// response class.
#include <strings.h>

#include <cstring>

#include "sipcore/dialog.h"
#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipcore/url.h"
#include "sipua/sua.h"
#include "sipua/sua_callback.h"
#include "sipua/sua_events.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"
#include "sipua/sua_tl.h"
#include "sua_call_watch.h"
#include "sua_callback_detail.h"
#include "sua_dialog_index.h"
#include "sua_internal.h"
#include "sua_resend.h"

namespace {

constexpr const char* kTraceSource = "sua_callback";
// Slack in seconds for lowerPeriod: a granted period that lies within this distance of the current
// one does not change it.
constexpr int kRefreshMargin = 15;
// Floor in seconds for the session interval kept by a dialog, whatever smaller value the 2xx
// carries.
constexpr int kShortestSessionInterval = 90;

using namespace sua_callback_detail;

// A dialog of the list whose protocol dialog has the remote tag, or null.
sua_dialog_rec* dialogWithRemoteTag(sua_dialog_rec* dialogs, const char* tag) {
    // A null tag ends the loop before the first step, so a response without a To tag matches
    // nothing. Records whose protocol dialog is gone are passed over.
    for (sua_dialog_rec* d = dialogs; d != nullptr && tag != nullptr; d = d->next)
        if (d->dialog != nullptr && sipc_str_same(d->dialog->remote_tag, tag)) return d;
    return nullptr;
}

// The dialog list a new dialog of this owner goes to: the call's, else the
// subscription's, else the notification's.
sua_dialog_rec** dialogListOf(sua_transaction_owner* owner) {
    // The order matters, since newCallerDialog tests the owner's records in the same order when it
    // links. A change here without one there would check one list and link into another. An owner
    // with none of the three gets null, and no dialog is made for it.
    if (owner->call != nullptr) return &owner->call->dialogs;
    if (owner->out_subscription != nullptr) return &owner->out_subscription->dialogs;
    if (owner->in_subscription != nullptr) return &owner->in_subscription->dialogs;
    return nullptr;
}

// Makes a caller dialog from the response and links it first in the owner's list.
bool newCallerDialog(sua_transaction_owner* owner, const sipc_message_record* response) {
    // Returns true once the owner points to the new dialog. On false the owner is unchanged, so
    // its dialog is still null for the callers here, and they stop without an event. The null list
    // is tested first, which keeps a dialog with no list to live in from being created.
    sua_dialog_rec** list = dialogListOf(owner);
    sua_dialog_rec* dialog = nullptr;
    if (list == nullptr || sua_dialog_new_as_caller(&dialog, response) != 0) {
        SIPC_TRACE(2, "sua: cannot establish a dialog\r\n");
        return false;
    }
    if (owner->call != nullptr)
        sua_dialog_link(owner->call, dialog);
    else if (owner->out_subscription != nullptr)
        sua_dialog_link(owner->out_subscription, dialog);
    else
        sua_dialog_link(owner->in_subscription, dialog);
    sua_call_touch(owner->call);  // a new dialog to number
    sua_update_ids();
    // Set after the link and the id pass, so the events that callers post next describe a dialog
    // that is already listed and numbered.
    owner->dialog = dialog;
    return true;
}

// Replaces the protocol dialog by one built from the response (a fork answered).
bool replaceDialog(sua_call_rec* call, sua_dialog_rec* dialog, const sipc_message_record* response,
                   const char* from) {
    // Keeps the dialog record, with its place in the list and its own fields, and swaps just the
    // protocol part. On false the record stays linked with a null protocol dialog, a state that
    // other code in these handlers tests for before it reads tags or sequence numbers.
    sua_call_touch(call);  // the dialog's number may change on the id pass
    sipc_dialog_destroy(dialog->dialog);
    dialog->dialog = nullptr;
    if (sipc_dialog_new_as_caller(&dialog->dialog, response) != 0) {
        // Cleared again so that nothing the failed call may have left in the pointer is taken for
        // a usable dialog.
        dialog->dialog = nullptr;
        SIPC_TRACE(2, "Cannot replace the dialog.\r\n");
        return false;
    }
    sua_dialog_index_add(dialog);  // under the Call-ID of the answer
    SIPC_TRACE(4, "The dialog has been replaced with the new one from %s.\r\n", from);
    return true;
}

// Session-Expires may arrive under its compact name "x"; the long form wins when both are present.
const char* sessionExpires(const sipc_message_record* message) {
    const char* value = sua_header_value(message, "session-expires");
    return value != nullptr ? value : sua_header_value(message, "x");
}

// The session-timer values of a dialog from the request sent and its 2xx.
void applySessionTimer(sua_dialog_rec* dialog, const sipc_message_record* request,
                       const sipc_message_record* response) {
    // Both sides must name a session interval. If either header is absent the function returns
    // early, and the timer values the dialog already has stay in force.
    const char* answered = sessionExpires(response);
    if (sessionExpires(request) == nullptr || answered == nullptr) return;
    sipc_call_info_record* value = nullptr;
    if (sipc_call_info_create(&value) != 0) return;
    // A value with parameters ("90;refresher=uac"), read like a disposition.
    if (sipc_content_disposition_parse_text(value, answered) == 0 && value->element != nullptr) {
        const char* refresher = sua_param_value(&value->params, "refresher");
        // Sets 1 when the refresher parameter is present with a value other than "uac", or with no
        // value, and 0 when it is "uac" or absent. So "1800;refresher=uas" gives 1 and a plain
        // "1800" gives 0. The parameter is looked up twice because a null value alone cannot tell
        // a bare parameter from a missing one.
        dialog->refresher = sua_param(&value->params, "refresher") != nullptr &&
                                    (refresher == nullptr || strcasecmp(refresher, "uac") != 0)
                                ? 1
                                : 0;
        sua_call_watch_periodic_dialog(dialog);
        dialog->session_start = sua_now_seconds();
        const int interval = sipc_str_to_int(value->element);
        // Raises short intervals to the floor: an answer of 60 is kept as 90, while 1800 stays
        // 1800. The interval counts from session_start, taken just above when the 2xx is handled.
        dialog->session_interval =
            interval > kShortestSessionInterval ? interval : kShortestSessionInterval;
    }
    sipc_call_info_destroy(value);
}

bool allowsUpdate(const sipc_message_record* response) {
    // Looks for UPDATE inside each Allow value, so both one header listing several methods and
    // several headers with one method each are covered. The match is case-sensitive, as SIP method
    // names are. A response without Allow gives false, which makes inviteAnswered choose INVITE
    // for refreshes.
    for (int pos = 0; sipc_list_past_end(&response->allow_list, pos) == 0; ++pos) {
        auto* allow =
            static_cast<sipc_text_value*>(sipc_list_element_at(&response->allow_list, pos));
        if (allow != nullptr && allow->value != nullptr &&
            std::strstr(allow->value, "UPDATE") != nullptr)
            return true;
    }
    return false;
}

int headerInt(const sipc_message_record* message, const char* name) {
    // A missing header gives -1, which lowerPeriod ignores because it takes positive values alone.
    const char* text = sua_header_value(message, name);
    return text != nullptr ? sipc_str_to_int(text) : -1;
}

void lowerPeriod(int* period, int value) {
    // Moves the period down when the grant is more than kRefreshMargin below it. With a period of
    // 3600, a grant of 1800 is taken, 3584 is taken, and 3585 or more leaves 3600. Zero and
    // negative values, which stand for a missing or unusable grant, change nothing.
    if (value > 0 && value < *period - kRefreshMargin) *period = value;
}

void registrationAnswered(sipc_transaction_record* transaction, sipc_message_record* response) {
    // Works from the transaction alone and needs no owner. The Expires header is applied first and
    // the Contact's own expires parameter second, both through lowerPeriod. With a period of 3600,
    // Expires 1800 and a Contact with expires=600, the period goes to 1800 and then to 600. When
    // no registration belongs to the transaction, neither the period nor the application hears of
    // the response.
    sua_reg_rec* registration = nullptr;
    if (sua_reg_find_by_transaction(&registration, transaction) != 0) return;
    lowerPeriod(&registration->period, sua_positive_number(sua_header_value(response, "expires")));
    // Our own binding is the Contact that carries our line key; the bindings of other
    // devices of the same address of record say nothing about ours. A grant only ever
    // lowers the period: it never rises above what the REGISTER asked for.
    const sipc_message_record* sent = transaction->request;
    // The binding is searched for when the REGISTER carried exactly one Contact. With none, as in
    // a query, or with several, there is no single binding of ours to match.
    if (sent != nullptr && sipc_list_count(&sent->contact_list) == 1) {
        for (int pos = 0; sipc_list_past_end(&response->contact_list, pos) == 0; ++pos) {
            auto* contact =
                static_cast<sipc_name_addr*>(sipc_list_element_at(&response->contact_list, pos));
            const char* line = sua_param_value(&contact->url.params, "line");
            // Contacts without a line parameter, or with another line's key, are skipped. The
            // first match ends the search, so a repeated binding further down has no effect.
            if (line == nullptr || strcasecmp(line, registration->line) != 0) continue;
            lowerPeriod(&registration->period,
                        sua_positive_number(sua_param_value(&contact->params, "expires")));
            break;
        }
    }
    sua_event_post(sua_event_for_registration(SUA_REGISTRATION_SUCCESS, registration, transaction));
    registration->retries = 0;
}

void publicationAnswered(sipc_transaction_record* transaction, sipc_message_record* response,
                         int outsideType) {
    // Serves both 2xx and failure responses, and outsideType is the event the caller picked for
    // its response class. The event is posted even when no publication is found, so the
    // application still learns the outcome of its PUBLISH.
    sua_pub_rec* publication = nullptr;
    if (sua_pub_take_etag(&publication, transaction, response) != 0) {
        SIPC_TRACE(2, "cb_rcv2xx (id=%i) No publication to update\r\n", transaction->transactionid);
    } else if (response->status >= 200 && response->status <= 299) {
        // Limited to 2xx because failure responses come through here too, and they must neither
        // shorten the period nor clear the retry count.
        lowerPeriod(&publication->period, headerInt(response, "expires"));
        publication->retries = 0;
    }
    sua_event_post(sua_event_for_transaction(outsideType, transaction));
}

// The protocol dialog of an INVITE or SUBSCRIBE dialog brought up to date by a 2xx.
void confirmDialog(sua_dialog_rec* dialog, const sipc_message_record* response) {
    // The protocol dialog must not be null here; callers test it or pass a dialog found by its
    // remote tag, which implies one. A remote tag already known is kept, and the response's tag is
    // taken when there was none. The state goes to confirmed last, after the dialog's data is
    // current.
    sipc_dialog_refresh_from_response(dialog->dialog, response);
    if (dialog->dialog->remote_tag == nullptr)
        sipc_dialog_take_remote_tag(dialog->dialog, response);
    sipc_dialog_state_set(dialog->dialog, DIALOG_CONFIRMED);
}

void inviteAnswered(sua_transaction_owner* owner, sipc_transaction_record* transaction,
                    sipc_message_record* response) {
    // Brings the dialog to the state the 2xx calls for, then sets the session timer and refresh
    // method, and reports the answer last, so the event sees a finished dialog. A dialog record
    // without a protocol dialog has nothing to confirm, so such a 2xx ends here with no event.
    if (owner->call == nullptr) return;
    if (owner->dialog == nullptr) {
        if (!newCallerDialog(owner, response)) return;
    } else if (owner->dialog->dialog == nullptr) {
        return;
    } else {
        sua_dialog_rec* dialog = owner->dialog;
        const char* tag = sipc_name_addr_tag(response->to);
        const char* remote = dialog->dialog->remote_tag;
        // The same tag, or no tag on either side, means the 2xx belongs to the dialog we hold. A
        // different tag means another branch of a forked INVITE answered; a tag where none was
        // known also takes the replacement path.
        if ((remote != nullptr && sipc_str_same(remote, tag)) ||
            (remote == nullptr && tag == nullptr)) {
            confirmDialog(dialog, response);
        } else if (replaceDialog(owner->call, dialog, response, "200ok")) {
            // The new protocol dialog is built from the 2xx and knows nothing of the PRACKs sent
            // in the early phase. Adding their count keeps the next request's CSeq above theirs: a
            // local_cseq of 20 after two PRACKs becomes 22. The counter is then cleared so that a
            // later replacement does not add them twice.
            dialog->dialog->local_cseq += dialog->early_pracks;
            dialog->early_pracks = 0;
        }
    }
    // Read again from the owner because newCallerDialog may have just set it.
    sua_dialog_rec* dialog = owner->dialog;
    applySessionTimer(dialog, transaction->request, response);
    dialog->refresh_by_invite = allowsUpdate(response) ? 0 : 1;
    sua_dialog_set_state(dialog, DLG_ESTABLISHED);
    sua_event_post_call(SUA_CALL_ANSWERED, owner->call, dialog, transaction);
}

void subscribeAnswered(sua_transaction_owner* owner, sipc_transaction_record* transaction,
                       sipc_message_record* response) {
    // The granted interval is stored before any dialog work, so it holds even when no dialog can
    // be made and the function returns early.
    sua_out_subscription* subscription = owner->out_subscription;
    sua_out_subscription_update_interval(subscription, response);
    if (owner->dialog == nullptr) {
        // The subscription may already hold a dialog with this peer's tag although the
        // transaction's owner does not point to it. Using it avoids a second dialog for the same
        // peer. When there is no match a new one is made from the 2xx.
        if (sua_dialog_rec* early =
                dialogWithRemoteTag(subscription->dialogs, sipc_name_addr_tag(response->to))) {
            SIPC_TRACE(4, "sua: found established early dialog for this subscribe\r\n");
            owner->dialog = early;
            confirmDialog(early, response);
        } else if (!newCallerDialog(owner, response)) {
            return;
        }
    } else if (owner->dialog->dialog != nullptr) {
        // A record without a protocol dialog skips the confirmation, yet is still marked
        // established and reported below.
        confirmDialog(owner->dialog, response);
    }
    sua_dialog_set_state(owner->dialog, DLG_ESTABLISHED);
    sua_event_post(sua_event_for_out_subscription(SUA_SUBSCRIPTION_ANSWERED, subscription,
                                                  owner->dialog, transaction));
}

}  // namespace

namespace sua_callback_detail {

int onResponse1xx(int kind, sipc_transaction_record* transaction, sipc_message_record* response) {
    traceHandler(kind, transaction);
    // Runs before the owner is looked up, so a response whose transaction has no owner still
    // updates what the transport learns. The 2xx and failure handlers keep the same order.
    udp_tl_learn_rport(response);
    sua_transaction_owner* owner = sua_transaction_owner_of(transaction);
    if (owner == nullptr) return 0;
    const char* method = methodOf(response);
    const int status = response->status;
    // OPTIONS makes no dialog, so it is reported and left at once. The event depends on whether it
    // was sent within a call.
    if (sipc_str_same(method, "OPTIONS")) {
        if (owner->call != nullptr) {
            sua_event_post_call(SUA_CALL_REQUEST_PROCEEDING, owner->call, owner->dialog,
                                transaction);
        } else {
            SIPC_TRACE(4, "cb_rcv1xx (id=%i) OPTIONS outside of any call\r\n",
                       transaction->transactionid);
            sua_event_post(sua_event_for_transaction(SUA_OUTSIDE_REQUEST_PROCEEDING, transaction));
        }
        return 0;
    }
    const bool invite = sipc_str_same(method, "INVITE");
    // A 100 is hop-by-hop and says nothing about the far end, so no dialog is built from it. The
    // call is still told that its INVITE is under way.
    if (invite && status == 100) {
        sua_event_post_call(SUA_CALL_PROCEEDING, owner->call, owner->dialog, transaction);
        return 0;
    }
    // Past this line there are just INVITE and SUBSCRIBE responses from 101 to 199, the ones that
    // may open or change an early dialog.
    if ((!invite && !sipc_str_same(method, "SUBSCRIBE")) || status == 100) return 0;
    if (owner->dialog == nullptr) {
        // A fresh early dialog is not made when the subscription already has one with this remote
        // tag. For an owner without an outgoing subscription the search is skipped and a caller
        // dialog is made from the response.
        sua_dialog_rec* early = owner->out_subscription != nullptr
                                    ? dialogWithRemoteTag(owner->out_subscription->dialogs,
                                                          sipc_name_addr_tag(response->to))
                                    : nullptr;
        if (early != nullptr) {
            SIPC_TRACE(4, "sua: found established early dialog for this subscribe\r\n");
            owner->dialog = early;
        } else if (!newCallerDialog(owner, response)) {
            return 0;
        }
    } else if (sipc_dialog_record* protocol = owner->dialog->dialog) {
        const char* tag = sipc_name_addr_tag(response->to);
        // The first tag seen is adopted in place and a repeated tag just refreshes the dialog.
        // Another tag means a different fork is answering, and the protocol dialog is rebuilt from
        // its response.
        if (protocol->remote_tag == nullptr) {
            sipc_dialog_refresh_from_response(protocol, response);
            sipc_dialog_take_remote_tag(protocol, response);
        } else if (sipc_str_same(protocol->remote_tag, tag)) {
            sipc_dialog_refresh_from_response(protocol, response);
        } else {
            replaceDialog(owner->call, owner->dialog, response, "1xx");
        }
    }
    // Set before the event, so a provisional response is first reported as proceeding; the finer
    // states for 180 and 183 follow after the event.
    sua_dialog_set_state(owner->dialog, DLG_PROCEEDING);
    if (invite)
        sua_event_post_call(status <= 179 ? SUA_CALL_PROCEEDING : SUA_CALL_RINGING, owner->call,
                            owner->dialog, transaction);
    else
        sua_event_post(sua_event_for_out_subscription(
            SUA_SUBSCRIBE_PROCEEDING, owner->out_subscription, owner->dialog, transaction));
    if (status == 180) sua_dialog_set_state(owner->dialog, DLG_RINGING);
    if (status == 183) sua_dialog_set_state(owner->dialog, DLG_SESSION_PROGRESS);
    // Each provisional response to an INVITE that reaches this point sets the call's expiry anew.
    // A 100 does not, as it has returned above.
    if (invite && owner->call != nullptr) sua_call_set_expire(owner->call);
    return 0;
}

int onResponse2xx(int kind, sipc_transaction_record* transaction, sipc_message_record* response) {
    traceHandler(kind, transaction);
    udp_tl_learn_rport(response);
    const char* method = methodOf(response);
    // PUBLISH and REGISTER come before the owner lookup because their records are found from the
    // transaction. Placed below it, they would be dropped whenever the transaction has no owner.
    if (sipc_str_same(method, "PUBLISH")) {
        publicationAnswered(transaction, response, SUA_OUTSIDE_REQUEST_2XX);
        return 0;
    }
    if (sipc_str_same(method, "REGISTER")) {
        registrationAnswered(transaction, response);
        return 0;
    }
    sua_transaction_owner* owner = sua_transaction_owner_of(transaction);
    if (owner == nullptr) return 0;
    // A success ends a run of retries, so the counts of the records tied to this request start
    // over before the method is looked at.
    if (owner->dialog != nullptr) owner->dialog->retries = 0;
    if (owner->call != nullptr) owner->call->retries = 0;
    if (owner->out_subscription != nullptr) owner->out_subscription->retries = 0;
    if (sipc_str_same(method, "INVITE")) {
        inviteAnswered(owner, transaction, response);
        return 0;
    }
    if (sipc_str_same(method, "BYE")) {
        // The dialog is marked terminated before the event, so the application finds it already
        // ended when it hears that the BYE was accepted.
        sua_dialog_set_state(owner->dialog, DLG_TERMINATED);
        sua_event_post_call(SUA_CALL_REQUEST_2XX, owner->call, owner->dialog, transaction);
        return 0;
    }
    if (sipc_str_same(method, "SUBSCRIBE") && owner->out_subscription != nullptr) {
        subscribeAnswered(owner, transaction, response);
        return 0;
    }
    if (sipc_str_same(method, "NOTIFY") && owner->in_subscription != nullptr) {
        sua_in_subscription* notification = owner->in_subscription;
        // The event is built while the subscription still exists; the code below may free it.
        sua_event_post(sua_event_for_in_subscription(SUA_NOTIFY_2XX, notification, owner->dialog,
                                                     transaction));
        // The state is read from the NOTIFY we sent, since that request announced the end and the
        // 2xx merely accepts it. Comparing the first ten characters lets values with parameters
        // match, such as "terminated;reason=timeout".
        const char* state = sua_header_value(transaction->request, "subscription-state");
        if (state != nullptr && strncasecmp(state, "terminated", 10) == 0) {
            // Unlinked before it is freed, so the list does not keep a pointer to released memory.
            // The record must not be used after this.
            sua_list_unlink(&sua.in_subscriptions, notification);
            sua_in_subscription_free(notification);
        }
        return 0;
    }
    if (owner->call != nullptr) {
        // An UPDATE can refresh the session, so its 2xx restarts the timer just as that of an
        // INVITE does. The timer is set before the event goes out.
        if (sipc_str_same(method, "UPDATE") && owner->dialog != nullptr)
            applySessionTimer(owner->dialog, transaction->request, response);
        sua_event_post_call(SUA_CALL_REQUEST_2XX, owner->call, owner->dialog, transaction);
    } else if (owner->out_subscription == nullptr && owner->in_subscription == nullptr) {
        sua_event_post(sua_event_for_transaction(SUA_OUTSIDE_REQUEST_2XX, transaction));
    }
    return 0;
}

int onFinalFailure(int kind, sipc_transaction_record* transaction, sipc_message_record* response) {
    traceHandler(kind, transaction);
    udp_tl_learn_rport(response);
    const int status = response->status;
    // Rows: 3xx, 4xx, 5xx, 6xx (and anything else); columns as the event table.
    static constexpr int kTypes[4][5] = {
        {SUA_CALL_REDIRECTED, SUA_NOTIFY_3XX, SUA_SUBSCRIBE_3XX, SUA_CALL_REQUEST_3XX,
         SUA_OUTSIDE_REQUEST_3XX},
        {SUA_CALL_REQUESTFAILURE, SUA_NOTIFY_4XX, SUA_SUBSCRIBE_4XX,
         SUA_CALL_MESSAGE_REQUESTFAILURE, SUA_OUTSIDE_REQUEST_4XX},
        {SUA_CALL_SERVERFAILURE, SUA_NOTIFY_5XX, SUA_SUBSCRIBE_5XX, SUA_CALL_REQUEST_5XX,
         SUA_OUTSIDE_REQUEST_5XX},
        {SUA_CALL_GLOBALFAILURE, SUA_NOTIFY_6XX, SUA_SUBSCRIBE_6XX, SUA_CALL_REQUEST_6XX,
         SUA_OUTSIDE_REQUEST_6XX},
    };
    // 302 gives row 0, 486 row 1, 503 row 2 and 603 row 3. A status outside 300 to 599 falls into
    // the last row, which keeps the index inside the table.
    const int row = status >= 300 && status <= 599 ? status / 100 - 3 : 3;
    const int* types = kTypes[row];
    const char* method = methodOf(response);
    if (sipc_str_same(method, "PUBLISH")) {
        publicationAnswered(transaction, response, types[4]);
        return 0;
    }
    if (sipc_str_same(method, "REGISTER")) {
        // The registration's failure handling is all in this call; the dialog steps below do not
        // apply to a REGISTER.
        sua_report_registration_failure(transaction, response);
        return 0;
    }
    sua_transaction_owner* owner = sua_transaction_owner_of(transaction);
    if (owner == nullptr) return 0;
    const bool invite = sipc_str_same(method, "INVITE");
    const bool subscribe = sipc_str_same(method, "SUBSCRIBE");
    // Posts one event from the row chosen by status, with the column chosen by method and owner.
    // Other requests within a call, and those outside any record, return right after their event,
    // because their failure does not change the dialog's state here.
    if (invite) {
        sua_event_post_call(types[0], owner->call, owner->dialog, transaction);
    } else if (sipc_str_same(method, "NOTIFY") && owner->in_subscription != nullptr) {
        sua_event_post(sua_event_for_in_subscription(types[1], owner->in_subscription,
                                                     owner->dialog, transaction));
    } else if (subscribe) {
        sua_event_post(sua_event_for_out_subscription(types[2], owner->out_subscription,
                                                      owner->dialog, transaction));
    } else if (owner->call != nullptr) {
        sua_event_post_call(types[3], owner->call, owner->dialog, transaction);
        return 0;
    } else if (owner->out_subscription == nullptr && owner->in_subscription == nullptr) {
        sua_event_post(sua_event_for_transaction(types[4], transaction));
        return 0;
    }
    // A refused NOTIFY leaves the dialog as it is. Beyond this point the dialog is not null and
    // the request was an INVITE or SUBSCRIBE.
    if (owner->dialog == nullptr || (!invite && !subscribe)) return 0;
    sua_call_touch(owner->call);  // an early dialog dropped is numbered again
    sua_dialog_drop_early(owner->dialog);
    switch (row) {
        case 0:
            // Tested after the early dialog has been dropped. A dialog that still has its protocol
            // part, such as one an earlier 2xx confirmed, is not marked redirected by a 3xx to a
            // later request.
            if (owner->dialog->dialog == nullptr)
                sua_dialog_set_state(owner->dialog, DLG_REDIRECTED);
            break;
        case 1:
            // 401 and 407 ask for credentials and the request may be sent again, so they get a
            // state apart from the other 4xx.
            sua_dialog_set_state(owner->dialog, status == 401 || status == 407 ? DLG_AUTH_REQUIRED
                                                                               : DLG_CLIENT_ERROR);
            break;
        case 2:
            sua_dialog_set_state(owner->dialog, DLG_SERVER_ERROR);
            break;
        default:
            sua_dialog_set_state(owner->dialog, DLG_GLOBAL_FAILURE);
            break;
    }
    return 0;
}

}  // namespace sua_callback_detail
