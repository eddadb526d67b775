// Reading numbers out of fixed-position text fields: decimal in the manner of atoi,
// hexadecimal digits as the address and UUID texts use them.
#pragma once

#include <cstdint>
#include <string_view>

namespace ipdr::detail {

// The `length` characters of `text` from `start`, cut at the end of the text; empty when
// `start` lies past the end.
inline std::string_view fieldAt(std::string_view text, std::size_t start, std::size_t length) {
    if (start >= text.size()) return {};
    return text.substr(start, length);
}

// Optional leading blanks and sign, then digits up to the first other character; no
// digits give 0. Values beyond 32 bits saturate, as the 32-bit platform's atoi does.
inline std::int32_t atoiField(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    std::int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        if (value > INT32_MAX) {
            return negative ? INT32_MIN : INT32_MAX;
        }
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

inline bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

inline bool isHexDigit(char c) {
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "0" to "9" give 0 to 9; any other character gives its upper-case code minus 55, so
// "A" to "F" and "a" to "f" give 10 to 15 (and no check is made).
inline int hexDigitValue(char c) {
    if (isDecimalDigit(c)) return c - '0';
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z' ? u - 32 : u) - 55;
}

// Two digits as one byte, the first the high nibble (modulo 256 for non-digits).
inline unsigned char hexPairValue(char high, char low) {
    return static_cast<unsigned char>(hexDigitValue(high) * 16 + hexDigitValue(low));
}

}  // namespace ipdr::detail
