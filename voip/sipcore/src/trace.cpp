// Trace level switches and the trace emitter of the protocol core.
#include "sipcore/trace.h"

#include <syslog.h>

#include <atomic>
#include <cstdarg>

namespace {

bool g_levels[SIPC_TRACE_LEVELS] = {};
std::FILE* g_stream = nullptr;
bool g_syslog = false;
void* g_pointer = nullptr;

// Writes to standard output, whichever stream was given to sipc_trace_start.
void printTrace(const char* file, int line, const char* text) {
    std::printf("%s,%d, %s\n", file, line, text);
}

constexpr sipc_trace_handler kDefaultHandler{printTrace, openlog};

// Constant-initialised, so that a handler installed by another file's static
// initialisation is never overwritten by this one's.
constinit std::atomic<const sipc_trace_handler*> g_handler{nullptr};

// The acquire load pairs with the exchange in sipc_trace_set_handler, so a thread that sees a new
// handler pointer also sees the members written before it was installed.
const sipc_trace_handler& current() {
    const sipc_trace_handler* installed = g_handler.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : kDefaultHandler;
}

}  // namespace

// Only the pointer is stored, so the handler must outlive its use. Null brings the default back,
// and a null result means the default was in force.
const sipc_trace_handler* sipc_trace_set_handler(const sipc_trace_handler* handler) {
    return g_handler.exchange(handler, std::memory_order_acq_rel);
}

// Sets every level, not just the lower ones: 3 turns on 0, 1 and 2 and turns the rest off. Zero or
// less silences all, and a count beyond the table turns all on.
void sipc_trace_set_levels(int count) {
    for (int level = 0; level < SIPC_TRACE_LEVELS; ++level) g_levels[level] = level < count;
}

void sipc_trace_start(int count, std::FILE* stream) {
    g_stream = stream;
    sipc_trace_set_levels(count);
}

void sipc_trace_start_syslog(int count, const char* ident) {
    // A handler may leave this member null, in which case no log is opened but the levels are
    // still set. The system's openlog may keep the ident pointer instead of copying the string, so
    // the string has to stay valid.
    if (const auto openLog = current().open_system_log)
        openLog(ident, LOG_PID | LOG_CONS, LOG_DAEMON);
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

// The level is not consulted here; the handler's write member alone decides whether the text is
// formatted and passed on.
int sipc_trace_emit(const char* file, int line, int /*level*/, void* /*reserved*/,
                    const char* format, ...) {
    const auto writeTrace = current().write;
    if (writeTrace == nullptr) return 0;  // dropped: not even formatted
    char text[SIPC_TRACE_TEXT_MAX];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);  // cuts an over-long text
    va_end(args);
    writeTrace(file, line, text);
    return 0;
}
