// Log messages about one line: the call manager's log writer with the line's "[CH<chid>] "
// prefix.
#pragma once

#include "callmgr/log_writer.h"

#ifdef __cplusplus
extern "C" {
#endif

struct TessivoCore;

// qlx_log_write(mask, "[CH<lc->chid>] " and the formatted text).
int qlx_log_chan_printf(unsigned int mask, const struct TessivoCore* lc, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}  // extern "C"
#endif
