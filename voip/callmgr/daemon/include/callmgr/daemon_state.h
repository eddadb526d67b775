// The call manager daemon's process-wide state, besides the line cores (`ports`), their
// command texts and the session variable (callmgr/app_main.h).
//
// One instance, read and written on the main thread only: the number of VoIP interfaces,
// whether the SIP layer is up, the main loop's continue flag and the line of its current
// pass, the ids of the restart and watchdog timers, the watchdog, and the descriptors the
// main loop waits on.
#pragma once

#include "callmgr/watchdog.h"

namespace callmgr {

struct DaemonState {
    int interfaces = 1;     // VoIP interfaces in use (itf_num 0 .. interfaces - 1)
    bool sipUp = false;     // the SIP layer is initialised and listening
    int keepRunning = 1;    // the main loop's continue flag
    int passLine = 0;       // the line served by the main loop's current pass
    int restartTimer = -1;  // timer table ids, made by app_init
    int watchdogTimer = -1;
    int portLinkStatus = 0;  // as vnh_GetPortLinkStatus last gave it
    Watchdog watchdog;
    int fifoFd = -1;   // the control FIFO, read-write
    int fifoLine = 0;  // the line the FIFO's commands act on
    int netlinkFd = -1;
    int cwmpFd = -1;  // the TR-069 socket
};

DaemonState& daemonState();

// Launches the restart timer: a full restart `milliseconds` from now (a later request
// replaces an earlier one, so requests close together give one restart).
void requestRestart(unsigned milliseconds);

}  // namespace callmgr
