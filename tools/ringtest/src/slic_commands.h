// The board's SLIC register command `reg`, run with an argument vector (no shell).
#pragma once

namespace ringtest {

// Connects the two ports' SLICs: reg 0 64 0, reg 0 64 2, reg 1 64 2, reg 1 64 0.
void slicConnect();
// Disconnects them: reg 0 64 0, reg 0 64 0, reg 1 64 2, reg 1 64 2.
void slicDisconnect();

}  // namespace ringtest
