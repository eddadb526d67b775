// The call interface of the user-agent layer: the phone core starts a call (INVITE),
// acknowledges it, sends requests inside a call's dialog (re-INVITE, UPDATE, REFER,
// INFO, NOTIFY, OPTIONS, PRACK), answers requests of a call (with the session timer of
// RFC 4028 on a 2xx), hangs up (CANCEL, BYE or 486), matches a Replaces value (RFC
// 3891) and re-INVITEs a call after the address of its VoIP interface changed.
//
// Calls are named by their call id (cid), dialogs by their dialog id (did) and
// transactions by their id (tid), as the events of sipua/sua_events.h carry them.
//
//   sipc_message_record* invite = nullptr;
//   if (sua_call_make_invite(&invite, to, from, route, "", socket) == 0) {
//       // ... SDP offer as body ...
//       int cid = sua_call_start_invite(invite);
//   }
//   ... SUA_CALL_ANSWERED (did) -> sua_call_post_ack(did, nullptr);
//   ... hang up -> sua_call_hangup(cid, did);
//
// Every operation expects the layer lock held, except the transfer and INFO senders
// named qlx_*, which take it themselves; their sua_call_send_* twins are for callers
// that hold it. Results: 0 or a negative SIP status (-2 bad argument, -3 wrong state,
// -4 no memory, -5 syntax, -6 not found); the builders' errors pass through. A message
// handed to a post operation belongs to the layer from then on, also when refused,
// except where an entry says the caller keeps it.
#pragma once

#include "sipcore/status.h"

struct sipc_message_record;
struct sipc_transaction_record;
struct sua_call_rec;
struct sua_dialog_rec;

// Redirections (3xx) followed for one call at most.
constexpr int SUA_CALL_MAX_REDIRECTIONS = 5;

// sua_call_retry_request's refusal of a 401 or 407 whose challenges the layer holds no
// credentials for (yet): the request is not sent again. Not -6, which the phone core
// takes for a challenged transaction that the periodic pass has already retried.
constexpr int SUA_CALL_NO_CREDENTIALS = SIPC_WRONG_STATE;

// The phone core's call object for a call, found by dialog id, else by call id.
int sua_call_store_reference(int id, void* reference);
void* sua_call_get_reference(int cid);

// An INVITE outside any dialog with the layer's Contact (and Subject when given and
// absent): 0 with *invite; -2 for an empty To; the parser's error for a To that is not
// a name-address.
int sua_call_make_invite(sipc_message_record** invite, const char* to, const char* from,
                         const char* route, const char* subject, int socket);
// Starts the call: the new call id, or a negative status (the INVITE is then freed).
int sua_call_start_invite(sipc_message_record* invite);

// The ACK of the dialog's newest INVITE: 0, -2, -6.
int sua_call_make_ack(int did, sipc_message_record** ack);
// Sends it (built when null) outside any transaction and keeps it for retransmitted
// 2xx: 0, or the transport's negative result, -6 (the ACK freed), -2 (did below 1: the
// caller keeps the ACK).
int sua_call_post_ack(int did, sipc_message_record* ack);

// A request of the method inside the dialog, with the credentials recorded for the
// call: 0, -2, -3 while the previous request of that kind still runs, -6.
int sua_call_build_request(int did, const char* method, sipc_message_record** request);
int sua_call_build_refer(int did, const char* refer_to, sipc_message_record** request);
int sua_call_build_options(int did, sipc_message_record** request);
int sua_call_build_info(int did, sipc_message_record** request);
int sua_call_build_update(int did, sipc_message_record** request);
int sua_call_build_reinvite(int did, sipc_message_record** request);
// A NOTIFY of a transfer: Subscription-State pending (kind 1), active (2) or
// terminated;reason=completed (3).
int sua_call_build_transfer_notify(int did, int kind, sipc_message_record** request);
// Sends a request inside the dialog in a new client transaction: 0, -2, -3, -6.
int sua_call_post_request(int did, sipc_message_record* request);

// The answer of a call's server transaction: 0, -2, -6 or the builder's error.
int sua_call_make_answer(int tid, int status, sipc_message_record** answer);
// Answers a call's server transaction (an INVITE's answer of that status is built when
// none is given; a 2xx to an INVITE must be given): 0, -2, -3 already answered, -6.
int sua_call_post_answer(int tid, int status, sipc_message_record* answer);
// Sends 100 Trying for an INVITE server transaction: 0, -1, -6 or the builder's error.
int sua_call_send_trying(int tid, const sipc_message_record* invite);

// Ends a call: 0 BYE sent, 1 CANCEL sent, the 486's result for an incoming call not yet
// answered, -2, -3 no established dialog, -6.
int sua_call_hangup(int cid, int did);

// PRACK for the last provisional answer of an INVITE client transaction (RAck from its
// RSeq): 0, -2, -3 unless proceeding, -5, -6.
int sua_call_make_prack(int tid, sipc_message_record** prack);
int sua_call_post_prack(int tid, sipc_message_record* prack);

// Sends again a call request that failed with 3xx (to the first Contact fitting the
// transport), 401 or 407 (with credentials) or 422 (with the peer's Min-SE). 0, -1 when
// the call has followed SUA_CALL_MAX_REDIRECTIONS already, SUA_CALL_NO_CREDENTIALS, -2,
// -5 or the error.
int sua_call_retry_request(sua_call_rec* call, sua_dialog_rec* dialog,
                           sipc_transaction_record* transaction);

// The call id whose dialog the Replaces value names (RFC 3891); -2 an early dialog of
// this side as callee, -3 a confirmed one with early-only, -4, -5 a value without tags,
// -6 none.
int sua_call_match_replaces(const char* replaces);
// The dialog's remote URI with a Replaces header naming the dialog, into the buffer.
int sua_call_get_replaces_uri(int did, char* buffer, int size);

// Transfer and INFO senders. The qlx_* forms take the layer lock themselves.
// NOTIFY with Event refer and a message/sipfrag body: the builder's result.
int qlx_sua_transfer_send_notify(int did, int kind, const char* sipfrag);
int sua_call_send_transfer_notify(int did, int kind, const char* sipfrag);
// REFER with the Refer-To target: the post's result, -1 when it cannot be built.
int qlx_sua_transfer_send_refer(int did, const char* refer_to);
int sua_call_send_refer(int did, const char* refer_to);
// INFO with a body: the post's result, -1 when it cannot be built.
int qlx_sua_call_send_info(int did, const char* content_type, const char* body);
int sua_call_send_info(int did, const char* content_type, const char* body);

// Re-INVITEs the call with its last SDP moved to the new address of its VoIP interface
// and the given session version: 0, 1 address unchanged, -1, -2.
int qlx_sua_on_update_call(int did, int version);
// The name of the network interface a VoIP interface (0 or 1) uses, from the phone
// core's line records; installed by the phone core. Without it no address is known.
using sua_interface_name_fn = const char* (*)(int itf);
void sua_set_interface_name_source(sua_interface_name_fn source);
