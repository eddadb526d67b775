// The SIP layer's stop inside the running daemon (the SIP-only restart's first half) on a
// whole unit's line.
#include "callmgr/restarts.h"

#include <gtest/gtest.h>

#include <future>

#include "callmgr/daemon_state.h"
#include "phonecore_testing/whole_line.h"

namespace {

using phonecore::testing::WholeLine;
using namespace std::chrono_literals;

// With nothing due in the layer its worker waits 10 s on the sockets; the stop runs the
// layer's passes on the main loop's thread and must not wait like that (it held the loop,
// and the watchdog's feed, for 10 s and more). Its own pause for late events is 2 s.
TEST(SipLayerStop, DoesNotWaitOnTheSocketsOfAnIdleLayer) {
    WholeLine line;
    callmgr::daemonState().sipUp = true;
    std::future<int> stopping =
        std::async(std::launch::async, [&] { return qlx_sua_close(line.ports()); });
    ASSERT_EQ(stopping.wait_for(8s), std::future_status::ready);
    EXPECT_EQ(stopping.get(), 0);
    EXPECT_FALSE(callmgr::daemonState().sipUp);
}

}  // namespace
