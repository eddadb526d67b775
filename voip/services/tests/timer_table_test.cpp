// The timer table on a clock the test moves: creation, expiry arithmetic, order, clock
// steps, relaunch, cancel, destroy and refused ids.
#include "callmgr/timer_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callmgr/debug_mask.h"

namespace {

using callmgr::TimerTable;

// Runs the timer table on a clock held in a global, which the tests set and move, so no test waits
// for real time. A timer is created with a callback and a parameter, launched with a delay that is
// turned into an expiry from the current clock, and fired when run finds it due. Callbacks note
// their parameter in a second global, which gives the firing order. The final test leaves the fake
// clock and uses the C functions on the process's own table.
timespec g_clock{};
timespec fakeClock() {
    return g_clock;
}
void setClock(long seconds, long nanoseconds) {
    g_clock = {seconds, nanoseconds};
}
// Adds in whole nanoseconds and splits again, so the fraction carries in both directions. The
// total must not become negative, as division would then give a negative fraction; the largest
// step back, 50 s, starts from a clock at 100.25 s.
void advanceMs(long ms) {
    long long ns = static_cast<long long>(g_clock.tv_sec) * 1000000000 + g_clock.tv_nsec +
                   static_cast<long long>(ms) * 1000000;
    g_clock = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

std::vector<int> g_fired;
int record(int parameter) {
    g_fired.push_back(parameter);
    return 0;
}

class TimerTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setClock(100, 0);
        g_fired.clear();
        qlx_debug_mask = 15;  // the table's messages come out on standard output
    }
    // What `step` printed.
    template <typename Step>
    std::string said(Step step) {
        // GoogleTest allows one capture of standard output at a time, so a step must not start
        // another or call said itself.
        testing::internal::CaptureStdout();
        step();
        return testing::internal::GetCapturedStdout();
    }
    std::vector<int> runningOrder() const {
        std::vector<int> order;
        // Follows the links from the earliest timer and ends at a negative id or at kNone, both of
        // which mean that no slot follows.
        for (int id = table.runningHead(); id >= 0 && id != TimerTable::kNone;
             id = table.slot(id).next) {
            // Collects parameters, not slot ids. The two are the same only where a test creates
            // its timers that way.
            order.push_back(table.slot(id).parameter);
        }
        return order;
    }

    TimerTable table{fakeClock};
};

TEST_F(TimerTableTest, FiftyTimersInIdOrderThenTheTableIsFull) {
    // Ids are handed out from 0 upwards, which later tests depend on when they use fixed ids.
    for (int i = 0; i < QLX_TIMER_SLOTS; ++i) EXPECT_EQ(table.create(record, i), i);
    int full = 0;
    EXPECT_EQ(said([&] { full = table.create(record, 50); }), "timer array full !!\n");
    EXPECT_EQ(full, -1);
    EXPECT_EQ(table.create(nullptr, 0), -1);

    // The id of a full table is refused, not used as an index.
    EXPECT_THAT(said([&] { EXPECT_EQ(table.launch(full, 10), -1); }),
                testing::HasSubstr("timer id -1 out of range"));
    // Init makes all slots free again, so the next id is 0.
    table.init();
    EXPECT_EQ(table.create(record, 7), 0);
}

TEST_F(TimerTableTest, ExpiryIsClockPlusMillisecondsWithCarry) {
    struct Case {
        long seconds, nanoseconds;
        unsigned ms;
        long expirySec, expiryUsec;
    };
    // In the first case 10.999999 s plus 1.5 s carries into 12.499999 s. In the fourth,
    // 7.999999999 s plus 1 ms is cut to microseconds, giving 8 s and 999. The last delay is the
    // largest 32-bit value, 4294967 s and 295 ms, and would overflow if it were multiplied in 32
    // bits.
    const Case cases[] = {
        {10, 999999000, 1500, 12, 499999},
        {10, 0, 0, 10, 0},
        {5, 500000, 999, 5, 999500},
        {7, 999999999, 1, 8, 999},
        {1, 0, 4294967295u, 1 + 4294967, 295000},
    };
    const int id = table.create(record, 0);
    for (const Case& c : cases) {
        // The clock is set before the launch because the expiry is computed at that moment.
        setClock(c.seconds, c.nanoseconds);
        ASSERT_EQ(table.launch(id, c.ms), 0);
        timeval next{};
        ASSERT_TRUE(table.nextExpiry(next));
        EXPECT_EQ(next.tv_sec, c.expirySec) << c.ms;
        EXPECT_EQ(next.tv_usec, c.expiryUsec) << c.ms;
        // Leaves no timer running, so the next case reads its own expiry, and after the loop none
        // is left to report.
        table.cancel(id);
    }
    timeval none{};
    EXPECT_FALSE(table.nextExpiry(none));
}

