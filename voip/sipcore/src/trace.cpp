// Trace level switches and the trace emitter of the protocol core.
#include "sipcore/trace.h"

#include <syslog.h>

#include <cstdarg>

#include "callmgr/system_log.h"
#include "callmgr_services.h"

namespace {

bool g_levels[SIPC_TRACE_LEVELS] = {};
std::FILE* g_stream = nullptr;
bool g_syslog = false;
void* g_pointer = nullptr;

constexpr int kConsoleBit = 8;  // debug word: traces to standard output alone

}  // namespace

void sipc_trace_set_levels(int count) {
    for (int level = 0; level < SIPC_TRACE_LEVELS; ++level) g_levels[level] = level < count;
}

void sipc_trace_start(int count, std::FILE* stream) {
    g_stream = stream;
    sipc_trace_set_levels(count);
}

void sipc_trace_start_syslog(int count, const char* ident) {
    callmgr::processSystemLog().open(ident, LOG_PID | LOG_CONS, LOG_DAEMON);
    g_syslog = true;
    sipc_trace_set_levels(count);
}

void sipc_trace_start_with(int count, void* pointer) {
    g_pointer = pointer;
    sipc_trace_set_levels(count);
}

void sipc_trace_level_on(int level) {
    if (level >= 0 && level < SIPC_TRACE_LEVELS) g_levels[level] = true;
}

void sipc_trace_level_off(int level) {
    if (level >= 0 && level < SIPC_TRACE_LEVELS) g_levels[level] = false;
}

int sipc_trace_level_get(int level) {
    return level >= 0 && level < SIPC_TRACE_LEVELS && g_levels[level] ? 1 : 0;
}

int sipc_trace_emit(const char* file, int line, int /*level*/, void* /*reserved*/,
                    const char* format, ...) {
    char text[SIPC_TRACE_TEXT_MAX];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);  // cuts an over-long text
    va_end(args);
    if (qlx_debug_mask & kConsoleBit)
        std::printf("%s,%d, %s\n", file, line, text);
    else
        qlx_log_write(QLX_LOG_SIPC, text);
    return 0;
}
