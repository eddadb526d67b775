// The process-wide debug mask, and where it sends the protocol core's traces.
//
// The protocol core prints its traces on standard output unless told otherwise; here the
// debug word decides: standard output while its console bit is set, the log writer under
// "[SIPC]" otherwise. The handler is installed when this file's objects are initialised,
// so every program that has the debug word (and so can clear its console bit) routes the
// traces by it, before its main() runs; a program without it keeps the core's default,
// which is what the word's initial value 15 asks for.
#include "callmgr/debug_mask.h"

#include <cstdio>

#include "callmgr/log_writer.h"
#include "callmgr/system_log.h"
#include "sipcore/trace.h"

extern "C" {
int qlx_debug_mask = 15;
}

namespace {

void writeTrace(const char* file, int line, const char* text) {
    if (qlx_debug_mask & QLX_DEBUG_CONSOLE)
        std::printf("%s,%d, %s\n", file, line, text);
    else
        qlx_log_write(QLX_LOG_SIPC, text);
}

void openSystemLog(const char* ident, int options, int facility) {
    callmgr::processSystemLog().open(ident, options, facility);
}

constexpr sipc_trace_handler kTraceRoute{writeTrace, openSystemLog};

[[maybe_unused]] const bool g_routed = (sipc_trace_set_handler(&kTraceRoute), true);

}  // namespace

namespace callmgr {

const sipc_trace_handler& sipTraceRoute() {
    return kTraceRoute;
}

}  // namespace callmgr
