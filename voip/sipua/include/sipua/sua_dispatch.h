// Incoming message dispatch: the worker's wait on the sockets and the wake-up pipe, and
// the handling of every message a transport reads. A message that belongs to a
// transaction goes to it; otherwise the dispatch decides what it is (a retransmitted
// 2xx, a new call, a request inside a dialog, a CANCEL, a request for a subscription, or
// something to refuse), makes the server transaction and the records, and answers some
// requests itself:
//
//   INFO or BYE matching no dialog                     481
//   request in a dialog with a CSeq below the last     500, Retry-After 10
//   request other than BYE after a BYE in the dialog   481
//   re-INVITE while the previous incoming one runs     500 "Retry Later"
//   re-INVITE while this side's INVITE is unanswered   491
//   BYE without To tag                                 481 "Missing tags in BYE"
//   second BYE in a dialog                             500 "Call Already Terminated"
//   BYE                                                200
//   CANCEL of an INVITE in progress                    200, and 487 to the INVITE
//   CANCEL of an answered INVITE, or of none           481
//   new INVITE or SUBSCRIBE with a To tag              481
//   new SUBSCRIBE without Contact                      400
//   new INVITE without a sip or sips Contact           400 "Missing Contact"
//   NOTIFY or SUBSCRIBE while the previous one runs    500 "Retry Later"
//   other requests in a subscription dialog            501
//
// A request that cannot be read, or whose Request-URI scheme is not sip, sips or tel,
// gets a stateless answer naming its fault (sipua/sua_stateless.h): 400 (bad header,
// Content-Length larger than the body, CSeq method mismatch ...), 414, 416 or 505.
#pragma once

#include <cstddef>

struct sipc_message_record;
struct sipc_transaction_record;
struct sua_dialog_rec;

// Returned when select fails for another reason than EINTR or EAGAIN: the worker stops.
constexpr int SUA_SELECT_FAILED = -2000;

// Up to `cycles` select cycles on the transports' sockets and the wake-up pipe (seconds
// or microseconds -1: no timeout). 0, or SUA_SELECT_FAILED.
int sua_wait_and_read(int cycles, int seconds, int microseconds);
// Handles one received message (the bytes stay the caller's); 0, -4, -5 for a request
// without method, or the parser's error.
int sua_dispatch_incoming(const char* buffer, std::size_t length, int socket, const char* host,
                          int port);
// 0 when the CANCEL targets the transaction, -1 when not, -5 when the CANCEL has no Via.
int sua_cancel_matches(const sipc_transaction_record* transaction,
                       const sipc_message_record* cancel);
// Answers a request through its server transaction (reason null: the standard phrase);
// 500 carries "Retry-After: 10".
void sua_send_error_answer(sua_dialog_rec* dialog, sipc_transaction_record* transaction,
                           const sipc_message_record* request, int status, const char* reason);
