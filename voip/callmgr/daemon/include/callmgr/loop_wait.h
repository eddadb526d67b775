// How long one pass of the main loop may wait for its descriptors.
//
// Each pass serves one line, so the wait is capped at 100000 / lines microseconds: every
// line is polled for its hook and digit events at least every 100 ms of waiting. A timer
// that expires sooner shortens the wait to its expiry (to 0 when it is already due), so a
// timer fires in the first pass after it is due and never later.
#pragma once

#include <sys/time.h>

namespace callmgr {

// The cap of the wait in microseconds for `lines` lines (1 or 2).
long loopWaitCapUs(int lines);

// The wait in microseconds at time `now` with the earliest expiry `next` (null: no timer
// runs), both on the monotonic clock.
long loopWaitUs(int lines, const timeval* next, const timeval& now);

}  // namespace callmgr
