// The transaction layer's context: the root that owns the four transaction lists and
// the 2xx/ACK retransmission list, and the handlers through which the state machines
// report every step to their owner and send every message.
//
// How the user-agent layer drives it:
//   sipc_context_create(&ctx);
//   sipc_context_set_send_handler(ctx, send);           // every message leaves here
//   sipc_context_set_message_handler(ctx, kind, on);    // per sipc_callback_kind
//   sipc_context_set_kill_handler(ctx, tx_kind, kill);  // unlinks the ended transaction
//   sipc_context_set_transport_error_handler(ctx, tx_kind, failed);
//   sipc_context_set_counter_handler(ctx, count);       // optional: repeats and failures
// On a received message: type it into an event (sipcore/event.h) and
// sipc_context_route_event; when no transaction takes it (-1), make a server transaction
// for a request (sipc_transaction_new) and queue the event into it. On each pass of the
// worker thread: sipc_next_timer_delay before waiting; after the wait the timer scans
// ICT, NICT, IST, NIST, then the runners NIST, NICT, IST, ICT; then free the
// transactions the kill handler unlinked (sipc_transaction_discard).
//
// Locks: one process-wide mutex per transaction list, one for the retransmission list,
// one for the transaction-id counter. No two list mutexes are ever held together; a
// transaction FIFO's mutex may be taken while a list mutex is held, never the reverse.
// The runners hold no list mutex while actions run, so handlers may add or unlink
// transactions; a transaction must not be released while its events run.
#pragma once

#include "sipcore/clock.h"
#include "sipcore/list.h"
#include "sipcore/transaction.h"

struct sipc_event_record;
struct sipc_message_record;
struct sipc_tx_lookup;
struct sipc_tx_schedule;

// The message-handler slots, one per step a machine reports. Unless said otherwise the
// message is the one the event carried; it stays the transaction's (borrowed).
enum sipc_callback_kind : int {
    SIPCB_ICT_INVITE_OUT = 0,        // the INVITE was handed to the send handler
    SIPCB_ICT_INVITE_OUT_AGAIN = 1,  // timer A resent the INVITE (message: the INVITE)
    SIPCB_ICT_ACK_OUT = 2,           // the ACK for a 3xx-6xx was sent (message: the response)
    SIPCB_ICT_ACK_OUT_AGAIN = 3,     // a repeated final response made the ACK go again (the ACK)
    SIPCB_ICT_1XX_IN = 4,
    SIPCB_ICT_2XX_IN = 5,
    SIPCB_ICT_2XX_IN_AGAIN = 6,  // never raised by the core
    SIPCB_ICT_3XX_IN = 7,        // 7-10: a final response while calling or proceeding
    SIPCB_ICT_4XX_IN = 8,
    SIPCB_ICT_5XX_IN = 9,
    SIPCB_ICT_6XX_IN = 10,           // also any status outside 300-599
    SIPCB_ICT_FINAL_IN_AGAIN = 11,   // a final response while completed
    SIPCB_IST_INVITE_IN = 12,        // the first INVITE
    SIPCB_IST_INVITE_IN_AGAIN = 13,  // the INVITE again (message: the first INVITE)
    SIPCB_IST_ACK_IN = 14,           // the ACK while completed
    SIPCB_IST_ACK_IN_AGAIN = 15,     // the ACK while confirmed
    SIPCB_IST_1XX_OUT = 16,          // a 1xx sent, or resent for a repeated INVITE
    SIPCB_IST_2XX_OUT = 17,
    SIPCB_IST_2XX_OUT_AGAIN = 18,  // the INVITE again and the last 2xx resent
    SIPCB_IST_3XX_OUT = 19,        // 19-22: a final response sent
    SIPCB_IST_4XX_OUT = 20,
    SIPCB_IST_5XX_OUT = 21,
    SIPCB_IST_6XX_OUT = 22,          // also any status outside 300-599
    SIPCB_IST_FINAL_OUT_AGAIN = 23,  // the final response resent (timer G or INVITE again)
    SIPCB_NICT_REGISTER_OUT = 24,    // 24-31: a request of that method sent
    SIPCB_NICT_BYE_OUT = 25,
    SIPCB_NICT_OPTIONS_OUT = 26,
    SIPCB_NICT_INFO_OUT = 27,
    SIPCB_NICT_CANCEL_OUT = 28,
    SIPCB_NICT_NOTIFY_OUT = 29,
    SIPCB_NICT_SUBSCRIBE_OUT = 30,
    SIPCB_NICT_OTHER_OUT = 31,
    SIPCB_NICT_REQUEST_OUT_AGAIN = 32,  // timer E resent the request
    SIPCB_NICT_1XX_IN = 33,
    SIPCB_NICT_2XX_IN = 34,
    SIPCB_NICT_2XX_IN_AGAIN = 35,  // never raised by the core
    SIPCB_NICT_3XX_IN = 36,        // 36-39: a final response
    SIPCB_NICT_4XX_IN = 37,
    SIPCB_NICT_5XX_IN = 38,
    SIPCB_NICT_6XX_IN = 39,          // also any status outside 300-599
    SIPCB_NICT_FINAL_IN_AGAIN = 40,  // never raised by the core
    SIPCB_NIST_REGISTER_IN = 41,     // 41-48: the first request of that method
    SIPCB_NIST_BYE_IN = 42,
    SIPCB_NIST_OPTIONS_IN = 43,
    SIPCB_NIST_INFO_IN = 44,
    SIPCB_NIST_CANCEL_IN = 45,
    SIPCB_NIST_NOTIFY_IN = 46,
    SIPCB_NIST_SUBSCRIBE_IN = 47,
    SIPCB_NIST_OTHER_IN = 48,
    SIPCB_NIST_REQUEST_IN_AGAIN = 49,  // the request again (message: the first request)
    SIPCB_NIST_1XX_OUT = 50,           // a 1xx sent, or resent for a repeated request
    SIPCB_NIST_2XX_OUT = 51,
    SIPCB_NIST_2XX_OUT_AGAIN = 52,  // the request again and the last 2xx resent
    SIPCB_NIST_3XX_OUT = 53,        // 53-56: a final response sent
    SIPCB_NIST_4XX_OUT = 54,
    SIPCB_NIST_5XX_OUT = 55,
    SIPCB_NIST_6XX_OUT = 56,          // also any status outside 300-599
    SIPCB_NIST_FINAL_OUT_AGAIN = 57,  // the request again and the last 3xx-6xx resent
    SIPCB_ICT_TIMEOUT = 58,           // timer B fired; no message
    SIPCB_NICT_TIMEOUT = 59,          // timer F fired; no message
};
constexpr int SIPC_CALLBACK_KINDS = 60;

