// The parser's view of the header table: lookups by a name whose length is known, and the
// table's string hash in a form the compiler can run, so the index is built at compile
// time.
#pragma once

#include <cstdint>
#include <string_view>

namespace sipc_detail {

// djb2 over the bytes taken as signed 8-bit values, modulo 2^32, a byte at a time.
inline constexpr std::uint32_t kTextHashStart = 5381;
constexpr std::uint32_t textHashStep(std::uint32_t h, char c) {
    auto byte = static_cast<std::int8_t>(static_cast<unsigned char>(c));
    return h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(byte));
}

constexpr std::uint32_t textHash(std::string_view text) {
    std::uint32_t h = kTextHashStart;
    for (char c : text) h = textHashStep(h, c);
    return h;
}

// The entry number of a lower-case name whose textHash is hash, or -1.
int findHeaderEntry(std::string_view name, std::uint32_t hash);
inline int findHeaderEntry(std::string_view name) {
    return findHeaderEntry(name, textHash(name));
}

}  // namespace sipc_detail
