// Steps shared by the four transaction state machines.
#include "machine_steps.h"

#include <strings.h>

#include <cstring>

#include "sipcore/context.h"
#include "sipcore/default_port.h"
#include "sipcore/event.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/url.h"
#include "sipcore/via.h"
#include "tx_lookup.h"

namespace {

constexpr const char* kTraceSource = "sipc_transaction";

}  // namespace

namespace sipc_detail {

// The handler's result is passed on unchanged, so -1 can mean either a missing handler or the
// handler's own answer.
int sendThroughContext(sipc_transaction_record* transaction, sipc_message_record* message,
                       const char* host, int port, int socket) {
    sipc_context* context = transaction->context;
    if (context == nullptr || context->send_handler == nullptr) {
        SIPC_TRACE(1, "no send handler for transaction %i\n", transaction->transactionid);
        return -1;
    }
    return context->send_handler(transaction, message, host, port, socket);
}

// The state is set first, so the kill handler already finds the transaction terminated.
void terminate(sipc_transaction_record* transaction, sipc_tx_state terminated) {
    transaction->state = terminated;
    sipc_raise_kill(transaction->kind, transaction);
}

// The error is reported while the transaction still has its old state; the kill handler follows as
// the last step.
void failTransport(sipc_transaction_record* transaction, int error, sipc_tx_state terminated) {
    sipc_raise_transport_error(transaction->kind, transaction, error);
    terminate(transaction, terminated);
}

void keepResponse(sipc_transaction_record* transaction, sipc_message_record* response) {
    // Storing the response that is already kept must not free it, hence the pointer comparison.
    if (transaction->last_response != response) sipc_message_destroy(transaction->last_response);
    transaction->last_response = response;
}

// The request is stored in every case. What depends on the checks below is whether the
// transaction's own copies of Via, Call-ID, From, To and CSeq are dropped in favour of the headers
// inside that request.
void takeRequest(sipc_transaction_record* transaction, sipc_event_record* event) {
    sipc_message_record* request = event->sip;
    transaction->request = request;
    // The copies give way only to the very message they came from, while it still
    // carries the same headers.
    sipc_via_record* via = nullptr;
    // One difference is enough to keep the copies: another message than the key source, a missing
    // header, or a changed branch, Call-ID, tag or CSeq. Without this, a request altered since the
    // copies were made would change what the transaction is matched by.
    if (transaction->keys_shared || request == nullptr || request != transaction->key_source ||
        sipc_message_via_at(request, 0, &via) < 0 || via == nullptr || request->from == nullptr ||
        request->to == nullptr || request->cseq == nullptr || request->call_id == nullptr ||
        !sipc_str_same(sipc_via_branch(via), sipc_via_branch(transaction->top_via)) ||
        sipc_call_id_compare(transaction->call_id, request->call_id) != 0 ||
        sipc_name_addr_same_tag(transaction->from, request->from) != 0 ||
        sipc_name_addr_same_tag(transaction->to, request->to) != 0 ||
        sipc_cseq_match(transaction->cseq, request->cseq) != 0)
        return;
    // The old pointers are saved here because pointKeysAt overwrites the fields, and the copies
    // can be freed only after that.
    sipc_via_record* ownVia = transaction->top_via;
    sipc_call_id_record* ownCallId = transaction->call_id;
    sipc_name_addr* ownFrom = transaction->from;
    sipc_name_addr* ownTo = transaction->to;
    sipc_cseq_record* ownCseq = transaction->cseq;
    // The receive path may be matching a repeat against the copies right now: they go
    // only once the transaction points past them (under its list's mutex).
    pointKeysAt(transaction, request, via);
    sipc_via_destroy(ownVia);
    sipc_call_id_destroy(ownCallId);
    sipc_name_addr_destroy(ownFrom);
    sipc_name_addr_destroy(ownTo);
    sipc_cseq_destroy(ownCseq);
}

// Needs a response whose property is still cached, meaning its text matches its headers; otherwise
// the full record stays. Afterwards last_response is null and LastResponse builds its record from
// sent_response.
void keepSentText(sipc_transaction_record* transaction) {
    sipc_message_record* sent = transaction->last_response;
    if (sent == nullptr || sent->property != SIPC_PROPERTY_CACHED || sent->cached_text == nullptr ||
        sent->cached_length <= 0)
        return;
    sipc_mem_release(transaction->sent_response);
    transaction->sent_response = sent->cached_text;
    transaction->sent_response_length = sent->cached_length;
    transaction->sent_response_status = sent->status;
    // The text now belongs to the transaction. Clearing the pointer keeps sipc_message_destroy
    // from freeing it along with the record.
    sent->cached_text = nullptr;
    sent->cached_length = 0;
    sipc_message_destroy(sent);
    transaction->last_response = nullptr;
}

void count(const sipc_transaction_record* transaction, sipc_counter counter) {
    const sipc_context* context = transaction->context;
    if (context != nullptr && context->counter_handler != nullptr)
        context->counter_handler(counter);
}

void armTimer(sipc_timeval* due, int ms) {
    sipc_clock_now(due);
    sipc_timeval_add_ms(due, ms);
}

void disarmTimer(int* ms, sipc_timeval* due) {
    *ms = -1;
    sipc_timeval_disarm(due);
}

// The protocol text is borrowed from the Via and is valid only as long as the message keeps that
// header.
int viaTransport(const sipc_message_record* message, const char** protocol) {
    *protocol = nullptr;
    sipc_via_record* via = nullptr;
    const int found = sipc_message_via_at(message, 0, &via);
    // A lookup that succeeds but yields no Via is turned into -1, so callers need to test only for
    // a negative result.
    if (found < 0 || via == nullptr) return found < 0 ? found : -1;
    *protocol = via->protocol;
    return 0;
}

// A null protocol counts as unreliable, as does UDP or any name not listed.
bool isReliableTransport(const char* protocol) {
    if (protocol == nullptr) return false;
    return strcasecmp(protocol, "TCP") == 0 || strcasecmp(protocol, "TLS") == 0 ||
           strcasecmp(protocol, "SCTP") == 0;
}

// A 302 gives 0, a 486 gives 1 and a 503 gives 2. The last case takes 6xx but also anything
// outside 300 to 599, so callers should pass final failure statuses only.
int finalClassOffset(int status) {
    if (status >= 300 && status <= 399) return 0;
    if (status >= 400 && status <= 499) return 1;
    if (status >= 500 && status <= 599) return 2;
    return 3;
}

int methodKindOffset(const char* method) {
    // The index in this table is the returned offset, so the order must follow the callback kinds.
    // A new name also needs a higher kOther, which is both the loop bound and the fallback.
    static constexpr const char* kMethods[] = {"REGISTER", "BYE",    "OPTIONS",  "INFO",
                                               "CANCEL",   "NOTIFY", "SUBSCRIBE"};
    constexpr int kOther = 7;
    if (method == nullptr) return kOther;
    for (int i = 0; i < kOther; ++i) {
        // SIP method names are case-sensitive: "BYE" gives 1, while "bye" falls through to 7.
        if (std::strcmp(method, kMethods[i]) == 0) return i;
    }
    return kOther;
}

// Only the first Route is looked at, and one without "lr" is ignored. With "lr", host and port
// both come from the Route and maddr is not consulted.
void clientDestination(const sipc_message_record* message, char* host, int host_size, int* port) {
    const sipc_url* target = &message->req_uri;
    const char* name = target->host;
    sipc_name_addr* route = nullptr;
    sipc_param_record* lr = nullptr;
    sipc_param_record* maddr = nullptr;
    if (sipc_message_route_at(message, 0, &route) >= 0 && route != nullptr &&
        sipc_param_list_find(&route->url.params, "lr", &lr) == 0) {
        target = &route->url;
        name = target->host;
    } else if (sipc_param_list_find(&target->params, "maddr", &maddr) == 0 &&
               maddr->value != nullptr) {
        // maddr replaces the host only; the port still comes from the request URI. A URI with port
        // 5070 and a maddr is sent to the maddr host at 5070.
        name = maddr->value;
    }
    // host_size must be at least 1: with 0 the subtraction would turn into a huge length after the
    // cast.
    sipc_str_copy_n(host, name, static_cast<std::size_t>(host_size - 1));
    *port = target->port != 0 ? target->port : SIPC_DEFAULT_PORT;
}

}  // namespace sipc_detail

