// The network watch: netlink link and address events that change a VoIP interface.
//
// The main loop keeps a netlink route socket subscribed to link changes and IPv4 address
// changes. A link going up or down on a line's VoIP interface, or an address added or
// removed that changes a line's VoIP address, schedules a full restart in 1000 ms, which
// chooses the interfaces and addresses anew. Only datagrams from the kernel (port id 0)
// are believed; any other sender is logged and ignored.
#pragma once

namespace callmgr {

// Opens and binds the route socket; the descriptor, or -1 after logging.
int openNetlinkSocket();

}  // namespace callmgr

// Reads and handles one datagram from the route socket.
void qlx_netlink_handler(int socket);
