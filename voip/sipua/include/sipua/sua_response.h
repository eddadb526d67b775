// Response builders: the default response to a received request, the completion of a
// response that establishes a dialog (Record-Route and Contact), and the answers to a
// received INVITE and SUBSCRIBE built on their server transactions.
//
// They run under the layer lock and return 0 or a negative status code.
#pragma once

struct sipc_dialog_record;
struct sipc_message_record;
struct sua_call_rec;
struct sua_dialog_rec;
struct sua_in_subscription;

int _sua_build_response_default(sipc_message_record** response, const sipc_dialog_record* dialog,
                                int status, const sipc_message_record* request);
int complete_answer_that_establish_a_dialog(sipc_message_record* response,
                                            const sipc_message_record* request);
// send 0: the answer goes to the caller; send 1: it is queued on the INVITE server
// transaction (a 2xx is also stored in the dialog for retransmission).
int sua_build_invite_answer(sua_call_rec* call, sua_dialog_rec* dialog, int status,
                            sipc_message_record** answer, int send);
int sua_insubscription_answer_dialog(sua_in_subscription* subscription, sua_dialog_rec* dialog,
                                     int status);
int sua_insubscription_answer_final(sua_in_subscription* subscription, sua_dialog_rec* dialog,
                                    int status);
