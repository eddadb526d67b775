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

using solar_e2e::kReady;
using solar_e2e::SipMessage;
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
        "", {WDT_LISTEN_PATH, "--fifo", watchdog, "--period", "10000", "--duration", "180000"}, {},
        unit.root(), "wdt");
    unit.start({"-wdt_fifo", watchdog, "10"});

    ASSERT_TRUE(unit.waitStatus("1010")) << "status file: " << unit.status();
    EXPECT_NE(unit.location("1001").find("sip:1001@198.51.100.1:5060"), std::string::npos);
    EXPECT_NE(unit.location("1003").find("sip:1003@198.51.100.1:5060"), std::string::npos);

    // Each line: REGISTER, 401, REGISTER with credentials, 200 (each once, however often a
    // slow answer made it go again).
    wire.stop();
    const std::vector<SipMessage> messages =
        solar_e2e::withoutRetransmissions(solar_e2e::sipMessages(wire.pcap()));
    auto count = [&](const std::string& src, const std::string& what, const std::string& cseq) {
        return std::count_if(messages.begin(), messages.end(), [&](const SipMessage& m) {
            return m.src == src && (m.method == what || m.status == what) &&
                   m.cseqNumber + " " + m.cseqMethod == cseq;
        });
    };
    EXPECT_EQ(count("198.51.100.1", "REGISTER", "1 REGISTER"), 2)
        << onu::testbed::ladderText(wire.ladder());
    EXPECT_EQ(count("198.51.100.2", "401", "1 REGISTER"), 2);
    EXPECT_EQ(count("198.51.100.1", "REGISTER", "2 REGISTER"), 2);
    EXPECT_EQ(count("198.51.100.2", "200", "2 REGISTER"), 2);

    // Four feeds from the first, however late a loaded machine started solar; then the
    // watchdog goes away.
    EXPECT_TRUE(solar_e2e::waitUntil(
        [&] { return feeds(onu::testing::readFile(listener.out())).size() >= 4; }, 12s + kReady,
        200ms));
    listener.stop();
    const std::vector<long> times = feeds(onu::testing::readFile(listener.out()));
    ASSERT_GE(times.size(), 3u) << onu::testing::readFile(listener.out());
    // Period 10 s: a feed every 4 s. A busy machine may only make a feed late, so the
    // shortest gap shows the interval; and none comes near the period, which is what the
    // watchdog itself checks.
    long shortest = 10000, longest = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        shortest = std::min(shortest, times[i] - times[i - 1]);
        longest = std::max(longest, times[i] - times[i - 1]);
    }
    EXPECT_NEAR(shortest, 4000, 500) << onu::testing::readFile(listener.out());
    EXPECT_LT(longest, 10000) << onu::testing::readFile(listener.out());
    // The watchdog is gone: the next feed fails (a broken pipe), and solar goes on.
    EXPECT_TRUE(solar_e2e::waitUntil(
        [&] { return unit.logText().find("watchdog feed failed") != std::string::npos; }, kReady))
        << unit.logText();
    EXPECT_TRUE(unit.solar().running());
}

}  // namespace
