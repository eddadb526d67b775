// Protocol-core traces. Every trace names its source file and line and carries a level
// from 1 (error) to 4 (information). The emitter formats the text and hands it to the
// trace handler the program installed; without one it prints "<file>,<line>, <text>\n" on
// standard output. The call manager's services install a handler that keeps that output
// while their debug word has its console bit set and otherwise writes the text to their
// log under "[SIPC]" (callmgr/debug_mask.h).
//
// The level switches are kept for the callers that set and read them; the emitter does
// not consult them. The handler is one process-wide pointer, like the allocation hooks:
// installed at start-up, read by every thread that traces.
#pragma once

#include <cstdio>

constexpr int SIPC_TRACE_LEVELS = 8;
constexpr int SIPC_TRACE_TEXT_MAX = 6000;  // bytes of one trace text, terminator included

// Where traces go. Both operations may be null: a null `write` drops the traces, a null
// `open_system_log` leaves the system log as it is.
struct sipc_trace_handler {
    // One formatted trace (cut at SIPC_TRACE_TEXT_MAX - 1 bytes) from `file`, `line`.
    void (*write)(const char* file, int line, const char* text);
    // Opens the program's system log under ident, with openlog()'s options and facility.
    void (*open_system_log)(const char* ident, int options, int facility);
};

// Installs the handler (null: the default, standard output and openlog()); the record
// must stay valid while installed. Gives the handler installed before, null for the
// default.
const sipc_trace_handler* sipc_trace_set_handler(const sipc_trace_handler* handler);

// Records the stream and switches levels below count on, the others off.
void sipc_trace_start(int count, std::FILE* stream);
// Opens the system log (facility daemon, with the process id, the console when the log
// fails) under ident through the handler, and switches levels as above.
void sipc_trace_start_syslog(int count, const char* ident);
// Switches levels only.
void sipc_trace_set_levels(int count);
// Records a caller-given pointer and switches levels.
void sipc_trace_start_with(int count, void* pointer);
void sipc_trace_level_on(int level);
void sipc_trace_level_off(int level);
// 1 when the level is switched on, 0 when off or out of range.
int sipc_trace_level_get(int level);

// Formats one trace (cut at SIPC_TRACE_TEXT_MAX bytes) and hands it to the handler; 0.
int sipc_trace_emit(const char* file, int line, int level, void* reserved, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Trace from the current source; `file` is the source's short name (a constant in scope
// named kTraceSource).
#define SIPC_TRACE(level, ...) \
    sipc_trace_emit(kTraceSource, __LINE__, (level), nullptr, __VA_ARGS__)
