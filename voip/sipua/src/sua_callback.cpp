// The handlers the layer installs in the transaction layer: traces, answers sent,
// requests received, transactions ended or failed, the send handler and the counter
// handler.
#include "sipua/sua_callback.h"

#include <strings.h>

#include <cstring>

#include "callmgr/line_state_share.h"
#include "sipcore/context.h"
#include "sipcore/default_port.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipcore/url.h"
#include "sipcore/via.h"
#include "sipua/sua.h"
#include "sipua/sua_events.h"
#include "sipua/sua_records.h"
#include "sipua/sua_tl.h"
#include "sua_call_watch.h"
#include "sua_callback_detail.h"
#include "sua_callback_names.h"
#include "sua_internal.h"
#include "sua_layer_list.h"

namespace {

// Binds the transaction layer's reports to the calls, dialogs, subscriptions and registrations
// they concern. sua_install_callbacks fills g_handlers by message kind and gives the context
// touchingHandler, which marks the owner's call for the release pass and then runs the handler of
// that kind. The handlers reach those records through the transaction's owner record, and turn a
// step into a dialog state, an event or a trace alone. The kill and transport error handlers serve
// every transaction kind, but release subscriptions for client non-INVITE transactions only.
// Outgoing messages take a separate path, through cb_send_to_transport to the transport the top
// Via names.
constexpr const char* kTraceSource = "sua_callback";

// Every step a transaction reports, and its end, may change what the release pass decides
// about its call.
void touchOwnerCall(const sipc_transaction_record* transaction) {
    // An owner without a call needs no check here: sua_call_touch returns at once on null.
    const sua_transaction_owner* owner = sua_transaction_owner_of(transaction);
    if (owner != nullptr) sua_call_touch(owner->call);
}

}  // namespace

namespace sua_callback_detail {

void traceHandler(int kind, const sipc_transaction_record* transaction) {
    const char* name = sua_callback_name(kind);
    const int id = transaction != nullptr ? transaction->transactionid : 0;
    // These two kinds end their trace line with a bare newline, the others with \r\n; a kind
    // without a name is traced as "cb".
    if (kind == SIPCB_IST_ACK_IN || kind == SIPCB_IST_INVITE_IN)
        SIPC_TRACE(4, "%s (id=%i)\n", name, id);
    else
        SIPC_TRACE(4, "%s (id=%i)\r\n", name != nullptr ? name : "cb", id);
}

// Gives an empty string instead of null, so callers can compare the result directly. The text
// belongs to the message and lives no longer than it.
const char* methodOf(const sipc_message_record* message) {
    if (message == nullptr || message->cseq == nullptr || message->cseq->method == nullptr)
        return "";
    return message->cseq->method;
}

}  // namespace sua_callback_detail

using namespace sua_callback_detail;

