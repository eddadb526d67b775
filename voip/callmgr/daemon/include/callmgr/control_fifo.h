// The control FIFO "/var/run/doroz_odevera.fifo": made, opened and read by the main loop.
//
// The FIFO is created with mode 0600 when missing; an existing path is used only when it
// is a FIFO owned by this user (checked with lstat, opened without following a link), and
// its mode is set to 0600. The main loop holds it open read-write, so writers coming and
// going never give it an end of file. Whatever a read brings is cut into command lines
// (a line cut by the end of a read waits for the rest) and each whole line is run.
#pragma once

#include <string>

namespace callmgr {

// The FIFO's path (under ONU_ROOT).
std::string controlFifoPath();
// Makes and opens the FIFO; the descriptor, or -1 after logging why.
int openControlFifo(const std::string& path);
// Reads what the FIFO holds and runs its complete commands.
void serveControlFifo();

}  // namespace callmgr
