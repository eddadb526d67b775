// The handlers the layer installs in the transaction layer: one per reported step of
// the four state machines, the kill and transport-error handlers, and the send handler
// through which every message of a transaction reaches a transport. They run on the
// worker inside the state machines, under the layer lock, and queue the events of
// sipua/sua_events.h.
#pragma once

struct sipc_context;
struct sipc_message_record;
struct sipc_transaction_record;

int sua_install_callbacks(sipc_context* context);
// The send handler: the transport's result, 0 for a 101 (never sent), -1 without a
// transport for the message's top Via.
int cb_send_to_transport(sipc_transaction_record* transaction, sipc_message_record* message,
                         const char* host, int port, int out_socket);
void cb_nict_kill_transaction(int kind, sipc_transaction_record* transaction);
void cb_transport_error(int kind, sipc_transaction_record* transaction, int error);
void sua_report_registration_failure(sipc_transaction_record* transaction,
                                     sipc_message_record* response);
