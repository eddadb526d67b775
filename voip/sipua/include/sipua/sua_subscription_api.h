// Outgoing subscriptions (SUBSCRIBE and NOTIFY, RFC 3265/6665): the phone core
// subscribes to an event package of its proxy; the layer keeps the subscription,
// refreshes it inside its dialog, retries it after 401, 407 and 423 answers, and ends it
// when a NOTIFY says terminated (sua_process_notify_state, sipua/sua_records.h).
//
//   sipc_message_record* subscribe = nullptr;
//   if (sua_subscribe_make_first(&subscribe, to, from, route, "reg", 600, socket) == 0)
//       int sid = sua_subscribe_post_first(subscribe);
//
// The caller holds the layer lock. Results: 0 (or a new id) or a negative SIP status.
#pragma once

struct sipc_message_record;
struct sipc_transaction_record;
struct sua_dialog_rec;
struct sua_out_subscription;

// The refresh interval of a new subscription, lowered by the Expires it asks for.
constexpr int SUA_SUBSCRIBE_DEFAULT_INTERVAL = 3600;

// The first SUBSCRIBE with Contact, Expires and Event: 0; -2 for an empty To, From or
// event package or a negative expires; the parser's error for a To that does not parse.
int sua_subscribe_make_first(sipc_message_record** subscribe, const char* to, const char* from,
                             const char* route, const char* event, int expires, int socket);
// Makes the subscription and sends its SUBSCRIBE: the new subscription id, or a
// negative status (the SUBSCRIBE is then freed).
int sua_subscribe_post_first(sipc_message_record* subscribe);
// A SUBSCRIBE inside the subscription's dialog did: 0, -2, -3 while the previous one
// runs, -6. The transaction argument is not used.
int sua_subscribe_make_refresh(int did, sipc_message_record** subscribe,
                               sipc_transaction_record* unused);
// Sends it: 0, -2 (did below 1: the caller keeps the SUBSCRIBE), -3, -6 (then freed).
int sua_subscribe_post_refresh(int did, sipc_message_record* subscribe);
// The automatic refresh: the previous SUBSCRIBE's Expires, Accept and Event again.
int sua_subscribe_send_refresh(sua_out_subscription* subscription, sua_dialog_rec* dialog,
                               sipc_transaction_record* transaction);
// Sends the SUBSCRIBE again after a 401, 407 or 423 (transaction null: the previous
// SUBSCRIBE): 0, -2, -4, -5, -6.
int sua_subscribe_retry(sua_out_subscription* subscription, sua_dialog_rec* dialog,
                        sipc_transaction_record* transaction);
// The subscription, its dialog and the transaction of that id: 0 or -6.
int sua_subscribe_transaction_find(int tid, sua_out_subscription** subscription,
                                   sua_dialog_rec** dialog, sipc_transaction_record** transaction);
// Unlinks and frees the subscription of the dialog (or subscription) id: 0, -2, -6.
int sua_subscribe_remove(int did);
