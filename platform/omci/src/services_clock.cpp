// The framework process's clock for plug-ins: sleep().
//
// A plug-in that must give the platform time (the WAN configuration ME waits seconds before
// it has the management interface set up) calls the C library's sleep(). The stand-in
// framework defines sleep() itself, ahead of the C library: with the real clock it sleeps;
// with the virtual clock it journals the wait and returns at once, so scripts and tests do
// not wait.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "omci_standin/framework.h"
#include "service_calls.h"

extern "C" unsigned int sleep(unsigned int seconds) {
    using onu::omci::standin::Framework;
    if (Framework::get().virtualClock) {
        onu::omci::standin::answer("sleep(" + std::to_string(seconds) + ")", 0);
        return 0;
    }
    timespec left{static_cast<time_t>(seconds), 0};
    while (nanosleep(&left, &left) != 0) {
        if (errno != EINTR) return 0;
    }
    return 0;
}