namespace {

// Default handler for kinds that change nothing here; the owner's call was already touched by
// touchingHandler before this runs.
int traceOnly(int kind, sipc_transaction_record* transaction, sipc_message_record*) {
    traceHandler(kind, transaction);
    return 0;
}

// A response this side sent through a server transaction.
int cb_snd123456xx(int kind, sipc_transaction_record* transaction, sipc_message_record* response) {
    traceHandler(kind, transaction);
    sua_transaction_owner* owner = sua_transaction_owner_of(transaction);
    // Without a dialog there is no state to set, and the closing event further down is not posted
    // either.
    if (owner == nullptr || owner->dialog == nullptr) return 0;
    // The 1xx and 2xx cases return from inside the switch; the failure cases break out to the
    // common ending, which may drop the dialog and close the call.
    switch (kind) {
        case SIPCB_IST_1XX_OUT:
        case SIPCB_NIST_1XX_OUT:
            sua_dialog_set_state(owner->dialog, DLG_PROCEEDING);
            return 0;
        case SIPCB_IST_2XX_OUT:
        case SIPCB_NIST_2XX_OUT:
            sua_dialog_set_state(owner->dialog, DLG_ESTABLISHED);
            return 0;
        case SIPCB_IST_3XX_OUT:
        case SIPCB_NIST_3XX_OUT:
            sua_dialog_set_state(owner->dialog, DLG_REDIRECTED);
            break;
        case SIPCB_IST_4XX_OUT:
        case SIPCB_NIST_4XX_OUT:
            sua_dialog_set_state(owner->dialog, DLG_CLIENT_ERROR);
            break;
        case SIPCB_IST_5XX_OUT:
        case SIPCB_NIST_5XX_OUT:
            sua_dialog_set_state(owner->dialog, DLG_SERVER_ERROR);
            break;
        default:
            // Of the kinds this handler is installed for, only the two 6XX_OUT ones arrive here.
            sua_dialog_set_state(owner->dialog, DLG_GLOBAL_FAILURE);
            break;
    }
    const char* method = methodOf(response);
    // Only a refused INVITE or SUBSCRIBE drops an early dialog: a 404 to an INFO sets
    // DLG_CLIENT_ERROR and does nothing more.
    if (sipc_str_same(method, "INVITE") || sipc_str_same(method, "SUBSCRIBE")) {
        sua_call_touch(owner->call);  // an early dialog dropped is numbered again
        sua_dialog_drop_early(owner->dialog);
    }
    // The call is closed only when the refused INVITE is the one kept as invite_server; a refusal
    // on another INVITE transaction of the same call posts no event.
    if (sipc_str_same(method, "INVITE") && owner->call != nullptr &&
        owner->call->invite_server == transaction)
        sua_event_post_call(SUA_CALL_CLOSED, owner->call, owner->dialog, transaction);
    return 0;
}

int cb_rcvregister(int kind, sipc_transaction_record* transaction, sipc_message_record*) {
    traceHandler(kind, transaction);
    // A REGISTER is reported as a message outside any dialog, without looking at the transaction's
    // owner.
    sua_event_report_request(sua_event_for_transaction(SUA_MESSAGE_NEW, transaction), transaction,
                             nullptr);
    return 0;
}

int cb_rcvcancel(int kind, sipc_transaction_record* transaction, sipc_message_record*) {
    traceHandler(kind, transaction);
    sua_transaction_owner* owner = sua_transaction_owner_of(transaction);
    // The event needs both the call and the dialog; a CANCEL that matched neither is only traced.
    // The transaction handed on is the CANCEL's own, not that of the INVITE it cancels.
    if (owner != nullptr && owner->dialog != nullptr && owner->call != nullptr)
        sua_event_post_call(SUA_CALL_CANCELLED, owner->call, owner->dialog, transaction);
    return 0;
}

// Sorts a request by what its transaction's owner names, and the first match wins: call, incoming
// subscription, outgoing subscription, an owner of nothing, no owner. An owner with both a call
// and a subscription is therefore treated as the call's.
int cb_rcvunkrequest(int kind, sipc_transaction_record* transaction, sipc_message_record* request) {
    traceHandler(kind, transaction);
    sua_transaction_owner* owner = sua_transaction_owner_of(transaction);
    const char* method = request != nullptr && request->method != nullptr ? request->method : "";
    if (owner != nullptr && owner->call != nullptr) {
        SIPC_TRACE(4, "cb_rcv? (id=%i)\r\n", transaction->transactionid);
        // A BYE is reported as a new message only while its dialog is still DLG_PROCEEDING; in an
        // established dialog it raises no event here. Other methods are reported in every dialog
        // state, even without a dialog.
        if (!sipc_str_same(method, "BYE") ||
            (owner->dialog != nullptr && owner->dialog->state == DLG_PROCEEDING))
            sua_event_report_request(
                sua_event_for_call(SUA_CALL_MESSAGE_NEW, owner->call, owner->dialog, transaction),
                transaction, owner->dialog);
        return 0;
    }
    if (owner != nullptr && owner->in_subscription != nullptr) {
        // Only a further SUBSCRIBE matters to a subscription held for the other side; another
        // method ends here without an event.
        if (sipc_str_same(method, "SUBSCRIBE"))
            sua_event_report_request(
                sua_event_for_in_subscription(SUA_IN_SUBSCRIPTION_NEW, owner->in_subscription,
                                              owner->dialog, transaction),
                transaction, owner->dialog);
        return 0;
    }
    if (owner != nullptr && owner->out_subscription != nullptr) {
        // In the other direction only a NOTIFY counts, as it brings the state this side subscribed
        // to.
        if (sipc_str_same(method, "NOTIFY"))
            sua_event_report_request(
                sua_event_for_out_subscription(SUA_SUBSCRIPTION_NOTIFY, owner->out_subscription,
                                               owner->dialog, transaction),
                transaction, owner->dialog);
        return 0;
    }
    // An owner of nothing: a request the layer has answered by itself (481 to one that
    // names no dialog), of no concern above.
    if (owner != nullptr) return 0;
    // No owner at all: the request belongs to nothing the layer keeps, so it is reported by its
    // transaction alone, with no dialog.
    sua_event_report_request(sua_event_for_transaction(SUA_MESSAGE_NEW, transaction), transaction,
                             nullptr);
    return 0;
}

// Unlinks before freeing, so the layer's list never holds a freed record. The caller must not use
// the pointer afterwards.
void releaseInSubscription(sua_in_subscription* subscription) {
    sua_list_unlink(&sua.in_subscriptions, subscription);
    sua_in_subscription_free(subscription);
}

// Same order as for incoming subscriptions: out of the list first, then freed.
void releaseOutSubscription(sua_out_subscription* subscription) {
    sua_list_unlink(&sua.out_subscriptions, subscription);
    sua_out_subscription_free(subscription);
}

// The host is borrowed from the message's Via, Route or request URI, so a target is valid only as
// long as these stay unchanged.
struct SendTarget {
    const char* host;
    int port;
};

// Gives 0 for a missing port or one outside 1 to 65535, which lets callers fall through to their
// next choice: "5070" gives 5070, "70000" gives 0.
int portOf(const char* text) {
    const int port = text != nullptr ? sipc_str_to_int(text) : -1;
    return port > 0 && port <= 65535 ? port : 0;
}

// Works out where a message goes when the transaction names no host. A nonzero status marks a
// response, which follows its top Via; a request follows its first Route or its request URI.
SendTarget defaultTarget(const sipc_message_record* message, const sipc_via_record* via) {
    if (message->status != 0) {
        const char* maddr = sua_param_value(&via->params, "maddr");
        const char* received = sua_param_value(&via->params, "received");
        // Host preference for a response: maddr, then received, then the host written in the Via.
        const char* host = maddr != nullptr ? maddr : (received != nullptr ? received : via->host);
        // The port is chosen apart from the host: rport=40000 beside Via port 5070 gives 40000,
        // without rport 5070 is used, and with neither SIPC_DEFAULT_PORT.
        int port = portOf(sua_param_value(&via->params, "rport"));
        if (port == 0) port = portOf(via->port);
        return {host, port != 0 ? port : SIPC_DEFAULT_PORT};
    }
    // Only a first Route marked "lr" (loose routing) becomes the next hop; without that mark the
    // target comes from the request URI.
    sipc_name_addr* route = nullptr;
    if (sipc_message_route_at(message, 0, &route) >= 0 && route != nullptr &&
        sua_param(&route->url.params, "lr") != nullptr)
        return {route->url.host, route->url.port != 0 ? route->url.port : SIPC_DEFAULT_PORT};
    // maddr replaces the host only; the port still comes from the request URI itself.
    const char* maddr = sua_param_value(&message->req_uri.params, "maddr");
    return {maddr != nullptr ? maddr : message->req_uri.host,
            message->req_uri.port != 0 ? message->req_uri.port : SIPC_DEFAULT_PORT};
}

}  // namespace

