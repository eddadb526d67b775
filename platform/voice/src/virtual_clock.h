// Virtual clock of the line simulator.
//
// With VOICE_CLOCK=virtual the library replaces the process's clock: usleep, sleep,
// nanosleep and clock_nanosleep return at once and move the clock forward instead, and
// clock_gettime, time and gettimeofday read it. Time then advances only through sleeps,
// so a program that polls and sleeps runs exactly and as fast as the machine allows.
// The monotonic clock starts at kMonotonicStartSeconds, the wall clock at VOICE_CLOCK_START
// (seconds since 1970, default kDefaultWallStart). Any other VOICE_CLOCK leaves the
// process's clock alone.
//
// The replacement works because the library defines those C library functions itself:
// every program that links libvoiceapi.so finds them here first.
#pragma once

#include <cstdint>

namespace voicesim::vclock {

inline constexpr int64_t kMonotonicStartSeconds = 1000;
inline constexpr int64_t kDefaultWallStart = 1704067200;  // 2024-01-01 00:00:00 UTC

// Reads VOICE_CLOCK and VOICE_CLOCK_START; the simulator's time starts again at 0.
// Returns an error text for a bad VOICE_CLOCK_START (the default is used), else empty.
const char* configure();

bool isVirtual();

// Milliseconds since configure(), on the virtual clock or the real monotonic clock.
int64_t elapsedMs();

// The real monotonic clock in nanoseconds, whatever the mode: media is sent in real time.
int64_t realMonotonicNs();

}  // namespace voicesim::vclock
