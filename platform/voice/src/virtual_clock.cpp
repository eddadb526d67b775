// Virtual clock: the C library's sleep and time functions, replaced while VOICE_CLOCK is
// "virtual" and passed through to the C library otherwise.
#include "virtual_clock.h"

#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace voicesim::vclock {
namespace {

// Keeps one elapsed-nanoseconds counter and answers the C library's clock and sleep calls from it:
// sleeps add to the counter and return at once, and clock reads add a fixed start to it. The
// exported functions first ask virtualNow(), which configures the mode from the environment on
// first use. In real mode, or for clocks that are not simulated, they forward to the next
// definition found by dlsym. The shared state is a handful of atomics, and g_mode is published
// last so that a reader who sees a mode also sees its start values.
constexpr int64_t kNsPerSecond = 1000000000;

enum Mode : int { kUnset = 0, kReal = 1, kVirtual = 2 };

std::atomic<int> g_mode{kUnset};
std::atomic<int64_t> g_virtualNs{0};  // virtual time since configure()
std::atomic<int64_t> g_wallStartNs{kDefaultWallStart * kNsPerSecond};
std::atomic<int64_t> g_realStartNs{0};  // real monotonic time of configure()

using ClockGettimeFn = int (*)(clockid_t, struct timespec*);
using NanosleepFn = int (*)(const struct timespec*, struct timespec*);
using ClockNanosleepFn = int (*)(clockid_t, int, const struct timespec*, struct timespec*);
using UsleepFn = int (*)(useconds_t);
using SleepFn = unsigned (*)(unsigned);
using TimeFn = time_t (*)(time_t*);
using GettimeofdayFn = int (*)(struct timeval*, void*);

// The C library's own function of that name (the next definition after this library).
template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Internal code calls this pointer instead of clock_gettime, which would resolve to the
// replacement below. The static makes the dlsym lookup happen once.
ClockGettimeFn realClockGettime() {
    static const ClockGettimeFn fn = next<ClockGettimeFn>("clock_gettime");
    return fn;
}

// A program may sleep or read the time before anything has called configure(), so the first caller
// does it here; an error text is dropped on this path. A later explicit configure() sets the
// elapsed time back to 0.
bool virtualNow() {
    int mode = g_mode.load(std::memory_order_acquire);
    if (mode == kUnset) {
        configure();
        mode = g_mode.load(std::memory_order_acquire);
    }
    return mode == kVirtual;
}

void advance(int64_t ns) {
    // Zero and negative amounts are ignored, so a deadline already past never moves the clock
    // back. Sleeps in several threads add up: two of 10 ms move it 20 ms.
    if (ns > 0) g_virtualNs.fetch_add(ns, std::memory_order_acq_rel);
}

bool isMonotonic(clockid_t id) {
    return id == CLOCK_MONOTONIC || id == CLOCK_MONOTONIC_RAW || id == CLOCK_MONOTONIC_COARSE ||
           id == CLOCK_BOOTTIME;
}

bool isRealtime(clockid_t id) {
    return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE;
}

// Any id that is not a realtime clock gets the monotonic value, so callers filter out other
// clocks, such as CPU time, first.
int64_t virtualClockNs(clockid_t id) {
    const int64_t elapsed = g_virtualNs.load(std::memory_order_acquire);
    if (isRealtime(id)) return g_wallStartNs.load(std::memory_order_relaxed) + elapsed;
    return kMonotonicStartSeconds * kNsPerSecond + elapsed;
}

struct timespec toTimespec(int64_t ns) {
    struct timespec ts {};
    ts.tv_sec = static_cast<time_t>(ns / kNsPerSecond);
    ts.tv_nsec = static_cast<long>(ns % kNsPerSecond);
    return ts;
}

bool validTimespec(const struct timespec* ts) {
    return ts && ts->tv_sec >= 0 && ts->tv_nsec >= 0 && ts->tv_nsec < kNsPerSecond;
}

int64_t toNs(const struct timespec& ts) {
    return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

}  // namespace

// Bypasses the replacement because configure() calls it while g_mode may still be unset; going
// through clock_gettime there would enter configure() again without end.
int64_t realMonotonicNs() {
    struct timespec ts {};
    realClockGettime()(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

const char* configure() {
    const char* error = nullptr;
    int64_t wallStart = kDefaultWallStart;
    if (const char* start = std::getenv("VOICE_CLOCK_START"); start && *start) {
        int64_t value = 0;
        const char* end = start + std::strlen(start);
        auto [ptr, ec] = std::from_chars(start, end, value);
        // The whole text must be a number: "12x" stops before the end and is refused. The upper
        // bound also keeps the later multiplication by kNsPerSecond within 64 bits.
        if (ec == std::errc() && ptr == end && value >= 0 && value < (int64_t{1} << 31)) {
            wallStart = value;
        } else {
            error = "VOICE_CLOCK_START must be seconds since 1970 (0 to 2147483647)";
        }
    }
    const char* clock = std::getenv("VOICE_CLOCK");
    const bool isVirtualClock = clock && std::strcmp(clock, "virtual") == 0;
    g_wallStartNs.store(wallStart * kNsPerSecond, std::memory_order_relaxed);
    g_virtualNs.store(0, std::memory_order_relaxed);
    g_realStartNs.store(realMonotonicNs(), std::memory_order_relaxed);
    // The release store pairs with the acquire load in virtualNow(), so it has to stay after the
    // three stores above.
    g_mode.store(isVirtualClock ? kVirtual : kReal, std::memory_order_release);
    return error;
}

bool isVirtual() {
    return virtualNow();
}

int64_t elapsedMs() {
    if (virtualNow()) return g_virtualNs.load(std::memory_order_acquire) / 1000000;
    return (realMonotonicNs() - g_realStartNs.load(std::memory_order_relaxed)) / 1000000;
}

}  // namespace voicesim::vclock

using namespace voicesim::vclock;

#define VCLOCK_EXPORT extern "C" __attribute__((visibility("default")))

VCLOCK_EXPORT int clock_gettime(clockid_t id, struct timespec* ts) {
    if (!virtualNow() || !(isMonotonic(id) || isRealtime(id))) return realClockGettime()(id, ts);
    *ts = toTimespec(virtualClockNs(id));
    return 0;
}

VCLOCK_EXPORT time_t time(time_t* out) {
    if (!virtualNow()) {
        static const TimeFn fn = next<TimeFn>("time");
        return fn(out);
    }
    const time_t now = static_cast<time_t>(virtualClockNs(CLOCK_REALTIME) / kNsPerSecond);
    if (out) *out = now;
    return now;
}

VCLOCK_EXPORT int gettimeofday(struct timeval* tv, void* tz) {
    if (!virtualNow()) {
        static const GettimeofdayFn fn = next<GettimeofdayFn>("gettimeofday");
        return fn(tv, tz);
    }
    const int64_t ns = virtualClockNs(CLOCK_REALTIME);
    tv->tv_sec = static_cast<time_t>(ns / kNsPerSecond);
    // The remainder is cut down to whole microseconds: 1234567890 ns gives 1 s and 234567 us.
    tv->tv_usec = static_cast<suseconds_t>(ns % kNsPerSecond / 1000);
    return 0;
}

VCLOCK_EXPORT int usleep(useconds_t us) {
    if (!virtualNow()) {
        static const UsleepFn fn = next<UsleepFn>("usleep");
        return fn(us);
    }
    // Widened before multiplying, since 5000000 us is 5000000000 ns, more than 32 bits hold.
    advance(static_cast<int64_t>(us) * 1000);
    return 0;
}

VCLOCK_EXPORT unsigned sleep(unsigned seconds) {
    if (!virtualNow()) {
        static const SleepFn fn = next<SleepFn>("sleep");
        return fn(seconds);
    }
    advance(static_cast<int64_t>(seconds) * kNsPerSecond);
    return 0;
}

VCLOCK_EXPORT int nanosleep(const struct timespec* req, struct timespec* rem) {
    if (!virtualNow()) {
        static const NanosleepFn fn = next<NanosleepFn>("nanosleep");
        return fn(req, rem);
    }
    if (!validTimespec(req)) {
        errno = EINVAL;
        return -1;
    }
    advance(toNs(*req));
    if (rem) *rem = timespec{};
    return 0;
}

VCLOCK_EXPORT int clock_nanosleep(clockid_t id, int flags, const struct timespec* req,
                                  struct timespec* rem) {
    if (!virtualNow() || !(isMonotonic(id) || isRealtime(id))) {
        static const ClockNanosleepFn fn = next<ClockNanosleepFn>("clock_nanosleep");
        return fn(id, flags, req, rem);
    }
    // clock_nanosleep returns its error number directly, whereas nanosleep sets errno and returns
    // -1.
    if (!validTimespec(req)) return EINVAL;
    if (flags & TIMER_ABSTIME) {
        // An absolute deadline becomes the distance from the same clock's present reading: with
        // the monotonic clock at 1001 s, a deadline of 1002.5 s advances 1.5 s. As in the C
        // library, rem is left alone here.
        advance(toNs(*req) - virtualClockNs(id));
    } else {
        advance(toNs(*req));
        if (rem) *rem = timespec{};
    }
    return 0;
}
