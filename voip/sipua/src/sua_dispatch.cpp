// Incoming message dispatch: the worker's wait, the parsing and routing of each received
// message, and what becomes of a response no transaction took.
#include "sipua/sua_dispatch.h"

#include <sys/select.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "callmgr/line_state_share.h"
#include "sipcore/alloc.h"
#include "sipcore/auth.h"
#include "sipcore/context.h"
#include "sipcore/dialog.h"
#include "sipcore/event.h"
#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/parser.h"
#include "sipcore/serializer.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipcore/via.h"
#include "sipua/sua.h"
#include "sipua/sua_callback.h"
#include "sipua/sua_events.h"
#include "sipua/sua_records.h"
#include "sipua/sua_request.h"
#include "sipua/sua_response.h"
#include "sipua/sua_services.h"
#include "sipua/sua_stateless.h"
#include "sipua/sua_utils.h"
#include "sua_dispatch_detail.h"
#include "sua_internal.h"
#include "sua_resend.h"

namespace {

// Waits for network input and carries each received message from raw text to the place that
// handles it. The wait lets the transports read. Dispatch then parses the bytes, answers an
// unreadable or unservable request without a transaction, and offers the rest to the transaction
// layer. What no transaction takes is handled under the lock: a response is compared with the
// known calls, a request goes to the handler for unmatched ones. The last two functions match a
// CANCEL to its transaction and send error answers.
constexpr const char* kTraceSource = "sua_dispatch";
constexpr const char* kAllowEvents = "dialog, message-summary, refer, reg, ua-profile";
// This list is both sent as the Allow header and read by servedMethod, which splits it at a comma
// followed by one space, so the separators must keep that form.
constexpr const char* kAllow =
    "INVITE, ACK, OPTIONS, BYE, CANCEL, UPDATE, INFO, SUBSCRIBE, NOTIFY, MESSAGE, PRACK, REFER";
constexpr int kDrainChunk = 499;

// Takes over the message and destroys it after one sending, whatever the result; there is no
// transaction to send it again.
void sendOnce(sipc_message_record* message, int socket) {
    cb_send_to_transport(nullptr, message, nullptr, 0, socket);
    sipc_message_destroy(message);
}

// A 2xx from a fork that never answered before: acknowledge it and end that dialog at
// once, outside any transaction.
void endForkedAnswer(sua_call_rec* call, const sipc_message_record* response, int socket) {
    SIPC_TRACE(4, "sending ACK for 2xx out of transaction.\r\n");
    sipc_dialog_record* dialog = nullptr;
    if (sipc_dialog_new_as_caller(&dialog, response) != 0) {
        SIPC_TRACE(2, "Cannot build dialog for 200ok.\r\n");
        return;
    }
    const char* transport = sua_via_transport(response);
    if (transport == nullptr) transport = "UDP";
    sipc_message_record* ack = nullptr;
    if (sua_build_dialog_request(&ack, "ACK", dialog, transport, socket) == 0) {
        // The caller has already made sure that invite_client is not null. The ACK repeats the
        // proxy credentials of the INVITE, since a proxy cannot challenge an ACK.
        if (call->invite_client->request != nullptr)
            sua_copy_proxy_authorizations(call->invite_client->request, ack);
        sipc_message_mark_dirty(ack);
        sendOnce(ack, socket);
    }
    // The number is raised only after the ACK is built, because an ACK carries the CSeq number of
    // its INVITE while a BYE needs a higher one.
    dialog->local_cseq += 4;
    sipc_message_record* bye = nullptr;
    if (sua_build_dialog_request(&bye, "BYE", dialog, transport, socket) == 0) {
        sipc_message_add_header(bye, "Allow-Events", kAllowEvents);
        sipc_message_add_allow(bye, kAllow);
        sendOnce(bye, socket);
    }
    // This dialog was made just for the two messages and is never linked to the call.
    sipc_dialog_destroy(dialog);
}

// Only a 2xx to an INVITE matters here. A To tag known to one of the call's dialogs means a
// repeated answer; failing that, the From tag of the call's INVITE means a new fork. The dialogs
// must be checked first, as a repeated answer carries the same From tag too.
void unmatchedResponse(const sipc_message_record* response, int socket) {
    const bool considered = response->cseq != nullptr && response->cseq->method != nullptr &&
                            std::strcmp(response->cseq->method, "INVITE") == 0 &&
                            response->to != nullptr && response->from != nullptr &&
                            response->status >= 200 && response->status <= 299;
    if (!considered) return;
    const char* toTag = sipc_name_addr_tag(response->to);
    for (sua_call_rec* call = sua.calls; call != nullptr; call = call->next) {
        if (call->id <= 0 || call->dialogs == nullptr || call->invite_client == nullptr) continue;
        for (sua_dialog_rec* dialog = call->dialogs; dialog != nullptr; dialog = dialog->next) {
            if (dialog->id <= 0 || dialog->dialog == nullptr ||
                !sipc_str_same(dialog->dialog->remote_tag, toTag))
                continue;
            SIPC_TRACE(4, "2xx restransmission receveid.\r\n");
            const sipc_message_record* ack = dialog->stored_ack;
            // The stored ACK is repeated only for the same CSeq number and before the deadline, so
            // the 2xx of another INVITE in this dialog does not get the wrong ACK.
            if (ack != nullptr && ack->cseq != nullptr && ack->cseq->number != nullptr &&
                response->cseq->number != nullptr &&
                sipc_str_icmp(ack->cseq->number, response->cseq->number) == 0 &&
                sipc_timeval_before(sua_now(), dialog->ack_deadline)) {
                // The dialog keeps its stored ACK for further repeats, so it is sent directly and
                // not through sendOnce, which would destroy it.
                cb_send_to_transport(nullptr, dialog->stored_ack, nullptr, 0, socket);
                SIPC_TRACE(4, "ACK restransmission sent.\r\n");
            }
            // The search ends here even when no ACK was sent, or the answer would be taken for a
            // new fork and ended with a BYE.
            return;
        }
        const sipc_name_addr* from = call->invite_client->from;
        if (sipc_str_same(sipc_name_addr_tag(from), sipc_name_addr_tag(response->from))) {
            endForkedAnswer(call, response, socket);
            return;
        }
    }
    SIPC_TRACE(4, "Incoming 2xx has no relations with current calls: Message discarded.\r\n");
}

// Types the event of a received message and counts it; false for a request without
// method.
bool typeAndCount(sipc_event_record* event) {
    const sipc_message_record* message = event->sip;
    unsigned code = VOIP_LS_OTHER_REQUEST_RECEIVED;
    if (message->status != 0) {
        code = VOIP_LS_RESPONSE_RECEIVED;
    } else if (message->method == nullptr) {
        // The event is left untyped and uncounted; the caller destroys it.
        return false;
    } else if (std::strcmp(message->method, "INVITE") == 0) {
        code = VOIP_LS_INVITE_RECEIVED;
    }
    event->type = sipc_event_type_incoming(message);
    voip_line_state_share_id_set(0, code, nullptr);
    return true;
}

// The status and reason of the answer to a request that cannot be read.
struct Refusal {
    int status;
    std::string reason;
};

Refusal refusalOf(const sipc_parse_fault& fault) {
    switch (fault.kind) {
        case SIPC_FAULT_START_LINE:
            return {400, "Bad Request Line"};
        case SIPC_FAULT_REQUEST_URI:
            return {400, "Bad Request-URI"};
        case SIPC_FAULT_URI_TOO_LONG:
            return {414, sipc_reason_phrase_for(414)};
        case SIPC_FAULT_URI_SCHEME:
            return {416, sipc_reason_phrase_for(416)};
        case SIPC_FAULT_VERSION:
            return {505, sipc_reason_phrase_for(505)};
        case SIPC_FAULT_HEADER:
            // The header's name goes into the reason: a fault in "Via" gives "Bad Via Header".
            return {400, fault.header != nullptr ? std::string("Bad ") + fault.header + " Header"
                                                 : std::string("Bad Header")};
        case SIPC_FAULT_CSEQ_METHOD:
            return {400, "CSeq Method Mismatch"};
        case SIPC_FAULT_BODY_LENGTH:
            return {400, "Content-Length Larger Than Body"};
        case SIPC_FAULT_BODY:
            return {400, "Bad Body"};
        case SIPC_FAULT_TOO_LARGE:
            return {SUA_TOO_LARGE_STATUS, SUA_TOO_LARGE_REASON};
        default:
            return {400, sipc_reason_phrase_for(400)};
    }
}

// True when the request text's method is one the layer serves (those its Allow names);
// the method is the start line's first word.
bool servedMethod(std::string_view text) {
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
    // For "OPTIONS sip:a SIP/2.0" this gives "OPTIONS". Line ends stop the word as well, so a
    // broken start line does not run into the headers.
    const std::string_view method = text.substr(0, text.find_first_of(" \r\n"));
    for (std::string_view rest = kAllow; !rest.empty();) {
        const std::size_t comma = rest.find(", ");
        // Whole names are compared with case, so "INV" or "invite" is not served. At the last name
        // comma is npos, which makes substr take all that is left.
        if (rest.substr(0, comma) == method) return true;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
    return false;
}

// A request that parses but cannot be served is answered without a transaction and
// goes no further: a Request-URI of a scheme the layer cannot reach (416), or a request
// without its Via, From, To, Call-ID or CSeq (which cannot be answered at all).
bool servable(const sipc_message_record* request, std::string_view text, int socket,
              const char* host, int port) {
    if (request->via_list.first == nullptr || request->from == nullptr || request->to == nullptr ||
        request->call_id == nullptr || request->cseq == nullptr) {
        // An answer copies these headers from the request, so without them the message can only be
        // dropped.
        SIPC_TRACE(2, "sua: request without Via, From, To, Call-ID or CSeq dropped\n");
        return false;
    }
    const char* scheme = request->req_uri.scheme;
    if (sipc_str_icmp(scheme, "sip") == 0 || sipc_str_icmp(scheme, "sips") == 0 ||
        sipc_str_icmp(scheme, "tel") == 0)
        return true;
    SIPC_TRACE(2, "sua: Request-URI scheme %s not supported\n", scheme);
    sua_stateless_answer(text, 416, sipc_reason_phrase_for(416), socket, host, port);
    return false;
}

}  // namespace

// Runs up to the given number of rounds and returns 0 when they are done or the layer is stopping.
// A timeout counts as a round, an interrupted wait does not.
int sua_wait_and_read(int cycles, int seconds, int microseconds) {
    int done = 0;
    while (done < cycles && sua_stop_state() == SUA_RUNNING) {
        fd_set readable;
        fd_set writable;
        // The sets are filled anew in every round, because select overwrites them with what is
        // ready.
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        int highest = -1;
        for (sua_tl_desc* transport : sua_transport_table)
            if (transport != nullptr) transport->fill_fdset(&readable, &writable, &highest);
        const int wake = sua_pipe_read_fd(sua.wakeup_pipe);
        // FD_SET on a descriptor of FD_SETSIZE or more would write outside the set, so such a pipe
        // is not watched.
        if (wake >= 0 && wake < FD_SETSIZE) {
            FD_SET(wake, &readable);
            if (wake > highest) highest = wake;
        }
        // This is rebuilt each time too, since select may change it. A -1 in either part means
        // waiting without limit, and the value is then not passed at all.
        timeval timeout{seconds, microseconds};
        const bool forever = seconds == -1 || microseconds == -1;
        const int ready =
            select(highest + 1, &readable, &writable, nullptr, forever ? nullptr : &timeout);
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            // While the layer is stopping, a failed wait is no error: the round is counted and the
            // loop ends on its own condition.
            if (sua_stop_state() == SUA_RUNNING) return SUA_SELECT_FAILED;
        } else if (ready > 0) {
            if (wake >= 0 && FD_ISSET(wake, &readable)) {
                // The bytes carry no meaning beyond the wake-up. Any left over keep the pipe
                // readable, so the next wait returns at once.
                char discard[kDrainChunk];
                (void)!sua_pipe_recv(sua.wakeup_pipe, discard, sizeof discard);
            }
            // The state is read again because the stop may have come during the wait; the
            // transports are then left alone.
            if (sua_stop_state() == SUA_RUNNING) {
                for (sua_tl_desc* transport : sua_transport_table)
                    if (transport != nullptr) transport->read_message(&readable, &writable);
            }
        }
        ++done;
    }
    return 0;
}

