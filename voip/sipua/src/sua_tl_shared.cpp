// Address texts, serialisation and the public contact, shared by the transports.
#include "sua_tl_shared.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>

#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/serializer.h"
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

int sua_tl_serialise(sipc_message_record* message, char** text, std::size_t* length) {
    const bool toTagged =
        message->to != nullptr && sua_param(&message->to->params, "tag") != nullptr;
    void* route = nullptr;
    if (!toTagged && message->status == 0 && sipc_list_count(&message->route_list) > 0) {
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
