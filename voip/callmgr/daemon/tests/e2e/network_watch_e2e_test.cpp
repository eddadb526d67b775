// The network watch: a changed address or a link that went down and up on the VoIP
// interface restarts the daemon, which registers again from where it now is. The daemon
// hears of a change from the kernel as it happens, so the restart comes at once, not at a
// periodic look at the interface.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "onu/testing/file_text.h"
#include "onu/testing/host_tools.h"
#include "solar_bed.h"

namespace {

using solar_e2e::kReady;
using solar_e2e::SolarBed;
using namespace std::chrono_literals;

long restarts(SolarBed& unit) {
    return unit.restartsBegun();
}

onu::testbed::CommandRun ipIn(SolarBed& unit, std::vector<std::string> args) {
    std::vector<std::string> argv = {onu::testing::findTool("ip"), "-n", unit.bed().ns(0)};
    argv.insert(argv.end(), args.begin(), args.end());
    return onu::testbed::runHostCommand(argv, {}, unit.root(), 10s);
}

using NetworkWatch = solar_e2e::RegisteredUnit;

TEST_F(NetworkWatch, NewAddressRestartsAtOnceAndRegistersTheNewContact) {
    // The new address takes over the subnet when the old one goes.
    const auto sysctl = onu::testbed::runHostCommand(
        {onu::testing::findTool("ip"), "netns", "exec", unit->bed().ns(0), "sysctl", "-qw",
         "net.ipv4.conf.v0.promote_secondaries=1"},
        {}, unit->root(), 10s);
    ASSERT_TRUE(sysctl.ok()) << sysctl.describe();
    ASSERT_TRUE(ipIn(*unit, {"addr", "add", "198.51.100.11/24", "dev", "v0"}).ok());
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(restarts(*unit), 0);  // the interface still reports the old address
    ASSERT_TRUE(ipIn(*unit, {"addr", "del", "198.51.100.1/24", "dev", "v0"}).ok());
    // At once: 10 s is far above what a loaded machine adds to the kernel's message and far
    // below any periodic look at the interface.
    ASSERT_TRUE(solar_e2e::waitUntil([&] { return restarts(*unit) == 1; }, 10s))
        << "no restart after the address changed";
    EXPECT_TRUE(solar_e2e::waitUntil(
        [&] {
            return unit->location("1001").find("sip:1001@198.51.100.11:5060") !=
                       std::string::npos &&
                   unit->location("1003").find("sip:1003@198.51.100.11:5060") != std::string::npos;
        },
        kReady))
        << unit->location("1001");
}

TEST_F(NetworkWatch, LinkDownAndUpRestarts) {
    ASSERT_TRUE(ipIn(*unit, {"link", "set", "v0", "down"}).ok());
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(ipIn(*unit, {"link", "set", "v0", "up"}).ok());
    ASSERT_TRUE(solar_e2e::waitUntil([&] { return restarts(*unit) == 1; }, 10s))
        << "no restart after the link came back";
    // The restart un-registers the lines and pauses 3 s before it registers them again.
    EXPECT_TRUE(solar_e2e::waitUntil([&] { return unit->status() != "1010"; }, kReady));
    EXPECT_TRUE(unit->waitStatus("1010")) << unit->status();
    EXPECT_EQ(restarts(*unit), 1);
}

}  // namespace
