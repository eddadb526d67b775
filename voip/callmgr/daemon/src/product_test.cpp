// The FXS product test, one round per 100 ms of the main loop.
#include "callmgr/product_test.h"

#include "callmgr/line_timers.h"

namespace callmgr {
namespace {

// Repeats the FXS product test for as long as a request is active. A request to enable makes the
// first round due at once; serve, called with the current time, runs a round when it is due and
// sets the next one kRoundUs after that time. A round that returns 0 ends the run with a closing
// call of 0, as a request to disable does.
bool reached(const timeval& now, const timeval& due) {
    return now.tv_sec > due.tv_sec || (now.tv_sec == due.tv_sec && now.tv_usec >= due.tv_usec);
}

// Carries full seconds out of the microseconds: 900000 us plus 200000 us becomes one more second
// and 100000 us.
timeval later(const timeval& from, long us) {
    timeval t = from;
    t.tv_usec += us;
    t.tv_sec += t.tv_usec / 1000000;
    t.tv_usec %= 1000000;
    return t;
}

}  // namespace

void ProductTest::request(bool enable, const timeval& now) {
    if (!enable) {
        qlx_fxs_product_test(0);
        active_ = false;
        return;
    }
    active_ = true;
    next_ = now;
}

void ProductTest::serve(const timeval& now) {
    if (!active_ || !reached(now, next_)) return;
    if (qlx_fxs_product_test(1) == 0) {
        qlx_fxs_product_test(0);
        active_ = false;
        return;
    }
    next_ = later(now, kRoundUs);
}

ProductTest& productTest() {
    static ProductTest test;
    return test;
}

}  // namespace callmgr
