// Incoming subscriptions: SUBSCRIBE requests received from a peer, this side being the
// notifier. Lookups by transaction and dialog, answering the SUBSCRIBE, NOTIFY requests
// in the subscription's dialog with their Subscription-State, resending a challenged
// NOTIFY with credentials, and the "dialog" event package (RFC 4235): a SUBSCRIBE for
// the event "dialog" is accepted with 202 and followed by a NOTIFY listing the dialogs
// of all calls as dialog-info XML.
//
// The caller holds the layer lock. Results: 0 or a negative SIP status.
#pragma once

struct sipc_message_record;
struct sipc_transaction_record;
struct sua_dialog_rec;
struct sua_event;
struct sua_in_subscription;

// The longest dialog-info body: a dialog that would not fit is left out; the closing
// line always fits.
constexpr int SUA_DIALOG_INFO_MAX = 4095;

int sua_insubscription_find_by_tid(int tid, sua_in_subscription** subscription,
                                   sua_dialog_rec** dialog, sipc_transaction_record** transaction);
// Unlinks and frees the subscription that owns dialog did: 0, -2, -6.
int sua_insubscription_delete(int did);
// The answer to the SUBSCRIBE of tid (a 2xx carries the seconds left as Expires).
int sua_insubscription_make_answer(int tid, int status, sipc_message_record** answer);
// Answers it (built here when none is given, except a 2xx): 0, -2, -3 already answered,
// -6.
int sua_insubscription_post_answer(int tid, int status, sipc_message_record* answer);
// A request of the method in the subscription's dialog: 0, -2, -3 while the previous
// NOTIFY runs, -6.
int sua_insubscription_make_request(int did, const char* method, sipc_message_record** request);
// A NOTIFY with the Subscription-State of status (1 pending, 2 active, 3 terminated) and
// reason (0 deactivated .. 5 noresource).
int sua_insubscription_make_notify(int did, int status, int reason, sipc_message_record** request);
// Sends a request in the dialog; the request is always the layer's: 0, -2, -3, -6.
int sua_insubscription_post_request(int did, sipc_message_record* request);
// Sends the dialog's NOTIFY again with credentials after a 401 or 407.
int sua_insubscription_retry_with_credentials(sua_in_subscription* subscription,
                                              sua_dialog_rec* dialog,
                                              sipc_transaction_record* transaction);
// The NOTIFY of the dialog event package, listing the dialogs of every call.
int sua_insubscription_notify_dialog_info(int did, int status, int reason);
// Answers a new incoming subscription by itself: 202 and a dialog-info NOTIFY for the
// event "dialog", 489 for another event, 400 without Event. 0, -2, -6.
int sua_insubscription_auto_answer_dialog(const sua_event* event);
