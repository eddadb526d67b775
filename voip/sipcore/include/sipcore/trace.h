// Protocol-core traces. Every trace names its source file and line and carries a level
// from 1 (error) to 4 (information). The emitter writes it to standard output while the
// call manager's debug word has its console bit (8) set, and otherwise through the call
// manager's log writer, which tags it "[SIPC]".
//
// The level switches are kept for the callers that set and read them; the emitter does
// not consult them.
#pragma once

#include <cstdio>

constexpr int SIPC_TRACE_LEVELS = 8;
constexpr int SIPC_TRACE_TEXT_MAX = 6000;  // bytes of one trace text, terminator included

// Records the stream and switches levels below count on, the others off.
void sipc_trace_start(int count, std::FILE* stream);
// Opens the system log (facility daemon) under ident and switches levels as above.
void sipc_trace_start_syslog(int count, const char* ident);
// Switches levels only.
void sipc_trace_set_levels(int count);
// Records a caller-given pointer and switches levels.
void sipc_trace_start_with(int count, void* pointer);
void sipc_trace_level_on(int level);
void sipc_trace_level_off(int level);
// 1 when the level is switched on, 0 when off or out of range.
int sipc_trace_level_get(int level);

// Formats one trace (cut at SIPC_TRACE_TEXT_MAX bytes) and routes it; 0.
int sipc_trace_emit(const char* file, int line, int level, void* reserved, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Trace from the current source; `file` is the source's short name (a constant in scope
// named kTraceSource).
#define SIPC_TRACE(level, ...) \
    sipc_trace_emit(kTraceSource, __LINE__, (level), nullptr, __VA_ARGS__)
