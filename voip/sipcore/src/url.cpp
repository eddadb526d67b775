// SIP URI record: reset, clear, copy, accessors and the parser.
#include <cstring>
#include <string_view>

#include "record_helpers.h"
#include "sipcore/alloc.h"
#include "sipcore/text.h"
#include "sipcore/url.h"
#include "url_escape_detail.h"

namespace {

// Copies at most size - 1 characters into a fixed buffer, always terminated.
template <std::size_t N>
void setBuffer(char (&buffer)[N], const char* text) {
    if (text == nullptr) return;
    std::size_t n = strnlen(text, N - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

// Fills a fixed buffer with a stretch of the text, trimmed when asked and unescaped
// when asked; false (the buffer left empty) when it does not fit (*too_long set, when
// given) or an escape decodes to a NUL byte.
template <std::size_t N>
bool fillBuffer(char (&buffer)[N], std::string_view stretch, bool trim, bool unescape,
                bool* too_long = nullptr) {
    auto tooLong = [too_long] {
        if (too_long != nullptr) *too_long = true;
        return false;
    };
    if (trim) stretch = sipc_detail::trimmed(stretch);
    std::size_t length = stretch.size();
    if (length < N) {
        if (length != 0) std::memcpy(buffer, stretch.data(), length);
        buffer[length] = '\0';
        if (!unescape || sipc_detail::unescapeChecked(buffer, &length)) return true;
        buffer[0] = '\0';
        return false;
    }
    if (!unescape) return tooLong();
    // An escaped text only shrinks, but may be longer than the buffer before decoding.
    char scratch[N * 3];
    if (length >= sizeof scratch) return tooLong();
    std::memcpy(scratch, stretch.data(), length);
    scratch[length] = '\0';
    if (!sipc_detail::unescapeChecked(scratch, &length)) return false;
    if (length >= N) return tooLong();
    std::memcpy(buffer, scratch, length + 1);
    return true;
}

// An escape that decodes to a NUL byte: the record cannot hold it, so the URI is
// refused even where other faults of its parameter tail are passed over.
constexpr int kEscapedNul = -100;

// A new unescaped text of a stretch; kEscapedNul, or -4 without memory.
int unescapedCopy(std::string_view stretch, char** out) {
    *out = sipc_str_duplicate_n(stretch.data(), stretch.size());
    if (*out == nullptr) return -4;
    std::size_t length = stretch.size();
    if (!sipc_detail::unescapeChecked(*out, &length)) {
        sipc_mem_release(*out);
        *out = nullptr;
        return kEscapedNul;
    }
    return 0;
}

// Appends one name[=value] pair; the value may be absent (has_value false).
int appendParam(sipc_list_head* list, std::string_view name, std::string_view value,
                bool has_value) {
    char* n = nullptr;
    char* v = nullptr;
    int status = unescapedCopy(name, &n);
    if (status != 0) return status;
    if (has_value && (status = unescapedCopy(value, &v)) != 0) {
        sipc_mem_release(n);
        return status;
    }
    return sipc_param_list_append(list, n, v);
}

// Reads ";name[=value]" segments (text starts at the first ";").
int readParams(sipc_url* url, std::string_view text) {
    while (!text.empty()) {
        text.remove_prefix(1);  // the ";"
        std::size_t end = text.find(';');
        std::string_view segment = text.substr(0, end);
        std::size_t eq = segment.find('=');
        int status;
        if (eq != std::string_view::npos) {
            if (eq == 0 || eq + 1 == segment.size()) return -5;
            status = appendParam(&url->params, segment.substr(0, eq), segment.substr(eq + 1), true);
        } else {
            if (segment.empty()) return -5;
            status = appendParam(&url->params, segment, {}, false);
        }
        if (status != 0) return status;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end);
    }
    return 0;
}

// Reads "?name=value&name=value" (text starts at the "?").
int readHeaders(sipc_url* url, std::string_view text) {
    text.remove_prefix(1);
    for (;;) {
        std::size_t eq = text.find('=');
        if (eq == std::string_view::npos) return -5;
        std::string_view name = text.substr(0, eq);
        text.remove_prefix(eq + 1);
        std::size_t amp = text.find('&');
        std::string_view value = text.substr(0, amp);
        if (amp != std::string_view::npos && value.empty()) return -5;
        int status = appendParam(&url->headers, name, value, true);
        if (status != 0) return status;
        if (amp == std::string_view::npos) return 0;
        text.remove_prefix(amp + 1);
    }
}

// True when text begins with the lower-case word, in any case.
bool startsWithIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if ((text[i] | 0x20) != word[i]) return false;
    return true;
}

// The last c in text, or null.
const char* findLast(std::string_view text, char c) {
    return static_cast<const char*>(memrchr(text.data(), c, text.size()));
}

}  // namespace

