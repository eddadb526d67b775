// Plug-in traces gated by the framework's log level.
#include "mib_trace.h"

#include <cstdarg>
#include <cstdio>

namespace omci_plugin {

// Gates plug-in traces with a strict comparison against gUsrLogLevel, read afresh on each call, so
// a detail trace (3) first prints at level 4. The driver helpers build on this: operationSuffix
// recognises the operation, traceOperation prints it, and traceOnlyDriver turns the answer into a
// status.
bool traceOn(int level) {
    return gUsrLogLevel > level;
}

void trace(int level, const char* format, ...) {
    if (!traceOn(level)) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
}

void traceRaw(int level, const char* format, ...) {
    if (!traceOn(level)) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

const char* operationSuffix(MIB_DRV_OP_T operation) {
    switch (operation) {
        case MIB_OP_SET:
            return " --> SET";
        case MIB_OP_GET:
            return " --> GET";
        case MIB_OP_DEL:
            return " --> DEL";
        case MIB_OP_ADD:
            return " --> ADD";
    }
    return nullptr;
}

void traceStart(const char* function) {
    trace(kTraceDetail, "Start %s...", function);
}

bool traceOperation(const char* meName, MIB_DRV_OP_T operation) {
    const char* suffix = operationSuffix(operation);
    // The code is judged before any level check, so the answer, and the status traceOnlyDriver
    // derives from it, is the same with traces on or off.
    if (suffix == nullptr) return false;
    trace(kTraceDetail, "%s%s", meName, suffix);
    return true;
}

int traceOnlyDriver(const char* function, const char* meName, MIB_DRV_OP_T operation) {
    traceStart(function);
    return traceOperation(meName, operation) ? GOS_OK : GOS_FAIL;
}

}  // namespace omci_plugin