// Returns 0 once the message has been handed on, the parser's code when it cannot be read, -4 when
// memory is short and -5 for a request that is not served.
int sua_dispatch_incoming(const char* buffer, std::size_t length, int socket, const char* host,
                          int port) {
    sipc_message_record* message = nullptr;
    if (sipc_message_create(&message) != 0) return -4;
    sipc_parse_fault fault{};
    const int parsed = sipc_message_parse_text_fault(message, buffer, length, &fault);
    if (parsed != 0) {
        SIPC_TRACE(2, "could not parse message\n");
        sipc_message_destroy(message);
        if (fault.kind != SIPC_FAULT_NONE) {
            Refusal refusal = refusalOf(fault);
            // A method this side does not serve is refused for that, whatever else its
            // headers hold (RFC 3261 section 8.2.1): an unknown method with a header the
            // records cannot hold (such as an escaped NUL in a quoted string) gets 501.
            const std::string_view text(buffer, length);
            // Only these faults lie behind the start line, so only then can the method be relied
            // on to choose 501 over the fault's own status.
            const bool startLineRead = fault.kind == SIPC_FAULT_HEADER ||
                                       fault.kind == SIPC_FAULT_BODY_LENGTH ||
                                       fault.kind == SIPC_FAULT_BODY;
            if (startLineRead && !servedMethod(text)) refusal = {501, sipc_reason_phrase_for(501)};
            sua_stateless_answer(std::string_view(buffer, length), refusal.status,
                                 refusal.reason.c_str(), socket, host, port);
        }
        return parsed;
    }
    // Responses have a status other than 0 and skip this check, which concerns requests alone.
    if (message->status == 0 &&
        !servable(message, std::string_view(buffer, length), socket, host, port)) {
        sipc_message_destroy(message);
        return -5;
    }
    auto* event = static_cast<sipc_event_record*>(sipc_mem_alloc(sizeof(sipc_event_record)));
    if (event == nullptr) {
        sipc_message_destroy(message);
        return -4;
    }
    event->type = TXE_UNKNOWN;
    event->transactionid = 0;
    // From here on the message is released through the event; no path below destroys it
    // separately.
    event->sip = message;
    if (message->call_id != nullptr && message->call_id->local_part != nullptr)
        SIPC_TRACE(4, "MESSAGE REC. CALLID:%s\n", message->call_id->local_part);
    if (sua.message_hook != nullptr) sua.message_hook(message, 1);
    if (!typeAndCount(event)) {
        sipc_event_destroy(event);
        return -5;
    }
    SIPC_TRACE(4, "Message received from: %s:%i\n", host, port);
    // The sender's address is noted in the Via before routing, so that whoever takes the event
    // already finds it there.
    sipc_message_mark_via_source(message, host, port);
    // A result of 0 means a transaction took the event, which must then not be touched here any
    // more.
    if (sipc_context_route_event(sua.sipc, event) == 0) return 0;
    SIPC_TRACE(4, "This is a request\n");
    // The lock is held until the function returns, as both handlers work on the shared call
    // records.
    SuaLockScope lock;
    if (message->status != 0) {
        unmatchedResponse(message, socket);
        sipc_event_destroy(event);
    } else {
        // The event passes to the handler and is not destroyed here, unlike that of a response.
        sua_dispatch_detail::unmatchedRequest(event, socket);
    }
    return 0;
}

