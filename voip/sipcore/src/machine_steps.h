// The steps the four state machines share: sending, ending, keeping the last response,
// arming timers, counting and the transport of a message.
#pragma once

#include "sipcore/alloc.h"
#include "sipcore/clock.h"
#include "sipcore/context.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"

struct sipc_message_record;

namespace sipc_detail {

// Calls the context's send handler; -1 (traced) when none is installed.
int sendThroughContext(sipc_transaction_record* transaction, sipc_message_record* message,
                       const char* host, int port, int socket);
// Sets the terminated state of the machine and raises the kill handler.
void terminate(sipc_transaction_record* transaction, sipc_tx_state terminated);
// Raises the transport-error handler with `error`, then terminates.
void failTransport(sipc_transaction_record* transaction, int error, sipc_tx_state terminated);
// Frees the last response and keeps `response` (owned from now on) in its place.
void keepResponse(sipc_transaction_record* transaction, sipc_message_record* response);
// The first action's step: the event's message becomes the transaction's request, and the
// key headers copied from it give way to its own.
void takeRequest(sipc_transaction_record* transaction, sipc_event_record* event);
// After a final response went out for good (no further one can follow): keeps the text
// that was sent in place of the response's record, when the send left one.
void keepSentText(sipc_transaction_record* transaction);
// Raises the counter through the handler of the transaction's context, when it has one.
void count(const sipc_transaction_record* transaction, sipc_counter counter);

// Due time := now + ms.
void armTimer(sipc_timeval* due, int ms);
// Interval and due time -1.
void disarmTimer(int* ms, sipc_timeval* due);

// The transport named in the message's first Via: 0 with *protocol (null when the Via
// names none); the Via lookup's negative result when there is no Via.
int viaTransport(const sipc_message_record* message, const char** protocol);
// TCP, TLS and SCTP, letter case ignored.
bool isReliableTransport(const char* protocol);

// A zeroed kind context for a message whose first Via names a transport: 0 with *out and
// *reliable; the Via lookup's result without Via, `no_transport` without transport, -4.
template <typename KindContext>
int allocateKindContext(KindContext** out, const sipc_message_record* message, int no_transport,
                        bool* reliable) {
    *out = nullptr;
    const char* protocol = nullptr;
    const int found = viaTransport(message, &protocol);
    if (found < 0) return found;
    if (protocol == nullptr) return no_transport;
    auto* context = static_cast<KindContext*>(sipc_mem_alloc(sizeof(KindContext)));
    if (context == nullptr) return -4;
    *context = KindContext{};
    *reliable = isReliableTransport(protocol);
    *out = context;
    return 0;
}

// Offset of a final status among the 3xx, 4xx, 5xx, 6xx callback kinds: 0 for 300-399,
// 1 for 400-499, 2 for 500-599, 3 for any other.
int finalClassOffset(int status);
// Offset of a method among the REGISTER, BYE, OPTIONS, INFO, CANCEL, NOTIFY, SUBSCRIBE
// and other callback kinds (exact comparison; 7 for other methods and none).
int methodKindOffset(const char* method);

// Where a client transaction sends its request: the first Route with "lr", else the
// request URI's "maddr" value or host; port 5060 when none is given.
void clientDestination(const sipc_message_record* message, char* host, int host_size, int* port);

}  // namespace sipc_detail

namespace sipc_detail {

// What a server machine raises when its request arrives again.
struct RepeatReport {
    sipc_counter counter_in;      // counter of the repetition received
    int kind_again;               // callback for the repetition (message: the first request)
    int kind_1xx;                 // callback when the last response, a 1xx, went again
    sipc_counter counter_resent;  // counter of a final response sent again
    int kind_2xx_again;           // callback when the last response, a 2xx, went again
    int kind_final_again;         // callback when the last response, a 3xx-6xx, went again
};

// The last response of a server transaction as a record to send again: its own, or for
// a response kept as text (keepSentText) one made for the send and freed with this.
class LastResponse {
  public:
    explicit LastResponse(const sipc_transaction_record* transaction);
    ~LastResponse();
    LastResponse(const LastResponse&) = delete;
    LastResponse& operator=(const LastResponse&) = delete;
    // Null when there is none (or memory is short).
    sipc_message_record* get() const { return message_; }

  private:
    sipc_message_record* message_;
    bool made_;
};

// Sends a response of a server transaction: false (the machine ended with a transport
// error) when the send handler gave anything but 0.
bool sendServerResponse(sipc_transaction_record* transaction, sipc_message_record* response,
                        sipc_tx_state terminated);
// A request that arrived again: frees the repetition, reports it and sends the last
// response again, if any. The state does not change.
void answerRepeatedRequest(sipc_transaction_record* transaction, sipc_event_record* event,
                           const RepeatReport& report, sipc_tx_state terminated);

}  // namespace sipc_detail
