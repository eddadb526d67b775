// Contact texts and in-dialog routing of the builders.
#include "sua_address.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sipcore/alloc.h"
#include "sipcore/default_port.h"
#include "sipcore/dialog.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/text.h"
#include "sipcore/url.h"
#include "sipua/sua.h"
#include "sipua/sua_utils.h"
#include "sua_internal.h"

namespace {

// Builds Contact texts and the routing and party headers of requests. The contact builders ask the
// current transport in sua.sua_tl for the public address and port of the socket's interface, fall
// back to the local address, and put brackets around a host containing a colon, so "::1" becomes
// "[::1]". The dialog functions copy what they take from a route set or party, so the request owns
// its headers and the dialog stays unchanged.
bool isIpv6(const char* address) {
    return std::strchr(address, ':') != nullptr;
}

// "host" or "[host]".
void hostText(char* buffer, std::size_t size, const char* host) {
    std::snprintf(buffer, size, isIpv6(host) ? "[%s]" : "%s", host);
}

// The public address is used only if the caller allows it and the transport supplied one;
// otherwise the interface's local address is looked up, and that lookup may fail.
int chooseAddress(int socket, char* address, std::size_t size, const SuaInterfaceContact& contact,
                  bool usePublic) {
    if (usePublic && contact.address[0] != '\0') {
        sua_copy_text(address, static_cast<int>(size), contact.address);
        return 0;
    }
    return sua_interface_address(socket, address, static_cast<int>(size));
}

}  // namespace

SuaInterfaceContact sua_interface_contact(int socket) {
    // Zeroed so that both texts are empty when no transport fills them in; the port test below and
    // the address test in chooseAddress depend on this.
    SuaInterfaceContact contact{};
    const int itf = sua_itf_of_socket(socket);
    if (itf >= 0 && sua.sua_tl != nullptr && sua.sua_tl->get_public_contact != nullptr)
        sua.sua_tl->get_public_contact(contact.address, sizeof contact.address, contact.port,
                                       sizeof contact.port, itf);
    if (contact.port[0] == '\0')
        sua_copy_text(contact.port, sizeof contact.port, SIPC_DEFAULT_PORT_TEXT);
    return contact;
}

int sua_interface_address(int socket, char* buffer, int size) {
    const int family = sua.sua_tl != nullptr ? sua.sua_tl->proto_family : 2;
    return sua_guess_ip_for_via(family, buffer, size, sua_itf_of_socket(socket)) == 0 ? 0 : -10;
}

int sua_contact_text(char* buffer, std::size_t size, const char* user, int socket,
                     const char* transport) {
    const SuaInterfaceContact contact = sua_interface_contact(socket);
    char address[SUA_LOCAL_ADDRESS_SIZE];
    if (chooseAddress(socket, address, sizeof address, contact, true) != 0) return -10;
    // Two characters more than the address, for the brackets around an IPv6 host.
    char host[SUA_LOCAL_ADDRESS_SIZE + 2];
    hostText(host, sizeof host, address);
    int written = 0;
    if (user != nullptr && user[0] != '\0') {
        char* escaped = sipc_url_escape_user(user);
        if (escaped == nullptr) return -4;
        written = std::snprintf(buffer, size, "<sip:%s@%s:%s", escaped, host, contact.port);
        sipc_mem_release(escaped);
    } else {
        written = std::snprintf(buffer, size, "<sip:%s:%s", host, contact.port);
    }
    // snprintf returns the length the full text needs, without the terminator.
    // "<sip:bob@host:5060" needs 18, so a size of 18 is already too small and gives -5.
    if (written < 0 || static_cast<std::size_t>(written) >= size) return -5;
    const std::size_t used = static_cast<std::size_t>(written);
    if (transport != nullptr && transport[0] != '\0' && strcasecmp(transport, "UDP") != 0)
        std::snprintf(buffer + used, size - used, ";transport=%s>", transport);
    else
        std::snprintf(buffer + used, size - used, ">");
    return 0;
}

