// SIP URI formatter.
#include <cstring>

#include "sipcore/url.h"
#include "text_builder.h"
#include "url_escape_detail.h"

int sipc_url_format(const sipc_url* url, char** text_out) {
    *text_out = nullptr;
    if (url == nullptr) return -2;
    sipc_detail::TextBuilder out(64);
    const char* scheme = url->scheme;
    if (url->host[0] == '\0') {
        if (url->opaque[0] == '\0' || url->scheme[0] == '\0') return -2;
        out.append(url->scheme).append(':').append(url->opaque);
        return out.finish(text_out);
    }
    if (url->scheme[0] != '\0') {
        if (url->opaque[0] != '\0') {
            out.append(url->scheme).append(':').append(url->opaque);
            return out.finish(text_out);
        }
    } else {
        if (url->opaque[0] != '\0') return -2;
        scheme = "sip";
    }
    out.append(scheme).append(':');
    if (url->user[0] != '\0') {
        sipc_detail::appendEscaped(out, url->user, sipc_detail::userEscapeSet());
        if (url->password[0] != '\0') {
            out.append(':');
            sipc_detail::appendEscaped(out, url->password, sipc_detail::kPasswordAllowed);
        }
        out.append('@');
    }
    if (std::strchr(url->host, ':') != nullptr)
        out.append('[').append(url->host).append(']');
    else
        out.append(url->host);
    if (url->port != 0) out.append(':').appendInt(url->port);
    for (const sipc_list_node* n = url->params.first; n != nullptr; n = n->next) {
        auto* param = static_cast<const sipc_param_record*>(n->element);
        out.append(';');
        sipc_detail::appendEscaped(out, param->name, sipc_detail::kParamAllowed);
        if (param->value != nullptr) {
            out.append('=');
            sipc_detail::appendEscaped(out, param->value, sipc_detail::kParamAllowed);
        }
    }
    bool first = true;
    for (const sipc_list_node* n = url->headers.first; n != nullptr; n = n->next) {
        auto* header = static_cast<const sipc_param_record*>(n->element);
        out.append(first ? '?' : '&');
        first = false;
        sipc_detail::appendEscaped(out, header->name, sipc_detail::kHeaderAllowed);
        out.append('=');
        if (header->value != nullptr)
            sipc_detail::appendEscaped(out, header->value, sipc_detail::kHeaderAllowed);
    }
    return out.finish(text_out);
}

int sipc_url_format_unescaped(const sipc_url* url, char** text_out) {
    int status = sipc_url_format(url, text_out);
    if (status == 0) sipc_url_unescape(*text_out);
    return status;
}
