// The two warning printers of the spawning and splitting routines.
#include <cstdarg>
#include <cstdio>

#include "phonecore/uglib.h"

namespace {
void warn(const char* format, va_list args) {
    std::fputs("Warning:", stderr);
    std::vfprintf(stderr, format, args);
    std::fputs("\n", stderr);
}
}  // namespace

extern "C" int ug_warning(const char* /*domain*/, int /*level*/, const char* format, ...) {
    va_list args;
    va_start(args, format);
    warn(format, args);
    va_end(args);
    return 0;
}

extern "C" void ug_error_warn(void** /*error*/, unsigned int /*domain*/, int /*code*/,
                              const char* format, ...) {
    va_list args;
    va_start(args, format);
    warn(format, args);
    va_end(args);
}
