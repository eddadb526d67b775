// The SIP listening sockets of the VoIP interfaces, one per interface.
//
// Interface i listens on its line's address and SIP port (UDP, IPv6 when the IPv6 flag of
// the configuration is set); with one interface every line uses interface 0's socket, with
// two each line its own. A second interface without an address ("127.0.0.1", as the first)
// opens nothing and its line uses interface 0's socket.
#pragma once

// Opens one listening socket; the socket, or -1 after logging. With an address it also
// tells the SIP layer the interface's gateway address and public contact.
int qlx_set_tessivo_sua_listen_port(int protocol, const char* address, int port, int family,
                                    int secure, int itf_num);

namespace callmgr {

// Opens the sockets of every VoIP interface and gives each line its socket. 0, or the
// interface whose socket could not be opened, negated minus one (-1 for interface 0).
int openVoipListeners();

}  // namespace callmgr
