// Transaction events: making and typing them.
#include "sipcore/event.h"

#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/message.h"
#include "sipcore/parser.h"
#include "sipcore/single_headers.h"
#include "sipcore/trace.h"

namespace {

// Wraps SIP messages and timer ticks in event records tagged with a transaction event type. Text
// is parsed into a message, classified by its status or method, and attached to a new event;
// outgoing messages skip the parsing. An event owns its attached message, so destroying the event
// destroys both.
constexpr const char* kTraceSource = "sipc_event";

// Returns null when allocation fails and leaves the message untouched, so the caller still has to
// dispose of it.
sipc_event_record* allocateEvent(sipc_tx_event type, int transactionid,
                                 sipc_message_record* message) {
    auto* event = static_cast<sipc_event_record*>(sipc_mem_alloc(sizeof(sipc_event_record)));
    if (event == nullptr) return nullptr;
    event->type = type;
    event->transactionid = transactionid;
    event->sip = message;
    return event;
}

// Types in the order request INVITE, ACK, other, response 1xx, 2xx, other final.
struct TypeSet {
    sipc_tx_event invite, ack, request, provisional, success, final;
};

// Values are matched to fields by position and share one type, so a swapped pair would still
// compile.
constexpr TypeSet kIncoming{TXE_IN_INVITE, TXE_IN_ACK, TXE_IN_REQUEST,
                            TXE_IN_1XX,    TXE_IN_2XX, TXE_IN_FINAL};
constexpr TypeSet kOutgoing{TXE_OUT_INVITE, TXE_OUT_ACK, TXE_OUT_REQUEST,
                            TXE_OUT_1XX,    TXE_OUT_2XX, TXE_OUT_FINAL};

sipc_tx_event classify(const sipc_message_record* message, const TypeSet& types) {
    if (message == nullptr) return TXE_UNKNOWN;
    const int status = message->status;
    // Status 0 marks a request. For responses, 180 gives provisional, 200 success and 404 final; a
    // nonzero code below 100 also ends up as final.
    if (status != 0) {
        if (status >= 100 && status <= 199) return types.provisional;
        if (status >= 200 && status <= 299) return types.success;
        return types.final;
    }
    if (message->method == nullptr) return TXE_UNKNOWN;
    // The comparison is case-sensitive: "invite" would be typed as an ordinary request.
    if (std::strcmp(message->method, "INVITE") == 0) return types.invite;
    if (std::strcmp(message->method, "ACK") == 0) return types.ack;
    return types.request;
}

}  // namespace

sipc_event_record* sipc_event_new_timer(int type, int transactionid) {
    return allocateEvent(static_cast<sipc_tx_event>(type), transactionid, nullptr);
}

sipc_tx_event sipc_event_type_incoming(const sipc_message_record* message) {
    return classify(message, kIncoming);
}

sipc_tx_event sipc_event_type_outgoing(const sipc_message_record* message) {
    return classify(message, kOutgoing);
}

// Takes over the message only on success; after a null result the caller still owns it.
sipc_event_record* sipc_event_new_outgoing(sipc_message_record* message) {
    const sipc_tx_event type = sipc_event_type_outgoing(message);
    if (type == TXE_UNKNOWN) return nullptr;
    return allocateEvent(type, 0, message);
}

sipc_event_record* sipc_event_from_text(const char* text, std::size_t length) {
    sipc_message_record* message = nullptr;
    if (text == nullptr || sipc_message_create(&message) != 0) return nullptr;
    if (sipc_message_parse_text(message, text, length) != 0) {
        SIPC_TRACE(2, "could not parse message\n");
        sipc_message_destroy(message);
        return nullptr;
    }
    // The parser accepts a message without a Call-ID, hence the null checks.
    if (message->call_id != nullptr && message->call_id->local_part != nullptr)
        SIPC_TRACE(4, "MESSAGE REC. CALLID:%s\n", message->call_id->local_part);
    const sipc_tx_event type = sipc_event_type_incoming(message);
    sipc_event_record* event = type != TXE_UNKNOWN ? allocateEvent(type, 0, message) : nullptr;
    // Covers both an unknown type and a failed event allocation, since in either case no event
    // owns the parsed message.
    if (event == nullptr) sipc_message_destroy(message);
    return event;
}

void sipc_event_destroy(sipc_event_record* event) {
    if (event == nullptr) return;
    sipc_message_destroy(event->sip);
    sipc_mem_release(event);
}
