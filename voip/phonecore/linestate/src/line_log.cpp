// Log messages about one line, prefixed with its channel.
#include "callmgr/line_log.h"

#include <cstdarg>

#include "phonecore/line_core.h"

extern "C" int qlx_log_chan_printf(unsigned int mask, const TessivoCore* lc, const char* format,
                                   ...) {
    va_list args;
    va_start(args, format);
    const int result = qlx_log_chan_vprintf(mask, lc ? lc->chid : -1, format, args);
    va_end(args);
    return result;
}
