// The process-wide debug mask of the call manager's logging.
//
// The bit of value 8 sends every message of the phone core's leveled log and every trace
// of the SIP protocol core (through the trace handler below) to standard output instead
// of the log file; the bits 1, 2 and 4 enable the levels error, warning and information.
// The start-up sets it to 15 ("enable debug to Console") or 7 ("enable debug to log
// file"); the control FIFO's debug commands change it. Written by the main thread only.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Initially 15.
extern int qlx_debug_mask;

// Bit of qlx_debug_mask that routes messages to standard output alone.
#define QLX_DEBUG_CONSOLE 8

#ifdef __cplusplus
}

struct sipc_trace_handler;

namespace callmgr {

// The protocol core's trace handler that routes by this word: standard output while the
// console bit is set, qlx_log_write(QLX_LOG_SIPC, ...) otherwise; the system log is the
// process's client (callmgr/system_log.h). Installed before main() in every program that
// links the word; for code that installed another handler and puts this one back.
const sipc_trace_handler& sipTraceRoute();

}  // namespace callmgr
#endif
