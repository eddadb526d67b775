// The SIP transaction: one request and its responses in one of the four state machines
// of RFC 3261 (INVITE client ICT, INVITE server IST, non-INVITE client NICT,
// non-INVITE server NIST).
//
// Life of a transaction: sipc_transaction_new makes it in its kind's pre-state and lists
// it in its context (sipcore/context.h). The owner queues events into it
// (sipc_transaction_queue_event): the first one (TXE_OUT_INVITE, TXE_IN_INVITE,
// TXE_OUT_REQUEST or TXE_IN_REQUEST) starts the machine. The context's runners run the
// queued events and its timer scans queue the timer events. On entering its terminated
// state the machine raises the kill handler once; the owner's kill handler unlinks the
// transaction (sipc_context_unlink_transaction), and the owner frees it later, outside
// the runners, with sipc_transaction_discard.
//
// Every step is reported through the context's handlers; messages go out only through
// the context's send handler.
#pragma once

#include <cstdint>

#include "sipcore/clock.h"

struct port_fifo_record;
struct sipc_call_id_record;
struct sipc_context;
struct sipc_cseq_record;
struct sipc_event_record;
struct sipc_ict_context;
struct sipc_ist_context;
struct sipc_message_record;
struct sipc_name_addr;
struct sipc_nict_context;
struct sipc_nist_context;
struct sipc_via_record;

// States of the four machines, and the dialog states after them in the same numbering.
enum sipc_tx_state : int {
    ICT_PRE_CALLING = 0,
    ICT_CALLING = 1,
    ICT_PROCEEDING = 2,
    ICT_COMPLETED = 3,
    ICT_TERMINATED = 4,
    IST_PRE_PROCEEDING = 5,
    IST_PROCEEDING = 6,
    IST_COMPLETED = 7,
    IST_CONFIRMED = 8,
    IST_TERMINATED = 9,
    NICT_PRE_TRYING = 10,
    NICT_TRYING = 11,
    NICT_PROCEEDING = 12,
    NICT_COMPLETED = 13,
    NICT_TERMINATED = 14,
    NIST_PRE_TRYING = 15,
    NIST_TRYING = 16,
    NIST_PROCEEDING = 17,
    NIST_COMPLETED = 18,
    NIST_TERMINATED = 19,
    DIALOG_EARLY = 20,
    DIALOG_CONFIRMED = 21,
    DIALOG_CLOSE = 22,
};

// Transaction kinds: list, handler slot and kind context alike.
enum sipc_tx_kind : int {
    SIPC_KIND_ICT = 0,
    SIPC_KIND_IST = 1,
    SIPC_KIND_NICT = 2,
    SIPC_KIND_NIST = 3,
};
constexpr int SIPC_TX_KINDS = 4;

// The magic cookie that starts every RFC 3261 branch.
constexpr const char* SIPC_BRANCH_COOKIE = "z9hG4bK";

struct sipc_transaction_record {
    void* user_data;               // the owner's; never read by the core
    int transactionid;             // unique in the process, from 1
    port_fifo_record* event_fifo;  // queued sipc_event_record, owned
    // Copies of the headers of the message that made the transaction, owned.
    sipc_via_record* top_via;
    sipc_name_addr* from;
    sipc_name_addr* to;
    sipc_call_id_record* call_id;
    sipc_cseq_record* cseq;
    sipc_message_record* request;        // the message that opened it (set by the first action)
    sipc_message_record* last_response;  // last response sent or received
    sipc_message_record* ack;            // ACK built (ICT) or received (IST)
    sipc_tx_state state;
    int32_t created_at;  // whole seconds of the layer clock (sipcore/clock.h)
    int32_t ended_at;    // the same, when the kill handler was raised
    int recv_socket;     // server transactions: where the request arrived (set by the owner)
    int send_socket;     // from the creating message's out_socket; the owner may change it
    sipc_context* context;
    sipc_tx_kind kind;
    // Only the one of the transaction's kind is set (sipcore/transaction_timers.h).
    sipc_ict_context* ict_context;
    sipc_ist_context* ist_context;
    sipc_nict_context* nict_context;
    sipc_nist_context* nist_context;
    void* naptr_record;  // the user-agent layer's lookup record, borrowed
    // What a transaction holds beyond the records above, kept small for the memory of many
    // live transactions:
    // - The first Via, From, To, Call-ID and CSeq above are copies only until the message
    //   they were copied from (key_source) becomes `request`; from then on they are that
    //   request's own headers (keys_shared), which nobody changes.
    // - Once a non-INVITE server transaction has sent its final response, that response is
    //   kept as the text that went out (all a repeated request is answered with) and its
    //   record let go: last_response is then null; sipc_transaction_response_status
    //   gives its status either way.
    const sipc_message_record* key_source;
    bool keys_shared;
    char* sent_response;
    int sent_response_length;
    int sent_response_status;
};

