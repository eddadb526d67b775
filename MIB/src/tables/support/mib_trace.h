// Plug-in traces: lines on standard output, gated by the framework's log level.
//
// A trace prints its text and then a newline of its own, so a text that already ends in a
// newline leaves an empty line, as the framework's operators expect. A trace at level L
// prints when `gUsrLogLevel` is above L.
#pragma once

#include "omci/mib_contract.h"

namespace omci_plugin {

// Trace levels: a trace prints when the framework's level is above its level.
inline constexpr int kTraceAny = 0;      // diagnostics shown at any level above 0
inline constexpr int kTraceCommand = 2;  // echo of device commands
inline constexpr int kTraceDetail = 3;   // request flow and values

// True when traces of `level` print.
bool traceOn(int level);

// Prints the formatted text and a newline when traces of `level` print.
void trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Prints the formatted text, without the newline, when traces of `level` print.
void traceRaw(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// " --> SET", " --> GET", " --> DEL" or " --> ADD"; null for any other code.
const char* operationSuffix(MIB_DRV_OP_T operation);

// Prints "Start <function>..." at the detail level.
void traceStart(const char* function);

// Prints "<meName> --> <operation>" at the detail level when `operation` is SET, GET, DEL or
// ADD; returns false (printing nothing) for any other code.
bool traceOperation(const char* meName, MIB_DRV_OP_T operation);

// The whole driver callback of an ME that leaves its rows to the framework: traces the start
// and the operation, and answers GOS_OK for SET, GET, DEL and ADD, GOS_FAIL for other codes.
int traceOnlyDriver(const char* function, const char* meName, MIB_DRV_OP_T operation);

}  // namespace omci_plugin
