// The phone core's display hooks: status texts become log messages.
#include "callmgr/log_init.h"
#include "phonecore/uglib.h"

// Forwards the phone core's texts to the SIP log, passing them as arguments of a fixed format so
// that percent signs stay literal, with null texts logged as empty.
extern "C" void tessivoc_display_something(struct TessivoCore*, const char* text) {
    QLX_SIP_LOG(QLX_LOG_INFO, "%s", text ? text : "");
}

extern "C" void tessivoc_display_warning(struct TessivoCore*, const char* text) {
    QLX_SIP_LOG(QLX_LOG_WARNING, "%s", text ? text : "");
}

extern "C" void tessivoc_display_url(struct TessivoCore*, const char* label, const char* url) {
    QLX_SIP_LOG(QLX_LOG_INFO, "%s: %s\n", label ? label : "", url ? url : "");
}
