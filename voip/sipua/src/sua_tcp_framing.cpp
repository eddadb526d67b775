// SIP over a byte stream: whole messages out of a connection's buffered bytes, and the
// growth of its receive buffer.
#include "sipua/sua_tcp_framing.h"

#include <cstring>
#include <string_view>

#include "sipcore/alloc.h"
#include "sipcore/trace.h"
#include "sipua/sua_request_bound.h"
#include "sipua/sua_stateless.h"
#include "sipua/sua_utils.h"

namespace {

constexpr const char* kTraceSource = "tcp";
constexpr std::string_view kBlankLine = "\r\n\r\n";

// The Content-Length header as the stream finds it: full name and compact form, each
// followed by a colon or a blank, in the order they are looked for.
constexpr std::string_view kLengthNames[] = {"\r\ncontent-length:", "\r\ncontent-length ",
                                             "\r\nl:", "\r\nl "};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where `name` (lower case) starts in the headers, case-insensitively; npos when absent.
std::size_t findName(std::string_view headers, std::string_view name) {
    for (std::size_t at = headers.find("\r\n"); at != std::string_view::npos;
         at = headers.find("\r\n", at + 2)) {
        if (headers.size() - at < name.size()) break;
        std::size_t i = 2;
        while (i < name.size() && lower(headers[at + i]) == name[i]) ++i;
        if (i == name.size()) return at;
    }
    return std::string_view::npos;
}

// Skips blanks and folded line ends (CR LF followed by a blank).
std::size_t skipSpace(std::string_view text, std::size_t at) {
    for (;;) {
        if (at < text.size() && isBlank(text[at])) {
            ++at;
        } else if (text.substr(at, 2) == "\r\n" && at + 2 < text.size() && isBlank(text[at + 2])) {
            at += 3;
        } else {
            return at;
        }
    }
}

enum class Length { absent, valid, invalid, tooLarge };

// The body length the headers announce. Only a plain unsigned decimal number, alone on its
// line, is a length: a sign, other characters or an empty value make the stream
// unframeable; a number larger than any message may be is too large.
Length bodyLength(std::string_view headers, std::size_t* length) {
    *length = 0;
    for (std::string_view name : kLengthNames) {
        const std::size_t found = findName(headers, name);
        if (found == std::string_view::npos) continue;
        std::size_t at = found + name.size();
        if (name.back() == ' ') {
            at = skipSpace(headers, at);
            if (at >= headers.size() || headers[at] != ':') return Length::invalid;
            ++at;
        }
        at = skipSpace(headers, at);
        std::size_t digits = 0;
        std::size_t value = 0;
        bool huge = false;
        for (; at < headers.size() && headers[at] >= '0' && headers[at] <= '9'; ++at, ++digits) {
            value = value * 10 + static_cast<std::size_t>(headers[at] - '0');
            if (value > static_cast<std::size_t>(SUA_MESSAGE_MAX)) {
                huge = true;
                value = SUA_MESSAGE_MAX;  // no overflow, whatever the digits
            }
        }
        if (digits == 0) return Length::invalid;
        while (at < headers.size() && isBlank(headers[at])) ++at;
        if (at < headers.size() && headers[at] != '\r') return Length::invalid;
        *length = value;
        return huge ? Length::tooLarge : Length::valid;
    }
    return Length::absent;
}

sua_tcp_frame broken(std::size_t length, const char* why, int refusal, const char* reason) {
    return {SUA_FRAME_BROKEN, length, false, why, refusal, reason};
}

sua_tcp_frame tooLarge(std::size_t length) {
    return broken(length, "message too long", SUA_TOO_LARGE_STATUS, SUA_TOO_LARGE_REASON);
}

}  // namespace