// Returns -1 when the message cannot be handed to a transport, otherwise the transport's own
// result.
int cb_send_to_transport(sipc_transaction_record* transaction, sipc_message_record* message,
                         const char* host, int port, int out_socket) {
    if (message == nullptr) return -1;
    // A 101 is reported as sent but never reaches the hook or the transport.
    if (message->status == 101) return 0;
    sipc_via_record* via = nullptr;
    // The top Via is required even when the caller gives a host, since its protocol selects the
    // transport.
    if (sipc_message_via_at(message, 0, &via) < 0 || via == nullptr || via->protocol == nullptr)
        return -1;
    // Host and port are replaced together, so a port passed along with an empty host is not used.
    if (host == nullptr || host[0] == '\0') {
        const SendTarget target = defaultTarget(message, via);
        host = target.host;
        port = target.port;
    }
    // The hook runs before the transport is looked up, so it also sees messages that then fail for
    // lack of one. It must leave the top Via in place: via, and perhaps host, point into the
    // message.
    if (sua.message_hook != nullptr) sua.message_hook(message, 0);
    sua_tl_desc* transport = sua_transport_for_name(via->protocol);
    if (transport == nullptr || transport->send_message == nullptr) return -1;
    return transport->send_message(transaction, message, host, port, out_socket);
}