// Returns 0 for a match, -1 for none and -5 when there is no CANCEL or it has no Via.
int sua_cancel_matches(const sipc_transaction_record* transaction,
                       const sipc_message_record* cancel) {
    sipc_via_record* via = nullptr;
    if (cancel == nullptr || sipc_message_via_at(cancel, 0, &via) < 0 || via == nullptr) return -5;
    if (transaction == nullptr || transaction->top_via == nullptr) return -1;
    const sipc_param_record* ours = sua_param(&transaction->top_via->params, "branch");
    const sipc_param_record* theirs = sua_param(&via->params, "branch");
    // Two branches decide alone: the same text matches, anything else does not, whatever the other
    // headers say.
    if (ours != nullptr && theirs != nullptr)
        return ours->value != nullptr && theirs->value != nullptr &&
                       std::strcmp(ours->value, theirs->value) == 0
                   ? 0
                   : -1;
    // If just one side has a branch, they cannot belong together. With none on either side,
    // Call-ID, both tags and the top Via must all agree, as for older peers that send no branch.
    if (ours != nullptr || theirs != nullptr) return -1;
    const bool same = sipc_call_id_compare(transaction->call_id, cancel->call_id) == 0 &&
                      sipc_to_same_tag(transaction->to, cancel->to) == 0 &&
                      sipc_name_addr_same_tag(transaction->from, cancel->from) == 0 &&
                      sipc_via_compare(transaction->top_via, via) == 0;
    return same ? 0 : -1;
}