int sua_register_contact_text(char* buffer, std::size_t size, const sipc_message_record* request,
                              int socket, const char* transport, const char* line,
                              const char* qvalue) {
    const SuaInterfaceContact contact = sua_interface_contact(socket);
    char address[SUA_LOCAL_ADDRESS_SIZE];
    // A request URI without a host rules out the public address, even when the transport knows
    // one.
    if (chooseAddress(socket, address, sizeof address, contact, request->req_uri.host[0] != '\0') !=
        0)
        return -10;
    char host[SUA_LOCAL_ADDRESS_SIZE + 2];
    hostText(host, sizeof host, address);
    char* escaped = sipc_url_escape_user(request->from != nullptr ? request->from->url.user : "");
    if (escaped == nullptr) return -4;
    std::string text = "<sip:";
    if (escaped[0] != '\0') text.append(escaped).append("@");
    sipc_mem_release(escaped);
    text.append(host).append(":").append(contact.port);
    // Any transport name is written here, "UDP" included, while sua_contact_text leaves UDP out.
    if (transport != nullptr && transport[0] != '\0') text.append(";transport=").append(transport);
    if (line != nullptr && line[0] != '\0') text.append(";line=").append(line);
    text.append(">");
    // Placed after the closing bracket, which makes q a parameter of the header and not of the
    // URI: "<sip:bob@host:5060;line=abc>;q=0.5".
    if (qvalue != nullptr && qvalue[0] != '\0') text.append(";q=").append(qvalue);
    // The text is complete before its length is checked, so on -5 the caller's buffer is
    // untouched.
    if (text.size() >= size) return -5;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

int sua_dialog_route_request(sipc_message_record* request, const sipc_dialog_record* dialog) {
    const sipc_list_head* routes = &dialog->route_set;
    auto* first = static_cast<sipc_name_addr*>(sipc_list_element_at(routes, 0));
    // Only the first route decides. Without "lr" it is a strict router, which expects its own URI
    // as the request URI; an empty route set counts as loose.
    const bool strict = first != nullptr && sua_param(&first->url.params, "lr") == nullptr;
    int status =
        sipc_url_copy(strict ? &first->url : &dialog->remote_target->url, &request->req_uri);
    // For routes A, B and target T, loose routing gives request URI T and Route A, B. Strict
    // routing gives request URI A and Route B here, with T added below. The loop adds to the route
    // list without clearing it, so the request should come without Route headers.
    for (int pos = strict ? 1 : 0; status == 0 && sipc_list_past_end(routes, pos) == 0; ++pos) {
        sipc_name_addr* copy = nullptr;
        status = sipc_name_addr_copy(
            static_cast<sipc_name_addr*>(sipc_list_element_at(routes, pos)), &copy);
        if (status == 0 && sipc_list_insert_at(&request->route_list, copy, -1) < 0) {
            sipc_name_addr_destroy(copy);
            status = -4;
        }
    }
    if (status != 0 || !strict) return status;
    char* target = nullptr;
    status = sipc_url_format(&dialog->remote_target->url, &target);
    if (status != 0) return status;
    // The angle brackets keep the target's URI parameters from being read as parameters of the
    // Route header.
    char* route = sua_format_new_string("<%s>", target);
    sipc_mem_release(target);
    if (route == nullptr) return -4;
    // The strict router has taken the place of the target in the request URI, so the target must
    // travel as the last Route or it would be lost.
    status = sipc_message_add_route(request, route);
    sipc_mem_release(route);
    return status;
}

int sua_add_party(sipc_message_record* request, const sipc_name_addr* party, const char* tag,
                  bool to) {
    if (party == nullptr) return -5;
    sipc_name_addr* copy = nullptr;
    int status = sipc_name_addr_copy(party, &copy);
    if (status != 0) return status;
    // A tag already in the party is kept, even if it differs from the one passed in.
    if (tag != nullptr && sua_param(&copy->params, "tag") == nullptr) {
        status = sipc_param_list_append(&copy->params, sipc_str_duplicate("tag"),
                                        sipc_str_duplicate(tag));
        if (status != 0) {
            sipc_name_addr_destroy(copy);
            return status;
        }
    }
    sipc_name_addr*& slot = to ? request->to : request->from;
    // The old header is destroyed only after the copy is complete, so a failure above leaves the
    // request as it was, and the party may even be the header being replaced.
    sipc_name_addr_destroy(slot);
    slot = copy;
    sipc_message_mark_dirty(request);
    return 0;
}