// A scenario: timers t0.. are created with parameter = id; each step acts and the run
// steps say what must fire.
struct Step {
    enum { Launch, Cancel, Advance, Run } kind;
    long value;              // Launch/Cancel: id; Advance: milliseconds (negative: back)
    unsigned ms;             // Launch: milliseconds
    std::vector<int> fired;  // Run: the callbacks, in order
};
// These helpers fill the fields in declared order, with zero or an empty list for those that the
// kind does not use.
Step launch(int id, unsigned ms) {
    return {Step::Launch, id, ms, {}};
}
Step cancel(int id) {
    return {Step::Cancel, id, 0, {}};
}
Step advance(long ms) {
    return {Step::Advance, ms, 0, {}};
}
Step run(std::vector<int> fired) {
    return {Step::Run, 0, 0, std::move(fired)};
}

TEST_F(TimerTableTest, DueTimersFireOnceInExpiryOrderWhateverTheClockDoes) {
    // With equal expiries, 1 goes behind the head 0, then 2 goes directly behind 0 and thus in
    // front of 1, which gives 0, 2, 1. In the step back, the clock is first 50000 ms early; adding
    // 50999 brings it to 999 ms after the launch, and one more makes the 1000 ms timer due.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } scenarios[] = {
        {"time order, not launch order",
         {launch(0, 300), launch(1, 100), launch(2, 200), advance(150), run({1}), advance(200),
          run({2, 0}), run({})}},
        {"equal expiries: behind the head, in front of a later equal one",
         {launch(0, 100), launch(1, 100), launch(2, 100), advance(100), run({0, 2, 1})}},
        {"zero milliseconds are due at the next run", {launch(0, 0), run({0})}},
        {"relaunch keeps one entry with the second expiry",
         {launch(0, 100), launch(0, 500), advance(200), run({}), advance(300), run({0})}},
        {"a cancelled timer does not fire",
         {launch(0, 100), launch(1, 100), cancel(0), advance(100), run({1})}},
        {"clock stepped back: nothing fires early, nothing is lost",
         {launch(0, 1000), launch(1, 2000), advance(-50000), run({}), advance(50999), run({}),
          advance(1), run({0}), advance(1000), run({1})}},
        {"clock stepped forward an hour: each due timer fires once, in order",
         {launch(2, 3000), launch(0, 1000), launch(1, 2000), advance(3600 * 1000), run({0, 1, 2}),
          advance(3600 * 1000), run({})}},
    };
    for (const auto& scenario : scenarios) {
        // A fresh table for each scenario makes the ids 0 to 2 again, as the steps name timers by
        // fixed id.
        table.init();
        setClock(100, 250000000);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(table.create(record, i), i);
        int stepNumber = 0;
        for (const Step& step : scenario.steps) {
            ++stepNumber;
            switch (step.kind) {
                case Step::Launch:
                    // Launching a running timer prints a message; capturing it keeps the test's
                    // output clear.
                    said(
                        [&] { EXPECT_EQ(table.launch(static_cast<int>(step.value), step.ms), 0); });
                    break;
                case Step::Cancel:
                    table.cancel(static_cast<int>(step.value));
                    break;
                case Step::Advance:
                    advanceMs(step.value);
                    break;
                case Step::Run:
                    // Cleared before each run so that the comparison covers this run alone. An
                    // empty expected list thus proves that a fired timer does not fire again.
                    g_fired.clear();
                    table.run();
                    EXPECT_EQ(g_fired, step.fired) << scenario.name << ", step " << stepNumber;
                    break;
            }
        }
    }
}

