// The source of a received request, checked against the unit's own addresses and the
// line's servers.
#include "request_source.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "phonecore/line_core.h"
#include "phonecore/proxy_config.h"
#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/url.h"
#include "sipcore/via.h"
#include "sipua/sua_resolver.h"

namespace phonecore {

namespace {

// An IPv4 or IPv6 address in binary form, for comparing texts that spell it differently.
struct Address {
    int family = AF_UNSPEC;
    unsigned char bytes[16] = {};

    bool operator==(const Address& other) const {
        const std::size_t size = family == AF_INET ? 4 : 16;
        return family != AF_UNSPEC && family == other.family &&
               std::memcmp(bytes, other.bytes, size) == 0;
    }
};

Address parseAddress(const std::string& text) {
    Address address;
    if (inet_pton(AF_INET, text.c_str(), address.bytes) == 1) {
        address.family = AF_INET;
    } else if (inet_pton(AF_INET6, text.c_str(), address.bytes) == 1) {
        address.family = AF_INET6;
    }
    return address;
}

Address fromSockaddr(const sockaddr* socket) {
    Address address;
    if (socket == nullptr) return address;
    if (socket->sa_family == AF_INET) {
        address.family = AF_INET;
        std::memcpy(address.bytes, &reinterpret_cast<const sockaddr_in*>(socket)->sin_addr, 4);
    } else if (socket->sa_family == AF_INET6) {
        address.family = AF_INET6;
        std::memcpy(address.bytes, &reinterpret_cast<const sockaddr_in6*>(socket)->sin6_addr, 16);
    }
    return address;
}

bool isInterfaceAddress(const Address& wanted) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next)
        found = fromSockaddr(entry->ifa_addr) == wanted;
    freeifaddrs(list);
    return found;
}

// True when `host` (an address, or a name) is `wanted`, or a name with `wanted` among its
// addresses. A name is taken from the user-agent layer's table of look-ups, never looked
// up here on the event thread: the layer has looked up the line's servers when it sent to
// them, and a name it has no answer for yet is no server that has sent the line anything.
bool hostIs(const char* host, const Address& wanted) {
    if (host == nullptr || host[0] == '\0') return false;
    const Address literal = parseAddress(host);
    if (literal.family != AF_UNSPEC) return literal == wanted;
    std::vector<std::string> addresses;
    if (sua_resolve_name_all(host, wanted.family, &addresses) != 0) return false;
    return std::any_of(addresses.begin(), addresses.end(),
                       [&](const std::string& address) { return parseAddress(address) == wanted; });
}

const char* viaParam(const sipc_via_record* via, const char* name) {
    for (int i = 0; sipc_list_past_end(&via->params, i) == 0; ++i) {
        auto* param = static_cast<const sipc_param_record*>(sipc_list_element_at(&via->params, i));
        if (param != nullptr && param->name != nullptr && std::strcmp(param->name, name) == 0)
            return param->value;
    }
    return nullptr;
}

}  // namespace

std::string hostOfUri(const char* text) {
    if (text == nullptr || text[0] == '\0') return {};
    sipc_url url{};
    sipc_url_reset(&url);
    std::string host;
    if (sipc_url_parse_text(&url, text) == 0) host = url.host;
    sipc_url_clear(&url);
    return host;
}

std::string requestSource(const sipc_message_record* request) {
    sipc_via_record* via = nullptr;
    if (request == nullptr || sipc_message_via_at(request, 0, &via) < 0 || via == nullptr)
        return {};
    const char* received = viaParam(via, "received");
    if (received != nullptr && received[0] != '\0') return received;
    return via->host != nullptr ? via->host : "";
}

bool isOwnAddress(const TessivoCore* ports, int lines, const std::string& address) {
    const Address wanted = parseAddress(address);
    if (wanted.family == AF_UNSPEC) return false;
    for (int chid = 0; chid < lines; ++chid)
        if (parseAddress(ports[chid].bound_voip_ipaddress) == wanted) return true;
    return isInterfaceAddress(wanted);
}

bool isLineServer(const TessivoCore* lc, const std::string& address) {
    const Address wanted = parseAddress(address);
    if (wanted.family == AF_UNSPEC) return false;
    for (int i = 0; sipc_list_past_end(&lc->proxies, i) == 0; ++i) {
        auto* cfg = static_cast<const tessivo_proxy_config*>(sipc_list_element_at(&lc->proxies, i));
        if (cfg == nullptr) continue;
        if (hostIs(hostOfUri(cfg->reg_proxy).c_str(), wanted)) return true;
        const char* outbound = cfg->outbound_proxy;
        const bool outboundUri =
            std::strncmp(outbound, "sip:", 4) == 0 || std::strncmp(outbound, "sips:", 5) == 0;
        if (hostIs(outboundUri ? hostOfUri(outbound).c_str() : outbound, wanted)) return true;
    }
    return false;
}

}  // namespace phonecore