// Installed for every transaction kind, in spite of its name. Each ended transaction is rechecked,
// touched and unlinked; what follows the unlinking concerns only SIPC_KIND_NICT and mostly reports
// requests that ended with no response.
void cb_nict_kill_transaction(int kind, sipc_transaction_record* transaction) {
    SIPC_TRACE(4, "cb_nict_kill_transaction (id=%i)\r\n", transaction->transactionid);
    sua_layer_recheck(transaction);
    touchOwnerCall(transaction);
    // A failed unlink is traced and the rest still runs, so the failure events below are not lost.
    if (sipc_context_unlink_transaction(transaction->context, transaction) != 0)
        SIPC_TRACE(1,
                   "cb_nict_kill_transaction Error: Could not remove transaction from the sipc "
                   "stack? (id=%i)\r\n",
                   transaction->transactionid);
    const char* method = sua_transaction_method(transaction);
    if (method == nullptr) method = "";
    const sipc_message_record* response = transaction->last_response;
    // Tested before the owner is looked at, because the registration is found by the transaction
    // and not through an owner record.
    if (kind == SIPC_KIND_NICT && sipc_str_same(method, "REGISTER") && response == nullptr) {
        sua_report_registration_failure(transaction, nullptr);
        return;
    }
    if (kind != SIPC_KIND_NICT) return;
    sua_transaction_owner* owner = sua_transaction_owner_of(transaction);
    // An owner record whose four links are all null counts the same as no owner.
    const bool none = owner == nullptr ||
                      (owner->call == nullptr && owner->dialog == nullptr &&
                       owner->out_subscription == nullptr && owner->in_subscription == nullptr);
    if (none) {
        // The event is posted although no 4xx came: a null last_response means nothing answered
        // the request.
        if (response == nullptr)
            sua_event_post(sua_event_for_transaction(SUA_OUTSIDE_REQUEST_4XX, transaction));
        return;
    }
    // An owner that also names a subscription skips this branch, so that the subscription's own
    // ending is handled below.
    if (owner->call != nullptr && owner->out_subscription == nullptr &&
        owner->in_subscription == nullptr) {
        if (response == nullptr)
            sua_event_post_call(SUA_CALL_MESSAGE_REQUESTFAILURE, owner->call, owner->dialog,
                                transaction);
        return;
    }
    // Status 0 stands for no response at all, which the comparisons below rely on.
    const int status = response != nullptr ? response->status : 0;
    if (sipc_str_same(method, "NOTIFY") && owner->in_subscription != nullptr) {
        sua_in_subscription* notification = owner->in_subscription;
        if (response == nullptr) {
            // The event is built from the subscription, so it has to be made before the release
            // frees the record.
            sua_event_post(sua_event_for_in_subscription(SUA_NOTIFY_4XX, notification,
                                                         owner->dialog, transaction));
            releaseInSubscription(notification);
        } else if ((status >= 200 && status <= 299 && notification->sub_status == SS_TERMINATED) ||
                   (status >= 300 && status != 401 && status != 407)) {
            // Reached by a 2xx to the NOTIFY of a terminated subscription, or by a failure such as
            // 481. A 200 while the subscription is not terminated keeps it, and so do 401 and 407,
            // which ask for credentials and do not refuse the subscription.
            releaseInSubscription(notification);
        }
        return;
    }
    if (sipc_str_same(method, "SUBSCRIBE") && owner->out_subscription != nullptr) {
        sua_out_subscription* subscription = owner->out_subscription;
        // Below 200 covers both no response (0) and a provisional one such as 180: the SUBSCRIBE
        // ended without a final answer.
        if (status < 200) {
            sua_event_post(sua_event_for_out_subscription(SUA_SUBSCRIBE_4XX, subscription,
                                                          owner->dialog, transaction));
            releaseOutSubscription(subscription);
        } else if (status != 401 && status != 407) {
            // With a final answer other than 401 or 407, the record goes only if the request
            // carried Expires "0", which ends a subscription. The text must match exactly; after a
            // SUBSCRIBE with Expires "600" this handler leaves the record in place.
            const char* expires = sua_header_value(transaction->request, "expires");
            if (expires != nullptr && std::strcmp(expires, "0") == 0)
                releaseOutSubscription(subscription);
        }
    }
}

