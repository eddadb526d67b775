// Test support: a library preloaded into a program under test that moves its wall clock by
// IPDR_TEST_CLOCK_SHIFT_S seconds (negative: back), for clock_gettime of the real-time
// clocks, gettimeofday and time; the monotonic clocks are left alone.
#include <dlfcn.h>
#include <time.h>

#include <cstdlib>

struct timeval;

namespace {

long long shiftSeconds() {
    static const long long shift = [] {
        const char* text = std::getenv("IPDR_TEST_CLOCK_SHIFT_S");
        return text ? std::strtoll(text, nullptr, 10) : 0LL;
    }();
    return shift;
}

// The C library's own function of that name.
template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

#define CLOCK_SHIFT_EXPORT extern "C" __attribute__((visibility("default")))

CLOCK_SHIFT_EXPORT int clock_gettime(clockid_t id, struct timespec* ts) {
    static const auto real = next<int (*)(clockid_t, struct timespec*)>("clock_gettime");
    const int rc = real(id, ts);
    if (rc == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) {
        ts->tv_sec = static_cast<time_t>(ts->tv_sec + shiftSeconds());
    }
    return rc;
}

CLOCK_SHIFT_EXPORT int gettimeofday(struct timeval* tv, void* tz) {
    static const auto real = next<int (*)(struct timeval*, void*)>("gettimeofday");
    const int rc = real(tv, tz);
    // struct timeval starts with its seconds, a time_t.
    if (rc == 0 && tv) {
        auto* seconds = reinterpret_cast<time_t*>(tv);
        *seconds = static_cast<time_t>(*seconds + shiftSeconds());
    }
    return rc;
}

CLOCK_SHIFT_EXPORT time_t time(time_t* out) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (out) *out = now.tv_sec;
    return now.tv_sec;
}
