// Running the control FIFO's commands on the lines.
//
// Commands act on the FIFO's current line (line 0 after start), which "0" to "3" change
// for the later commands; a line the unit does not have is refused. Commands that need
// something the unit lacks at that moment (line 0's main proxy for "i", a call on session
// 0 for "f0" to "f2", a key CallDigitEdit knows for "dC") are refused with a log, and so is
// the SIP-only restart "w" while a line is in use. Every refusal leaves the daemon as it
// was.
#pragma once

#include <string_view>

namespace callmgr {

// Runs one command line of the FIFO.
void runFifoCommand(std::string_view token);

// Runs the text command waiting in a line's command text (and empties it); the interpreter's
// "quit" ends the main loop.
void runLineCommand(int line);

}  // namespace callmgr

// Prints the transactions of the SIP layer and the protocol core (the FIFO's "d").
void qlx_dump_transactions(void);
