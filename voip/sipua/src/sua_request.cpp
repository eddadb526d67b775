// Request builders: requests outside a dialog, the REGISTER of a registration, requests
// inside a dialog and the CANCEL of an INVITE, with the Via and Contact they carry.
#include "sipua/sua_request.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "callmgr/flash_config.h"
#include "sipcore/alloc.h"
#include "sipcore/dialog.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/random.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/url.h"
#include "sipcore/via.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_utils.h"
#include "sua_address.h"
#include "sua_internal.h"

namespace {

// SIP requests are assembled header by header in a message held by a Building, which frees it on
// an early return and hands it over only when it is complete. Requests outside a dialog start from
// address texts, and a REGISTER is one of them with Contact, Expires and Content-Length added.
// Requests inside a dialog take their parties, route and sequence number from the dialog record,
// while a CANCEL copies what it needs from its INVITE. The order of steps matters: a Contact can
// be added only after the Via. Each builder clears the caller's pointer first and fills it on
// success.
constexpr const char* kTraceSource = "sua_request";
constexpr std::uint32_t kUserPhoneFlag = 0x4000000;
constexpr int kViaMax = 200;

// The message under construction: released unless handed over.
struct Building {
    sipc_message_record* message = nullptr;
    // Runs on every way out of a builder. After release() the member is null, so a finished
    // message outlives the Building.
    ~Building() { sipc_message_destroy(message); }
    sipc_message_record* release() {
        sipc_message_record* out = message;
        message = nullptr;
        return out;
    }
};

int newRequest(Building& building, const char* method, int socket) {
    // The message is stored in the caller's Building as soon as it is created, so a later failure
    // here needs no cleanup of the message itself.
    const int made = sipc_message_create(&building.message);
    if (made != 0) return made;
    char* methodText = sipc_str_duplicate(method);
    char* version = sipc_str_duplicate("SIP/2.0");
    // Either copy may have failed while the other succeeded, so both are released before the
    // memory error -4 is returned.
    if (methodText == nullptr || version == nullptr) {
        sipc_mem_release(methodText);
        sipc_mem_release(version);
        return -4;
    }
    sipc_message_method_set(building.message, methodText);
    sipc_message_version_set(building.message, version);
    building.message->out_socket = socket;
    return 0;
}

// Positive results must not reach callers that read them as success: sua_register_make_first
// returns a positive id when it succeeds. So 1 becomes -5, while 0 and -4 pass unchanged.
int positiveAsSyntax(int status) {
    return status > 0 ? -5 : status;
}

// Removes the URI parameter `method` when it carries a value.
void dropMethodParam(sipc_url* url) {
    for (int pos = 0; sipc_list_past_end(&url->params, pos) == 0; ++pos) {
        auto* param = static_cast<sipc_param_record*>(sipc_list_element_at(&url->params, pos));
        if (param != nullptr && param->name != nullptr && strcasecmp(param->name, "method") == 0 &&
            param->value != nullptr) {
            // The parameter is taken out of the list before it is destroyed, and the walk ends
            // with it, so only the first match is removed.
            sipc_list_delete_at(&url->params, pos);
            sipc_param_destroy(param);
            return;
        }
    }
}

int addUrlParam(sipc_url* url, const char* name, const char* value) {
    char* nameCopy = sipc_str_duplicate(name);
    // A null value is allowed and makes a parameter that has only a name; it is not mistaken for a
    // failed copy below.
    char* valueCopy = value != nullptr ? sipc_str_duplicate(value) : nullptr;
    if (nameCopy == nullptr || (value != nullptr && valueCopy == nullptr)) {
        sipc_mem_release(nameCopy);
        sipc_mem_release(valueCopy);
        return -4;
    }
    return sipc_param_list_append(&url->params, nameCopy, valueCopy);
}

// Moves the headers written in the To URI ("?name=value") into the request.
int moveUriHeaders(sipc_message_record* request) {
    // Headers that the builders or the transaction layer set themselves. In the To URI they are
    // skipped without an error, so the URI cannot add a second one.
    static const char* const kKept[] = {"from", "to", "call-id", "cseq", "via", "contact"};
    sipc_url& uri = request->to->url;
    for (int pos = 0; sipc_list_past_end(&uri.headers, pos) == 0; ++pos) {
        auto* header = static_cast<sipc_param_record*>(sipc_list_element_at(&uri.headers, pos));
        if (header == nullptr || header->name == nullptr) continue;
        // A header written without a value is passed on with empty text, as the calls below are
        // given a string in each case.
        const char* value = header->value != nullptr ? header->value : "";
        int added = 0;
        if (strcasecmp(header->name, "route") == 0) {
            added = sipc_message_add_route(request, value);
        } else if (strcasecmp(header->name, "content-type") == 0) {
            added = sipc_message_add_content_type(request, value);
        } else {
            bool skipped = false;
            // Names are compared in any letter case. From "?Subject=hi&CSeq=5" the Subject is
            // added to the request and the CSeq is left out.
            for (const char* name : kKept) skipped = skipped || strcasecmp(header->name, name) == 0;
            if (!skipped) added = sipc_message_add_header(request, header->name, value);
        }
        if (added < 0) return added;
    }
    // The request URI may be a copy of the To URI made earlier, so its headers are cleared too;
    // otherwise they would still stand in the request line.
    sipc_param_list_clear(&uri.headers);
    sipc_param_list_clear(&request->req_uri.headers);
    return 0;
}

// The last headers of a built request: an Accept for OPTIONS, and the User-Agent.
int finishRequest(sipc_message_record* request, const char* method) {
    int status = 0;
    // The method is compared in exact case, as method names are case-sensitive in SIP.
    if (std::strcmp(method, "OPTIONS") == 0 &&
        (status = sipc_message_add_accept(request, "application/sdp")) != 0)
        return status;
    return sipc_message_add_header(request, "User-Agent", sua.user_agent);
}

const char* transportText(const char* transport) {
    // A null or empty text falls back to the layer's own transport.
    return transport != nullptr && transport[0] != '\0' ? transport : sua.transport;
}

}  // namespace

