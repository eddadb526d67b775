// The main loop: one line served per pass, between waits on the control FIFO, the TR-069
// socket, the SIP layer's event pipe and the netlink socket.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "callmgr/alarm_clock.h"
#include "callmgr/app_main.h"
#include "callmgr/command_interpreter.h"
#include "callmgr/control_fifo.h"
#include "callmgr/cwmp_channel.h"
#include "callmgr/daemon_state.h"
#include "callmgr/fax_events.h"
#include "callmgr/fifo_commands.h"
#include "callmgr/hook_events.h"
#include "callmgr/line_cores.h"
#include "callmgr/line_registrations.h"
#include "callmgr/loop_wait.h"
#include "callmgr/network_watch.h"
#include "callmgr/product_test.h"
#include "callmgr/stop_signals.h"
#include "callmgr/timer_table.h"
#include "callmgr/voip_ports.h"
#include "onu/rooted_path.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/uglib.h"
#include "sipua/sua.h"
#include "sipua/sua_events.h"

namespace {

// Runs the daemon until keepRunning is cleared or a stop is requested. Each pass picks the next
// line in turn, waits a bounded time for input on four descriptors and serves the ready ones. It
// then serves the chosen line or, while one is active, the product test instead. Input handlers
// may leave command text in a line's buffer, which serveLine runs when that line has its turn.
constexpr int kDontSend101 = 6;

// The order must match the initialisers of fds in app_run; kSlots is their count.
enum Slot { kFifo, kCwmp, kEvents, kNetlink, kSlots };

// The wait of this pass: the per-line cap, the earliest timer, the product test's round.
timespec passWait(const timeval& now) {
    timeval next{};
    const bool timer = qlx_timerNextExpiry(&next) == 0;
    // With two lines the cap is 100000 / 2 = 50000 microseconds; a timer due in 20000 shortens the
    // wait to 20000, and an overdue one makes it 0.
    long us = callmgr::loopWaitUs(g_MaxVoIPPorts, timer ? &next : nullptr, now);
    const callmgr::ProductTest& test = callmgr::productTest();
    if (test.active()) {
        const long round = callmgr::loopWaitUs(g_MaxVoIPPorts, &test.nextRound(), now);
        if (round < us) us = round;
    }
    return timespec{us / 1000000, (us % 1000000) * 1000};
}

void serveLine(int line) {
    TessivoCore* lc = &ports[line];
    char* command = g_line_command[line];
    CheckFaxOnCall(lc);
    qlx_timerRun();
    GetLineEvent(lc, &g_line_session, command);
    qlx_alarm_ring_check(lc);
    // A turn either runs the pending command or iterates the core. After a command, iteration and
    // the no-answer check wait for the line's next turn.
    if (command[0] != '\0') {
        callmgr::runLineCommand(line);
    } else {
        tessivo_core_iterate(lc, g_line_session);
        qlx_tessivo_NoAnswerCheck(lc, line);
    }
}

}  // namespace

int app_run(void) {
    callmgr::DaemonState& state = callmgr::daemonState();
    unlink(onu::rootedPath("/var/run/ruziv_eradazoz.fifo").c_str());
    state.fifoFd = callmgr::openControlFifo(callmgr::controlFifoPath());
    state.netlinkFd = callmgr::openNetlinkSocket();
    // Only the netlink socket is essential: a negative FIFO descriptor would simply be passed over
    // by ppoll.
    if (state.netlinkFd < 0) return -1;
    qlx_tessivo_unregister_init(ports);
    qlx_tessivo_register_init(ports);
    QLX_SIP_LOG(QLX_LOG_INFO, "app_run 002\n");
    // Emptied before the first pass, which would otherwise run whatever text was left in them.
    for (char* text : g_line_command) text[0] = '\0';
    int dontSend101 = 1;
    sua_option_set(kDontSend101, &dontSend101, 0);
    state.keepRunning = 1;
    int pass = 1;
    while (state.keepRunning && !callmgr::stopRequested()) {
        pass = (pass + 1) % g_MaxVoIPPorts;
        state.passLine = pass;
        ports[pass].command_text = g_line_command[pass];

        // Rebuilt on each pass because the descriptors and sipUp can change in between. ppoll
        // ignores an entry of -1 and reports no events for it.
        pollfd fds[kSlots] = {{state.fifoFd, POLLIN, 0},
                              {state.cwmpFd, POLLIN, 0},
                              {state.sipUp ? sua_event_pipe_fd() : -1, POLLIN, 0},
                              {state.netlinkFd, POLLIN, 0}};
        timeval now{};
        qlx_timer_now(&now);
        const timespec wait = passWait(now);
        ppoll(fds, kSlots, &wait, nullptr);

        if (fds[kFifo].revents & POLLIN) callmgr::serveControlFifo();
        if (fds[kCwmp].revents & POLLIN) cwmp_channel_receive(state.cwmpFd);
        // sipUp is tested again because the handlers above have run since fds was built, and a
        // FIFO command can restart the SIP layer.
        if ((fds[kEvents].revents & POLLIN) && state.sipUp) {
            // Drained before the events are handled, so one signalled meanwhile makes the pipe
            // readable again instead of losing its wake-up.
            sua_pipe_drain(sua.event_pipe);
            qlx_tessivo_core_iterate_sua();
        }
        if (fds[kNetlink].revents & POLLIN) qlx_netlink_handler(state.netlinkFd);

        callmgr::ProductTest& test = callmgr::productTest();
        if (test.active()) {
            // The test reads the lines' events itself; the lines wait until it ends.
            qlx_timerRun();
            // The earlier time was taken before the wait and the handlers, so the test gets a
            // fresh one.
            qlx_timer_now(&now);
            test.serve(now);
        } else {
            serveLine(pass);
        }
    }
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}
