// The call manager daemon's process-wide state.
#include "callmgr/daemon_state.h"

#include "callmgr/app_main.h"
#include "callmgr/timer_table.h"

// Holds what the daemon's parts share: a command text for each line, the session number and one
// DaemonState built on first use.
char g_line_command[MAX_VOIP_PORTS][TESSIVO_COMMAND_SIZE] = {};
int g_line_session = 0;

namespace callmgr {

DaemonState& daemonState() {
    static DaemonState state;
    return state;
}

void requestRestart(unsigned milliseconds) {
    // A negative timer id turns the request into a no-op.
    if (daemonState().restartTimer >= 0) qlx_timerLaunch(daemonState().restartTimer, milliseconds);
}

}  // namespace callmgr
