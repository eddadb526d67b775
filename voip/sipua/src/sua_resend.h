// The steps every automatic resend of a request shares (a REGISTER refreshed or
// challenged, a call or subscription request retried, a NOTIFY resent with credentials):
// the request copied, its CSeq number raised, a new Via branch, the old credentials
// dropped and new ones added.
#pragma once

struct sipc_message_record;

// A copy of the request to send again: 0, or the copy's error (traced "sua: could not
// clone msg for authentication").
int sua_resend_copy(const sipc_message_record* request, sipc_message_record** copy);
// The copy made ready to go again: CSeq number + 1, a new Via branch, no Authorization
// or Proxy-Authorization. 0; -5 without top Via or CSeq number (traced "sua: missing
// via or cseq header"); -4.
int sua_resend_prepare(sipc_message_record* copy);
// Credentials for the copy: answering the answer's challenges when it is a 401 or 407,
// else the challenges recorded for its Call-ID. sua_add_authorization's result.
int sua_resend_add_credentials(sipc_message_record* copy, const sipc_message_record* answer);
// Replaces the value of the first extension header of that name (any case): 0, -6 when
// the message has none, -4.
int sua_set_header_value(sipc_message_record* message, const char* name, const char* value);
// Appends copies of every Proxy-Authorization of one request to another (an ACK takes
// its INVITE's); stops at a copy that fails, traced "Error in credential from INVITE".
void sua_copy_proxy_authorizations(const sipc_message_record* from, sipc_message_record* to);
// A positive decimal number of at most 9 digits; -1 for any other text.
int sua_positive_number(const char* text);
