// Transports of the user-agent layer: the descriptor every transport fills, a static
// record of settings followed by ten operations in a fixed slot order, and the UDP
// transport (the TCP one is in sipua/sua_tl_tcp.h).
//
// The context's current descriptor (sua.sua_tl) is the one opened last; the send
// handler picks a descriptor by the protocol of the message's top Via
// (sua_transport_for_protocol). Each VoIP interface (itf_num 0 or 1) has one listening
// socket shared by the transports: the context's listen_socket slots, -1 for none.
#pragma once

#include <sys/select.h>

struct sipc_message_record;
struct sipc_transaction_record;

// The largest message the layer takes in, on either transport: the largest UDP
// datagram. A longer one (a TCP message, or a datagram that arrives cut) is refused with
// 513 and never acted on.
constexpr int SUA_MESSAGE_MAX = 65535;

// Room for an interface address text: an IPv6 literal fits.
constexpr int SUA_ITF_ADDRESS_SIZE = 64;
constexpr int SUA_MAX_ITF = 2;

struct sua_tl_desc {
    int enabled;
    int port;  // listening port of every interface of the transport; 0: system-chosen
    char name[10];
    char itf_address[SUA_MAX_ITF][SUA_ITF_ADDRESS_SIZE];  // address to bind, "0.0.0.0" initially
    int protocol;                                         // 6 TCP, 17 UDP
    int proto_family;                                     // 2 IPv4, 10 IPv6
    int secure;
    int reliable;
    // 1. Resets the transport's module state.
    int (*init)();
    // 2. Closes the transport's sockets and clears its state.
    int (*release)();
    // 3. Opens the listening socket of one interface: the socket, or -1.
    int (*open)(int itf_num);
    // 4. Adds the transport's sockets to the read set, raising *max; -1 when a served
    //    interface has no socket.
    int (*fill_fdset)(fd_set* read_set, fd_set* write_set, int* max);
    // 5. Serves the sockets select found readable.
    int (*read_message)(fd_set* read_set, fd_set* write_set);
    // 6. 0 sent, 1 not sent yet, -1 failed.
    int (*send_message)(sipc_transaction_record* transaction, sipc_message_record* message,
                        const char* host, int port, int socket);
    // 7. Keep-alive cycle.
    int (*keepalive)();
    // 8. Stores an already open socket as an interface's listening socket; 0.
    int (*set_socket)(int socket, int itf_num);
    // 9. The address and port advertised for an interface; 0.
    int (*set_public_contact)(const char* address, int port, int itf_num);
    // 10. Copies the public address (empty when unset) and the public port text; 0.
    int (*get_public_contact)(char* address, int address_size, char* port, int port_size,
                              int itf_num);
};

// The UDP transport's descriptor.
extern sua_tl_desc sua_tl_udp;

// Every transport of the layer in init and release order: UDP, then TCP.
constexpr int SUA_TRANSPORTS = 2;
extern sua_tl_desc* const sua_transport_table[SUA_TRANSPORTS];

// The descriptor of protocol 17 or 6, or null when the layer has no such transport.
sua_tl_desc* sua_transport_for_protocol(int protocol);
// The descriptor named by a Via protocol text ("UDP", "TCP", any case), or null.
sua_tl_desc* sua_transport_for_name(const char* name);

// Learns the public port (and, with "received", the NAT address of the From host) from
// a response's top Via while the learn-port option is on.
void udp_tl_learn_rport(const sipc_message_record* response);
