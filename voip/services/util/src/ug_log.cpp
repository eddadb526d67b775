// The log-domain handler and its default printer.
#include <cstdarg>
#include <cstdio>

#include "phonecore/uglib.h"
#include "sipcore/alloc.h"

namespace {

// The one process-wide handler pair; written by the main thread only.
ug_log_func g_handler = ug_log_default_handler;
// Passed on unchanged at each handler call; while it is null, ug_log_default_handler prints to
// standard output.
void* g_userData = nullptr;

const char* levelWord(int level) {
    switch (level) {
        case UG_LOG_LEVEL_WARNING:
            return "warning";
        case UG_LOG_LEVEL_MESSAGE:
            return "message";
        default:
            return "(unknown log type)";
    }
}

}  // namespace

extern "C" void ug_log_set_handler(const char* /*domain*/, int /*levels*/, ug_log_func handler,
                                   void* user_data) {
    g_handler = handler;
    g_userData = user_data;
}

// The formatted text belongs to this call and is released as soon as the handler returns, so a
// handler that wants to keep the message must copy it. With a null handler installed, the message
// is still formatted and then dropped.
extern "C" void ug_logv(const char* domain, int level, const char* format, va_list args) {
    char* text = ug_strdup_vprintf(format, args);
    if (g_handler) g_handler(domain, level, text, g_userData);
    sipc_mem_release(text);
}

extern "C" void ug_log(const char* domain, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ug_logv(domain, level, format, args);
    va_end(args);
}

extern "C" void ug_log_default_handler(const char* domain, int level, const char* text,
                                       void* user_data) {
    // The cast is unchecked: user data installed together with this handler must be a FILE* or
    // null.
    std::FILE* out = user_data ? static_cast<std::FILE*>(user_data) : stdout;
    std::fprintf(out, "%s-%s:%s\n", domain ? domain : "", levelWord(level), text ? text : "");
}
