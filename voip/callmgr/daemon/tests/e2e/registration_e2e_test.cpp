// solar registers both lines through the bed's registrar with digest authentication, says so
// in its status file, and feeds its watchdog on time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "onu/testbed/capture.h"
#include "onu/testing/file_text.h"
#include "onu/testing/host_tools.h"
#include "solar_bed.h"

namespace {

using solar_e2e::SolarBed;
using namespace std::chrono_literals;

// The milliseconds of each feed wdt_listen printed ("123 <ms>").
std::vector<long> feeds(const std::string& out) {
    std::vector<long> times;
    std::istringstream lines(out);
    for (std::string word; lines >> word;) {
        long ms = 0;
        if (word == "123" && lines >> ms) times.push_back(ms);
    }
    return times;
}

TEST(Registration, BothLinesRegisterWithDigestAndTheWatchdogIsFed) {
    ONU_NEED(SolarBed::missing());
    SolarBed unit;
    onu::testbed::Capture wire(unit.bed(), "register");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    const std::string watchdog = (unit.root() / "wdt").string();
    ASSERT_EQ(mkfifo(watchdog.c_str(), 0600), 0);
    onu::testbed::BedProcess listener(
        "", {WDT_LISTEN_PATH, "--fifo", watchdog, "--period", "10000", "--duration", "16500"}, {},
        unit.root(), "wdt");
    unit.start({"-wdt_fifo", watchdog, "10"});

    ASSERT_TRUE(unit.waitStatus("1010")) << "status file: " << unit.status();
    EXPECT_NE(unit.location("1001").find("sip:1001@198.51.100.1:5060"), std::string::npos);
    EXPECT_NE(unit.location("1003").find("sip:1003@198.51.100.1:5060"), std::string::npos);

    // Each line: REGISTER, 401, REGISTER with credentials, 200.
    wire.stop();
    const std::vector<onu::testbed::LadderRow> ladder = wire.ladder();
    auto count = [&](const std::string& src, const std::string& what, const std::string& cseq) {
        return std::count_if(ladder.begin(), ladder.end(), [&](const auto& row) {
            return row.src == src && row.what == what && row.cseq == cseq;
        });
    };
    EXPECT_EQ(count("198.51.100.1", "REGISTER", "1 REGISTER"), 2)
        << onu::testbed::ladderText(ladder);
    EXPECT_EQ(count("198.51.100.2", "401", "1 REGISTER"), 2);
    EXPECT_EQ(count("198.51.100.1", "REGISTER", "2 REGISTER"), 2);
    EXPECT_EQ(count("198.51.100.2", "200", "2 REGISTER"), 2);

    // Period 10 s: a feed every 4 s.
    ASSERT_TRUE(listener.wait(20s).has_value());
    const std::vector<long> times = feeds(onu::testing::readFile(listener.out()));
    ASSERT_GE(times.size(), 3u) << onu::testing::readFile(listener.out());
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_NEAR(times[i] - times[i - 1], 4000, 500) << "feed " << i;
    }
    // The watchdog is gone: the next feed fails (a broken pipe), and solar goes on.
    EXPECT_TRUE(solar_e2e::waitUntil(
        [&] { return unit.logText().find("watchdog feed failed") != std::string::npos; }, 6s))
        << unit.logText();
    EXPECT_TRUE(unit.solar().running());
}

}  // namespace
