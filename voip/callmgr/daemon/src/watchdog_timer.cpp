// The watchdog timer: feeds the watchdog, runs again, and looks at the VoIP interfaces.
#include "callmgr/app_main.h"
#include "callmgr/daemon_state.h"
#include "callmgr/timer_table.h"
#include "callmgr/voip_interfaces.h"

int qlx_tessivo_watchdog_hander(int /*unused*/) {
    callmgr::DaemonState& state = callmgr::daemonState();
    callmgr::feedWatchdog(state.watchdog);
    if (state.watchdog.period > 0)
        qlx_timerLaunch(state.watchdogTimer, callmgr::watchdogIntervalMs(state.watchdog.period));
    callmgr::checkVoipInterfaces();
    return 0;
}
