// What the UDP and TCP transports share: address texts, the serialisation of a message
// to send, and the public contact (address per interface, one port text).
#pragma once

#include <sys/socket.h>

#include <cstddef>

#include "sipua/sua_tl.h"

struct sipc_message_record;

constexpr int SUA_PUBLIC_PORT_SIZE = 12;
constexpr int SUA_PUBLIC_ADDRESS_SIZE = 64;

// The numeric text of a socket address ("(unknown)" for other families) and its port.
void sua_tl_address_text(const sockaddr_storage& address, char* text, socklen_t size, int* port);

// Serialises a message; an initial request (no To tag) with a preloaded Route leaves
// without its first Route, which the message keeps. 0 or the serializer's error.
int sua_tl_serialise(sipc_message_record* message, char** text, std::size_t* length);

// Sends a ready text where a received message came from: on the TCP connection when the
// socket is one, else as a datagram from the UDP socket to host (numeric) and port. 0,
// or -1 when it could not be sent.
int sua_tl_send_text(int socket, const char* host, int port, const char* text, std::size_t length);

// The address and port a transport advertises for each interface.
struct sua_public_contact {
    char port[SUA_PUBLIC_PORT_SIZE];                     // one for both interfaces; empty: none
    char address[SUA_MAX_ITF][SUA_PUBLIC_ADDRESS_SIZE];  // empty: none
};

// A non-empty address is stored for the interface; an empty or missing one clears it and
// the port becomes the transport's listening port with the port text cleared; then a
// port above 0 becomes the port text. 0, or -2 for an interface out of range.
int sua_public_contact_set(sua_public_contact* contact, const sua_tl_desc& transport,
                           const char* address, int port, int itf_num);
// Copies the interface's address and the port text (both emptied first); 0.
int sua_public_contact_get(const sua_public_contact& contact, char* address, int address_size,
                           char* port, int port_size, int itf_num);
// The port text of a number.
void sua_public_port_text(char* text, int port);
