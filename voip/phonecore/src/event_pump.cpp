// The event pump: every event the user-agent layer queued goes to the dispatcher with
// the whole array of line cores, then the layer's periodic work runs.
#include "callmgr/line_cores.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/dispatcher.h"
#include "phonecore/phone_globals.h"
#include "phonecore/uglib.h"
#include "sipua/sua_events.h"
#include "sipua/sua_periodic.h"
#include "sipua/sua_services.h"

namespace {

void pumpEvents() {
    if (!g_tessivo_core_ready) return;
    while (sua_event* event = sua_event_fetch(0, 0)) {
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n get ev->type %d\n", event->type);
        tessivo_core_process_event(ports, event);
        sua_event_release(event);
    }
    sua_lock_context();
    sua_periodic_actions();
    sua_unlock_context();
}

}  // namespace

void tessivo_core_iterate(TessivoCore* /*lc*/, int /*event*/) {
    pumpEvents();
}

void qlx_tessivo_core_iterate_sua(void) {
    pumpEvents();
}