void cb_transport_error(int kind, sipc_transaction_record* transaction, int) {
    SIPC_TRACE(4, "cb_transport_error (id=%i)\r\n", transaction->transactionid);
    // Done ahead of the kind check, so a transport error on an INVITE or server transaction also
    // brings its call to the release pass.
    touchOwnerCall(transaction);
    if (kind != SIPC_KIND_NICT) return;
    sua_transaction_owner* owner = sua_transaction_owner_of(transaction);
    if (owner == nullptr) return;
    const char* method = sua_transaction_method(transaction);
    if (method == nullptr) return;
    if (sipc_str_same(method, "NOTIFY") && owner->in_subscription != nullptr)
        releaseInSubscription(owner->in_subscription);
    else if (sipc_str_same(method, "SUBSCRIBE") && owner->out_subscription != nullptr)
        releaseOutSubscription(owner->out_subscription);
}

void sua_report_registration_failure(sipc_transaction_record* transaction, sipc_message_record*) {
    sua_reg_rec* registration = nullptr;
    // A nonzero result means no registration goes with this transaction, and then nothing is
    // posted.
    if (sua_reg_find_by_transaction(&registration, transaction) != 0) return;
    sua_event_post(sua_event_for_registration(SUA_REGISTRATION_FAILURE, registration, transaction));
}

namespace {

// The handlers the layer installs, reached through touchingHandler.
sipc_message_handler g_handlers[SIPC_CALLBACK_KINDS];

// The kind indexes g_handlers unchecked. That holds because sua_install_callbacks registers this
// function only for kinds whose table entry is not null.
int touchingHandler(int kind, sipc_transaction_record* transaction, sipc_message_record* message) {
    // Touching first notes the call the owner names now, whatever the handler then changes in the
    // owner or the dialog.
    touchOwnerCall(transaction);
    return g_handlers[kind](kind, transaction, message);
}

// The machines' counters are items of line 0 of the line-state share, under the same
// numbers.
constexpr bool sameNumber(sipc_counter counter, voip_line_state_code code) {
    // The operands have different types, so both are cast to unsigned to compare their plain
    // numbers.
    return static_cast<unsigned>(counter) == static_cast<unsigned>(code);
}
// These checks stop the build if the two numberings drift apart. A counter added to the machines
// needs its own line here, as countInLineState passes the number on without translating it.
static_assert(sameNumber(SIPC_COUNT_INVITE_RETRANSMISSION_RECEIVED,
                         VOIP_LS_INVITE_RETRANSMISSION_RECEIVED));
static_assert(sameNumber(SIPC_COUNT_REQUEST_RETRANSMISSION_RECEIVED,
                         VOIP_LS_REQUEST_RETRANSMISSION_RECEIVED));
static_assert(sameNumber(SIPC_COUNT_RESPONSE_RETRANSMISSION_RECEIVED,
                         VOIP_LS_RESPONSE_RETRANSMISSION_RECEIVED));
static_assert(sameNumber(SIPC_COUNT_INVITE_RETRANSMISSION_SENT,
                         VOIP_LS_INVITE_RETRANSMISSION_SENT));
static_assert(sameNumber(SIPC_COUNT_REQUEST_RETRANSMISSION_SENT,
                         VOIP_LS_REQUEST_RETRANSMISSION_SENT));
static_assert(sameNumber(SIPC_COUNT_INVITE_RESPONSE_RESENT, VOIP_LS_INVITE_RESPONSE_RESENT));
static_assert(sameNumber(SIPC_COUNT_CALLS_FAILED_TIMEOUT, VOIP_LS_CALLS_FAILED_TIMEOUT));
static_assert(sameNumber(SIPC_COUNT_CALLS_FAILED_OTHER, VOIP_LS_CALLS_FAILED_OTHER));

void countInLineState(sipc_counter counter) {
    voip_line_state_share_id_set(0, counter, nullptr);
}

}  // namespace

