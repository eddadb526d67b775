// The watchdog the daemon feeds, and the command line that names it.
//
// The unit's watchdog reads the four bytes "123" and a NUL from a pipe the daemon
// inherits ("-wdt <descriptor> <period>") or from a FIFO the daemon opens for writing
// ("-wdt_fifo <path> <period>"). The daemon feeds it every 2 x period / 5 seconds from a
// timer, and between the long steps of a restart. Without arguments the daemon runs
// without a watchdog. A command line that names a watchdog the daemon cannot feed (an
// unknown option, a descriptor that is not open, a period that is no number) is refused:
// feeding nothing while the watchdog waits would reboot the unit.
#pragma once

#include <string>

namespace callmgr {

struct WatchdogOptions {
    enum class Kind { none, pipe, fifo };
    Kind kind = Kind::none;
    int fd = -1;       // pipe: the inherited descriptor
    std::string path;  // fifo: the FIFO to open
    int period = 0;    // seconds; 0 or less: no periodic feeding
};

// Reads the command line (argc and argv as main gets them). With three arguments they
// must name a watchdog; any other count means none. false with the reason in `error`.
bool parseWatchdogOptions(int argc, const char* const* argv, WatchdogOptions& options,
                          std::string& error);

// The usage text printed when the command line is refused.
const char* watchdogUsage();

// The watchdog in use: its descriptor (-1: none) and period.
struct Watchdog {
    int fd = -1;
    int period = 0;
    bool failed = false;  // the last feed failed (logged once until a feed works again)
};

// Sets up the watchdog the options name: logs the period and the descriptor, opens the
// FIFO (waiting until the watchdog has it open for reading). false when the FIFO cannot be
// opened (logged).
bool openWatchdog(const WatchdogOptions& options, Watchdog& watchdog);

// Writes "123" and a NUL to the watchdog when it has a period above 0.
void feedWatchdog(Watchdog& watchdog);
// The milliseconds between two feeds by the timer: (2 x period / 5) x 1000.
unsigned watchdogIntervalMs(int period);

}  // namespace callmgr