// handler(kind, transaction, message): its result is what sipc_raise_message_callback
// gives back.
using sipc_message_handler = int (*)(int kind, sipc_transaction_record* transaction,
                                     sipc_message_record* message);
// handler(transaction kind, transaction): the transaction has just ended.
using sipc_kill_handler = void (*)(int kind, sipc_transaction_record* transaction);
// handler(transaction kind, transaction, error): a send failed with `error`.
using sipc_transport_error_handler = void (*)(int kind, sipc_transaction_record* transaction,
                                              int error);
// What the machines count: repetitions received and sent, and failed calls. The numbers
// are the unit's line-state item codes (the call manager's line-state share), so an owner
// that keeps those items passes a counter through as it is.
enum sipc_counter : unsigned {
    SIPC_COUNT_INVITE_RETRANSMISSION_RECEIVED = 22,    // the INVITE of a server transaction again
    SIPC_COUNT_REQUEST_RETRANSMISSION_RECEIVED = 24,   // another request again, an ACK again
    SIPC_COUNT_RESPONSE_RETRANSMISSION_RECEIVED = 26,  // a final response again; NIST resent one
    SIPC_COUNT_INVITE_RETRANSMISSION_SENT = 28,        // timer A resent the INVITE
    SIPC_COUNT_REQUEST_RETRANSMISSION_SENT = 30,       // timer E resent, or the ACK went again
    SIPC_COUNT_INVITE_RESPONSE_RESENT = 32,            // IST resent its final response
    SIPC_COUNT_CALLS_FAILED_TIMEOUT = 35,              // timers A, B and D
    SIPC_COUNT_CALLS_FAILED_OTHER = 36,                // a 4xx-6xx (or other) final to INVITE
};

// handler(counter): one more of that counter. Called from whichever thread runs the
// machine, with no list mutex held.
using sipc_counter_handler = void (*)(sipc_counter counter);
// handler(transaction or null, message, host, port, socket): negative when the message
// was not sent, 0 when sent; positive results have the meanings the machines give them
// (an INVITE or request sent, but without the reliable-transport checks).
using sipc_send_handler = int (*)(sipc_transaction_record* transaction,
                                  sipc_message_record* message, const char* host, int port,
                                  int socket);

struct sipc_context {
    void* user_data;          // the owner's; never read by the core
    sipc_list_head ict_list;  // sipc_transaction_record, in creation order
    sipc_list_head ist_list;
    sipc_list_head nict_list;
    sipc_list_head nist_list;
    sipc_list_head retx_list;  // sipc_retx_entry (sipcore/retx.h), newest first
    sipc_message_handler message_handlers[SIPC_CALLBACK_KINDS];
    sipc_kill_handler kill_handlers[SIPC_TX_KINDS];
    sipc_transport_error_handler transport_error_handlers[SIPC_TX_KINDS];
    sipc_send_handler send_handler;
    sipc_counter_handler counter_handler;  // null: nothing is counted
    // The core's own: the lookup that spares the add, remove and find operations a walk
    // of the lists. Owners never touch it.
    sipc_tx_lookup* lookup;
    // The core's own: the schedule that spares the scans, runners and the delay to the
    // next timer a walk of the lists. Owners never touch it.
    sipc_tx_schedule* schedule;
};

