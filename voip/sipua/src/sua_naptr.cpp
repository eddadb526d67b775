// NAPTR and SRV hooks. The layer decides whether a destination would need a NAPTR
// lookup, but no record is ever made here, so every destination is used as it stands.
#include <arpa/inet.h>

#include <cstring>
#include <iterator>

#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/url.h"
#include "sipcore/via.h"
#include "sipua/sua_utils.h"
#include "sua_internal.h"

namespace {

// Decides whether a message's next hop is a name that would need a lookup, and steps through a
// list of SRV targets. sua_naptr_decide picks the destination from the Route, the request URI or
// the top Via, then rules out addresses that are already numeric. It returns 0 when a lookup would
// apply, -1 when not and -2 for an unusable message, and the record it hands back is null in each
// case.
bool isDottedIpv4(const char* text) {
    in_addr address{};
    return inet_pton(AF_INET, text, &address) == 1;
}

}  // namespace

int sua_naptr_decide(const sipc_message_record* message, void** record) {
    if (record != nullptr) *record = nullptr;
    sipc_via_record* via = nullptr;
    if (message == nullptr || sipc_message_via_at(message, 0, &via) < 0 || via == nullptr)
        return -2;
    const char* destination = nullptr;
    bool hasPort = false;
    // A status of 0 marks a request; anything else is an answer, which follows its top Via.
    if (message->status == 0) {
        if (message->method == nullptr) return -2;
        sipc_name_addr* route = nullptr;
        // Only a loose route (lr) replaces the request URI as the next hop.
        if (sipc_message_route_at(message, 0, &route) >= 0 && route != nullptr &&
            sua_param(&route->url.params, "lr") != nullptr) {
            destination = route->url.host;
            hasPort = route->url.port != 0;
        } else {
            const char* maddr = sua_param_value(&message->req_uri.params, "maddr");
            destination = maddr != nullptr ? maddr : message->req_uri.host;
            hasPort = message->req_uri.port != 0;
        }
    } else {
        const char* maddr = sua_param_value(&via->params, "maddr");
        const char* received = sua_param_value(&via->params, "received");
        // maddr wins over received, and received over the host the sender wrote.
        destination = maddr != nullptr ? maddr : (received != nullptr ? received : via->host);
        hasPort = via->port != nullptr;
    }
    // A colon can only come from an IPv6 address here, since the port is kept apart from the host.
    if (destination == nullptr || std::strchr(destination, ':') != nullptr ||
        isDottedIpv4(destination))
        return -1;
    if (message->status == 0 ? hasPort : !hasPort) return -1;
    return 0;
}

int sua_srv_rotate(sua_srv_list* list) {
    if (list == nullptr || list->entries[0].host[0] == '\0') return -1;
    const int kEntries = static_cast<int>(std::size(list->entries));
    const int next = list->index + 1;
    // Moves to the next filled entry, or back to the first at the end of the list. With entries 0
    // to 2 filled and index 2, index becomes 0 and the result is 2, the filled entries after the
    // first.
    list->index = next < kEntries && list->entries[next].host[0] != '\0' ? next : 0;
    int filled = 0;
    for (int i = 1; i < kEntries && list->entries[i].host[0] != '\0'; ++i) ++filled;
    return filled;
}

int sua_naptr_poll(void*, int) {
    return -1;
}

void sua_naptr_free(void*) {}

int sua_naptr_stub() {
    return 0;
}
