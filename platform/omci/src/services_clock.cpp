// The framework process's clock for plug-ins: sleep().
//
// A plug-in that must give the platform time (the WAN configuration ME waits seconds before
// it has the management interface set up) calls the C library's sleep(). The stand-in
// framework defines sleep() itself, ahead of the C library. With the real clock it sleeps.
// With the virtual clock, which a thread turns on for itself (the thread that drives the
// plug-ins, as the framework calls them on its own thread), a sleep on that thread is
// journalled and returns at once, so scripts and tests do not wait; other threads of the
// process (a fuzzer's watchdog, say) keep sleeping for real.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "omci_standin/framework.h"
#include "service_calls.h"

namespace onu::omci::standin {
namespace {

thread_local bool tVirtualClock = false;

}  // namespace

void setVirtualClock(bool on) {
    tVirtualClock = on;
}

bool virtualClock() {
    return tVirtualClock;
}

}  // namespace onu::omci::standin

extern "C" unsigned int sleep(unsigned int seconds) {
    if (onu::omci::standin::virtualClock()) {
        onu::omci::standin::answer("sleep(" + std::to_string(seconds) + ")", 0);
        return 0;
    }
    timespec left{static_cast<time_t>(seconds), 0};
    while (nanosleep(&left, &left) != 0) {
        if (errno != EINTR) return 0;
    }
    return 0;
}
