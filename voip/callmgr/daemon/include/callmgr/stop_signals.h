// The signals that stop the daemon.
//
// SIGINT and SIGTERM only set a flag: the main loop sees it at its next pass (the wait is
// interrupted) and the daemon then stops in order, un-registering its lines, exactly as
// after the control FIFO's "q". SIGPIPE is ignored, so a watchdog or TR-069 peer that went
// away gives a failed write instead of killing the daemon.
#pragma once

namespace callmgr {

// Installs the handlers (without SA_RESTART, so a wait returns at once).
void installStopSignals();
// True once SIGINT or SIGTERM has arrived.
bool stopRequested();
// Forgets an earlier request (tests).
void clearStopRequest();

}  // namespace callmgr
