// Test support: a canonical text of every field of a message record, so that two records
// can be compared whole (parse, serialize, parse again must give equal dumps). The
// Content-Length as received is left out: the serializer computes its own.
#pragma once

#include <cstdio>
#include <string>

#include "sip_test_support.h"
#include "sipcore/auth.h"
#include "sipcore/body.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/replaces.h"
#include "sipcore/single_headers.h"
#include "sipcore/via.h"

namespace sipc_test {

// Renders a message record as labelled lines of text, so two records can be compared as strings
// and a difference shows beside its label. Small functions render one value or record, listDump
// applies such a function to each element of a list, and formatted goes through the library's own
// format functions. messageDump joins the results in a fixed order. Missing text becomes a bare
// dash while empty text becomes a pair of quotes, so the two stay distinct. The records are only
// read.
inline std::string text(const char* t) {
    return t != nullptr ? std::string("\"") + t + "\"" : std::string("-");
}

// Separators are written for empty fields too, so each value keeps its place: user bob without a
// password at host h, port 5060, starts as url{sip|bob||h|5060|.
inline std::string urlDump(const sipc_url& u) {
    return "url{" + std::string(u.scheme) + "|" + u.user + "|" + u.password + "|" + u.host + "|" +
           std::to_string(u.port) + "|" + paramsText(u.params) + "|" + paramsText(u.headers) + "|" +
           u.opaque + "}";
}

// Null is accepted here because From and To may be absent from a message.
inline std::string nameAddrDump(const sipc_name_addr* n) {
    if (n == nullptr) return "-";
    return "na{" + text(n->display_name) + " " + urlDump(n->url) + " " + paramsText(n->params) +
           "}";
}

// The record must not be null. The port is dumped as text, so a missing port differs from a
// written 5060.
inline std::string viaDump(const sipc_via_record* v) {
    return "via{" + text(v->version) + text(v->protocol) + text(v->host) + text(v->port) +
           text(v->comment) + " " + paramsText(v->params) + "}";
}

// A format error becomes part of the dump, such as <format -1>, so it shows up in the comparison
// instead of ending it. A null record is never handed to the format function.
template <typename R>
std::string formatted(int (*format)(const R*, char**), const R* record) {
    if (record == nullptr) return "-";
    OwnedText out;
    int status = format(record, out.out());
    return status == 0 ? out.str() : "<format " + std::to_string(status) + ">";
}

// List elements are untyped pointers, so the caller names R and must choose the type that the list
// really holds. Each element is followed by a semicolon: an empty list gives [] and two elements
// give [a;b;].
template <typename R, typename F>
std::string listDump(const sipc_list_head& list, F dump) {
    std::string out = "[";
    for (const sipc_list_node* n = list.first; n != nullptr; n = n->next)
        out += dump(static_cast<const R*>(n->element)) + ";";
    return out + "]";
}

// Works by length and not by a closing NUL, so binary bodies are shown whole: the three bytes a,
// NUL, b become a\x00b.
inline std::string bytes(const char* data, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        // Without the cast, a byte such as 0xe9 could be negative as a plain char and print as
        // ffffffe9 instead of e9.
        auto c = static_cast<unsigned char>(data[i]);
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// The record must not be null. Order within one list is kept in the dump, but the order in which
// different headers stood in the message is not, since each kind has its own list or field.
inline std::string messageDump(const sipc_message_record* m) {
    std::string d;
    d += "start " + text(m->version) + " " + text(m->method) + " " + std::to_string(m->status) +
         " " + text(m->reason) + " " + urlDump(m->req_uri) + "\n";
    d += "via " + listDump<sipc_via_record>(m->via_list, viaDump) + "\n";
    d += "from " + nameAddrDump(m->from) + "\nto " + nameAddrDump(m->to) + "\n";
    d += "contact " + listDump<sipc_name_addr>(m->contact_list, nameAddrDump) + "\n";
    d += "route " + listDump<sipc_name_addr>(m->route_list, nameAddrDump) + "\n";
    d += "record-route " + listDump<sipc_name_addr>(m->record_route_list, nameAddrDump) + "\n";
    d += "call-id " + formatted(sipc_call_id_format, m->call_id) + "\n";
    d += "cseq " + formatted(sipc_cseq_format, m->cseq) + "\n";
    d += "content-type " + formatted(sipc_content_type_format, m->content_type) + "\n";
    d += "mime " + formatted(sipc_text_value_format, m->mime_version) + "\n";
    auto tv = [](const sipc_text_value* v) { return text(v->value); };
    d += "allow " + listDump<sipc_text_value>(m->allow_list, tv) + "\n";
    d += "content-encoding " + listDump<sipc_text_value>(m->content_encoding_list, tv) + "\n";
    d += "service-route " + listDump<sipc_text_value>(m->service_route_list, tv) + "\n";
    auto ct = [](const sipc_content_type_record* r) { return formatted(sipc_accept_format, r); };
    d += "accept " + listDump<sipc_content_type_record>(m->accept_list, ct) + "\n";
    // Used for Accept-Encoding and Accept-Language alike, since both lists hold the same record
    // type.
    auto ae = [](const sipc_accept_encoding_record* r) {
        return formatted(sipc_accept_encoding_format, r);
    };
    d += "accept-encoding " + listDump<sipc_accept_encoding_record>(m->accept_encoding_list, ae) +
         "\n";
    d += "accept-language " + listDump<sipc_accept_encoding_record>(m->accept_language_list, ae) +
         "\n";
    // Call-Info, Alert-Info and Error-Info share one record type and one format function. The
    // label at the start of each line is what tells them apart.
    auto ci = [](const sipc_call_info_record* r) { return formatted(sipc_call_info_format, r); };
    d += "call-info " + listDump<sipc_call_info_record>(m->call_info_list, ci) + "\n";
    d += "alert-info " + listDump<sipc_call_info_record>(m->alert_info_list, ci) + "\n";
    d += "error-info " + listDump<sipc_call_info_record>(m->error_info_list, ci) + "\n";
    auto az = [](const sipc_authorization_record* r) {
        return formatted(sipc_authorization_format, r);
    };
    d += "authorization " + listDump<sipc_authorization_record>(m->authorization_list, az) + "\n";
    d += "proxy-authorization " +
         listDump<sipc_authorization_record>(m->proxy_authorization_list, az) + "\n";
    auto wa = [](const sipc_www_authenticate_record* r) {
        return formatted(sipc_www_authenticate_format, r);
    };
    d += "www-authenticate " +
         listDump<sipc_www_authenticate_record>(m->www_authenticate_list, wa) + "\n";
    d += "proxy-authenticate " +
         listDump<sipc_www_authenticate_record>(m->proxy_authenticate_list, wa) + "\n";
    auto ai = [](const sipc_authentication_info_record* r) {
        return formatted(sipc_authentication_info_format, r);
    };
    d += "authentication-info " +
         listDump<sipc_authentication_info_record>(m->authentication_info_list, ai) + "\n";
    d += "proxy-authentication-info " +
         listDump<sipc_authentication_info_record>(m->proxy_authentication_info_list, ai) + "\n";
    // The line is left out when there is no Replaces header, where other absent single headers
    // show a dash. Dumps with and without the header still differ.
    if (m->replaces != nullptr)
        d += "replaces " + formatted(sipc_replaces_format, m->replaces) + "\n";
    // This list mixes headers of different names, so the name is dumped with the value.
    auto eh = [](const sipc_header_record* h) { return text(h->name) + ":" + text(h->value); };
    d += "extensions " + listDump<sipc_header_record>(m->extension_headers, eh) + "\n";
    // The body's header list is dereferenced without a test and must exist, while a missing
    // content type shows as a dash. The length is written before the bytes, so it is compared in
    // its own right.
    auto body = [](const sipc_body_record* b) {
        std::string own = listDump<sipc_header_record>(
            *b->headers,
            [](const sipc_header_record* h) { return text(h->name) + ":" + text(h->value); });
        return "body{" + formatted(sipc_content_type_format, b->content_type) + " " + own + " " +
               std::to_string(b->length) + " " + bytes(b->data, b->length) + "}";
    };
    d += "bodies " + listDump<sipc_body_record>(m->bodies, body) + "\n";
    return d;
}

}  // namespace sipc_test
