// One daemon per unit: a second solar stops the first, which un-registers and ends with
// status 0; a stale pid file naming another program signals nothing. And restarts leave
// nothing behind: twenty of them, the heap and the descriptors stay flat.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "onu/testbed/capture.h"
#include "onu/testing/file_text.h"
#include "onu/testing/host_tools.h"
#include "solar_bed.h"

namespace {

using solar_e2e::kReady;
using solar_e2e::SolarBed;
using namespace std::chrono_literals;

TEST(Instances, SecondSolarStopsTheFirstAfterItUnregisters) {
    ONU_NEED(SolarBed::missing());
    SolarBed unit;
    onu::testbed::BedProcess& first = unit.start({}, {}, "first");
    ASSERT_TRUE(unit.waitStatus("1010")) << unit.status();
    const pid_t firstPid = unit.pidFromFile();
    EXPECT_EQ(firstPid, first.pid());
    onu::testbed::Capture wire(unit.bed(), "second");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();

    onu::testbed::BedProcess& second = unit.start({}, {}, "second");
    const std::optional<int> status = first.wait(kReady);
    ASSERT_TRUE(status.has_value()) << "the first solar still runs";
    EXPECT_EQ(*status, 0);
    ASSERT_TRUE(solar_e2e::waitUntil([&] { return unit.pidFromFile() == second.pid(); }, kReady));
    ASSERT_TRUE(unit.waitStatus("1010")) << unit.status();
    EXPECT_TRUE(second.running());
    wire.stop();
    // The first un-registered each line before the second registered it again.
    for (const char* user : {"1001", "1003"}) {
        long unregister = -1, reregister = -1, index = 0;
        for (const solar_e2e::SipMessage& m : solar_e2e::sipMessages(wire.pcap())) {
            ++index;
            if (m.method != "REGISTER" || m.fromUser != user) continue;
            if (m.expires == "0" && unregister < 0) unregister = index;
            if (m.expires != "0" && reregister < 0) reregister = index;
        }
        EXPECT_GT(unregister, 0) << user;
        EXPECT_GT(reregister, unregister) << user;
    }
}

TEST(Instances, StalePidOfAnotherProgramGetsNoSignal) {
    ONU_NEED(SolarBed::missing());
    SolarBed unit;
    onu::testbed::BedProcess other("", {"/bin/sleep", "60"}, {}, unit.root(), "other");
    std::ofstream(unit.path("/var/run/vaziz.eza")) << other.pid() << "\n";
    // What an old version left at the path it removes at start.
    std::ofstream(unit.path("/var/run/ruziv_eradazoz.fifo")) << "old\n";
    unit.start();
    ASSERT_TRUE(unit.waitStatus("1010")) << unit.status();
    EXPECT_TRUE(other.running());
    EXPECT_EQ(unit.pidFromFile(), unit.solar().pid());
    EXPECT_FALSE(std::filesystem::exists(unit.path("/var/run/ruziv_eradazoz.fifo")));
}

// A VoIP interface without an address leaves nothing to listen on: solar says so and ends
// with a failure status (a supervisor restarts it), not with 0 as if asked to stop. (Over
// IPv4 an interface without an address falls back to the loopback address; over IPv6 there
// is no such fallback.)
TEST(Instances, VoipInterfaceWithoutAnAddressEndsWithAFailure) {
    ONU_NEED(SolarBed::missing());
    solar_e2e::SolarBedOptions options;
    options.peers = false;
    options.settings = {"rfc_flags=0x2000000"};
    SolarBed unit(options);
    const onu::testbed::CommandRun flushed = onu::testbed::runHostCommand(
        {onu::testing::findTool("ip"), "-n", unit.bed().ns(0), "addr", "flush", "dev", "v0"}, {},
        unit.root(), 10s);
    ASSERT_TRUE(flushed.ok()) << flushed.describe();
    onu::testbed::BedProcess solar(unit.bed().ns(0), {SOLAR_PATH}, unit.environment(), unit.root(),
                                   "no-address");
    const std::optional<int> status = solar.wait(kReady);
    ASSERT_TRUE(status.has_value()) << "solar still runs";
    EXPECT_EQ(*status, 1);
    EXPECT_NE(onu::testing::readFile(solar.out()).find("can't get VoIP interface IPv4 address"),
              std::string::npos)
        << onu::testing::readFile(solar.out());
}

// The anonymous memory (heap and thread arenas) and the open descriptors of a process.
struct Footprint {
    long anonymousKb = 0;
    long descriptors = 0;
};

Footprint footprintOf(pid_t pid) {
    Footprint footprint;
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string key; rollup >> key;) {
        if (key == "Anonymous:") rollup >> footprint.anonymousKb;
        rollup.ignore(1 << 12, '\n');
    }
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++footprint.descriptors;
    return footprint;
}

TEST(Instances, TwentyRestartsLeaveHeapAndDescriptorsFlat) {
    ONU_NEED(SolarBed::missing());
    SolarBed unit;
    unit.start();
    ASSERT_TRUE(unit.waitStatus("1010")) << unit.status();
    auto restart = [&] { return unit.restart(); };
    ASSERT_TRUE(restart());
    ASSERT_TRUE(restart());
    const Footprint before = footprintOf(unit.solar().pid());
    for (int i = 0; i < 18; ++i) ASSERT_TRUE(restart()) << "restart " << i + 3;
    const Footprint after = footprintOf(unit.solar().pid());
    EXPECT_EQ(after.descriptors, before.descriptors);
#if !SOLAR_SANITIZED
    // Each restart compiles the dial plans anew (some 140 KB of regular expressions) and
    // frees them; the allocator's free space settles within the first restarts, so the
    // memory may creep by a few pages but not by what a restart allocates.
    EXPECT_LE(after.anonymousKb - before.anonymousKb, 256)
        << before.anonymousKb << " KB before, " << after.anonymousKb << " KB after";
#endif
    // The sanitizers' leak check runs at the orderly stop: anything a restart lost makes
    // the status non-zero.
    unit.fifo("q");
    const std::optional<int> status = unit.solar().wait(kReady);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << onu::testing::readFile(unit.solar().err());
}

}  // namespace