namespace sipc_detail {

// Any result other than 0 counts as a failure, positive ones included. After false the kill
// handler has run, so callers return without further steps.
bool sendServerResponse(sipc_transaction_record* transaction, sipc_message_record* response,
                        sipc_tx_state terminated) {
    const int sent = sipc_transaction_send_response(transaction, response);
    if (sent == 0) return true;
    failTransport(transaction, sent, terminated);
    return false;
}

namespace {

// A response kept as the text that went out, in a record of its own for the send: that
// text, its status, and the first Via and CSeq of the request it answers (which it
// repeats), for where it goes and what it answers. Null when memory is short.
sipc_message_record* sentTextRecord(const sipc_transaction_record* transaction) {
    sipc_message_record* again = nullptr;
    if (sipc_message_create(&again) != 0) return nullptr;
    again->status = transaction->sent_response_status;
    again->version = sipc_str_duplicate("SIP/2.0");
    // The line is taken from the request, if there is one, so that the answer stays on the same
    // line.
    again->line = transaction->request != nullptr ? transaction->request->line : 0;
    sipc_via_record* via = nullptr;
    sipc_cseq_record* cseq = nullptr;
    again->cached_text = sipc_str_duplicate_n(
        transaction->sent_response, static_cast<std::size_t>(transaction->sent_response_length));
    if (again->version == nullptr || again->cached_text == nullptr ||
        sipc_via_copy(transaction->top_via, &via) != 0 ||
        sipc_list_insert_at(&again->via_list, via, 0) < 0 ||
        (transaction->cseq != nullptr && sipc_cseq_copy(transaction->cseq, &cseq) != 0)) {
        // Once inserted, the Via belongs to the record and is freed with it. An empty list means
        // the insert did not happen, so the Via has to be freed separately.
        if (via != nullptr && again->via_list.count == 0) sipc_via_destroy(via);
        sipc_message_destroy(again);
        return nullptr;
    }
    again->cseq = cseq;
    again->cached_length = transaction->sent_response_length;
    again->property = SIPC_PROPERTY_CACHED;
    return again;
}

}  // namespace

LastResponse::LastResponse(const sipc_transaction_record* transaction)
    : message_(transaction->last_response), made_(false) {
    // A kept record takes precedence; the text is used only when keepSentText has given the record
    // up.
    if (message_ == nullptr && transaction->sent_response != nullptr) {
        message_ = sentTextRecord(transaction);
        made_ = true;
    }
}

LastResponse::~LastResponse() {
    // A record taken from last_response still belongs to the transaction; only one made for this
    // send is freed.
    if (made_) sipc_message_destroy(message_);
}

void answerRepeatedRequest(sipc_transaction_record* transaction, sipc_event_record* event,
                           const RepeatReport& report, sipc_tx_state terminated) {
    sipc_message_destroy(event->sip);
    // The repetition has been freed, so the event must not keep pointing at it. The callback below
    // gets the first request instead.
    event->sip = nullptr;
    count(transaction, report.counter_in);
    sipc_raise_message_callback(report.kind_again, transaction, transaction->request);
    // Read after the callback, so a response stored by that callback is the one sent. The object
    // has to outlive the callbacks below, which receive its record; a record made from text is
    // gone once this function returns.
    const LastResponse again(transaction);
    sipc_message_record* last = again.get();
    // With no response yet, the repetition is only counted and reported. After a failed send the
    // transaction has terminated, so nothing more is raised.
    if (last == nullptr || !sendServerResponse(transaction, last, terminated)) return;
    // A repeated provisional response such as 180 has its own callback and does not raise the
    // resent counter.
    if (last->status >= 100 && last->status <= 199) {
        sipc_raise_message_callback(report.kind_1xx, transaction, last);
        return;
    }
    count(transaction, report.counter_resent);
    // A 200 is reported with kind_2xx_again, a 486 with kind_final_again.
    const bool success = last->status >= 200 && last->status <= 299;
    sipc_raise_message_callback(success ? report.kind_2xx_again : report.kind_final_again,
                                transaction, last);
}

}  // namespace sipc_detail
