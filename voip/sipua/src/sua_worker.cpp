// The worker thread: one pass waits on the sockets, then runs the transaction timers
// and state machines, the release passes and the keep-alive cycle.
#include "sipua/sua_worker.h"

#include "sipcore/context.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_dispatch.h"
#include "sipua/sua_records.h"
#include "sipua/sua_release.h"
#include "sua_internal.h"

namespace {

constexpr const char* kTraceSource = "sua";
constexpr int kLongestWait = 10;
constexpr int kTimerSlackUs = 10000;
constexpr int kRetransmitWaitUs = 1000;

// The due time of the next keep-alive cycle; it survives the layer's restarts.
sipc_timeval g_keepalive_due{0, 0};

// True when a registration is in the last tenth of its period.
bool registrationDue() {
    const std::int32_t now = sua_now_seconds();
    for (const sua_reg_rec* r = sua.registrations; r != nullptr; r = r->next) {
        if (r->id <= 0 || r->last_transaction == nullptr || r->period == 0) continue;
        if (r->period - r->period / 10 < now - r->last_transaction->created_at) return true;
    }
    return false;
}

void keepAliveCycle() {
    const sipc_timeval now = sua_now();
    const int interval = sua_atomic_load(&sua.keep_alive);
    if (g_keepalive_due.sec == 0 && g_keepalive_due.usec == 0) {
        g_keepalive_due = now;
        sipc_timeval_add_ms(&g_keepalive_due, interval);
    }
    if (sipc_timeval_before(now, g_keepalive_due)) return;
    SIPC_TRACE(4, "keep alive: %i\n", static_cast<int>(now.sec - g_keepalive_due.sec));
    g_keepalive_due = now;
    sipc_timeval_add_ms(&g_keepalive_due, interval);
    SuaLockScope lock;
    for (sua_tl_desc* transport : sua_transport_table)
        if (transport != nullptr) transport->keepalive();
}

}  // namespace

void sua_compute_wait(int timer_seconds, int timer_microseconds, int retransmitting, int* seconds,
                      int* microseconds) {
    int s = timer_seconds;
    int u = timer_microseconds;
    if (s <= kLongestWait) {
        if (u < 1000000 - kTimerSlackUs) {
            u += kTimerSlackUs;
        } else {
            u = kTimerSlackUs;
            s += 1;
        }
        SIPC_TRACE(4, "sua: timer sec:%i usec:%i!\n", s, u);
    } else {
        s = kLongestWait;
        if (registrationDue()) s = 1;
        if (retransmitting) {
            s = 0;
            u = kRetransmitWaitUs;
        } else if (s == 1) {
            SIPC_TRACE(4, "sua: Reseting timer to 1s before waking up!\n");
        }
    }
    *seconds = s;
    *microseconds = u;
}

void sua_run_machines() {
    sipc_fire_ict_timers(sua.sipc);
    sipc_fire_nict_timers(sua.sipc);
    sipc_fire_ist_timers(sua.sipc);
    sipc_fire_nist_timers(sua.sipc);
    sipc_run_nist_events(sua.sipc);
    sipc_run_nict_events(sua.sipc);
    sipc_run_ist_events(sua.sipc);
    sipc_run_ict_events(sua.sipc);
    sua_release_terminated_calls();
    sua_release_finished_registrations();
    sua_release_finished_publications();
    sua_release_finished_subscriptions();
    sua_release_notification_transactions();
}

namespace {

// One pass; without `wait` the sockets are only looked at, not waited on.
int runPass(bool wait) {
    int seconds = 0;
    int microseconds = 0;
    {
        SuaLockScope lock;
        sua_retransmit_200ok();
        int timer_seconds = 0;
        int timer_microseconds = 0;
        sipc_next_timer_delay(sua.sipc, &timer_seconds, &timer_microseconds);
        // A stored 2xx waiting for its ACK is due at a time of its own: the wait ends then
        // too, instead of polling.
        sipc_timeval due{};
        if (sua_retransmit_next_due(&due) != 0) {
            const sipc_timeval now = sua_now();
            long long left =
                (static_cast<long long>(due.sec) - now.sec) * 1000000LL + (due.usec - now.usec);
            if (left < 0) left = 0;
            const long long timer =
                static_cast<long long>(timer_seconds) * 1000000LL + timer_microseconds;
            if (left < timer) {
                timer_seconds = static_cast<int>(left / 1000000);
                timer_microseconds = static_cast<int>(left % 1000000);
            }
        }
        if (wait) sua_compute_wait(timer_seconds, timer_microseconds, 0, &seconds, &microseconds);
    }
    if (sua_wait_and_read(1, seconds, microseconds) == SUA_SELECT_FAILED) return SUA_SELECT_FAILED;
    {
        SuaLockScope lock;
        sua_run_machines();
    }
    keepAliveCycle();
    return 0;
}

}  // namespace

int sua_run_once() {
    return runPass(true);
}

int sua_run_once_now() {
    return runPass(false);
}

void* sua_worker_thread(void*) {
    while (sua_stop_state() == SUA_RUNNING) {
        if (sua_run_once() == SUA_SELECT_FAILED) break;
    }
    return nullptr;
}
