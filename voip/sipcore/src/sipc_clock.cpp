// The clock of the SIP layers and time-value arithmetic.
#include <atomic>
#include <ctime>

#include "sipcore/clock.h"

namespace {

// Supplies the time through a replaceable clock function held in an atomic, by default the
// monotonic system clock, and does arithmetic on second and microsecond pairs. The addition keeps
// the microseconds within 0 to 999999, which the field-by-field comparison relies on.
constexpr int32_t kMicrosPerSecond = 1000000;

void monotonicNow(sipc_timeval* now) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    now->sec = static_cast<int32_t>(ts.tv_sec);
    now->usec = static_cast<int32_t>(ts.tv_nsec / 1000);
}

std::atomic<sipc_clock_fn> g_clock{monotonicNow};

}  // namespace

void sipc_clock_set(sipc_clock_fn clock) {
    // Null puts the default back, so sipc_clock_now has a function to call at all times.
    g_clock.store(clock != nullptr ? clock : monotonicNow);
}

void sipc_clock_now(sipc_timeval* now) {
    g_clock.load()(now);
}

int32_t sipc_clock_seconds() {
    sipc_timeval now{};
    sipc_clock_now(&now);
    return now.sec;
}

void sipc_timeval_add_ms(sipc_timeval* time, int ms) {
    if (ms >= 1000000) {
        time->sec += ms / 1000;
        time->usec = 0;
        return;
    }
    int64_t usec = static_cast<int64_t>(time->usec) + static_cast<int64_t>(ms) * 1000;
    time->sec += static_cast<int32_t>(usec / kMicrosPerSecond);
    usec %= kMicrosPerSecond;
    // The remainder of a negative sum is negative, so a second is borrowed: 200000 us minus 500 ms
    // gives -300000, which becomes 700000 and one second less.
    if (usec < 0) {
        usec += kMicrosPerSecond;
        --time->sec;
    }
    time->usec = static_cast<int32_t>(usec);
}

bool sipc_timeval_before(const sipc_timeval& a, const sipc_timeval& b) {
    return a.sec < b.sec || (a.sec == b.sec && a.usec < b.usec);
}

void sipc_timeval_min(sipc_timeval* result, const sipc_timeval* candidate) {
    if (!sipc_timeval_armed(*candidate)) return;
    if (sipc_timeval_before(*candidate, *result)) *result = *candidate;
}
