// Port layer: the FIFO's limit, order and waits, its two allocation forms, and the
// wrappers' answers for missing objects.
#include "sipcore/port_fifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "alloc_probe.h"
#include "sipcore/port.h"

namespace {

// Turns a small number into a pointer that serves purely as a token: the FIFO tests compare these
// values and do not dereference them. Numbering starts at 1 because item(0) would be the null
// pointer that a pop of an empty FIFO returns.
void* item(long n) {
    return reinterpret_cast<void*>(n);
}

class PortFifo : public ::testing::Test {
  protected:
    // A fatal failure here skips the test body, but TearDown still runs, so port_fifo_destroy must
    // accept a FIFO whose setup failed.
    void SetUp() override { ASSERT_EQ(port_fifo_setup(&fifo), 0); }
    void TearDown() override { port_fifo_destroy(&fifo); }
    port_fifo_record fifo{};
};

TEST_F(PortFifo, ThousandthPushAcceptedNextRefusedUntilOnePop) {
    // Fills the FIFO exactly to its limit. The literal 1001 further down assumes that
    // PORT_FIFO_LIMIT is 1000, so the two must change together.
    for (long n = 1; n <= PORT_FIFO_LIMIT; ++n) ASSERT_EQ(port_fifo_push(&fifo, item(n)), 0) << n;
    EXPECT_EQ(fifo.state, PORT_FIFO_FULL);
    // The capture has to begin before the refused push, whose trace goes to stdout.
    // GetCapturedStdout both returns the text and ends the capture.
    testing::internal::CaptureStdout();
    EXPECT_EQ(port_fifo_push(&fifo, item(1001)), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("too much traffic in fifo."),
              std::string::npos);
    // A refused push neither changes the count nor displaces the oldest element, so the next pop
    // still yields 1.
    EXPECT_EQ(port_fifo_count(&fifo), PORT_FIFO_LIMIT);
    EXPECT_EQ(port_fifo_pop_nowait(&fifo), item(1));
    EXPECT_EQ(port_fifo_push(&fifo, item(1001)), 0);
    // Popping 1 and pushing 1001 leaves 2 to 1001, again a thousand elements. Draining them in
    // order shows that the late push went to the back and that the refused one was not stored.
    for (long n = 2; n <= 1001; ++n) ASSERT_EQ(port_fifo_pop_nowait(&fifo), item(n));
    EXPECT_EQ(fifo.state, PORT_FIFO_EMPTY);
}

TEST_F(PortFifo, PushOrderWithFrontPushFirst) {
    ASSERT_EQ(port_fifo_push(&fifo, item(1)), 0);
    ASSERT_EQ(port_fifo_push(&fifo, item(2)), 0);
    ASSERT_EQ(port_fifo_push_front(&fifo, item(3)), 0);
    EXPECT_EQ(port_fifo_pop_nowait(&fifo), item(3));
    // The waiting pop in the middle shows that both pop forms take from the same end: 3 jumped
    // ahead of 1 and 2, which keep their push order.
    EXPECT_EQ(port_fifo_pop_wait(&fifo), item(1));
    EXPECT_EQ(port_fifo_pop_nowait(&fifo), item(2));
}

TEST_F(PortFifo, EmptyNowaitPopReturnsAtOnceWithoutTrace) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(port_fifo_pop_nowait(&fifo), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(PortFifo, WaitingPopBlocksUntilAPush) {
    std::atomic<bool> popped{false};
    // A plain pointer is enough because it is read only after join, which orders the consumer's
    // write before the read. The flag is read while the consumer may still be running and
    // therefore has to be atomic.
    void* got = nullptr;
    std::thread consumer([&] {
        got = port_fifo_pop_wait(&fifo);
        popped = true;
    });
    // Gives the consumer time to reach its wait. If it starts late, the flag is still false, so a
    // slow machine cannot make the next check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(popped);
    ASSERT_EQ(port_fifo_push(&fifo, item(7)), 0);
    consumer.join();
    EXPECT_EQ(got, item(7));
}

// An embedded FIFO is torn down in place, a FIFO of its own released with its record:
// both give back everything they took.
TEST(PortFifoAllocation, BothFormsGiveBackAllTheyTook) {
    sipc_test::AllocProbe probe;
    {
        port_fifo_record embedded{};
        ASSERT_EQ(port_fifo_setup(&embedded), 0);
        ASSERT_EQ(port_fifo_push(&embedded, item(1)), 0);
        EXPECT_EQ(port_fifo_pop_nowait(&embedded), item(1));
        port_fifo_destroy(&embedded);
    }
    port_fifo_record* own = port_fifo_new();
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(port_fifo_push(own, item(1)), 0);
    EXPECT_EQ(port_fifo_pop_nowait(own), item(1));
    port_fifo_free(own);
    EXPECT_EQ(probe.outstanding(), 0);
}

TEST(PortFifoAllocation, SetupFailureLeavesAFifoThatRefusesEverything) {
    // Setup makes two allocations, and each is made to fail in turn. With the second one failing,
    // the first has already succeeded and must still be given back by the time destroy returns.
    for (long fail_at = 0; fail_at < 2; ++fail_at) {
        sipc_test::AllocProbe probe(fail_at);
        port_fifo_record fifo{};
        EXPECT_EQ(port_fifo_setup(&fifo), -4);
        EXPECT_EQ(port_fifo_push(&fifo, item(1)), -2);
        EXPECT_EQ(port_fifo_count(&fifo), -2);
        EXPECT_EQ(port_fifo_pop_nowait(&fifo), nullptr);
        // Even the waiting pop must return here: after a failed setup it reports null instead of
        // blocking, so a regression would show up as a hang.
        EXPECT_EQ(port_fifo_pop_wait(&fifo), nullptr);
        port_fifo_destroy(&fifo);
        EXPECT_EQ(probe.outstanding(), 0);
    }
    // The record, its mutex and its semaphore.
    for (long fail_at = 0; fail_at < 3; ++fail_at) {
        sipc_test::AllocProbe probe(fail_at);
        // On failure the caller gets null and has nothing to free, so port_fifo_new itself must
        // release whatever it had allocated before the failing step.
        EXPECT_EQ(port_fifo_new(), nullptr) << fail_at;
        EXPECT_EQ(probe.outstanding(), 0);
    }
}

// A missing object is answered with -2, except that freeing a null semaphore counts as success.
// Freeing a null mutex is checked just by returning from the call.
TEST(PortWrappers, MissingObjects) {
    EXPECT_EQ(port_mutex_lock(nullptr), -2);
    EXPECT_EQ(port_mutex_unlock(nullptr), -2);
    EXPECT_EQ(port_sem_free(nullptr), 0);
    EXPECT_EQ(port_sem_post(nullptr), -2);
    EXPECT_EQ(port_sem_wait(nullptr), -2);
    EXPECT_EQ(port_sem_trywait(nullptr), -2);
    EXPECT_EQ(port_cond_free(nullptr), -2);
    EXPECT_EQ(port_cond_signal(nullptr), -2);
    EXPECT_EQ(port_thread_join(nullptr), -2);
    port_mutex_free(nullptr);

    port_sem* sem = port_sem_new(1);
    EXPECT_EQ(port_sem_trywait(sem), 0);
    // The semaphore started at 1 and the first trywait used that up, so the second must report
    // failure at once instead of waiting.
    EXPECT_NE(port_sem_trywait(sem), 0);
    EXPECT_EQ(port_sem_free(sem), 0);
}

TEST(PortThread, RunsItsFunctionAndJoinReleasesTheHandle) {
    sipc_test::AllocProbe probe;
    // Static storage lets the thread function reach this without a capture; a lambda with captures
    // would not convert to a plain function pointer.
    static std::atomic<int> ran{0};
    static int five = 5;
    port_thread* thread = port_thread_start(
        20000,
        [](void* arg) -> void* {
            ran = *static_cast<int*>(arg);
            return nullptr;
        },
        &five);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(port_thread_join(thread), 0);
    EXPECT_EQ(ran, 5);
    EXPECT_EQ(probe.outstanding(), 0);
}

TEST(PortThread, ThreadThatCannotStartGivesNullAndTrace) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(port_thread_start(20000, nullptr, nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error while creating a new thread"),
              std::string::npos);
}

// The deadline is read on the monotonic clock: on the time-of-day clock the same value
// would lie decades in the past and the wait would end at once.
TEST(PortCond, TimedWaitRunsToAMonotonicDeadline) {
    port_mutex* mutex = port_mutex_new();
    port_cond* cond = port_cond_new();
    ASSERT_NE(cond, nullptr);
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += 30000000;
    // Carries into the seconds, since tv_nsec must stay below 1000000000 for a valid deadline. For
    // example, 985000000 plus 30000000 gives 1015000000, which becomes 15000000 and one more
    // second.
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_nsec -= 1000000000;
        ++deadline.tv_sec;
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(port_mutex_lock(mutex), 0);
    int result = 0;
    // Zero means a wake-up before the deadline, which a condition variable may give without a
    // signal, so the wait is repeated against the same absolute deadline.
    while ((result = port_cond_timedwait(cond, mutex, &deadline)) == 0) {
    }
    EXPECT_EQ(result, ETIMEDOUT);
    // The start is read after the deadline was computed, so the measured span can be a little
    // under 30 ms; 25 ms leaves room for that.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
    // The timed-out wait returns with the mutex held again, so this unlock must succeed.
    EXPECT_EQ(port_mutex_unlock(mutex), 0);
    EXPECT_EQ(port_cond_free(cond), 0);
    port_mutex_free(mutex);
}

}  // namespace
