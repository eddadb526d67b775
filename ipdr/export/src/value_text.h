// Reading numbers from the text of input data fields (C-locale rules, fixed-width results).
#pragma once

#include <cstdint>
#include <string_view>

namespace ipdr::detail {

// Decimal integer with optional sign after leading blanks, up to the first other character,
// without range check: the low 32 bits in two's complement. No digits: 0.
int32_t readInt32(std::string_view text);
// Unsigned decimal as strtoul reads it into 32 bits: a negative text gives the two's
// complement of its magnitude, values above 2^32-1 are held at 2^32-1.
uint32_t readUInt32(std::string_view text);
// A 64-bit integer: plain decimal and hexadecimal integers are read exactly (held at the
// limits); other numbers (fraction, exponent) are read as a double and truncated.
int64_t readInt64(std::string_view text);
// As readInt64 for the unsigned range: up to 2^64-1 exactly; a negative integer gives the
// two's complement of its magnitude.
uint64_t readUInt64(std::string_view text);
// A double-precision number (decimal, exponent, hexadecimal, inf, nan); no number: 0.
double readDouble(std::string_view text);

}  // namespace ipdr::detail
