// What the protocol core uses of the call manager: its log writer, its debug word and
// the flag word of its configuration copy.
#pragma once

#include <cstdint>

extern "C" int qlx_log_write(unsigned mask, const char* text);
extern int qlx_debug_mask;
std::uint32_t qlx_feature_flags();
