// Restarts of the call manager inside the running process: the full restart and the
// SIP-only restart with the SIP layer's stop and start.
#include "callmgr/restarts.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>

#include "callmgr/alarm_clock.h"
#include "callmgr/app_main.h"
#include "callmgr/config_file.h"
#include "callmgr/daemon_state.h"
#include "callmgr/flash_config.h"
#include "callmgr/hook_events.h"
#include "callmgr/line_cores.h"
#include "callmgr/line_registrations.h"
#include "callmgr/line_state.h"
#include "callmgr/sip_listeners.h"
#include "callmgr/timer_table.h"
#include "callmgr/voip_interfaces.h"
#include "callmgr/voip_ports.h"
#include "phonecore/dispatcher.h"
#include "phonecore/phone_globals.h"
#include "phonecore/uglib.h"
#include "sipua/sua.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_events.h"
#include "sipua/sua_services.h"
#include "sipua/sua_worker.h"
#include "voiceapi.h"

namespace flash = callmgr::flash;

namespace {

// Rebuilds the call manager inside the running process, either wholly through app_uninit and
// app_init or only its SIP layer through qlx_sua_close and qlx_sua_init, and then registers the
// lines again. Both ways first require every line to be idle. sipUp and g_tessivo_core_ready are
// cleared once the SIP layer has quit and set again near the end of a successful start. The
// watchdog is fed between the long steps because the main loop does not run meanwhile.
constexpr uint32_t kIpv6Flag = 0x2000000;
constexpr uint32_t kUsFlash = 0x20000000;
constexpr int kCloseWaits = 20;
constexpr int kWaitMs = 100;
constexpr int kAddressText = 128;

void feed() {
    callmgr::feedWatchdog(callmgr::daemonState().watchdog);
}

}  // namespace

namespace callmgr {

bool allLinesIdle() {
    for (int line = 0; line < g_MaxVoIPPorts; ++line)
        if (GetSysState(line) != SYS_STATE_IDLE) return false;
    return true;
}

// Records the address each line's interface has now; voipAddressChanged and checkVoipInterfaces
// later compare against this copy to notice a change. A failed lookup ends the whole process with
// status 1, so callers continue only with an address for every line.
void bindLineAddresses() {
    for (int line = 0; line < g_MaxVoIPPorts; ++line) {
        TessivoCore& lc = ports[line];
        char address[kAddressText] = {};
        if (qlx_get_localip_for_voip(lc.current_voip_interface, address) != 0) {
            std::printf("\r\n can't get VoIP interface IPv4 address ");
            std::fflush(stdout);
            std::exit(1);
        }
        std::snprintf(lc.bound_voip_ipaddress, sizeof lc.bound_voip_ipaddress, "%s", address);
    }
}

// Works through the queue until a fetch returns null. With runLayer the SIP layer gets a pass
// after each event, so that events raised by that pass can be taken in the same loop. The event is
// released last, after its final use.
void drainSipEvents(TessivoCore* ports, bool runLayer) {
    while (sua_event* event = sua_event_fetch(0, 0)) {
        tessivo_core_process_event(ports, event);
        if (runLayer) sua_run_once_now();
        sua_event_release(event);
    }
}

}  // namespace callmgr

// Returns 0 on every path, also when the restart is postponed or app_init fails, so the result
// does not tell whether a restart took place.
int qlx_configure_restart(int /*unused*/) {
    callmgr::DaemonState& state = callmgr::daemonState();
    std::printf("VoIP: qlx_configure_restart ");
    std::fflush(stdout);
    if (!callmgr::allLinesIdle()) {
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\nFxs port not IDLE, delay 3 sec for restart\n");
        // A busy line postpones the restart instead of dropping it: a new request is made with a
        // delay of 3000 ms.
        callmgr::requestRestart(3000);
        return 0;
    }
    // The periodic timer is cancelled while the application is taken down and rebuilt; the direct
    // feed() calls between the steps cover that time.
    if (state.watchdog.period != 0) {
        feed();
        qlx_timerCancel(state.watchdogTimer);
    }
    // The lines are put on hook while their cores still exist, before app_uninit takes the
    // application down.
    for (int line = 0; line < g_MaxVoIPPorts; ++line)
        HookAction(&ports[line], HOOK_ACTION_ON_HOOK, g_line_command[line]);
    feed();
    app_uninit(ports);
    voip_flash_client_update();
    if (app_init(ports) == -1) {
        feed();
        std::printf("\n[app init fail]");
        std::fflush(stdout);
        return 0;
    }
    feed();
    qlx_tessivo_register_init(ports);
    // The timer interval is derived from the period: a period of 30 s gives 12000 ms.
    if (state.watchdog.period > 0)
        qlx_timerLaunch(state.watchdogTimer, callmgr::watchdogIntervalMs(state.watchdog.period));
    QLX_SIP_LOG(QLX_LOG_INFO, "restart done.\n");
    return 0;
}

