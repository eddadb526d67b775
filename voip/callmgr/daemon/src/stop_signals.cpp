// The signals that stop the daemon: a flag the main loop acts on.
#include "callmgr/stop_signals.h"

#include <csignal>

namespace callmgr {
namespace {

volatile std::sig_atomic_t g_stop = 0;

void qlx_sigint_handler(int) {
    g_stop = 1;
}

}  // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = qlx_sigint_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool stopRequested() {
    return g_stop != 0;
}

void clearStopRequest() {
    g_stop = 0;
}

}  // namespace callmgr
