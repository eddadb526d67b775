// Small text helpers of the authentication code: quoted-string values as they stand in
// the header records, without their quotes.
#pragma once

#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>

namespace sua_auth_detail {

// The text without one pair of surrounding double quotes; empty for null.
inline std::string_view unquoted(const char* text) {
    if (text == nullptr) return {};
    std::string_view view(text);
    if (view.size() >= 2 && view.front() == '"' && view.back() == '"')
        view = view.substr(1, view.size() - 2);
    return view;
}

inline bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

inline std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

// A client nonce of 16 hexadecimal digits from the kernel's random source.
void drawClientNonce(char* out, std::size_t size);

}  // namespace sua_auth_detail
