// Reading numbers from the text of input data fields without going through `long`.
#include "value_text.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace ipdr::detail {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Sign and magnitude of a leading integer; `end` is the offset after its last digit
// (0 when there is none). The magnitude is held at 2^64-1.
struct IntegerText {
    bool negative = false;
    bool overflow = false;
    uint64_t magnitude = 0;
    size_t end = 0;
};

int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

IntegerText readIntegerText(std::string_view text, bool allowHex) {
    IntegerText r;
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        r.negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (allowHex && i + 2 < text.size() && text[i] == '0' &&
        (text[i + 1] == 'x' || text[i + 1] == 'X') && digitValue(text[i + 2], 16) >= 0) {
        base = 16;
        i += 2;
    }
    size_t start = i;
    while (i < text.size()) {
        int d = digitValue(text[i], base);
        if (d < 0) break;
        if (r.magnitude > (std::numeric_limits<uint64_t>::max() - d) / base) {
            r.overflow = true;
            r.magnitude = std::numeric_limits<uint64_t>::max();
        } else if (!r.overflow) {
            r.magnitude = r.magnitude * base + d;
        }
        ++i;
    }
    r.end = i > start ? i : 0;
    return r;
}

// Offset after the number that strtod reads from the text, and its value.
double strtodText(std::string_view text, size_t* end) {
    std::string copy(text);
    char* stop = nullptr;
    double v = std::strtod(copy.c_str(), &stop);
    *end = static_cast<size_t>(stop - copy.c_str());
    return v;
}

int64_t truncateToInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// The exact integer when the number strtod would read is a plain integer.
bool exactInteger(std::string_view text, IntegerText* out) {
    size_t doubleEnd = 0;
    strtodText(text, &doubleEnd);
    IntegerText r = readIntegerText(text, true);
    if (r.end == 0 || r.end != doubleEnd) return false;
    *out = r;
    return true;
}

}  // namespace

int32_t readInt32(std::string_view text) {
    // No range check: the value keeps its low 32 bits in two's complement, so that an
    // address such as 3232235786 (192.168.1.10) keeps its bits.
    IntegerText r = readIntegerText(text, false);
    uint32_t low = static_cast<uint32_t>(r.magnitude);
    return static_cast<int32_t>(r.negative ? 0u - low : low);
}

uint32_t readUInt32(std::string_view text) {
    IntegerText r = readIntegerText(text, false);
    if (r.magnitude > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    uint32_t m = static_cast<uint32_t>(r.magnitude);
    return r.negative ? 0u - m : m;
}

int64_t readInt64(std::string_view text) {
    IntegerText r;
    if (!exactInteger(text, &r)) {
        size_t end = 0;
        return truncateToInt64(strtodText(text, &end));
    }
    if (r.negative)
        return r.magnitude >= 9223372036854775808u ? std::numeric_limits<int64_t>::min()
                                                   : -static_cast<int64_t>(r.magnitude);
    return r.magnitude > 9223372036854775807u ? std::numeric_limits<int64_t>::max()
                                              : static_cast<int64_t>(r.magnitude);
}

uint64_t readUInt64(std::string_view text) {
    IntegerText r;
    if (!exactInteger(text, &r)) {
        size_t end = 0;
        double v = strtodText(text, &end);
        if (std::isnan(v)) return 0;
        if (v < 0) return static_cast<uint64_t>(truncateToInt64(v));
        if (v >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
        return static_cast<uint64_t>(v);
    }
    return r.negative ? 0u - r.magnitude : r.magnitude;
}

double readDouble(std::string_view text) {
    size_t end = 0;
    return strtodText(text, &end);
}

}  // namespace ipdr::detail
