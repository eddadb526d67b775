// Fuzz target: the route messages of an arbitrary netlink datagram.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "callmgr/netlink_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    for (const callmgr::NetlinkMessage& message : callmgr::parseNetlinkDatagram(data, size)) {
        if (strnlen(message.ifname, sizeof message.ifname) >= sizeof message.ifname) std::abort();
    }
    return 0;
}
