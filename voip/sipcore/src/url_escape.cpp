// Percent-escaping of URI components and its decoding.
#include <atomic>
#include <cstring>

#include "onu/integer_text.h"
#include "sipcore/url.h"
#include "text_builder.h"
#include "url_escape_detail.h"

namespace {

// Turns text into its percent-escaped form and back. Each escape function picks the set of bytes
// that may stand as they are and passes it through escapeWith to appendEscaped, which builds a new
// text. Decoding instead works inside the caller's buffer. One process-wide flag decides how "#"
// in a user part is written.
constexpr char kUserAllowedWithHash[] = "#-_.!~*'()&=+$,;?/";
constexpr char kUserAllowed[] = "-_.!~*'()&=+$,;?/";

std::atomic<bool> g_escapeHash{false};

}  // namespace

namespace sipc_detail {

// The buffer needs length + 1 bytes, since a terminator is written even when nothing is decoded.
// Decoding over the text being read works because an escape of two or three characters yields one
// byte, so w never passes r: "a%41b" becomes "aAb", length 3.
bool unescapeChecked(char* text, std::size_t* length) {
    std::size_t n = *length;
    auto* percent = static_cast<char*>(std::memchr(text, '%', n));
    if (percent == nullptr) {  // nothing to decode
        text[n] = '\0';
        return true;
    }
    std::size_t w = static_cast<std::size_t>(percent - text);
    bool clean = true;
    for (std::size_t r = w; r < n; ++r) {
        if (text[r] != '%') {
            text[w++] = text[r];
            continue;
        }
        // Fewer than two characters after the "%", or no digit after it, end the text.
        if (r + 2 >= n) break;
        int high = onu::hexDigitValue(text[r + 1]);
        if (high < 0) break;
        int low = onu::hexDigitValue(text[r + 2]);
        char byte;
        if (low >= 0) {
            byte = static_cast<char>(high * 16 + low);
            r += 2;
        } else {
            // A single hex digit is accepted: "%4z" gives the byte 4, and the z stays as ordinary
            // text.
            byte = static_cast<char>(high);
            r += 1;
        }
        if (byte == '\0') {
            clean = false;
            break;
        }
        text[w++] = byte;
    }
    text[w] = '\0';
    *length = w;
    return clean;
}

// Appends text escaped for the given set: runs of bytes that pass in one piece.
void appendEscaped(TextBuilder& out, const char* text, const EscapeSet& set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char* p = text;
    while (*p != '\0') {
        const char* run = p;
        while (*p != '\0' && set.passes(static_cast<unsigned char>(*p))) ++p;
        out.append(std::string_view(run, static_cast<std::size_t>(p - run)));
        if (*p == '\0') break;
        // Without the unsigned cast a byte such as 0xE9 could be negative and index outside kHex;
        // here it gives "%E9".
        auto c = static_cast<unsigned char>(*p++);
        char escape[3] = {'%', kHex[c >> 4], kHex[c & 15]};
        out.append(std::string_view(escape, 3));
    }
}

const EscapeSet& userEscapeSet() {
    static constexpr EscapeSet kUser{kUserAllowed};
    static constexpr EscapeSet kUserWithHash{kUserAllowedWithHash};
    // With the flag on, "#" is missing from the set and becomes "%23"; by default it passes
    // unchanged.
    return g_escapeHash.load(std::memory_order_relaxed) ? kUser : kUserWithHash;
}

}  // namespace sipc_detail

namespace {

char* escapeWith(const char* text, const sipc_detail::EscapeSet& set) {
    sipc_detail::TextBuilder out(std::strlen(text) + 1);
    sipc_detail::appendEscaped(out, text, set);
    return out.release();
}

}  // namespace

char* sipc_url_escape(const char* text, const char* allowed) {
    return escapeWith(text, sipc_detail::EscapeSet(allowed));
}

char* sipc_url_escape_user(const char* text) {
    return escapeWith(text, sipc_detail::userEscapeSet());
}
char* sipc_url_escape_password(const char* text) {
    return escapeWith(text, sipc_detail::kPasswordSet);
}
char* sipc_url_escape_param(const char* text) {
    return escapeWith(text, sipc_detail::kParamSet);
}
char* sipc_url_escape_header(const char* text) {
    return escapeWith(text, sipc_detail::kHeaderSet);
}

void sipc_url_set_escape_hash(bool on) {
    g_escapeHash.store(on, std::memory_order_relaxed);
}

// The result is dropped, so "ab%00cd" silently becomes "ab".
void sipc_url_unescape(char* text) {
    if (text == nullptr) return;
    std::size_t length = std::strlen(text);
    sipc_detail::unescapeChecked(text, &length);
}