sua_tcp_frame sua_tcp_next_frame(const char* data, std::size_t length) {
    const std::string_view buffered(data, length);
    if (buffered.substr(0, kBlankLine.size()) == kBlankLine)
        return {SUA_FRAME_KEEPALIVE, kBlankLine.size(), false, nullptr, 0, nullptr};
    const std::size_t end = buffered.find(kBlankLine);
    constexpr auto kMax = static_cast<std::size_t>(SUA_MESSAGE_MAX);
    if (end == std::string_view::npos) {
        // The blank line may still come, but no later than the largest message allows.
        if (length >= kMax) return tooLarge(length);
        return {SUA_FRAME_PARTIAL, 0, false, nullptr, 0, nullptr};
    }
    const std::size_t headerSection = end + kBlankLine.size();
    if (headerSection > kMax) return tooLarge(headerSection);
    std::size_t body = 0;
    const Length announced = bodyLength(buffered.substr(0, end), &body);
    if (announced == Length::invalid)
        return broken(headerSection, "bad Content-Length", 400, "Bad Content-Length Header");
    if (announced == Length::tooLarge || headerSection + body > kMax)
        return tooLarge(headerSection);
    if (announced == Length::absent && buffered.substr(0, 4) != "SIP/")
        return broken(headerSection, "request without Content-Length", 400,
                      "Missing Content-Length");
    const std::size_t total = headerSection + body;
    if (total > length) return {SUA_FRAME_PARTIAL, 0, false, nullptr, 0, nullptr};
    return {SUA_FRAME_MESSAGE, total, announced == Length::valid, nullptr, 0, nullptr};
}

int sua_tcp_deframe(char* rbuf, int* rbuf_length, int socket, const char* host, int port,
                    sua_tcp_deliver_fn deliver, void* user, sua_tcp_frame* broken) {
    const auto buffered = static_cast<std::size_t>(*rbuf_length);
    std::size_t used = 0;
    int result = 0;
    while (used < buffered) {
        const sua_tcp_frame frame = sua_tcp_next_frame(rbuf + used, buffered - used);
        if (frame.kind == SUA_FRAME_PARTIAL) break;
        if (frame.kind == SUA_FRAME_BROKEN) {
            SIPC_TRACE(2, "socket %s:%i: %s, closing the connection\n", host, port, frame.reason);
            if (broken != nullptr) *broken = frame;
            result = -1;
            break;
        }
        if (frame.kind == SUA_FRAME_KEEPALIVE) {
            SIPC_TRACE(4, "socket %s:%i: standard keep alive received (CRLFCRLF)\n", host, port);
        } else {
            if (!frame.has_length) {
                if (char* shown = sua_trace_text(rbuf + used, frame.length)) {
                    SIPC_TRACE(4, "socket %s:%i: message has no content-length: <%s>\n", host, port,
                               shown);
                    sipc_mem_release(shown);
                }
            }
            deliver(user, rbuf + used, frame.length, socket, host, port);
        }
        used += frame.length;
    }
    if (used > 0) {
        std::memmove(rbuf, rbuf + used, buffered - used);
        *rbuf_length = static_cast<int>(buffered - used);
    }
    return result;
}

int sua_tcp_rbuf_reserve(char** rbuf, int* rbuf_size, int rbuf_length) {
    if (*rbuf == nullptr || (rbuf_length == 0 && *rbuf_size > SUA_TCP_RBUF_INITIAL)) {
        // Nothing to keep: a fresh first-size buffer, also after a large message.
        char* fresh = static_cast<char*>(sipc_mem_alloc(SUA_TCP_RBUF_INITIAL));
        if (fresh != nullptr) {
            sipc_mem_release(*rbuf);
            *rbuf = fresh;
            *rbuf_size = SUA_TCP_RBUF_INITIAL;
        } else if (*rbuf == nullptr) {
            return -4;
        }
    } else if (rbuf_length >= *rbuf_size && *rbuf_size < SUA_TCP_RBUF_MAX) {
        if (!sua_heap_below_bound()) return 0;  // the layer's memory is at its bound
        int wanted = *rbuf_size + SUA_TCP_RBUF_STEP;
        if (wanted > SUA_TCP_RBUF_MAX) wanted = SUA_TCP_RBUF_MAX;
        auto* grown = static_cast<char*>(sipc_mem_realloc(*rbuf, static_cast<std::size_t>(wanted)));
        if (grown == nullptr) return -4;
        *rbuf = grown;
        *rbuf_size = wanted;
    }
    return *rbuf_size - rbuf_length;
}
