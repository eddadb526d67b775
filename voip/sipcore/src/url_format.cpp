// SIP URI formatter.
#include <cstring>

#include "format_detail.h"
#include "sipcore/url.h"
#include "text_builder.h"
#include "url_escape_detail.h"

namespace sipc_detail {

// Writes a URI record as text, appending its parts in order to a TextBuilder; the public functions
// below reach it through formatWith. A record with both scheme and opaque text ends after those
// two, even if a host is set. Without a host both are required; with a host and neither of them,
// the scheme becomes "sip". Each -2 is returned before anything is appended.
int appendUrl(TextBuilder& out, const sipc_url* url) {
    if (url == nullptr) return -2;
    const char* scheme = url->scheme;
    if (url->host[0] == '\0') {
        if (url->opaque[0] == '\0' || url->scheme[0] == '\0') return -2;
        out.append(url->scheme).append(':').append(url->opaque);
        return 0;
    }
    if (url->scheme[0] != '\0') {
        if (url->opaque[0] != '\0') {
            out.append(url->scheme).append(':').append(url->opaque);
            return 0;
        }
    } else {
        if (url->opaque[0] != '\0') return -2;
        scheme = "sip";
    }
    out.append(scheme).append(':');
    if (url->user[0] != '\0') {
        appendEscaped(out, url->user, userEscapeSet());
        if (url->password[0] != '\0') {
            out.append(':');
            appendEscaped(out, url->password, kPasswordSet);
        }
        out.append('@');
    }
    // The parser stores a bracketed host without its brackets, so they are put back when it
    // contains a colon; otherwise the address would run into the port. Host "::1" with port 5060
    // gives "[::1]:5060".
    if (std::strchr(url->host, ':') != nullptr)
        out.append('[').append(url->host).append(']');
    else
        out.append(url->host);
    if (url->port != 0) out.append(':').appendInt(url->port);
    for (const sipc_list_node* n = url->params.first; n != nullptr; n = n->next) {
        auto* param = static_cast<const sipc_param_record*>(n->element);
        out.append(';');
        appendEscaped(out, param->name, kParamSet);
        // A null value writes the bare name, as in ";lr", while an empty one still gets its "=".
        if (param->value != nullptr) {
            out.append('=');
            appendEscaped(out, param->value, kParamSet);
        }
    }
    bool first = true;
    for (const sipc_list_node* n = url->headers.first; n != nullptr; n = n->next) {
        auto* header = static_cast<const sipc_param_record*>(n->element);
        out.append(first ? '?' : '&');
        first = false;
        appendEscaped(out, header->name, kHeaderSet);
        out.append('=');
        if (header->value != nullptr) appendEscaped(out, header->value, kHeaderSet);
    }
    return 0;
}

}  // namespace sipc_detail

int sipc_url_format(const sipc_url* url, char** text_out) {
    return sipc_detail::formatWith(sipc_detail::appendUrl, url, text_out);
}

int sipc_url_format_unescaped(const sipc_url* url, char** text_out) {
    int status = sipc_url_format(url, text_out);
    // Decoding covers the whole text, so a user "a@b", first written "a%40b", ends up with a bare
    // "@".
    if (status == 0) sipc_url_unescape(*text_out);
    return status;
}
