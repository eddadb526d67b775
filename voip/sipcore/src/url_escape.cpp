// Percent-escaping of URI components and its decoding.
#include <cstring>

#include "callmgr_services.h"
#include "sipcore/url.h"
#include "text_builder.h"
#include "url_escape_detail.h"

namespace {

constexpr char kUserAllowedWithHash[] = "#-_.!~*'()&=+$,;?/";
constexpr char kUserAllowed[] = "-_.!~*'()&=+$,;?/";

// The configuration bit that asks for "#" in user parts to be escaped.
constexpr std::uint32_t kEscapeHashFlag = 0x400000;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool passes(unsigned char c, const char* allowed) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && c < 128 && std::strchr(allowed, c) != nullptr;
}

}  // namespace

namespace sipc_detail {

bool unescapeChecked(char* text, std::size_t* length) {
    std::size_t n = *length;
    std::size_t w = 0;
    bool clean = true;
    for (std::size_t r = 0; r < n; ++r) {
        if (text[r] != '%') {
            text[w++] = text[r];
            continue;
        }
        // Fewer than two characters after the "%", or no digit after it, end the text.
        if (r + 2 >= n) break;
        int high = hexValue(text[r + 1]);
        if (high < 0) break;
        int low = hexValue(text[r + 2]);
        char byte;
        if (low >= 0) {
            byte = static_cast<char>(high * 16 + low);
            r += 2;
        } else {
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

// Appends text escaped for the given set.
void appendEscaped(TextBuilder& out, const char* text, const char* allowed) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char* p = text; *p != '\0'; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (passes(c, allowed)) {
            out.append(*p);
        } else {
            char escape[3] = {'%', kHex[c >> 4], kHex[c & 15]};
            out.append(std::string_view(escape, 3));
        }
    }
}

const char* userEscapeSet() {
    return (callmgr::flash::rfcFlags() & kEscapeHashFlag) ? kUserAllowed : kUserAllowedWithHash;
}

}  // namespace sipc_detail

char* sipc_url_escape(const char* text, const char* allowed) {
    sipc_detail::TextBuilder out(std::strlen(text) + 1);
    sipc_detail::appendEscaped(out, text, allowed);
    return out.release();
}

char* sipc_url_escape_user(const char* text) {
    return sipc_url_escape(text, sipc_detail::userEscapeSet());
}
char* sipc_url_escape_password(const char* text) {
    return sipc_url_escape(text, sipc_detail::kPasswordAllowed);
}
char* sipc_url_escape_param(const char* text) {
    return sipc_url_escape(text, sipc_detail::kParamAllowed);
}
char* sipc_url_escape_header(const char* text) {
    return sipc_url_escape(text, sipc_detail::kHeaderAllowed);
}

void sipc_url_unescape(char* text) {
    if (text == nullptr) return;
    std::size_t length = std::strlen(text);
    sipc_detail::unescapeChecked(text, &length);
}