char* sua_random_text() {
    // The text is newly allocated, so the caller has to release it or hand it on, as the From tag
    // below is handed to the parameter list.
    return sua_format_new_string("%u", static_cast<unsigned>(sipc_random_get()));
}

int sua_random_text_into(char* buffer, std::size_t size) {
    // Nothing is written to a null or zero-sized buffer, and the result is still 0. In a short
    // buffer the digits are cut and the text stays terminated.
    if (buffer != nullptr && size > 0)
        std::snprintf(buffer, size, "%u", static_cast<unsigned>(sipc_random_get()));
    return 0;
}

int sua_request_add_via(sipc_message_record* request, const char* address) {
    if (request == nullptr) return -2;
    // Without an address the host of the Call-ID is used; if that is missing or empty too, the
    // request is refused with -5.
    if (address == nullptr)
        address = request->call_id != nullptr ? request->call_id->host : nullptr;
    if (address == nullptr || address[0] == '\0') return -5;
    const SuaInterfaceContact contact = sua_interface_contact(request->out_socket);
    // Every Via gets a new random branch, and z9hG4bK is the prefix that SIP requires of a branch
    // that identifies a transaction. A CANCEL must carry its INVITE's branch and therefore does
    // not use this method.
    const unsigned branch = static_cast<unsigned>(sipc_random_get());
    char value[kViaMax];
    // A colon in the address means IPv6, which needs brackets to keep its colons apart from the
    // one before the port. This test comes first, so use_rport has no effect on such an address.
    if (std::strchr(address, ':') != nullptr)
        std::snprintf(value, sizeof value, "SIP/2.0/%s [%s]:%s;branch=z9hG4bK%u", sua.transport,
                      address, contact.port, branch);
    else if (sua.use_rport)
        std::snprintf(value, sizeof value, "SIP/2.0/%s %s:%s;rport;branch=z9hG4bK%u", sua.transport,
                      address, contact.port, branch);
    else
        std::snprintf(value, sizeof value, "SIP/2.0/%s %s:%s;branch=z9hG4bK%u", sua.transport,
                      address, contact.port, branch);
    return sipc_message_add_via(request, value);
}

