// Reading the route messages of one netlink datagram, apart from receiving it.
//
// The kernel reports link and address changes as a datagram of route messages, each a
// 16-byte header (length, type, flags, sequence, port id, in the host's byte order)
// followed by its body. parseNetlinkDatagram() walks the messages that are whole and keeps
// of each what the network watch acts on: its type, and for a link message its interface
// flags and interface name. The walk stops at the first message whose length is shorter
// than a header or runs past the datagram; an attribute list is walked only while each
// attribute lies inside its message, and a name is cut to IFNAMSIZ - 1 characters. Nothing
// is read outside the bytes given, whatever they hold.
#pragma once

#include <net/if.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace callmgr {

// Route message types the watch knows.
enum netlink_route_type : uint16_t {
    NETLINK_MSG_ERROR = 2,
    NETLINK_MSG_DONE = 3,
    NETLINK_NEWLINK = 16,
    NETLINK_DELLINK = 17,
    NETLINK_NEWADDR = 20,
    NETLINK_DELADDR = 21,
};

// Interface flag of a link message: the lower layer (carrier) is up.
constexpr uint32_t NETLINK_LINK_LOWER_UP = 0x10000;

struct NetlinkMessage {
    uint16_t type = 0;
    uint32_t linkFlags = 0;      // link messages: the interface flags; else 0
    char ifname[IFNAMSIZ] = {};  // link messages: the interface name; else empty
};

// The messages of one datagram, in order.
std::vector<NetlinkMessage> parseNetlinkDatagram(const uint8_t* data, std::size_t size);

}  // namespace callmgr
