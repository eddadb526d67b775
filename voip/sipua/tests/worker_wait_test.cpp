// The worker's wait between passes: from the next transaction timer, a registration in
// the last tenth of its period, and a 2xx waiting for its ACK.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_worker.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace {

using sua_test::Layer;

struct Wait {
    int seconds;
    int microseconds;
};

Wait waitFor(int timer_seconds, int timer_microseconds, int retransmitting = 0) {
    Wait wait{};
    sua_compute_wait(timer_seconds, timer_microseconds, retransmitting, &wait.seconds,
                     &wait.microseconds);
    return wait;
}

constexpr int kNoTimer = 31536000;  // what the transaction layer gives without timers

TEST(SuaWorkerWait, FromTheNextTimer) {
    Layer layer(true);
    const struct {
        int timer_s, timer_us, retransmitting, want_s, want_us;
    } rows[] = {
        {kNoTimer, 0, 0, 10, 0},      // nothing to do: 10 s
        {2, 500000, 0, 2, 510000},    // 10 ms added
        {3, 995000, 0, 4, 10000},     // the carry drops the rest
        {10, 0, 0, 10, 10000},        // 10 s is still a timer
        {11, 250000, 0, 10, 250000},  // capped at 10 s, microseconds kept
        {kNoTimer, 0, 1, 0, 1000},    // a 2xx waits for its ACK: 1 ms
        {2, 500000, 1, 2, 510000},    // ... unless a timer is within 10 s
    };
    for (const auto& row : rows) {
        const Wait wait = waitFor(row.timer_s, row.timer_us, row.retransmitting);
        EXPECT_EQ(wait.seconds, row.want_s) << row.timer_s << "." << row.timer_us;
        EXPECT_EQ(wait.microseconds, row.want_us) << row.timer_s << "." << row.timer_us;
    }
}

TEST(SuaWorkerWait, RegistrationInItsLastTenthWakesWithinASecond) {
    Layer layer(true);
    sipc_transaction_record last{};
    sua_reg_rec registration{};
    registration.id = 1;
    registration.last_transaction = &last;
    sua.registrations = &registration;
    const struct {
        int period, age, want_s;
    } rows[] = {{3600, 3300, 1}, {3600, 3240, 10}, {5, 5, 10}, {5, 6, 1}, {0, 9999, 10}};
    for (const auto& row : rows) {
        registration.period = row.period;
        last.created_at = sipc_clock_seconds() - row.age;
        EXPECT_EQ(waitFor(kNoTimer, 0).seconds, row.want_s) << row.period << " " << row.age;
    }
    sua.registrations = nullptr;
    EXPECT_NE(layer.log().find("sua: Reseting timer to 1s before waking up!"), std::string::npos);
}

TEST(SuaWorkerWait, InterfaceServedAfterTheWorkerStartedIsReadAtOnce) {
    Layer layer;
    sua_set_itf_count(0);
    layer.listen();
    // The worker waits (up to 10 s) serving no interface, then the interface is counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sua_set_itf_count(1);
    sua_test::Peer peer;
    peer.send(sua_exchange::requestText("OPTIONS", "late-itf", 1, peer.hostPort()), layer.port());
    sua_test::EventGuard options{sua_test::waitEvent(SUA_MESSAGE_NEW, std::chrono::seconds(2))};
    EXPECT_NE(options.event, nullptr);
}

}  // namespace