// Makes a transaction of `kind` for `message` (copies its first Via, From, To, Call-ID
// and CSeq) and lists it in the context. 0; -2 for no message, a message without
// Call-ID number or a kind outside 0..3; -5 without Via; -4 when memory is short; or the
// error of a header copy or of the kind context. On failure *transaction is null and
// nothing stays allocated or listed.
[[nodiscard]] int sipc_transaction_new(sipc_transaction_record** transaction, int kind,
                                       sipc_context* context, sipc_message_record* message);
// Frees everything the record owns, queued events with their messages included; the
// caller has unlinked it. -2 for null, else 0.
int sipc_transaction_release(sipc_transaction_record* transaction);
// Unlinks (tracing "transaction already removed from list %i!" when it was not listed)
// and releases. -2 for null.
int sipc_transaction_discard(sipc_transaction_record* transaction);

// Queues an event: stamps the transaction's id on it and hands it over. When the FIFO is
// full the event is released with its message and the refusal traced. 0; -2 when either
// is missing.
int sipc_transaction_queue_event(sipc_transaction_record* transaction, sipc_event_record* event);
// Runs one event through the transaction's machine and frees the event record (its
// message belongs to the action that ran, or is freed when no row takes the event:
// "USELESS event!", as is a message event without message). 0 for a TXE_KILL event (only
// freed), else 1; -2 when either is missing.
int sipc_transaction_run_event(sipc_transaction_record* transaction, sipc_event_record* event);

// Whether a received request belongs to a server transaction, or a received response to
// a client transaction: 0 yes, -1 no, -2 missing input, -5 a message the rules cannot
// judge (no Via, no branch where one is needed; traced).
int sipc_transaction_matches_request(const sipc_transaction_record* transaction,
                                     const sipc_message_record* request);
int sipc_transaction_matches_response(const sipc_transaction_record* transaction,
                                      const sipc_message_record* response);

// Where a response goes, from its first Via: host "maddr", else "received", else the
// Via host; port "rport" with a value, else the Via port, else 5060 (a port text that is
// not a number from 1 to 65535 is passed over). *host is a new text (the caller
// releases it), null with port 0 when the response has no Via. 0, -2, -5 (no Via), -4.
int sipc_response_destination(const sipc_message_record* response, char** host, int* port);
// Sends a response through the context's send handler to sipc_response_destination with
// the transaction's send_socket; the handler's result, -5 without Via, -2 missing input.
int sipc_transaction_send_response(sipc_transaction_record* transaction,
                                   sipc_message_record* response);

// The status of the last response sent or received, also when only its text is kept; 0
// for none (or no transaction).
int sipc_transaction_response_status(const sipc_transaction_record* transaction);

// Accessors: -2 for no transaction, else 0 (getters: null for none).
int sipc_transaction_set_user_data(sipc_transaction_record* transaction, void* data);
void* sipc_transaction_get_user_data(const sipc_transaction_record* transaction);
int sipc_transaction_set_state(sipc_transaction_record* transaction, sipc_tx_state state);
int sipc_transaction_set_recv_socket(sipc_transaction_record* transaction, int socket);
int sipc_transaction_set_send_socket(sipc_transaction_record* transaction, int socket);
int sipc_transaction_set_naptr(sipc_transaction_record* transaction, void* record);
// The destination of a client transaction (a text inside its kind context, and the
// port): 0; -1 for a server transaction; -2 for none.
int sipc_transaction_get_destination(const sipc_transaction_record* transaction, const char** host,
                                     int* port);
