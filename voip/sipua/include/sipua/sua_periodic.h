// What the user-agent layer does without being asked request by request: retries after
// 3xx, 401, 407, 412, 422 and 423 answers; refreshes of registrations, subscriptions and
// publications before they lapse; the session-timer refresh of a call (RFC 4028) by
// re-INVITE or UPDATE; retries on demand for the phone core's failure events; and every
// registration made due at once when a TCP connection breaks.
//
// The phone core runs sua_periodic_actions once per pass of its main loop and
// sua_event_auto_retry for failure events, holding the layer lock. All tests are on
// stored times of the layer clock: no timer objects exist per record.
#pragma once

struct sipc_transaction_record;
struct sua_event;

// A retry is due only while the failed transaction is younger than this.
constexpr int SUA_RETRY_WINDOW = 120;
// Automatic retries after challenges and interval answers, per record, since its last 2xx.
constexpr int SUA_MAX_AUTO_RETRIES = 3;
// A failed session refresh is sent again this long after the failure.
constexpr int SUA_REFRESH_RETRY_DELAY = 2;

void sua_periodic_actions();
// The older refresh rule (registrations and subscriptions only); nothing calls it.
void sua_automatic_refresh();
// Retries the request of a failure event: 0 or the sender's result; 1 for a status it
// does not handle; -1 when it gives up; -2 without event or answer; -6 (or another
// negative) when the owner is not found.
int sua_event_auto_retry(const sua_event* event);
// Sends a transaction's request again with credentials in a new transaction; a
// publication's holder gets the new transaction. 0 or negative.
int sua_transaction_retry_with_auth(sipc_transaction_record** holder);
int sua_publish_refresh(sipc_transaction_record** holder);
// Makes every registration due (after a broken TCP connection).
void sua_register_force_refresh();
