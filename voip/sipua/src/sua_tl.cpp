// The layer's transports and how a protocol picks one.
#include <strings.h>

#include "sipua/sua_tl.h"
#include "sipua/sua_tl_tcp.h"

// Finds a transport by protocol number or by name, ignoring case, in a fixed table that is
// searched from UDP to TCP. The first match wins, and an unknown value or null name gives null.
sua_tl_desc* const sua_transport_table[SUA_TRANSPORTS] = {&sua_tl_udp, &sua_tl_tcp};

sua_tl_desc* sua_transport_for_protocol(int protocol) {
    for (sua_tl_desc* transport : sua_transport_table)
        if (transport != nullptr && transport->protocol == protocol) return transport;
    return nullptr;
}

sua_tl_desc* sua_transport_for_name(const char* name) {
    if (name == nullptr) return nullptr;
    for (sua_tl_desc* transport : sua_transport_table)
        if (transport != nullptr && strcasecmp(transport->name, name) == 0) return transport;
    return nullptr;
}