void sua_send_error_answer(sua_dialog_rec* dialog, sipc_transaction_record* transaction,
                           const sipc_message_record* request, int status, const char* reason) {
    // The owner data goes first, before any check, so it is released even when no answer is sent.
    sua_transaction_owner_free(transaction);
    if (request == nullptr || transaction == nullptr) return;
    // An INVITE gets no answer here for a status from 101 to 298, such as 180 or 200; another
    // method with the same status does.
    if (status >= 101 && status <= 298 && request->method != nullptr &&
        std::strcmp(request->method, "INVITE") == 0)
        return;
    sipc_message_record* response = nullptr;
    if (_sua_build_response_default(&response, dialog != nullptr ? dialog->dialog : nullptr, status,
                                    request) != 0)
        return;
    if (reason != nullptr) {
        // The old reason is released only once the copy exists, so the default phrase stays when
        // memory is short.
        if (char* text = sipc_str_duplicate(reason)) {
            sipc_mem_release(response->reason);
            sipc_message_reason_set(response, text);
        }
    }
    sipc_message_add_content_length(response, "0");
    // Tells the peer to wait 10 seconds before it tries again.
    if (status == 500) sipc_message_add_header(response, "Retry-After", "10");
    // The response is destroyed here only if the queue refused it; once queued it belongs to the
    // transaction.
    if (sua_transaction_queue_message(transaction, response) != 0) sipc_message_destroy(response);
    sua_wakeup();
}
