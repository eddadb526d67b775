// The orderly stop of the phone side: un-REGISTER, a second for the answers, release.
#include <poll.h>

#include "callmgr/app_main.h"
#include "callmgr/cwmp_channel.h"
#include "callmgr/daemon_state.h"
#include "callmgr/restarts.h"
#include "callmgr/voip_ports.h"
#include "phonecore/codec_table.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/phone_globals.h"
#include "phonecore/proxies.h"
#include "phonecore/registration_outcome.h"
#include "sipua/sua.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_services.h"

namespace {

constexpr int kAnswerWaits = 10;
constexpr int kWaitMs = 100;

// Walks the proxies of every line by position, testing for the end before it fetches an element.
// The action must not remove entries, or the next position would skip one.
template <typename Action>
void forEachProxy(TessivoCore* ports, Action action) {
    for (int line = 0; line < g_MaxVoIPPorts; ++line) {
        sipc_list_head* list = tessivo_core_proxy_list(&ports[line]);
        for (int pos = 0; sipc_list_past_end(list, pos) == 0; ++pos)
            action(ports[line],
                   static_cast<tessivo_proxy_config*>(sipc_list_element_at(list, pos)));
    }
}

}  // namespace

int app_uninit(TessivoCore* ports) {
    callmgr::DaemonState& state = callmgr::daemonState();
    // Nothing is released unless the SIP side is up. The flag is cleared below, so a second call
    // also ends here with -1.
    if (!state.sipUp) return -1;
    // All un-REGISTER requests go out before the wait starts, so one second serves every proxy of
    // every line.
    forEachProxy(ports, [](TessivoCore&, tessivo_proxy_config* cfg) {
        tessivo_proxy_config_send_unregister(cfg);
    });
    for (int i = 0; i < kAnswerWaits; ++i) {
        // With no descriptors, poll is a plain 100 ms sleep that returns 0. A signal makes it
        // return -1, and that round then passes without draining events.
        if (poll(nullptr, 0, kWaitMs) == 0) callmgr::drainSipEvents(ports, false);
    }
    // The credentials go only after the wait, because a registrar may challenge an un-REGISTER and
    // the repeated request needs them.
    sua_lock_context();
    sua_auth_info_clear_all();
    sua_unlock_context();
    forEachProxy(ports, [](TessivoCore& lc, tessivo_proxy_config* cfg) {
        tessivo_update_and_display_registration_status(&lc, cfg, REG_STATUS_STOPPED);
    });
    for (int line = 0; line < g_MaxVoIPPorts; ++line) tessivo_core_release(&ports[line]);
    sua_quit();
    tessivo_rtp_profile_teardown();
    state.sipUp = false;
    g_tessivo_core_ready = 0;
    cwmp_channel_close(state.cwmpFd);
    // cwmp_channel_close ignores negative descriptors, so -1 keeps a later close from hitting a
    // reused number.
    state.cwmpFd = -1;
    return 0;
}
