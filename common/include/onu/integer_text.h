// Integers written as text in settings and scripts: decimal or 0x hexadecimal, with an
// optional minus sign, the whole text and nothing else.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

namespace onu {

// The value of one hexadecimal digit (either case), or -1 when `c` is none.
inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of `text` when it is such an integer within [lowest, highest].
inline bool parseInteger(std::string_view text, int64_t lowest, int64_t highest, int64_t& out) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size() || magnitude > (1ULL << 62)) {
        return false;
    }
    const int64_t value =
        negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (value < lowest || value > highest) return false;
    out = value;
    return true;
}

}  // namespace onu
