// Reading numbers from the text of input data fields: the whole text must be a number that
// fits its type (C-locale rules, fixed-width results); anything else is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ipdr::detail {

// A decimal integer with an optional sign, blanks allowed around it, within [min, max].
std::optional<int64_t> readInteger(std::string_view text, int64_t min, int64_t max);
// A 64-bit integer: decimal or hexadecimal ("0x") digits, or a number with a fraction or an
// exponent whose value is a whole number; read exactly, within the signed 64-bit range.
std::optional<int64_t> readInt64(std::string_view text);
// As readInt64 within 0 to 2^64-1.
std::optional<uint64_t> readUInt64(std::string_view text);
// A double-precision number (decimal, exponent, hexadecimal, inf, nan); a finite text too
// large for a double is refused.
std::optional<double> readDouble(std::string_view text);
// As readDouble for a single-precision float; a finite text too large for a float is refused.
std::optional<float> readFloat(std::string_view text);

}  // namespace ipdr::detail
