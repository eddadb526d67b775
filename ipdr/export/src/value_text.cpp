// Reading numbers from the text of input data fields without going through `long`.
#include "value_text.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace ipdr::detail {
namespace {

std::string_view trimmed(std::string_view text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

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

// Sign and magnitude of a text that is an integer and nothing else.
struct IntegerText {
    bool negative = false;
    uint64_t magnitude = 0;
};

std::optional<IntegerText> wholeInteger(std::string_view text, bool allowHex) {
    IntegerText r;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        r.negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (allowHex && i + 2 < text.size() && text[i] == '0' &&
        (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i) {
        int d = digitValue(text[i], base);
        if (d < 0) return std::nullopt;
        if (r.magnitude > (std::numeric_limits<uint64_t>::max() - d) / base) return std::nullopt;
        r.magnitude = r.magnitude * base + d;
    }
    return r;
}

// The value of a text that strtod (or strtof) reads whole; false for any other text.
template <typename T, typename Read>
bool wholeNumber(std::string_view text, Read read, T* value) {
    if (text.empty()) return false;
    std::string copy(text);
    char* stop = nullptr;
    *value = read(copy.c_str(), &stop);
    if (stop != copy.c_str() + copy.size()) return false;
    // An infinity for a finite text means the text is too large for the type: no value of
    // it. A text that names an infinity is taken.
    if (std::isinf(*value)) {
        std::string_view name = text;
        if (name.front() == '+' || name.front() == '-') name.remove_prefix(1);
        return !name.empty() && (name[0] == 'i' || name[0] == 'I');
    }
    return true;
}

bool wholeDouble(std::string_view text, double* value) {
    return wholeNumber(
        text, [](const char* t, char** e) { return std::strtod(t, e); }, value);
}

// A 64-bit integer in [min, max] given as magnitude and sign, or by a whole-number double.
std::optional<IntegerText> integer64(std::string_view text) {
    text = trimmed(text);
    if (auto exact = wholeInteger(text, true)) return exact;
    double v = 0;
    if (!wholeDouble(text, &v) || !std::isfinite(v) || std::trunc(v) != v) return std::nullopt;
    if (std::fabs(v) >= 18446744073709551616.0) return std::nullopt;
    return IntegerText{v < 0, static_cast<uint64_t>(std::fabs(v))};
}

}  // namespace

std::optional<int64_t> readInteger(std::string_view text, int64_t min, int64_t max) {
    auto r = wholeInteger(trimmed(text), false);
    if (!r) return std::nullopt;
    if (r->negative) {
        if (r->magnitude > static_cast<uint64_t>(-(min + 1)) + 1) return std::nullopt;
        return r->magnitude == 0 ? 0 : -static_cast<int64_t>(r->magnitude - 1) - 1;
    }
    if (r->magnitude > static_cast<uint64_t>(max)) return std::nullopt;
    return static_cast<int64_t>(r->magnitude);
}

std::optional<int64_t> readInt64(std::string_view text) {
    auto r = integer64(text);
    if (!r) return std::nullopt;
    if (r->negative) {
        if (r->magnitude > 9223372036854775808u) return std::nullopt;
        return r->magnitude == 0 ? 0 : -static_cast<int64_t>(r->magnitude - 1) - 1;
    }
    if (r->magnitude > 9223372036854775807u) return std::nullopt;
    return static_cast<int64_t>(r->magnitude);
}

std::optional<uint64_t> readUInt64(std::string_view text) {
    auto r = integer64(text);
    if (!r || (r->negative && r->magnitude != 0)) return std::nullopt;
    return r->magnitude;
}

std::optional<double> readDouble(std::string_view text) {
    double v = 0;
    if (!wholeDouble(trimmed(text), &v)) return std::nullopt;
    return v;
}

std::optional<float> readFloat(std::string_view text) {
    // Read as a float, not through a double, so that the shortest text of a float gives it.
    float v = 0;
    if (!wholeNumber(
            trimmed(text), [](const char* t, char** e) { return std::strtof(t, e); }, &v)) {
        return std::nullopt;
    }
    return v;
}

}  // namespace ipdr::detail
