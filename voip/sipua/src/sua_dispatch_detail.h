// What the dispatch sources share: the handling of a received request that no
// transaction took, and the small answer and list steps its rules are made of.
#pragma once

struct sipc_event_record;
struct sipc_message_record;
struct sipc_transaction_record;
struct sua_call_rec;
struct sua_dialog_rec;

namespace sua_dispatch_detail {

// Takes the event (and its message) over; runs under the layer lock.
void unmatchedRequest(sipc_event_record* event, int socket);

// Answers through the transaction with Content-Length 0 (reason null: the standard
// phrase); false when the answer could not be built.
bool answer(sipc_transaction_record* transaction, const sua_dialog_rec* dialog,
            const sipc_message_record* request, int status);
// Moves the transaction to the layer's list and answers it (sua_send_error_answer).
void refuse(sipc_transaction_record* transaction, sua_dialog_rec* dialog,
            const sipc_message_record* request, int status, const char* reason = nullptr);
// Puts the transaction first in a dialog's received list with an owner record.
void keepInDialog(sipc_transaction_record* transaction, sua_dialog_rec* dialog, sua_call_rec* call);
// Puts the transaction in the layer's list with an owner record naming the call.
void keepInLayer(sipc_transaction_record* transaction, sua_call_rec* call);
bool finished(const sipc_transaction_record* invite);

}  // namespace sua_dispatch_detail
