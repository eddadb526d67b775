// What the protocol core uses of the call manager: its log writer and debug word.
#pragma once

extern "C" int qlx_log_write(unsigned mask, const char* text);
extern int qlx_debug_mask;
