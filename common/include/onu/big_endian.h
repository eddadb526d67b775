// Byte-wise big-endian loads and stores for unaligned fields of shared records.
//
// Shared memory and wire records of the unit are big-endian and packed; reading them
// one byte at a time gives the same values on the big-endian target and on a
// little-endian host, whatever the alignment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace onu {

// The unsigned big-endian number of `width` bytes (1 to 8) at `bytes`.
constexpr uint64_t loadBigEndian64(const uint8_t* bytes, std::size_t width) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Stores the low `width` bytes (1 to 8) of `value` at `bytes`, most significant first.
constexpr void storeBigEndian64(uint8_t* bytes, uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[width - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The unsigned big-endian number of `width` bytes (1 to 4) at `bytes`.
constexpr uint32_t loadBigEndian(const uint8_t* bytes, std::size_t width) {
    return static_cast<uint32_t>(loadBigEndian64(bytes, width));
}

// Stores the low `width` bytes (1 to 4) of `value` at `bytes`, most significant first.
constexpr void storeBigEndian(uint8_t* bytes, uint32_t value, std::size_t width) {
    storeBigEndian64(bytes, value, width);
}

}  // namespace onu
