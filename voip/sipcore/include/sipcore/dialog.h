// SIP dialogs (RFC 3261 section 12): Call-ID, tags, route set, sequence numbers, the
// local and remote URIs and the remote target of one call or subscription.
//
// The user-agent layer makes a dialog when a call or subscription is answered or
// accepted, keeps it up to date from later messages, builds in-dialog requests from it
// and finds with it the dialog a received request belongs to. A dialog may be scoped to
// one telephone line by the "line" parameter of the request URI, so that requests for
// different lines with the same Call-ID and tags stay apart.
//
// An INVITE server transaction ends as soon as its 2xx is sent, so the INVITE arriving
// again after that (its 2xx was lost) matches no transaction: the owner recognises it
// with sipc_dialog_is_invite_retransmission and sends the 2xx again instead of taking it
// for a new call.
#pragma once

#include "sipcore/list.h"
#include "sipcore/transaction.h"

struct sipc_message_record;
struct sipc_name_addr;

// Values of sipc_dialog_record::side.
constexpr int SIPC_DIALOG_CALLER = 0;
constexpr int SIPC_DIALOG_CALLEE = 1;

struct sipc_dialog_record {
    char* call_id;             // "number" or "number@host", owned
    char* local_tag;           // our tag, owned
    char* remote_tag;          // the peer's tag, null while it sent none
    char* line;                // the request URI's "line" parameter, or null
    sipc_list_head route_set;  // sipc_name_addr, owned
    int local_cseq;
    int remote_cseq;                // -1 until the peer's number is learnt
    sipc_name_addr* remote_uri;     // the peer's From/To, owned
    sipc_name_addr* local_uri;      // our From/To, owned
    sipc_name_addr* remote_target;  // the peer's Contact, or null
    int secure;                     // -1
    int side;                       // SIPC_DIALOG_CALLER or SIPC_DIALOG_CALLEE
    sipc_tx_state state;            // DIALOG_EARLY or DIALOG_CONFIRMED
    void* user_data;                // the owner's
};

// For a response to a request we sent: local side from its From, remote from its To,
// route set from its Record-Routes in reverse order, remote target from its Contact;
// confirmed for a 2xx, else early. 0; -2 no response; -5 no CSeq, From or To; -4; -1
// when our own tag is missing. On error *dialog is null.
[[nodiscard]] int sipc_dialog_new_as_caller(sipc_dialog_record** dialog,
                                            const sipc_message_record* response);
// For a request from the peer that makes us the caller side of a new dialog (local side
// from its To, remote from its From, routes in order, remote CSeq from it, confirmed).
// -2 when the request has no CSeq; otherwise as above.
[[nodiscard]] int sipc_dialog_new_as_caller_from_request(sipc_dialog_record** dialog,
                                                         const sipc_message_record* request,
                                                         int local_cseq);
// For a request we received and our response to it (local side from the response's To,
// remote from its From, routes from its Record-Routes in order, remote target from the
// request's Contact, both CSeqs the response's). -5 when the response has no CSeq.
[[nodiscard]] int sipc_dialog_new_as_callee(sipc_dialog_record** dialog,
                                            const sipc_message_record* request,
                                            const sipc_message_record* response);

// Updating. state_set does nothing for null.
void sipc_dialog_state_set(sipc_dialog_record* dialog, sipc_tx_state state);
// The remote target becomes a copy of the request's first Contact (kept, with a trace,
// when there is none). 0, -2, or the copy's error.
int sipc_dialog_take_remote_contact(sipc_dialog_record* dialog, const sipc_message_record* request);
// remote_cseq := the request's CSeq number. 0; -2 when something is missing.
int sipc_dialog_take_remote_cseq(sipc_dialog_record* dialog, const sipc_message_record* request);
// Caller side: new remote target from the response's Contact; while early, the route
// set rebuilt from its Record-Routes (reverse order); confirmed on a 2xx. 0, -2, or a
// copy error.
int sipc_dialog_refresh_from_response(sipc_dialog_record* dialog,
                                      const sipc_message_record* response);
// Caller side: stores the To tag of the response once. 0 (also when the response has
// none: traced); -3 when a remote tag is already stored; -2 when something is missing.
int sipc_dialog_take_remote_tag(sipc_dialog_record* dialog, const sipc_message_record* response);

// Whether a received request belongs to the dialog (callee-side view): its Call-ID, its
// To tag (this side's) and its From tag (the peer's) must all be the dialog's; a request
// without To tag belongs to no dialog. 0 yes, -1 no, -2 missing input, -5 for tag
// combinations the rules refuse.
int sipc_dialog_matches_request(const sipc_dialog_record* dialog,
                                const sipc_message_record* request);
// The caller-side mirror for a response; discouraged (traced), nothing needs it.
int sipc_dialog_matches_response(const sipc_dialog_record* dialog,
                                 const sipc_message_record* response);
// Whether a received INVITE is one the dialog has already taken, arriving again: it
// belongs to the dialog (the initial INVITE without To tag, as first sent) and carries
// the CSeq number last taken from the peer (remote_cseq). 0 yes; -1 no (another request, or a new
// INVITE in the dialog); -2 missing input.
int sipc_dialog_is_invite_retransmission(const sipc_dialog_record* dialog,
                                         const sipc_message_record* request);

// Frees the dialog and all it owns; nothing for null.
void sipc_dialog_destroy(sipc_dialog_record* dialog);