// Walks every message kind, so none keeps a handler from before. g_handlers is shared by all
// contexts; a second install writes the same entries again.
int sua_install_callbacks(sipc_context* context) {
    for (int kind = 0; kind < SIPC_CALLBACK_KINDS; ++kind) {
        sipc_message_handler handler = traceOnly;
        switch (kind) {
            case SIPCB_ICT_ACK_OUT_AGAIN:
            case SIPCB_ICT_TIMEOUT:
            case SIPCB_NICT_TIMEOUT:
                // These kinds get no handler in the context, so they are neither traced nor touch
                // the call.
                handler = nullptr;
                break;
            case SIPCB_ICT_1XX_IN:
            case SIPCB_NICT_1XX_IN:
                handler = onResponse1xx;
                break;
            case SIPCB_ICT_2XX_IN:
            case SIPCB_NICT_2XX_IN:
                handler = onResponse2xx;
                break;
            case SIPCB_ICT_3XX_IN:
            case SIPCB_ICT_4XX_IN:
            case SIPCB_ICT_5XX_IN:
            case SIPCB_ICT_6XX_IN:
            case SIPCB_NICT_3XX_IN:
            case SIPCB_NICT_4XX_IN:
            case SIPCB_NICT_5XX_IN:
            case SIPCB_NICT_6XX_IN:
                handler = onFinalFailure;
                break;
            case SIPCB_IST_1XX_OUT:
            case SIPCB_IST_2XX_OUT:
            case SIPCB_IST_3XX_OUT:
            case SIPCB_IST_4XX_OUT:
            case SIPCB_IST_5XX_OUT:
            case SIPCB_IST_6XX_OUT:
            case SIPCB_NIST_1XX_OUT:
            case SIPCB_NIST_2XX_OUT:
            case SIPCB_NIST_3XX_OUT:
            case SIPCB_NIST_4XX_OUT:
            case SIPCB_NIST_5XX_OUT:
            case SIPCB_NIST_6XX_OUT:
                handler = cb_snd123456xx;
                break;
            case SIPCB_NIST_REGISTER_IN:
                handler = cb_rcvregister;
                break;
            case SIPCB_NIST_CANCEL_IN:
                handler = cb_rcvcancel;
                break;
            case SIPCB_NIST_BYE_IN:
            case SIPCB_NIST_OPTIONS_IN:
            case SIPCB_NIST_INFO_IN:
            case SIPCB_NIST_NOTIFY_IN:
            case SIPCB_NIST_SUBSCRIBE_IN:
            case SIPCB_NIST_OTHER_IN:
                // One handler serves these six kinds and tells them apart by the request's method
                // text, not by kind.
                handler = cb_rcvunkrequest;
                break;
            default:
                break;
        }
        // The table entry is written before touchingHandler is registered for the kind, so the
        // forwarder finds its target from the first report on.
        g_handlers[kind] = handler;
        sipc_context_set_message_handler(context, kind,
                                         handler != nullptr ? touchingHandler : nullptr);
    }
    for (int kind = 0; kind < SIPC_TX_KINDS; ++kind) {
        // Set for every transaction kind because the unlinking and the touch are needed for all of
        // them; the handlers do the narrowing themselves.
        sipc_context_set_kill_handler(context, kind, cb_nict_kill_transaction);
        sipc_context_set_transport_error_handler(context, kind, cb_transport_error);
    }
    sipc_context_set_send_handler(context, cb_send_to_transport);
    sipc_context_set_counter_handler(context, countInLineState);
    return 0;
}
