// Restarts of the call manager inside the running process.
//
// A full restart (qlx_configure_restart, the restart timer's callback) un-registers and
// releases the lines, copies the configuration segment again and repeats app_init; it
// waits in steps of 3 s while any line is in use, and every cause of a restart only
// launches the restart timer, so requests close together give one restart. A SIP-only
// restart (qlx_tessivo_sip_restart, the control FIFO's "w") stops and starts the SIP layer
// alone, keeping the line cores and timers; the layer's calls go with it, so it is refused
// while a line is in use. Both feed the watchdog between their long steps and register
// the lines again.
#pragma once

#include "phonecore/line_core.h"

// The restart timer's callback: a full restart, or a new try in 3 s while a line is busy.
int qlx_configure_restart(int unused);
// SIP-only restart: 0, or -1 when refused because a line is not idle.
int qlx_tessivo_sip_restart(TessivoCore* ports);
// Stops the SIP layer (its events drained for 2 s); 0.
int qlx_sua_close(TessivoCore* ports);
// Starts the SIP layer and its listening sockets; 0, or -1.
int qlx_sua_init(TessivoCore* ports);

namespace callmgr {

// True when every line is idle (system state 0).
bool allLinesIdle();
// Reads every line's interface address into its bound address; a failure ends the process
// (status 1) after printing why.
void bindLineAddresses();
// Hands every event the SIP layer has queued to the phone core's dispatcher; with
// `runLayer`, the layer runs a pass (without waiting) after each.
void drainSipEvents(TessivoCore* ports, bool runLayer);

}  // namespace callmgr
