// The parser's view of the header table: lookups by a name whose length is known, and the
// table's string hash in a form the compiler can run, so the index is built at compile
// time.
#pragma once

#include <cstdint>
#include <string_view>

namespace sipc_detail {

// djb2 over the bytes taken as signed 8-bit values, modulo 2^32.
constexpr std::uint32_t textHash(std::string_view text) {
    std::uint32_t h = 5381;
    for (char c : text) {
        auto byte = static_cast<std::int8_t>(static_cast<unsigned char>(c));
        h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(byte));
    }
    return h;
}

// The entry number of a lower-case name, or -1.
int findHeaderEntry(std::string_view name);

}  // namespace sipc_detail