int sua_request_add_contact(sipc_message_record* request, const sipc_message_record* response) {
    if (request == nullptr) return -2;
    if (sua.sua_tl == nullptr) return -10;
    sipc_via_record* via = nullptr;
    // The Via is only a precondition: nothing from it enters the Contact value. Builders have to
    // add it before they call this method.
    if (sipc_message_via_at(request, 0, &via) < 0 || via == nullptr || via->host == nullptr) {
        SIPC_TRACE(2, "sua: missing via header\n");
        return -5;
    }
    // The local party is the To of a response that is being answered with, but the From of a
    // request, and its user goes into the Contact.
    const sipc_name_addr* party = response != nullptr ? response->to : request->from;
    if (party == nullptr) return -5;
    char value[SUA_CONTACT_MAX];
    const int built =
        sua_contact_text(value, sizeof value, party->url.user, request->out_socket, sua.transport);
    if (built != 0) return built;
    return sipc_message_add_contact(request, value);
}

// A REGISTER uses from for both To and From and ignores to; other methods ignore domain. On
// success the caller owns the message.
int sua_build_out_of_dialog_request(sipc_message_record** request, const char* method,
                                    const char* to, const char* transport, const char* from,
                                    const char* proxy, const char* domain, int socket) {
    *request = nullptr;
    // The Via names the layer's own transport; the transport text serves the Contact a
    // REGISTER adds (sua_build_register).
    (void)transport;
    if (method == nullptr || method[0] == '\0') return -2;
    if (sua.sua_tl == nullptr) return -10;
    char local[SUA_LOCAL_ADDRESS_SIZE];
    if (sua_interface_address(socket, local, sizeof local) != 0) {
        SIPC_TRACE(2, "sua: no default interface defined\n");
        return -10;
    }
    Building building;
    int status = newRequest(building, method, socket);
    if (status != 0) return status;
    sipc_message_record* out = building.message;
    const bool isRegister = std::strcmp(method, "REGISTER") == 0;
    if (isRegister) {
        status = sipc_url_parse_text(&out->req_uri, proxy);
        if (status != 0) return positiveAsSyntax(status);
        // The host is saved in the proxy field before a domain may replace it. With a proxy host P
        // and a domain D, the request URI names D while P is still known.
        sipc_str_copy_n(out->req_uri.proxy, out->req_uri.host, SIPC_URL_PROXY_SIZE - 1);
        if (domain != nullptr && domain[0] != '\0') sipc_url_host_set(&out->req_uri, domain);
        status = sipc_message_add_to(out, from);
        if (status != 0 || out->to == nullptr) return status != 0 ? positiveAsSyntax(status) : -5;
    } else {
        status = sipc_message_add_to(out, to);
        if (status != 0 || out->to == nullptr) {
            SIPC_TRACE(2, "ERROR: callee address does not seems to be a sipurl: %s\n",
                       to != nullptr ? to : "");
            return status != 0 ? positiveAsSyntax(status) : -5;
        }
        // With no proxy the request URI is simply the callee's address, and no Route header is
        // added for a proxy.
        if (proxy == nullptr || proxy[0] == '\0') {
            status = sipc_url_copy(&out->to->url, &out->req_uri);
        } else {
            sipc_name_addr* route = nullptr;
            status = sipc_route_create(&route);
            if (status == 0) status = sipc_route_parse_text(route, proxy);
            // The lr parameter marks a loose router: the request URI names the callee and the
            // proxy goes into a Route header.
            if (status == 0 && sua_param(&route->url.params, "lr") != nullptr) {
                status = sipc_url_copy(&out->to->url, &out->req_uri);
                if (status == 0) status = sipc_message_add_route(out, proxy);
            } else if (status == 0) {
                // Without lr the roles are swapped, as strict routing wants: the request URI names
                // the proxy and the callee's address travels in the Route header.
                status = sipc_url_copy(&route->url, &out->req_uri);
                if (status == 0) status = sipc_message_add_route(out, to);
            }
            // The parsed route served only to look at its parameters and URI. The Route header is
            // made from the text, so this object is released after success and failure alike.
            sipc_route_destroy(route);
        }
        if (status != 0) return positiveAsSyntax(status);
        // Has to come after the request URI was chosen, because it also clears the headers that
        // the URI copied from the To address.
        status = moveUriHeaders(out);
        if (status != 0) return status;
    }
    status = sipc_message_add_from(out, from);
    if (status != 0 || out->from == nullptr) return status != 0 ? positiveAsSyntax(status) : -5;
    if (isRegister) sipc_param_list_clear(&out->from->url.headers);
    // All three are treated separately, since the request URI was filled earlier and is not
    // changed by an edit of the To URI.
    dropMethodParam(&out->to->url);
    dropMethodParam(&out->from->url);
    dropMethodParam(&out->req_uri);
    // The tag names the local side of a dialog that may follow. The To gets none here, as that tag
    // comes from the other party.
    char* tag = sua_random_text();
    if (tag == nullptr) return -4;
    status = sipc_param_list_append(&out->from->params, sipc_str_duplicate("tag"), tag);
    if (status != 0) return status;
    if ((callmgr::flash::rfcFlags() & kUserPhoneFlag) != 0) {
        for (sipc_url* uri : {&out->req_uri, &out->to->url, &out->from->url}) {
            status = addUrlParam(uri, "user", "phone");
            if (status != 0) return status;
        }
    }
    // A 32-bit number has at most ten digits, 4294967295, so it fits here with its terminator.
    char callId[16];
    sua_random_text_into(callId, sizeof callId);
    char cseq[32];
    // A REGISTER starts at 1 and any other request at 20, so an INVITE carries "20 INVITE".
    std::snprintf(cseq, sizeof cseq, "%s %s", isRegister ? "1" : "20", method);
    if ((status = sipc_message_add_call_id(out, callId)) != 0 ||
        (status = sipc_message_add_cseq(out, cseq)) != 0 ||
        (status = sua_request_add_via(out, local)) != 0 ||
        (status = sipc_message_add_header(out, "Max-Forwards", "70")) != 0)
        return status;
    if ((status = finishRequest(out, method)) != 0) return status;
    *request = building.release();
    return 0;
}

