// djb2 string hash. Bytes count as signed whatever the compiler's char, so the header
// table's slots are the same on every processor.
#include "sipcore/text_hash.h"

#include <cstring>

std::uint32_t sipc_text_hash_n(const char* text, std::size_t n) {
    std::uint32_t h = 5381;
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<std::int8_t>(static_cast<unsigned char>(text[i]));
        h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(c));
    }
    return h;
}

std::uint32_t sipc_text_hash(const char* text) {
    return sipc_text_hash_n(text, std::strlen(text));
}
