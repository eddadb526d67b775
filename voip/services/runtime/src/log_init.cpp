// Start of the call manager's log.
#include "callmgr/log_init.h"

#include <cstdio>

#include "callmgr/log_writer.h"
#include "sipcore/trace.h"

// Applies the environment first, because the on/off setting checked next decides whether a new
// file and protocol tracing are started.
extern "C" int qlx_log_init(void) {
    callmgr::LogWriter& log = callmgr::processLog();
    log.applyEnvironment();
    if (log.settings().onoff == 1) {
        log.startNewFile();
        sipc_trace_start(7, nullptr);
        std::fputs("VoIP QLX LOG is ENABLED!!\n", stderr);
    }
    return 0;
}
