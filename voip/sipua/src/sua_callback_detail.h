// What the handler sources share.
#pragma once

struct sipc_message_record;
struct sipc_transaction_record;

namespace sua_callback_detail {

// Traces the handler's name and the transaction id ("<name> (id=%i)\r\n").
void traceHandler(int kind, const sipc_transaction_record* transaction);
// The CSeq method of a message, or "".
const char* methodOf(const sipc_message_record* message);

int onResponse1xx(int kind, sipc_transaction_record* transaction, sipc_message_record* response);
int onResponse2xx(int kind, sipc_transaction_record* transaction, sipc_message_record* response);
int onFinalFailure(int kind, sipc_transaction_record* transaction, sipc_message_record* response);

}  // namespace sua_callback_detail