// A Request-URI in angle brackets or with a blank in its scheme is not a URI.
bool sipc_detail::validUrlScheme(std::string_view scheme) {
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (scheme.empty() || !alpha(scheme.front())) return false;
    for (char c : scheme)
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    return true;
}

bool sipc_detail::isToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && std::string_view("-.!%*_+`'~").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

namespace {

bool isDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

int sipc_url_reset(sipc_url* url) {
    url->scheme[0] = url->user[0] = url->password[0] = '\0';
    url->host[0] = url->proxy[0] = url->opaque[0] = '\0';
    url->port = 0;
    url->params = url->headers = sipc_list_head{0, nullptr};
    return 0;
}

void sipc_url_clear(sipc_url* url) {
    if (url == nullptr) return;
    if (url->params.first != nullptr) sipc_param_list_clear(&url->params);
    if (url->headers.first != nullptr) sipc_param_list_clear(&url->headers);
    sipc_url_reset(url);
}

int sipc_url_copy(const sipc_url* source, sipc_url* destination) {
    if (source == nullptr) return -2;
    sipc_url copy;
    sipc_url_reset(&copy);
    setBuffer(copy.scheme, source->scheme);
    setBuffer(copy.user, source->user);
    setBuffer(copy.password, source->password);
    setBuffer(copy.host, source->host);
    setBuffer(copy.proxy, source->proxy);
    setBuffer(copy.opaque, source->opaque);
    copy.port = source->port;
    int status = sipc_detail::copyParams(source->params, &copy.params);
    if (status == 0) status = sipc_detail::copyParams(source->headers, &copy.headers);
    if (status != 0) {
        sipc_url_clear(&copy);
        return status;
    }
    *destination = copy;
    return 0;
}

int sipc_url_parse_text(sipc_url* url, const char* text) {
    if (url == nullptr || text == nullptr || *text == '\0') return -2;
    return sipc_detail::parseUrl(url, text);
}

int sipc_detail::parseUrl(sipc_url* url, std::string_view all, bool* too_long) {
    sipc_url_reset(url);

    std::size_t colon = all.find(':');
    if (colon == std::string_view::npos || colon < 2) return -5;
    std::string_view scheme = all.substr(0, colon);
    if (!sipc_detail::validUrlScheme(scheme)) return -5;
    if (!fillBuffer(url->scheme, scheme, false, false, too_long)) return -5;

    if (colon < 3 || (!startsWithIgnoringCase(all, "sip") && !startsWithIgnoringCase(all, "tel"))) {
        std::string_view rest = all.substr(colon + 1);
        if (rest.size() < 2) return -5;
        return fillBuffer(url->opaque, rest, false, false, too_long) ? 0 : -5;
    }

    // The host part starts at the scheme's colon, or at the "@" of a user part.
    std::size_t hostStart = colon;
    std::size_t at = all.find('@');
    if (at != std::string_view::npos) {
        if (at < colon) return -5;
        if (at > colon + 1) {
            std::string_view userinfo = all.substr(colon + 1, at - colon - 1);
            std::size_t pw = userinfo.find(':');
            if (pw != std::string_view::npos) {
                std::string_view password = userinfo.substr(pw + 1);
                if (password.empty()) return -5;
                if (!fillBuffer(url->password, password, false, true, too_long)) return -5;
                userinfo = userinfo.substr(0, pw);
            }
            if (userinfo.empty()) return -5;
            if (!fillBuffer(url->user, userinfo, false, true, too_long)) return -5;
        }
        hostStart = at;
    }

    std::size_t hostPortEnd = all.size();
    std::size_t question = all.find('?', hostStart);
    if (question != std::string_view::npos) {
        // A syntax error in the headers is not reported; what was read stays.
        int status = readHeaders(url, all.substr(question));
        if (status == -4) return -4;
        if (status == kEscapedNul) return -5;
        hostPortEnd = question;
    }
    std::size_t semi = all.find(';', hostStart);
    if (semi != std::string_view::npos) {
        if (question != std::string_view::npos && question < semi) return -5;
        int status = readParams(url, all.substr(semi, hostPortEnd - semi));
        if (status == -4) return -4;
        if (status == kEscapedNul) return -5;
        hostPortEnd = semi;
    }

    // Port: the last ":" of the host-and-port part that no "]" follows.
    const std::string_view hostPort = all.substr(hostStart + 1, hostPortEnd - hostStart - 1);
    std::string_view host = hostPort;
    if (const char* colonAt = findLast(hostPort, ':'); colonAt != nullptr) {
        std::string_view port =
            hostPort.substr(static_cast<std::size_t>(colonAt - hostPort.data()) + 1);
        if (port.find(']') == std::string_view::npos) {
            if (port.empty() || port.size() > 7) return -5;
            port = sipc_detail::trimmed(port);
            // A port the record cannot hold as a number is refused, not read as 0.
            if (!isDigits(port) || port.size() > 5) return -5;
            int value = 0;
            for (char c : port) value = value * 10 + (c - '0');
            // The record keeps 0 for "no port": a written port 0 (which nothing can be
            // reached on) would come back as the default port, so it is refused.
            if (value == 0 || value > 65535) return -5;
            url->port = value;
            host = hostPort.substr(0, static_cast<std::size_t>(colonAt - hostPort.data()));
        }
    }

    if (const char* close = findLast(host, ']'); close != nullptr) {
        std::size_t open = host.find('[');
        auto closeAt = static_cast<std::size_t>(close - host.data());
        if (open == std::string_view::npos || open > closeAt) return -5;
        host = host.substr(open + 1, closeAt - open - 1);
    }
    host = sipc_detail::trimmed(host);
    // A stray bracket would be written back as a different host.
    if (host.empty() || host.find('[') != std::string_view::npos ||
        host.find(']') != std::string_view::npos)
        return -5;
    return fillBuffer(url->host, host, false, false, too_long) ? 0 : -5;
}

char* sipc_url_scheme_get(sipc_url* url) {
    return url != nullptr ? url->scheme : nullptr;
}
void sipc_url_scheme_set(sipc_url* url, const char* text) {
    if (url != nullptr) setBuffer(url->scheme, text);
}
char* sipc_url_username_get(sipc_url* url) {
    return url != nullptr ? url->user : nullptr;
}
void sipc_url_username_set(sipc_url* url, const char* text) {
    if (url != nullptr) setBuffer(url->user, text);
}
char* sipc_url_password_get(sipc_url* url) {
    return url != nullptr ? url->password : nullptr;
}
void sipc_url_password_set(sipc_url* url, const char* text) {
    if (url != nullptr) setBuffer(url->password, text);
}
char* sipc_url_host_get(sipc_url* url) {
    return url != nullptr ? url->host : nullptr;
}
void sipc_url_host_set(sipc_url* url, const char* text) {
    if (url != nullptr) setBuffer(url->host, text);
}
char* sipc_url_proxy_get(sipc_url* url) {
    return url != nullptr ? url->proxy : nullptr;
}
void sipc_url_proxy_set(sipc_url* url, const char* text) {
    if (url != nullptr) setBuffer(url->proxy, text);
}
int sipc_url_port_get(const sipc_url* url) {
    return url != nullptr ? url->port : 0;
}
void sipc_url_port_set(sipc_url* url, const char* text) {
    if (url != nullptr && text != nullptr) url->port = sipc_str_to_int(text);
}
