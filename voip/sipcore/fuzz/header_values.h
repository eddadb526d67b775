// Shared by the header fuzz targets: the input as a NUL-terminated text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string fuzzText(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size).c_str();
}