// A new zeroed context; 0, -2 for no out pointer, -4 when memory is short.
[[nodiscard]] int sipc_context_create(sipc_context** context);
// Releases the record; the owner empties its lists first (transactions and entries
// still listed are not freed).
void sipc_context_destroy(sipc_context* context);
void sipc_context_set_user_data(sipc_context* context, void* data);
void* sipc_context_get_user_data(const sipc_context* context);

// Handler installers: 0; a kind out of range traces "invalid callback type %d" and
// gives -2 (-2 also for no context).
void sipc_context_set_send_handler(sipc_context* context, sipc_send_handler handler);
void sipc_context_set_counter_handler(sipc_context* context, sipc_counter_handler handler);
int sipc_context_set_message_handler(sipc_context* context, int kind, sipc_message_handler handler);
int sipc_context_set_kill_handler(sipc_context* context, int kind, sipc_kill_handler handler);
int sipc_context_set_transport_error_handler(sipc_context* context, int kind,
                                             sipc_transport_error_handler handler);

// Calls the handler of that kind in the transaction's context: its result, or 1 when
// the slot is empty; a kind out of range is only traced.
int sipc_raise_message_callback(int kind, sipc_transaction_record* transaction,
                                sipc_message_record* message);
// Stamps the transaction's ended_at, then calls the kill handler of that kind.
void sipc_raise_kill(int kind, sipc_transaction_record* transaction);
void sipc_raise_transport_error(int kind, sipc_transaction_record* transaction, int error);

// Lists. Add appends under the list's mutex (0); remove takes out the first listed
// transaction with the same id (0, or -1 when none is listed).
int sipc_context_add_ict(sipc_context* context, sipc_transaction_record* transaction);
int sipc_context_add_ist(sipc_context* context, sipc_transaction_record* transaction);
int sipc_context_add_nict(sipc_context* context, sipc_transaction_record* transaction);
int sipc_context_add_nist(sipc_context* context, sipc_transaction_record* transaction);
int sipc_context_remove_ict(sipc_context* context, sipc_transaction_record* transaction);
int sipc_context_remove_ist(sipc_context* context, sipc_transaction_record* transaction);
int sipc_context_remove_nict(sipc_context* context, sipc_transaction_record* transaction);
int sipc_context_remove_nist(sipc_context* context, sipc_transaction_record* transaction);
// The remove operation of the transaction's kind (what a kill handler calls); -2 for
// no transaction or a kind out of range.
int sipc_context_unlink_transaction(sipc_context* context, sipc_transaction_record* transaction);

// The process-wide mutexes, for owners that walk a list themselves.
void sipc_ict_list_lock();
void sipc_ict_list_unlock();
void sipc_ist_list_lock();
void sipc_ist_list_unlock();
void sipc_nict_list_lock();
void sipc_nict_list_unlock();
void sipc_nist_list_lock();
void sipc_nist_list_unlock();
void sipc_retx_lock();
void sipc_retx_unlock();
void sipc_id_lock();
void sipc_id_unlock();

// Events in. route_event queues a message event in the transaction it belongs to (which
// then owns it): 0, or -1 when none matches (the event stays with the caller).
int sipc_context_route_event(sipc_context* context, sipc_event_record* event);
// The finding step: the transaction, or null; queues the event when queue is 1.
sipc_transaction_record* sipc_context_find_transaction(sipc_context* context,
                                                       sipc_event_record* event, int queue);
// The matching step over one list; the caller holds that list's mutex.
sipc_transaction_record* sipc_transaction_find_in_list(const sipc_list_head* list,
                                                       const sipc_event_record* event);
// Makes and lists the transaction a message event calls for (a server one for a
// received request, a client one for a request to send) and stamps the event with its
// id. Null for an ACK, for a request whose CSeq method differs from its method ("core
// module: Discard invalid message with method!=cseq!"), for other event types, and on
// failure.
sipc_transaction_record* sipc_context_create_transaction(sipc_context* context,
                                                         sipc_event_record* event);

// Driving: run every queued event of every transaction of one list (0; -4 when the
// snapshot cannot be allocated), and queue the timer events that fell due.
int sipc_run_ict_events(sipc_context* context);
int sipc_run_ist_events(sipc_context* context);
int sipc_run_nict_events(sipc_context* context);
int sipc_run_nist_events(sipc_context* context);
void sipc_fire_ict_timers(sipc_context* context);
void sipc_fire_ist_timers(sipc_context* context);
void sipc_fire_nict_timers(sipc_context* context);
void sipc_fire_nist_timers(sipc_context* context);
// The time until the earliest armed timer or retransmission (one year when there is
// none; 0 when one is overdue or an INVITE client transaction has queued events).
void sipc_next_timer_delay(sipc_context* context, int* seconds, int* microseconds);
