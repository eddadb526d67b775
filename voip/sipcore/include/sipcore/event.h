// Transaction events: everything that moves a transaction state machine. A timer that
// fell due, a message received from the network, or a message the user-agent layer
// wants sent is wrapped in an event, queued in the transaction's FIFO and run by the
// transaction layer (sipcore/transaction.h).
#pragma once

#include <cstddef>

struct sipc_message_record;

enum sipc_tx_event : int {
    TXE_TIMER_A = 0,  // ICT timer A due
    TXE_TIMER_B = 1,
    TXE_TIMER_D = 2,
    TXE_TIMER_E = 3,  // NICT timers
    TXE_TIMER_F = 4,
    TXE_TIMER_K = 5,
    TXE_TIMER_G = 6,  // IST timers
    TXE_TIMER_H = 7,
    TXE_TIMER_I = 8,
    TXE_TIMER_J = 9,  // NIST timer
    TXE_IN_INVITE = 10,
    TXE_IN_ACK = 11,
    TXE_IN_REQUEST = 12,  // any other request received
    TXE_IN_1XX = 13,
    TXE_IN_2XX = 14,
    TXE_IN_FINAL = 15,  // any other response received (3xx-6xx, statuses below 100)
    TXE_OUT_INVITE = 16,
    TXE_OUT_ACK = 17,
    TXE_OUT_REQUEST = 18,
    TXE_OUT_1XX = 19,
    TXE_OUT_2XX = 20,
    TXE_OUT_FINAL = 21,
    TXE_KILL = 22,     // dropped by the event runner without effect
    TXE_UNKNOWN = 23,  // a message not classified yet
};

// Received-message events are 10..15, outgoing-message events 16..21; 10..21 carry a
// message.
constexpr bool sipc_event_is_incoming(int type) {
    return type >= TXE_IN_INVITE && type <= TXE_IN_FINAL;
}
constexpr bool sipc_event_is_outgoing(int type) {
    return type >= TXE_OUT_INVITE && type <= TXE_OUT_FINAL;
}
constexpr bool sipc_event_has_message(int type) {
    return type >= TXE_IN_INVITE && type <= TXE_OUT_FINAL;
}

struct sipc_event_record {
    sipc_tx_event type;
    int transactionid;         // 0 until queued; a timer event carries it from the start
    sipc_message_record* sip;  // owned until a state-machine action takes it; null for timers
};

// A timer event of that type for that transaction; null when memory is short.
[[nodiscard]] sipc_event_record* sipc_event_new_timer(int type, int transactionid);

// The event type of a received message: by status 1xx, 2xx, other final; by method
// INVITE, ACK (exactly), other request. TXE_UNKNOWN for neither status nor method.
sipc_tx_event sipc_event_type_incoming(const sipc_message_record* message);
// The same split into the outgoing types.
sipc_tx_event sipc_event_type_outgoing(const sipc_message_record* message);

// Wraps a message the user-agent layer is about to hand to a transaction (outgoing
// type, transaction id 0). Null, leaving the message with the caller, when it is
// missing or has neither status nor method, or memory is short.
[[nodiscard]] sipc_event_record* sipc_event_new_outgoing(sipc_message_record* message);

// Parses length bytes of received text into a new message wrapped in an event of its
// incoming type. Null ("could not parse message" traced) when the text does not parse,
// when the message has neither status nor method, or memory is short.
[[nodiscard]] sipc_event_record* sipc_event_from_text(const char* text, std::size_t length);

// Frees the message the event carries, then the event; nothing for null.
void sipc_event_destroy(sipc_event_record* event);
