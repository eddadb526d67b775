// The records the user-agent layer keeps around transactions: calls and their dialogs,
// the owner record every transaction of a call or subscription carries, registrations,
// outgoing and incoming subscriptions and publications; how they are made, found,
// numbered and released.
//
// Every record is touched under the layer lock. Calls, outgoing subscriptions, incoming
// subscriptions and their dialogs are numbered by sua_update_ids (sipua/sua_services.h)
// from one counter that runs 1..32767 and starts again at 1; registrations and
// publications have counters of their own. A record is freed only after it has been
// unlinked; the transactions it held move to the layer's transaction list (sua.transactions),
// from which the release passes (sipua/sua_release.h) free them.
#pragma once

#include <sys/socket.h>

#include <cstdint>

#include "sipcore/clock.h"
#include "sipcore/list.h"

struct sdp_offer_context;
struct sipc_dialog_record;
struct sipc_message_record;
struct sipc_transaction_record;
struct sua_call_rec;
struct sua_in_subscription;
struct sua_out_subscription;

// Dialog states (sua_dialog_rec::state).
enum sua_dialog_state : int {
    DLG_NEW = 0,
    DLG_PROCEEDING = 2,
    DLG_SESSION_PROGRESS = 3,
    DLG_RINGING = 4,
    DLG_ESTABLISHED = 5,
    DLG_REDIRECTED = 6,
    DLG_AUTH_REQUIRED = 7,
    DLG_CLIENT_ERROR = 8,
    DLG_SERVER_ERROR = 9,
    DLG_GLOBAL_FAILURE = 10,
    DLG_TERMINATED = 11,
};

// Time a stored ACK answers retransmitted 2xx after the dialog was made.
constexpr int SUA_ACK_DEADLINE_MS = 32000;
// Delay from storing a 2xx to its first resend.
constexpr int SUA_FIRST_2XX_RESEND_MS = 500;

struct sua_dialog_rec {
    int id;                      // -1 until numbered, and again once the protocol dialog is gone
    int state;                   // sua_dialog_state
    sipc_dialog_record* dialog;  // may be replaced or removed (null)
    std::int32_t session_start;  // layer-clock seconds the session interval was agreed
    int session_interval;        // seconds, at least 90; 0 without session timer
    int refresh_by_invite;       // 1 re-INVITE, 0 UPDATE
    int refresher;               // -1 none, 0 this side, 1 the peer
    sipc_timeval resend_time;    // when the stored 2xx goes again
    sipc_timeval ack_deadline;   // until when a retransmitted 2xx gets the stored ACK
    int resend_count;
    sipc_message_record* stored_2xx;     // owned
    sipc_message_record* stored_ack;     // owned
    sipc_list_head server_transactions;  // received in the dialog, newest first
    sipc_list_head client_transactions;  // sent in the dialog, newest first
    int retries;
    int early_pracks;
    // The record whose dialog list the layer linked the dialog into (one of the three at
    // most; all null for a dialog linked by other means): lets a request or a held 2xx
    // reach its call or subscription without a walk of them all.
    sua_call_rec* call;
    sua_out_subscription* out_subscription;
    sua_in_subscription* in_subscription;
    sua_dialog_rec* next;
    sua_dialog_rec* prev;
};

struct sua_call_rec {
    int id;                   // -1 until numbered
    sua_dialog_rec* dialogs;  // newest first
    sipc_transaction_record* invite_server;
    sipc_transaction_record* invite_client;
    int retries;
    void* reference;           // the phone core's call, copied into every call event
    std::int32_t expire_time;  // layer-clock seconds; 0 until a provisional answer
    sdp_offer_context* sdp;    // offer/answer context, may be null; owned
    char subject[100];
    int redirects;  // 3xx answers followed
    sua_call_rec* next;
    sua_call_rec* prev;
};

// The user data of a transaction of a call or subscription.
struct sua_transaction_owner {
    sua_dialog_rec* dialog;
    sua_call_rec* call;
    sua_out_subscription* out_subscription;
    sua_in_subscription* in_subscription;
};

constexpr int SUA_LINE_KEY_SIZE = 16;

struct sua_reg_rec {
    int id;      // 1..32767
    int period;  // seconds; 0 unregisters
    char* aor;
    char* registrar;
    char* contact;                   // may be empty
    char* route;                     // may be empty
    char line[SUA_LINE_KEY_SIZE];    // 15 hexadecimal characters
    char qvalue[SUA_LINE_KEY_SIZE];  // may be empty
    sipc_transaction_record* last_transaction;
    int retries;
    int out_socket;
    sockaddr_storage registrar_address;  // where the last REGISTER went (keep-alive target)
    socklen_t registrar_address_length;  // 0: none
    sua_reg_rec* next;
    sua_reg_rec* prev;
};