int sua_build_register(sua_reg_rec* registration, sipc_message_record** request,
                       const char* transport, int socket) {
    *request = nullptr;
    if (registration == nullptr) return -2;
    Building building;
    // The registrar takes the place of the proxy and the aor that of from. No callee is given,
    // because the REGISTER branch takes its To from the same address.
    int status = sua_build_out_of_dialog_request(&building.message, "REGISTER", nullptr, transport,
                                                 registration->aor, registration->registrar,
                                                 nullptr, socket);
    if (status != 0) return status;
    sipc_message_record* out = building.message;
    char value[SUA_CONTACT_MAX];
    const char* name = transportText(transport);
    if (registration->contact != nullptr && registration->contact[0] != '\0') {
        // The last character is cut and written again after the new parameter, so the contact is
        // expected to end in '>'. With UDP, "<sip:a@h>" keeps 8 characters and becomes
        // "<sip:a@h;transport=UDP>".
        const std::size_t kept = std::strlen(registration->contact) - 1;
        char* extended = sua_format_new_string("%.*s;transport=%s>", static_cast<int>(kept),
                                               registration->contact, name);
        if (extended == nullptr) return -4;
        // The old text is released only once the new one exists, so a failed allocation leaves the
        // record's contact as it was.
        sipc_mem_release(registration->contact);
        registration->contact = extended;
        sua_copy_text(value, sizeof value, extended);
    } else {
        status = sua_register_contact_text(value, sizeof value, out, socket, transport,
                                           registration->line, registration->qvalue);
        if (status != 0) return status;
    }
    char expires[16];
    // The period is written even when it is 0, which asks the registrar to remove the binding.
    std::snprintf(expires, sizeof expires, "%i", registration->period);
    if ((status = sipc_message_add_contact(out, value)) != 0 ||
        (status = sipc_message_add_header(out, "Expires", expires)) != 0 ||
        (status = sipc_message_add_content_length(out, "0")) != 0)
        return status;
    *request = building.release();
    return 0;
}

