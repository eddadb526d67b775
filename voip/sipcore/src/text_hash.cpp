// djb2 string hash. Bytes count as signed whatever the compiler's char, so the header
// table's slots are the same on every processor.
#include "sipcore/text_hash.h"

#include <cstring>

#include "header_table.h"

std::uint32_t sipc_text_hash_n(const char* text, std::size_t n) {
    return sipc_detail::textHash(std::string_view(text, n));
}

std::uint32_t sipc_text_hash(const char* text) {
    return sipc_text_hash_n(text, std::strlen(text));
}
