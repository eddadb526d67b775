// Media of the voice stand-in on the wire (VOICE_RTP=1), as tshark sees it: two channels
// back to back on loopback, each way at least 45 RTP packets a second with the payload type
// of its payload record, and the statistics counting exactly what went out.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "onu/testbed/capture.h"
#include "onu/testing/host_tools.h"
#include "rtp_session_fixture.h"
#include "voiceapi.h"

namespace {

using namespace std::chrono_literals;

TEST_F(RtpSessions, TsharkDecodesBothDirectionsAsRtpWithTheirPayloadTypes) {
    ONU_NEED(onu::testing::missingTools({"tshark"}));
    ONU_NEED(onu::testing::missingRoot());
    const uint16_t a = freePort();
    const uint16_t b = freePort();
    const std::string filter =
        "udp port " + std::to_string(a) + " or udp port " + std::to_string(b);
    auto capture = onu::testbed::Capture::onHost(dir_.path(), "lo", "rtp", filter);
    ASSERT_TRUE(capture.started().ok()) << capture.started().describe();

    const double seconds = runBackToBack(a, b);
    capture.stop();

    const auto decoded = onu::testbed::runHostCommand(
        {"tshark", "-r", capture.pcap().string(), "-d", "udp.port==" + std::to_string(a) + ",rtp",
         "-d", "udp.port==" + std::to_string(b) + ",rtp", "-T", "fields", "-e", "udp.srcport", "-e",
         "rtp.p_type", "-e", "rtp.version"},
        {}, dir_.path());
    ASSERT_TRUE(decoded.ok()) << decoded.describe();
    std::map<std::string, long> packets;  // "<source port> pt <type>" -> count
    std::istringstream lines(decoded.out);
    for (std::string port, type, version; lines >> port >> type >> version;) {
        EXPECT_EQ(version, "2");
        ++packets[port + " pt " + type];
    }
    const std::string fromA = std::to_string(a) + " pt 0";
    const std::string fromB = std::to_string(b) + " pt 8";
    EXPECT_EQ(packets.size(), 2u) << decoded.out.substr(0, 400);
    EXPECT_GE(packets[fromA] / seconds, 45.0);
    EXPECT_GE(packets[fromB] / seconds, 45.0);

    vnh_rtp_statistics_t s0{}, s1{};
    ASSERT_EQ(vnh_GetRtpRtcpStatistics(0, 0, 0, &s0), 0);
    ASSERT_EQ(vnh_GetRtpRtcpStatistics(1, 0, 0, &s1), 0);
    EXPECT_EQ(s0.tx_packets, static_cast<uint32_t>(packets[fromA]));
    EXPECT_EQ(s1.tx_packets, static_cast<uint32_t>(packets[fromB]));
}

}  // namespace