int sua_build_dialog_request(sipc_message_record** request, const char* method,
                             sipc_dialog_record* dialog, const char* transport, int socket) {
    *request = nullptr;
    if (dialog == nullptr || method == nullptr || method[0] == '\0') return -2;
    if (sua.sua_tl == nullptr) return -10;
    // Without a remote target there is no address to send to, so this is checked before anything
    // is built.
    if (dialog->remote_target == nullptr) return -5;
    char local[SUA_LOCAL_ADDRESS_SIZE];
    if (sua_interface_address(socket, local, sizeof local) != 0) {
        SIPC_TRACE(2, "sua: no default interface defined\n");
        return -10;
    }
    (void)transport;
    Building building;
    int status = newRequest(building, method, socket);
    if (status != 0) return status;
    sipc_message_record* out = building.message;
    status = sua_dialog_route_request(out, dialog);
    if (status != 0) return status;
    // The remote party goes into To and the local one into From, each with its own tag, whichever
    // side started the dialog.
    if ((status = sua_add_party(out, dialog->remote_uri, dialog->remote_tag, true)) != 0 ||
        (status = sua_add_party(out, dialog->local_uri, dialog->local_tag, false)) != 0 ||
        (status = sipc_message_add_call_id(out, dialog->call_id)) != 0)
        return positiveAsSyntax(status);
    // An ACK keeps the current number and other methods take the next one: with local_cseq at 20,
    // an ACK carries "20 ACK" and a BYE "21 BYE".
    if (std::strcmp(method, "ACK") != 0) ++dialog->local_cseq;
    char cseq[48];
    std::snprintf(cseq, sizeof cseq, "%i %s", dialog->local_cseq, method);
    // The Via must stand before the Contact in this chain, as sua_request_add_contact answers -5
    // without one.
    if ((status = sipc_message_add_cseq(out, cseq)) != 0 ||
        (status = sipc_message_add_header(out, "Max-Forwards", "70")) != 0 ||
        (status = sua_request_add_via(out, local)) != 0 ||
        (status = sua_request_add_contact(out, nullptr)) != 0)
        return status;
    if ((status = finishRequest(out, method)) != 0) return status;
    *request = building.release();
    return 0;
}

int sua_build_bye(sipc_message_record** request, sipc_dialog_record* dialog, const char* transport,
                  int socket) {
    return sua_build_dialog_request(request, "BYE", dialog, transport, socket);
}

int sua_build_cancel(sipc_message_record** request, const sipc_message_record* invite, int socket) {
    *request = nullptr;
    if (invite == nullptr || invite->cseq == nullptr) return -2;
    Building building;
    int status = newRequest(building, "CANCEL", socket);
    if (status != 0) return status;
    sipc_message_record* out = building.message;
    // The CANCEL has to reach the same next hop as the INVITE, so the outbound address and port
    // are taken over.
    out->outbound_port = invite->outbound_port;
    std::memcpy(out->outbound_address, invite->outbound_address, sizeof out->outbound_address);
    // The receiver finds the INVITE to cancel by comparing these fields, so they are copied from
    // it and not built anew; a fresh tag or Call-ID would match nothing.
    status = sipc_url_copy(&invite->req_uri, &out->req_uri);
    if (status == 0 && invite->to != nullptr) status = sipc_to_copy(invite->to, &out->to);
    if (status == 0 && invite->from != nullptr)
        status = sipc_name_addr_copy(invite->from, &out->from);
    if (status == 0 && invite->call_id != nullptr)
        status = sipc_call_id_copy(invite->call_id, &out->call_id);
    if (status != 0) return status;
    char cseq[48];
    // The number is that of the INVITE and only the method differs: "20 INVITE" is cancelled by
    // "20 CANCEL".
    std::snprintf(cseq, sizeof cseq, "%s CANCEL", invite->cseq->number);
    sipc_via_record* via = nullptr;
    if ((status = sipc_message_add_cseq(out, cseq)) != 0) return status;
    // Only the topmost Via is copied, and its branch ties the CANCEL to the INVITE's transaction.
    if (sipc_message_via_at(invite, 0, &via) >= 0 && via != nullptr) {
        sipc_via_record* copy = nullptr;
        if ((status = sipc_via_copy(via, &copy)) != 0) return status;
        // The position -1 appends. Until the insertion succeeds the copy belongs to this method,
        // which has to destroy it on failure.
        if (sipc_list_insert_at(&out->via_list, copy, -1) < 0) {
            sipc_via_destroy(copy);
            return -4;
        }
    }
    // The routes are copied one by one and appended, which keeps their order, so the CANCEL takes
    // the same path as the INVITE.
    for (int pos = 0; sipc_list_past_end(&invite->route_list, pos) == 0; ++pos) {
        auto* route = static_cast<sipc_name_addr*>(sipc_list_element_at(&invite->route_list, pos));
        sipc_name_addr* copy = nullptr;
        if ((status = sipc_name_addr_copy(route, &copy)) != 0) return status;
        if (sipc_list_insert_at(&out->route_list, copy, -1) < 0) {
            sipc_name_addr_destroy(copy);
            return -4;
        }
    }
    if ((status = sipc_message_add_header(out, "Max-Forwards", "70")) != 0 ||
        (status = sipc_message_add_header(out, "User-Agent", sua.user_agent)) != 0)
        return status;
    *request = building.release();
    return 0;
}
