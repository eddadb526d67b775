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

#include "onu/big_endian.h"

namespace onu::omci {

// One unsigned number of type T held big-endian.
template <typename T>
struct BoardNumber {
    static_assert(std::is_unsigned_v<T>, "row numbers are unsigned");
    std::uint8_t bytes[sizeof(T)];

    constexpr operator T() const { return static_cast<T>(loadBigEndian64(bytes, sizeof(T))); }
    constexpr BoardNumber& operator=(T value) {
        storeBigEndian64(bytes, value, sizeof(T));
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
