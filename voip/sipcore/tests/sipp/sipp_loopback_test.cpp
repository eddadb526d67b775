// The transaction layer against a real SIP peer on the loopback address: sipp places calls
// to the test driver (lossy_caller.xml) while it drops one packet in ten, and the
// driver places calls to sipp's built-in answerer through the client machines. Every
// run is bounded by sipp's own time limits, set far above what the calls take on a loaded
// machine, so that only a call that goes wrong fails a test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "../tx_harness.h"
#include "onu/testing/child_process.h"
#include "udp_driver.h"

namespace {

using namespace sipc_test;

std::string sippPath() {
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(path, dir, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(dir) / "sipp";
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

// Waits (at most `limit`) until the counter reaches `wanted`.
bool waitFor(const std::atomic<int>& counter, int wanted, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (counter < wanted && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return counter >= wanted;
}

class SippLoopback : public ::testing::Test {
  protected:
    void SetUp() override {
        sipp = sippPath();
        ASSERT_FALSE(sipp.empty()) << "sipp (Debian sip-tester) is not installed";
        ASSERT_TRUE(driver.ok());
    }
    QuietTraces quiet;
    LineState lines;
    UdpDriver driver;
    std::string sipp;
};

TEST_F(SippLoopback, SippCallsAndEveryCallCompletesDespiteLoss) {
    constexpr int kCalls = 20;
    onu::testing::ChildProcess peer({sipp, "-sf", SIPP_SCENARIO_DIR "/lossy_caller.xml",
                                     "127.0.0.1:" + std::to_string(driver.port()), "-i",
                                     "127.0.0.1", "-m", std::to_string(kCalls), "-r", "20", "-lost",
                                     "10", "-timeout", "120s", "-timeout_error", "-recv_timeout",
                                     "30s", "-nostdin"});
    std::string out;
    EXPECT_EQ(peer.finish(&out), 0) << out;
    EXPECT_TRUE(waitFor(driver.answered, kCalls, std::chrono::seconds(30)))
        << "BYEs without dialog: " << driver.unmatched_byes << "\n"
        << out;
    EXPECT_EQ(driver.second_calls, 0) << "an INVITE arriving again was taken for a new call";
    EXPECT_EQ(driver.failures, 0);
}

// sipp sends each INVITE again after its 200 (scenario invite_again.xml): the INVITE
// server transaction has ended, and the dialog tells the driver it is no new call.
TEST_F(SippLoopback, InviteAgainAfterTheAnswerIsNoSecondCall) {
    constexpr int kCalls = 5;
    onu::testing::ChildProcess peer({sipp, "-sf", SIPP_SCENARIO_DIR "/invite_again.xml",
                                     "127.0.0.1:" + std::to_string(driver.port()), "-i",
                                     "127.0.0.1", "-m", std::to_string(kCalls), "-r", "10",
                                     "-timeout", "120s", "-timeout_error", "-recv_timeout", "30s",
                                     "-nostdin"});
    std::string out;
    EXPECT_EQ(peer.finish(&out), 0) << out;
    EXPECT_TRUE(waitFor(driver.answered, kCalls, std::chrono::seconds(30))) << out;
    EXPECT_GE(driver.invite_repeats, kCalls);
    EXPECT_EQ(driver.second_calls, 0);
    EXPECT_EQ(driver.failures, 0);
}

TEST_F(SippLoopback, DriverCallsSippThroughTheClientMachines) {
    constexpr int kCalls = 10;
    // An address of its own for sipp's listening socket, so parallel runs never meet.
    const int pid = static_cast<int>(getpid());
    const std::string address =
        "127.15." + std::to_string((pid >> 8) & 0xff) + "." + std::to_string(pid % 250 + 2);
    // No loss here: sipp's built-in answerer fails a call itself when it drops our ACK and
    // the BYE comes before the ACK that its next 200 brings.
    onu::testing::ChildProcess peer({sipp, "-sn", "uas", "-i", address, "-p", "5060", "-m",
                                     std::to_string(kCalls), "-timeout", "120s", "-timeout_error",
                                     "-nostdin"});
    // The INVITEs are resent by timer A until sipp listens.
    driver.call(address, 5060, kCalls);
    std::string out;
    EXPECT_EQ(peer.finish(&out), 0) << out;
    EXPECT_TRUE(waitFor(driver.completed, kCalls, std::chrono::seconds(30))) << out;
    EXPECT_EQ(driver.failures, 0);
}

}  // namespace
