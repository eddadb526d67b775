// Request builders: complete SIP requests for one VoIP interface (the one whose
// listening socket the request leaves from), ready for a new client transaction.
// Outside a dialog (INVITE, OPTIONS, MESSAGE, SUBSCRIBE ...), the REGISTER of a
// registration, inside a dialog (re-INVITE, BYE, INFO, NOTIFY, REFER, UPDATE, PRACK,
// ACK) and the CANCEL of an INVITE; the Via and Contact helpers; random texts.
//
// Each builder returns 0 and a new message the caller owns, or a negative status (-2
// bad argument, -4 no memory, -5 syntax or missing header, -10 no network) and no
// message. The caller holds the layer lock.
#pragma once

#include <cstddef>

struct sipc_dialog_record;
struct sipc_message_record;
struct sua_reg_rec;

// A new text of a random unsigned number ("%u"), or null.
char* sua_random_text();
int sua_random_text_into(char* buffer, std::size_t size);

// Adds the top Via: "SIP/2.0/<transport> <address>:<port>;rport;branch=z9hG4bK<n>"
// (without rport while the option is off; the address in brackets and never rport for
// IPv6). address null: the host part of the request's Call-ID. 0, -2, -5, -4.
int sua_request_add_via(sipc_message_record* request, const char* address);
// Adds the layer's Contact for the request's interface: the user of the response's To
// (when given) or of the request's From. 0, -2, -5, -10, -4.
int sua_request_add_contact(sipc_message_record* request, const sipc_message_record* response);

int sua_build_out_of_dialog_request(sipc_message_record** request, const char* method,
                                    const char* to, const char* transport, const char* from,
                                    const char* proxy, const char* domain, int socket);
int sua_build_register(sua_reg_rec* registration, sipc_message_record** request,
                       const char* transport, int socket);
int sua_build_dialog_request(sipc_message_record** request, const char* method,
                             sipc_dialog_record* dialog, const char* transport, int socket);
int sua_build_bye(sipc_message_record** request, sipc_dialog_record* dialog, const char* transport,
                  int socket);
int sua_build_cancel(sipc_message_record** request, const sipc_message_record* invite, int socket);