// Subscription status and termination reason.
enum : int { SS_NONE = 0, SS_PENDING = 1, SS_ACTIVE = 2, SS_TERMINATED = 3 };
enum : int {
    SR_DEACTIVATED = 0,
    SR_PROBATION = 1,
    SR_REJECTED = 2,
    SR_TIMEOUT = 3,
    SR_GIVEUP = 4,
    SR_NORESOURCE = 5,
};

struct sua_out_subscription {
    int id;
    int sub_status;
    int sub_reason;
    int period;  // refresh interval, seconds
    sua_dialog_rec* dialogs;
    int retries;
    sipc_transaction_record* second_transaction;  // searched like subscribe_client
    sipc_transaction_record* subscribe_client;
    sua_out_subscription* next;
    sua_out_subscription* prev;
};

struct sua_in_subscription {
    int id;
    int sub_status;
    int sub_reason;
    std::int32_t expires_at;  // layer-clock seconds
    sua_dialog_rec* dialogs;
    sipc_transaction_record* subscribe_server;
    sua_in_subscription* next;
    sua_in_subscription* prev;
};

struct sua_pub_rec {
    int id;
    int period;
    char aor[256];
    char etag[64];
    sipc_transaction_record* last_transaction;
    int retries;
    sua_pub_rec* next;
    sua_pub_rec* prev;
};

// Intrusive doubly linked lists of these records, newest first.
template <typename T>
void sua_list_push_front(T** head, T* item) {
    item->prev = nullptr;
    item->next = *head;
    if (*head != nullptr) (*head)->prev = item;
    *head = item;
}
template <typename T>
void sua_list_unlink(T** head, T* item) {
    if (item->prev != nullptr)
        item->prev->next = item->next;
    else if (*head == item)
        *head = item->next;
    if (item->next != nullptr) item->next->prev = item->prev;
    item->next = nullptr;
    item->prev = nullptr;
}

// A transaction's terminated state for its kind.
bool sua_transaction_terminated(const sipc_transaction_record* transaction);
// The CSeq method of a transaction, or null.
const char* sua_transaction_method(const sipc_transaction_record* transaction);
// Moves a transaction, its owner record released, to the layer's transaction list.
void sua_transaction_to_layer(sipc_transaction_record* transaction);

// Calls.
int sua_call_new(sua_call_rec** call);
void sua_call_free(sua_call_rec* call);
int sua_call_lookup(int cid, sua_call_rec** call);
int sua_call_dialog_lookup(int did, sua_call_rec** call, sua_dialog_rec** dialog);
void sua_call_set_expire(sua_call_rec* call);
void sua_call_forget_dialog(sua_call_rec* call, const sua_dialog_rec* dialog);
int sua_call_remove_transaction(sipc_transaction_record* transaction, sua_call_rec* call);
// The call, dialog and transaction of a transaction id among all calls; -6 (outs null).
int sua_call_transaction_find(int tid, sua_call_rec** call, sua_dialog_rec** dialog,
                              sipc_transaction_record** transaction);

// Dialogs.
int sua_dialog_new_as_caller(sua_dialog_rec** dialog, const sipc_message_record* message);
int sua_dialog_new_as_callee(sua_dialog_rec** dialog, const sipc_message_record* request,
                             const sipc_message_record* response);
void sua_dialog_free(sua_dialog_rec* dialog);
void sua_dialog_set_state(sua_dialog_rec* dialog, int state);
int sua_dialog_store_2xx(sua_dialog_rec* dialog, const sipc_message_record* answer);
void sua_dialog_drop_early(sua_dialog_rec* dialog);
// Frees every dialog of a list and empties it.
void sua_dialog_list_free(sua_dialog_rec** dialogs);
// Links a dialog first in the dialog list of a call or subscription, and notes which.
void sua_dialog_link(sua_call_rec* call, sua_dialog_rec* dialog);
void sua_dialog_link(sua_out_subscription* subscription, sua_dialog_rec* dialog);
void sua_dialog_link(sua_in_subscription* subscription, sua_dialog_rec* dialog);
// Sends a request in a new client transaction of a call's dialog (INVITE client for an
// INVITE, else non-INVITE client): first in the dialog's sent list, with an owner record
// naming call and dialog, queued, the worker woken. 0, or a negative status (the request
// is then freed).
int sua_dialog_send_request(sua_call_rec* call, sua_dialog_rec* dialog,
                            sipc_message_record* request);
