// Requests and answers outside any call or dialog: OPTIONS (the phone core's keep-alive
// ping to its proxy, and answers to OPTIONS it receives) and MESSAGE. The transactions
// belong to the layer's transaction list; answers to requests sent come back as the
// SUA_OUTSIDE_REQUEST_* events, received requests as SUA_MESSAGE_NEW with the
// transaction id the answer operations take. The caller holds the layer lock.
#pragma once

struct sipc_message_record;

int sua_message_make_request(sipc_message_record** request, const char* method, const char* to,
                             const char* from, const char* route);
int sua_message_post_request(sipc_message_record* request);
int sua_message_make_answer(int tid, int status, sipc_message_record** answer);
int sua_message_post_answer(int tid, int status, sipc_message_record* answer);

int sua_options_make_request(sipc_message_record** request, const char* to, const char* from,
                             const char* route, const char* domain, int socket);
// The new transaction's id, or a negative status (the request is then freed).
int sua_options_post_request(sipc_message_record* request);
int sua_options_make_answer(int tid, int status, sipc_message_record** answer);
int sua_options_post_answer(int tid, int status, sipc_message_record* answer);
