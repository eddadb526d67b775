// The addresses a VoIP interface writes into Via and Contact, the Contact texts built
// from them, and the parts of an in-dialog request taken from its dialog; shared by the
// request and response builders.
#pragma once

#include <cstddef>

struct sipc_dialog_record;
struct sipc_message_record;
struct sipc_name_addr;

constexpr int SUA_LOCAL_ADDRESS_SIZE = 128;
constexpr int SUA_CONTACT_MAX = 1024;

// The public address (empty when unset) and port text of the socket's interface, from
// the current transport; the port is "5060" when the transport gives none.
struct SuaInterfaceContact {
    char address[64];
    char port[12];
};
SuaInterfaceContact sua_interface_contact(int socket);

// The local address of the socket's interface for the current transport's family: 0,
// or -10 when the interface has none.
int sua_interface_address(int socket, char* buffer, int size);

// "<sip:user@address:port>" (without "user@" for an empty user, brackets around an IPv6
// address) with the public address of the socket's interface, else its local address;
// ";transport=<name>" inside the brackets when the transport is not UDP. 0; -10 when
// the interface has no address; -4.
int sua_contact_text(char* buffer, std::size_t size, const char* user, int socket,
                     const char* transport);

// The Contact a REGISTER builds for itself: the From user, the public address (when set
// and the request URI has a host) or the local one, URI parameters "transport" and
// "line", header parameter "q".
int sua_register_contact_text(char* buffer, std::size_t size, const sipc_message_record* request,
                              int socket, const char* transport, const char* line,
                              const char* qvalue);

// Request URI and Route headers of an in-dialog request from the dialog's route set and
// remote target (loose or strict routing). 0 or a negative status.
int sua_dialog_route_request(sipc_message_record* request, const sipc_dialog_record* dialog);

// Sets the To (to 1) or From of a request to a copy of the party, with the tag added
// when the copy carries none. 0 or a negative status.
int sua_add_party(sipc_message_record* request, const sipc_name_addr* party, const char* tag,
                  bool to);