// Ends a dialog with a BYE sent from the socket and over the transport of its newest
// INVITE. 0 or a negative status.
int sua_dialog_send_bye(sua_call_rec* call, sua_dialog_rec* dialog);

// Owner records.
sua_transaction_owner* sua_transaction_owner_new(sua_call_rec* call, sua_dialog_rec* dialog,
                                                 sua_out_subscription* out_subscription,
                                                 sua_in_subscription* in_subscription);
void sua_transaction_owner_free(sipc_transaction_record* transaction);
sua_transaction_owner* sua_transaction_owner_of(const sipc_transaction_record* transaction);

// Transaction lookups inside a call's dialog (the first match is the newest).
sipc_transaction_record* sua_find_last_server_transaction(sua_call_rec* call,
                                                          sua_dialog_rec* dialog,
                                                          const char* method);
sipc_transaction_record* sua_find_last_client_transaction(sua_call_rec* call,
                                                          sua_dialog_rec* dialog,
                                                          const char* method);
sipc_transaction_record* sua_find_last_transaction(sua_call_rec* call, sua_dialog_rec* dialog,
                                                   const char* method);
sipc_transaction_record* sua_find_last_server_invite(sua_call_rec* call, sua_dialog_rec* dialog);
sipc_transaction_record* sua_find_last_client_invite(sua_call_rec* call, sua_dialog_rec* dialog);
sipc_transaction_record* sua_find_last_invite(sua_call_rec* call, sua_dialog_rec* dialog);
sipc_transaction_record* sua_find_previous_invite(sua_call_rec* call, sua_dialog_rec* dialog,
                                                  const sipc_transaction_record* last);

// Registrations.
int sua_reg_init(sua_reg_rec** registration, const char* aor, const char* registrar,
                 const char* contact, const char* route, int out_socket);
void sua_reg_free(sua_reg_rec* registration);
int sua_reg_find_id(sua_reg_rec** registration, int rid);
int sua_reg_find_by_transaction(sua_reg_rec** registration,
                                const sipc_transaction_record* transaction);

// Outgoing subscriptions.
int sua_out_subscription_new(sua_out_subscription** subscription);
void sua_out_subscription_free(sua_out_subscription* subscription);
int sua_out_subscription_dialog_lookup(int id, sua_out_subscription** subscription,
                                       sua_dialog_rec** dialog);
sipc_transaction_record* sua_out_subscription_last_subscribe(sua_out_subscription* subscription,
                                                             sua_dialog_rec* dialog);
sipc_transaction_record* sua_out_subscription_last_notify(sua_out_subscription* subscription,
                                                          sua_dialog_rec* dialog);
int sua_out_subscription_update_interval(sua_out_subscription* subscription,
                                         const sipc_message_record* answer);
int sua_out_subscription_due(sua_out_subscription* subscription, sua_dialog_rec* dialog,
                             std::int32_t now);
// Answers a NOTIFY received in an outgoing subscription's dialog and follows its
// Subscription-State (ending the subscription when terminated).
void sua_process_notify_state(sua_out_subscription* subscription, sua_dialog_rec* dialog,
                              sipc_transaction_record* transaction,
                              const sipc_message_record* notify);

// Incoming subscriptions.
int sua_in_subscription_new(sua_in_subscription** subscription,
                            const sipc_message_record* subscribe);
void sua_in_subscription_free(sua_in_subscription* subscription);
int sua_in_subscription_dialog_lookup(int did, sua_in_subscription** subscription,
                                      sua_dialog_rec** dialog);
sipc_transaction_record* sua_in_subscription_last_subscribe(sua_in_subscription* subscription,
                                                            sua_dialog_rec* dialog);
sipc_transaction_record* sua_in_subscription_last_notify(sua_in_subscription* subscription,
                                                         sua_dialog_rec* dialog);
int sua_in_subscription_set_expiry(sua_in_subscription* subscription,
                                   const sipc_message_record* subscribe);
int sua_in_subscription_add_expires(const sua_in_subscription* subscription,
                                    sipc_message_record* message);

// Publications.
int sua_pub_new(sua_pub_rec** publication, const char* aor, const char* expiry);
void sua_pub_free(sua_pub_rec* publication);
int sua_pub_take_etag(sua_pub_rec** publication, const sipc_transaction_record* transaction,
                      const sipc_message_record* answer);
int sua_pub_find_by_aor(sua_pub_rec** publication, const char* aor);
int sua_pub_find_by_tid(sua_pub_rec** publication, int tid);