TEST_F(TimerTableTest, MessagesOfLaunchCancelAndDestroy) {
    const int a = table.create(record, 0);
    const int b = table.create(record, 1);
    // The message belongs to an empty running list. Further down, cancelling an idle timer while
    // another runs prints nothing.
    EXPECT_EQ(said([&] { table.cancel(a); }), "timerCancel ,timer is empty\n");
    EXPECT_EQ(said([&] { table.launch(a, 100); }), "");
    // The second launch replaces the first and says so. The order checked next has one entry, not
    // two.
    EXPECT_EQ(said([&] { table.launch(a, 200); }), "already have old launch timer\n");
    EXPECT_EQ(runningOrder(), std::vector<int>{0});
    // Cancelling an idle timer while another runs: no change, no message.
    EXPECT_EQ(said([&] { table.cancel(b); }), "");
    EXPECT_EQ(runningOrder(), std::vector<int>{0});

    // Destroying frees the slot (running or not) at the head of the free list.
    table.destroy(a);
    EXPECT_EQ(runningOrder(), std::vector<int>{});
    EXPECT_EQ(said([&] { EXPECT_EQ(table.launch(a, 10), -1); }),
              "timer_handleID not have callback function\n");
    // A second destroy is refused with a message. Putting the slot on the free list twice would
    // let two timers share it.
    EXPECT_EQ(said([&] { table.destroy(a); }), "timer not create\n");
    EXPECT_EQ(table.create(record, 9), a);

    // -1 is what a failed create returns, and 50 is the first id past the table.
    for (const int id : {-1, 50, 255}) {
        EXPECT_THAT(said([&] {
                        EXPECT_EQ(table.launch(id, 10), -1);
                        table.cancel(id);
                        table.destroy(id);
                    }),
                    testing::HasSubstr("out of range"));
    }
}

// A callback receives only an int, so it reaches the table through this pointer. It has to be set
// before the timers run and is valid only while that test's fixture exists.
TimerTable* g_table = nullptr;
// Treats its parameter as the timer's id, which holds because the test creates it first, with
// parameter 0.
int relaunchItself(int id) {
    g_fired.push_back(id);
    g_table->launch(id, 1000);
    return 0;
}
int cancelTheNext(int id) {
    g_fired.push_back(id);
    g_table->cancel(id + 1);
    return 0;
}

TEST_F(TimerTableTest, CallbacksMayLaunchAndCancelTimers) {
    g_table = &table;
    const int self = table.create(relaunchItself, 0);
    table.launch(self, 1000);
    advanceMs(1000);
    said([&] { table.run(); });
    EXPECT_EQ(g_fired, std::vector<int>{0}) << "relaunched for later, not within the run";
    // The relaunch counts from the moment of the callback: 999 ms later the timer is not yet due,
    // and one more millisecond makes it so.
    advanceMs(999);
    table.run();
    EXPECT_EQ(g_fired, std::vector<int>{0});
    advanceMs(1);
    said([&] { table.run(); });
    EXPECT_EQ(g_fired, (std::vector<int>{0, 0}));

    table.init();
    g_fired.clear();
    const int first = table.create(cancelTheNext, 0);
    const int second = table.create(record, 1);
    table.launch(first, 10);
    // Both expire together and the first stands at the head, so its callback runs first. It
    // cancels the second, which must not fire although it was already due when the run began.
    table.launch(second, 10);
    advanceMs(10);
    table.run();
    EXPECT_EQ(g_fired, std::vector<int>{0});
}

TEST(ProcessTimers, TheCFunctionsRunOnTheMonotonicClock) {
    qlx_debug_mask = 15;
    testing::internal::CaptureStdout();
    qlx_timer_subsystem_init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "timer_subsystem_init\n");
    g_fired.clear();
    const int id = qlx_timerCreate(record, 42);
    ASSERT_EQ(id, 0);
    timeval before{};
    qlx_timer_now(&before);
    timespec monotonic{};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    EXPECT_LE(before.tv_sec, monotonic.tv_sec);
    // The two clock reads may fall on either side of a full second, so a difference of one is
    // accepted.
    EXPECT_GE(before.tv_sec + 1, monotonic.tv_sec);

    // A delay of zero is due at once, so the run below fires it without waiting.
    ASSERT_EQ(qlx_timerLaunch(id, 0), 0);
    timeval next{};
    ASSERT_EQ(qlx_timerNextExpiry(&next), 0);
    EXPECT_TRUE(next.tv_sec > before.tv_sec ||
                (next.tv_sec == before.tv_sec && next.tv_usec >= before.tv_usec));
    qlx_timerRun();
    EXPECT_EQ(g_fired, std::vector<int>{42});
    EXPECT_EQ(qlx_timerNextExpiry(&next), -1);
    // Cancelled long before its minute is over, then destroyed. The last launch is refused because
    // the slot no longer has a callback.
    qlx_timerLaunch(id, 60000);
    qlx_timerCancel(id);
    qlx_timerDestory(id);
    EXPECT_EQ(qlx_timerLaunch(id, 0), -1);
}

}  // namespace
