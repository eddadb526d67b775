// Steps shared by the four transaction state machines.
#include "machine_steps.h"

#include <strings.h>

#include <cstring>

#include "sipcore/context.h"
#include "sipcore/default_port.h"
#include "sipcore/event.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/url.h"
#include "sipcore/via.h"

namespace {

constexpr const char* kTraceSource = "sipc_transaction";

}  // namespace

namespace sipc_detail {

int sendThroughContext(sipc_transaction_record* transaction, sipc_message_record* message,
                       const char* host, int port, int socket) {
    sipc_context* context = transaction->context;
    if (context == nullptr || context->send_handler == nullptr) {
        SIPC_TRACE(1, "no send handler for transaction %i\n", transaction->transactionid);
        return -1;
    }
    return context->send_handler(transaction, message, host, port, socket);
}

void terminate(sipc_transaction_record* transaction, sipc_tx_state terminated) {
    transaction->state = terminated;
    sipc_raise_kill(transaction->kind, transaction);
}

void failTransport(sipc_transaction_record* transaction, int error, sipc_tx_state terminated) {
    sipc_raise_transport_error(transaction->kind, transaction, error);
    terminate(transaction, terminated);
}

void keepResponse(sipc_transaction_record* transaction, sipc_message_record* response) {
    if (transaction->last_response != response) sipc_message_destroy(transaction->last_response);
    transaction->last_response = response;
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

int viaTransport(const sipc_message_record* message, const char** protocol) {
    *protocol = nullptr;
    sipc_via_record* via = nullptr;
    const int found = sipc_message_via_at(message, 0, &via);
    if (found < 0 || via == nullptr) return found < 0 ? found : -1;
    *protocol = via->protocol;
    return 0;
}

bool isReliableTransport(const char* protocol) {
    if (protocol == nullptr) return false;
    return strcasecmp(protocol, "TCP") == 0 || strcasecmp(protocol, "TLS") == 0 ||
           strcasecmp(protocol, "SCTP") == 0;
}

int finalClassOffset(int status) {
    if (status >= 300 && status <= 399) return 0;
    if (status >= 400 && status <= 499) return 1;
    if (status >= 500 && status <= 599) return 2;
    return 3;
}

int methodKindOffset(const char* method) {
    static constexpr const char* kMethods[] = {"REGISTER", "BYE",    "OPTIONS",  "INFO",
                                               "CANCEL",   "NOTIFY", "SUBSCRIBE"};
    constexpr int kOther = 7;
    if (method == nullptr) return kOther;
    for (int i = 0; i < kOther; ++i) {
        if (std::strcmp(method, kMethods[i]) == 0) return i;
    }
    return kOther;
}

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
        name = maddr->value;
    }
    sipc_str_copy_n(host, name, static_cast<std::size_t>(host_size - 1));
    *port = target->port != 0 ? target->port : SIPC_DEFAULT_PORT;
}

}  // namespace sipc_detail

namespace sipc_detail {

bool sendServerResponse(sipc_transaction_record* transaction, sipc_message_record* response,
                        sipc_tx_state terminated) {
    const int sent = sipc_transaction_send_response(transaction, response);
    if (sent == 0) return true;
    failTransport(transaction, sent, terminated);
    return false;
}

void answerRepeatedRequest(sipc_transaction_record* transaction, sipc_event_record* event,
                           const RepeatReport& report, sipc_tx_state terminated) {
    sipc_message_destroy(event->sip);
    event->sip = nullptr;
    count(transaction, report.counter_in);
    sipc_raise_message_callback(report.kind_again, transaction, transaction->request);
    sipc_message_record* last = transaction->last_response;
    if (last == nullptr || !sendServerResponse(transaction, last, terminated)) return;
    if (last->status >= 100 && last->status <= 199) {
        sipc_raise_message_callback(report.kind_1xx, transaction, last);
        return;
    }
    count(transaction, report.counter_resent);
    const bool success = last->status >= 200 && last->status <= 299;
    sipc_raise_message_callback(success ? report.kind_2xx_again : report.kind_final_again,
                                transaction, last);
}

}  // namespace sipc_detail
