// Services every request and answer interface of the layer stands on: the layer lock
// and the two wake-up pipes; creating and finding transactions and handing them a
// message to send; numbering calls, subscriptions and dialogs; renewing a Via branch;
// and the local address of a VoIP interface.
//
// Every operation here but the lock itself expects the caller to hold the layer lock.
// In builds with assertions the lock is an error-checking mutex: taking it twice on one
// thread or releasing it unheld is reported and refused instead of hanging.
#pragma once

struct sipc_context;
struct sipc_message_record;
struct sipc_transaction_record;

// 0, or the mutex's error (reported through the trace).
int sua_lock_context();
int sua_unlock_context();
// Writes "w" to the wake-up pipe (the worker recomputes its timers) or to the event pipe.
void sua_wakeup();
void sua_wakeup_event();

// Creates a transaction of kind 0..3 for the message in the transaction layer; 0 or
// the error of sipc_transaction_new.
int sua_transaction_create(sipc_transaction_record** transaction, int kind, sipc_context* context,
                           sipc_message_record* message);
// A transaction of the layer's transaction list by id; -6 when none.
int sua_transaction_find(int tid, sipc_transaction_record** transaction);
// Hands a message to a transaction to send: wraps it in an outgoing event stamped with
// the transaction's id and queues it. 0; -2 without either; -4 (the message stays the
// caller's).
int sua_transaction_queue_message(sipc_transaction_record* transaction,
                                  sipc_message_record* message);
// Runs the events queued in one transaction now (as the worker's pass would).
void sua_transaction_run_now(sipc_transaction_record* transaction);
// Queues an answer on its server transaction and runs the transaction at once, so that
// its state shows the answer and a second one is refused; wakes the worker. 0, or the
// queue's error (the answer is then freed).
int sua_transaction_answer_now(sipc_transaction_record* transaction, sipc_message_record* answer);
// Numbers new calls, subscriptions and their dialogs.
void sua_update_ids();

// Replaces the branch of the request's top Via by a fresh "z9hG4bK<random>"; 0 or -5.
int sua_new_via_branch(sipc_message_record* request);

// The local address towards a host into a new 128-byte text (released by the caller):
// 0, 1 for a temporary resolver failure, -1.
int sua_get_localip_for(const char* host, char** address);
// The address of a VoIP interface (out: 128 bytes): 0, or -1. "127.0.0.1" (or "fe80::1"
// with IPv6) marks an interface without address.
int qlx_get_localip_for_voip(const char* interface_name, char* address);
