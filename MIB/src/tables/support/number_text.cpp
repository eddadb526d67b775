// Numbers read from texts that tools and the device configuration print.
#include "number_text.h"

#include <cstdio>
#include <limits>

namespace omci_plugin {
namespace {

// Reads a number from the front of a text in three steps: takeSign strips blanks and a sign from
// the reader's own view, takeDigits gathers digits up to the first other character, and the sign
// is applied last. This limit bounds the magnitude while it grows, and leadingCNumber then narrows
// the signed result to 32 bits.
constexpr std::int64_t kMagnitudeLimit = std::numeric_limits<std::uint32_t>::max();

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Starting at `base` makes an unmatched character fail the final test. '9' in base 8 gives 9 and
// 'a' in base 10 gives 10, so both answer -1.
int digitValue(char c, int base) {
    int value = base;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

// Blanks and an optional sign taken off the front; true when the sign was '-'.
bool takeSign(std::string_view& text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    if (text.empty() || (text.front() != '-' && text.front() != '+')) return false;
    const bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
}

// The digits of `base` at the front of `text`; saturates at the limit.
std::int64_t takeDigits(std::string_view text, int base) {
    std::int64_t magnitude = 0;
    for (char c : text) {
        const int digit = digitValue(c, base);
        if (digit < 0) break;
        magnitude = magnitude * base + digit;
        // Clamping on each digit keeps the next product, at most 4294967295 * 16 + 15, well inside
        // 64 bits.
        if (magnitude > kMagnitudeLimit) magnitude = kMagnitudeLimit;
    }
    return magnitude;
}

}  // namespace

std::int64_t leadingDecimal(std::string_view text) {
    const bool negative = takeSign(text);
    const std::int64_t magnitude = takeDigits(text, 10);
    return negative ? -magnitude : magnitude;
}

std::int32_t leadingCNumber(std::string_view text) {
    const bool negative = takeSign(text);
    int base = 10;
    // A hexadecimal digit must follow the prefix: "0x1F" gives 31, while "0xg" falls to octal and
    // reads just its "0".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        digitValue(text[2], 16) >= 0) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && text[0] == '0') {
        // The leading 0 stays in the text as a harmless digit: "010" gives 8, "08" gives 0.
        base = 8;
    }
    const std::int64_t magnitude = takeDigits(text, base);
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

std::string decimalText(long long value) {
    // The longest 64-bit value takes 20 characters with its sign, plus the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%lld", value);
    return text;
}

}  // namespace omci_plugin
