// The wait of a main-loop pass: the per-line cap and the earliest timer.
#include "callmgr/loop_wait.h"

#include <gtest/gtest.h>

namespace {

TEST(LoopWait, CapAndTimers) {
    const timeval now{10, 999000};
    struct Case {
        int lines;
        bool timer;
        timeval next;
        long waitUs;
    };
    const Case cases[] = {
        {1, false, {}, 100000},        {2, false, {}, 50000},
        {2, true, {11, 2000}, 3000},  // due in 3 ms, across a second
        {2, true, {10, 999000}, 0},   // due now
        {1, true, {9, 0}, 0},         // past due
        {2, true, {12, 0}, 50000},    // later than the cap
        {1, true, {11, 98999}, 99999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(callmgr::loopWaitUs(c.lines, c.timer ? &c.next : nullptr, now), c.waitUs)
            << c.lines << " lines, timer at " << c.next.tv_sec << "." << c.next.tv_usec;
    }
}

}  // namespace
