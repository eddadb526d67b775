// The leveled log of the SIP layers, routed by the process-wide debug mask.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "callmgr/debug_mask.h"
#include "callmgr/log_writer.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace {

constexpr std::size_t kTextSize = 1024;

// A message cut to the buffer keeps its line end, so the log stays one line per message.
void endCutText(char* text, int wanted) {
    if (wanted >= static_cast<int>(kTextSize)) text[kTextSize - 2] = '\n';
}

// The source file's name without folders and extension.
std::string_view sourceStem(const char* file) {
    std::string_view name = file ? file : "";
    const std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return name;
}

// The voice library's printer levels: 0 error, 1 warning, 2 anything else.
int printerLevel(int level) {
    if (level == QLX_LOG_ERROR) return 0;
    if (level == QLX_LOG_WARNING) return 1;
    return 2;
}

}  // namespace

extern "C" void qlx_sip_log(const char* file, int line, const char* /*function*/, int level,
                            const char* format, ...) {
    const int mask = qlx_debug_mask;
    char text[kTextSize];
    va_list args;
    if (mask & QLX_DEBUG_CONSOLE) {
        va_start(args, format);
        endCutText(text, std::vsnprintf(text, sizeof text, format, args));
        va_end(args);
        std::printf("%s", text);
        return;
    }
    if ((mask & level) == 0) return;
    va_start(args, format);
    endCutText(text, std::vsnprintf(text, sizeof text, format, args));
    va_end(args);

    vnh_Print(printerLevel(level), "SIP", text);

    const std::string_view stem = sourceStem(file);
    char logged[kTextSize];
    endCutText(logged, std::snprintf(logged, sizeof logged, "<%.*s:%d> %s",
                                     static_cast<int>(stem.size()), stem.data(), line, text));
    qlx_log_write(QLX_LOG_CM, logged);

    if (level == QLX_LOG_ERROR) std::printf("ERROR: must check %s\n", text);
}
