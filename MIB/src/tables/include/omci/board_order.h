// Numbers of a managed-entity row in the board's byte order.
//
// The OMCI MIB framework keeps every row as the bytes that the board's 32-bit big-endian
// processor holds: numbers most significant byte first, fields right behind each other
// unless a row adds explicit padding. The field types below hold a number as those bytes on
// every host, so that a row copied, compared, stored or printed in hex is the same on the
// board and on a development machine, and a row type has no hidden alignment.
//
// Read and write them like the number they carry:
//
//     row.EntityId = 0x0101;
//     std::uint16_t id = row.EntityId;
//
// The types are standard-layout and trivially copyable, one byte aligned, and exactly as
// large as the number they carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace onu::omci {

// Reads `size` bytes (at most 8) at `bytes` as a big-endian unsigned number.
constexpr std::uint64_t loadBigEndian(const unsigned char* bytes, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Writes the low `size` bytes (at most 8) of `value` to `bytes`, most significant first.
constexpr void storeBigEndian(unsigned char* bytes, std::size_t size, std::uint64_t value) {
    for (std::size_t i = size; i > 0; --i) {
        bytes[i - 1] = static_cast<unsigned char>(value & 0xFFu);
        value >>= 8;
    }
}

// One unsigned number of type T held big-endian.
template <typename T>
struct BoardNumber {
    static_assert(std::is_unsigned_v<T>, "row numbers are unsigned");
    unsigned char bytes[sizeof(T)];

    constexpr operator T() const { return static_cast<T>(loadBigEndian(bytes, sizeof(T))); }
    constexpr BoardNumber& operator=(T value) {
        storeBigEndian(bytes, sizeof(T), value);
        return *this;
    }
};

static_assert(sizeof(BoardNumber<std::uint32_t>) == 4 && alignof(BoardNumber<std::uint32_t>) == 1);
static_assert(std::is_standard_layout_v<BoardNumber<std::uint16_t>> &&
              std::is_trivially_copyable_v<BoardNumber<std::uint16_t>>);

}  // namespace onu::omci

// Row field types: 16, 32 and 64-bit unsigned numbers in the board's byte order.
using MIB_BE16_T = onu::omci::BoardNumber<std::uint16_t>;
using MIB_BE32_T = onu::omci::BoardNumber<std::uint32_t>;
using MIB_BE64_T = onu::omci::BoardNumber<std::uint64_t>;
