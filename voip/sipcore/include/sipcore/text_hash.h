// String hash of the SIP header table.
#pragma once

#include <cstddef>
#include <cstdint>

// djb2 over the bytes taken as signed 8-bit values, modulo 2^32.
std::uint32_t sipc_text_hash(const char* text);
// The same over n bytes.
std::uint32_t sipc_text_hash_n(const char* text, std::size_t n);