// Unlike the full restart, a busy line makes this one fail with -1 and no later attempt is
// scheduled here.
int qlx_tessivo_sip_restart(TessivoCore* ports) {
    if (!callmgr::allLinesIdle()) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "SIP restart refused: a line is in use\n");
        return -1;
    }
    std::printf("\r\n qlx_tessivo_sip_restart ");
    std::fflush(stdout);
    feed();
    qlx_sua_close(ports);
    feed();
    voip_flash_client_update();
    qlx_sua_init(ports);
    qlx_tessivo_register_init(ports);
    return 0;
}

int qlx_sua_close(TessivoCore* ports) {
    // The layer's own passes on this thread, as its worker runs them but without the
    // worker's wait on the sockets (up to 10 s with no timer due), which would hold up the
    // main loop and the watchdog's feed.
    sua_run_once_now();
    QLX_SIP_LOG(QLX_LOG_INFO, "qlx_exsiop_close\n");
    // poll without descriptors is a plain 100 ms sleep, so the 20 rounds give the layer about 2 s
    // to finish its closing exchanges. A sleep cut short by a signal returns -1 and that round
    // skips the drain.
    for (int i = 0; i < kCloseWaits; ++i) {
        if (poll(nullptr, 0, kWaitMs) == 0) callmgr::drainSipEvents(ports, true);
    }
    // The stored credentials are cleared under the context lock, and before sua_quit, while the
    // layer still exists.
    sua_lock_context();
    sua_auth_info_clear_all();
    sua_unlock_context();
    QLX_SIP_LOG(QLX_LOG_INFO, "sua_quit\n");
    sua_quit();
    callmgr::daemonState().sipUp = false;
    g_tessivo_core_ready = 0;
    return 0;
}

int qlx_sua_init(TessivoCore* ports) {
    QLX_SIP_LOG(QLX_LOG_INFO, "qlx_sua_init\n");
    sua_set_ipv6_use((flash::rfcFlags() & kIpv6Flag) != 0 ? 1 : 0);
    uint32_t flags = flash::rfcFlags();
    // Only the kUsFlash bit changes, and the whole word is written back: country 1 with flags
    // 0x2000000 stores 0x22000000, while a country of 2 or more clears the bit and keeps the rest.
    if (flash::read(flash::country) < 2) {
        flags |= kUsFlash;
        flash::write(flash::rfc_flags, flags);
        QLX_SIP_LOG(QLX_LOG_INFO, "qlx_sua_init flash type US rfc_flags 0x%x\n", flags);
    } else {
        flags &= ~kUsFlash;
        flash::write(flash::rfc_flags, flags);
        QLX_SIP_LOG(QLX_LOG_INFO, "qlx_sua_init flash type Europe rfc_flags 0x%x\n", flags);
    }
    // Lines that already have an interface name keep it; only empty ones are searched for. 40 is
    // the size of the name buffer.
    for (int line = 0; line < g_MaxVoIPPorts; ++line)
        if (ports[line].current_voip_interface[0] == '\0')
            qlx_retreive_voip_if_name(ports[line].current_voip_interface, 40);
    vnh_GetPortLinkStatus(&callmgr::daemonState().portLinkStatus);
    // Must come before openVoipListeners, which binds its sockets to the addresses recorded here.
    callmgr::bindLineAddresses();
    if (sua_init() != 0) {
        std::printf("sua_init fail!");
        std::fflush(stdout);
        return -1;
    }
    // The result encodes the interface as -1 minus its index, and the same formula turns it back:
    // -2 gives interface 1.
    if (const int failed = callmgr::openVoipListeners(); failed != 0) {
        QLX_SIP_LOG(QLX_LOG_ERROR,
                    "UDP port seems already in use! Cannot initialize. (itf_num: %d)\n",
                    -1 - failed);
        return -1;
    }
    sua_store_user_agent("sip phone");
    app_read_config_file(0);
    // Marked as up only after the listeners are open and the configuration is read; the failure
    // returns above leave both flags as they were.
    callmgr::daemonState().sipUp = true;
    g_tessivo_core_ready = 1;
    for (int line = 0; line < g_MaxVoIPPorts; ++line) vnh_SetFlushFifo(line);
    qlx_alarm_ring_reset();
    return 0;
}
