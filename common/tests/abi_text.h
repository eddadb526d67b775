// What a process sees of its machine: byte order and pointer width, as one short text
// ("big-endian 32-bit", "little-endian 64-bit"), found by looking at memory, not at macros.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace onu::testing {

inline std::string abiText() {
    const std::uint32_t word = 0x01020304;
    unsigned char bytes[sizeof word];
    std::memcpy(bytes, &word, sizeof word);
    const char* order = bytes[0] == 0x01   ? "big-endian"
                        : bytes[0] == 0x04 ? "little-endian"
                                           : "mixed-endian";
    char text[32];
    std::snprintf(text, sizeof text, "%s %u-bit", order, static_cast<unsigned>(sizeof(void*) * 8));
    return text;
}

}  // namespace onu::testing
