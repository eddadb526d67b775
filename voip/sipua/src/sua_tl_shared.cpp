// Address texts, serialisation and the public contact, shared by the transports.
#include "sua_tl_shared.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>

#include "sipcore/default_port.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/serializer.h"
#include "sipcore/text.h"
#include "sua_internal.h"

void sua_tl_address_text(const sockaddr_storage& address, char* text, socklen_t size, int* port) {
    *port = 0;
    if (address.ss_family == AF_INET) {
        const auto& in4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &in4.sin_addr, text, size);
        *port = ntohs(in4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, size);
        *port = ntohs(in6.sin6_port);
    } else {
        sua_copy_text(text, static_cast<int>(size), "(unknown)");
    }
}

namespace {

// The first Route of a request outside a dialog that the text leaves out: the hop the
// request is sent to (the proxy it was built for, which would only remove its own entry) or
// the target a proxy without "lr" routes to strictly. A loose route naming another address
// than the outbound proxy the request goes to belongs to a preloaded route set, such as a
// registrar's Service-Route: that proxy needs it to route the request on, so it stays.
bool routeLeftOut(const sipc_message_record* message, const sipc_name_addr* route) {
    if (sua_param(&route->url.params, "lr") == nullptr || message->outbound_port == 0) return true;
    const int port = route->url.port != 0 ? route->url.port : SIPC_DEFAULT_PORT;
    return port == message->outbound_port &&
           sipc_str_icmp(route->url.host, message->outbound_address) == 0;
}

}  // namespace

int sua_tl_serialise(sipc_message_record* message, char** text, std::size_t* length) {
    const bool toTagged =
        message->to != nullptr && sua_param(&message->to->params, "tag") != nullptr;
    void* route = nullptr;
    if (!toTagged && message->status == 0 && sipc_list_count(&message->route_list) > 0 &&
        routeLeftOut(message, static_cast<const sipc_name_addr*>(
                                  sipc_list_element_at(&message->route_list, 0)))) {
        route = sipc_list_element_at(&message->route_list, 0);
        sipc_list_delete_at(&message->route_list, 0);
        sipc_message_mark_dirty(message);
    }
    const int formatted = sipc_message_format(message, text, length);
    if (route != nullptr) {
        if (sipc_list_insert_at(&message->route_list, route, 0) < 0)
            sipc_name_addr_destroy(static_cast<sipc_name_addr*>(route));
        sipc_message_mark_dirty(message);
    }
    return formatted;
}

void sua_public_port_text(char* text, int port) {
    std::snprintf(text, SUA_PUBLIC_PORT_SIZE, "%d", port);
}

int sua_public_contact_set(sua_public_contact* contact, const sua_tl_desc& transport,
                           const char* address, int port, int itf_num) {
    if (itf_num < 0 || itf_num >= SUA_MAX_ITF) return -2;
    if (address != nullptr && address[0] != '\0') {
        sua_copy_text(contact->address[itf_num], SUA_PUBLIC_ADDRESS_SIZE, address);
    } else {
        contact->address[itf_num][0] = '\0';
        port = transport.port;
        contact->port[0] = '\0';
    }
    if (port > 0) sua_public_port_text(contact->port, port);
    return 0;
}

int sua_public_contact_get(const sua_public_contact& contact, char* address, int address_size,
                           char* port, int port_size, int itf_num) {
    if (address != nullptr && address_size > 0) address[0] = '\0';
    if (port != nullptr && port_size > 0) port[0] = '\0';
    if (itf_num < 0 || itf_num >= SUA_MAX_ITF) return 0;
    sua_copy_text(address, address_size, contact.address[itf_num]);
    sua_copy_text(port, port_size, contact.port);
    return 0;
}
