// Media on the wire (VOICE_RTP=1): two channels sending to each other on loopback, the
// journal and the statistics agreeing with what was sent and received, a stop that ends
// sending at once, and a port that cannot be bound.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "rtp_session_fixture.h"
#include "voiceapi.h"
#include "voicesim/testing.h"

namespace {

using namespace std::chrono_literals;
using voicesim::testing::readLines;

TEST_F(RtpSessions, TwoChannelsBackToBackSendAndCountEachWay) {
    const uint16_t a = freePort();
    const uint16_t b = freePort();
    const double seconds = runBackToBack(a, b);

    vnh_rtp_statistics_t s0{}, s1{};
    ASSERT_EQ(vnh_GetRtpRtcpStatistics(0, 0, 0, &s0), 0);
    ASSERT_EQ(vnh_GetRtpRtcpStatistics(1, 0, 0, &s1), 0);
    EXPECT_GE(s0.tx_packets / seconds, 45.0);
    EXPECT_GE(s1.tx_packets / seconds, 45.0);
    EXPECT_LE(s0.tx_packets / seconds, 60.0);
    EXPECT_EQ(s0.tx_bytes, 160 * s0.tx_packets);
    EXPECT_EQ(s1.rx_packets, s0.tx_packets);  // channel 1 ran until all had arrived
    EXPECT_EQ(s1.rx_bytes, s0.tx_bytes);
    EXPECT_GE(s0.rx_packets / seconds, 45.0);

    // The journal: the start with addresses and payload type, the stop with the counts that
    // the statistics report.
    const auto journal = readLines(journal_);
    const std::string start0 = find(journal, "\"state\":3", "\"chid\":0");
    EXPECT_NE(start0.find("\"rtp\":{\"local\":\"127.0.0.1:" + std::to_string(a) +
                          "\",\"remote\":\"127.0.0.1:" + std::to_string(b) + "\",\"pt\":0}"),
              std::string::npos)
        << start0;
    EXPECT_NE(find(journal, "\"state\":3", "\"chid\":1").find("\"pt\":8"), std::string::npos);
    const std::string stop1 = find(journal, "\"state\":0", "\"chid\":1");
    EXPECT_NE(stop1.find("\"tx_packets\":" + std::to_string(s1.tx_packets) +
                         ",\"tx_bytes\":" + std::to_string(s1.tx_bytes) +
                         ",\"rx_packets\":" + std::to_string(s1.rx_packets) +
                         ",\"rx_bytes\":" + std::to_string(s1.rx_bytes) + "}"),
              std::string::npos)
        << stop1;

    // A reset read zeroes the counts.
    ASSERT_EQ(vnh_GetRtpRtcpStatistics(0, 0, 1, &s0), 0);
    ASSERT_EQ(vnh_GetRtpRtcpStatistics(0, 0, 0, &s0), 0);
    EXPECT_EQ(s0.tx_packets + s0.rx_packets + s0.tx_bytes + s0.rx_bytes, 0u);
}

TEST_F(RtpSessions, StateZeroEndsSendingAtOnceWithSilenceFramesOfTheCodec) {
    const uint16_t local = freePort();
    Receiver far;
    startMedia();
    connect(0, local, far.port, 8, 1);
    ASSERT_EQ(vnh_SetRtpSessionState(0, 0, 3), 0);
    const std::string first = far.next(500ms);
    ASSERT_EQ(first.size(), 172u);
    EXPECT_EQ(static_cast<uint8_t>(first[0]), 0x80);        // version 2
    EXPECT_EQ(static_cast<uint8_t>(first[1]), 0x80 | 8);    // marker on the first, PCMA
    EXPECT_EQ(first.substr(12), std::string(160, '\xd5'));  // A-law silence
    const std::string second = far.next(500ms);
    ASSERT_EQ(second.size(), 172u);
    EXPECT_EQ(static_cast<uint8_t>(second[1]), 8);
    EXPECT_EQ(static_cast<uint16_t>(static_cast<uint8_t>(second[2]) << 8 |
                                    static_cast<uint8_t>(second[3])),
              static_cast<uint16_t>(
                  (static_cast<uint8_t>(first[2]) << 8 | static_cast<uint8_t>(first[3])) + 1));

    // Sending has ended when the call returns: the frames it counted arrive, and no more.
    ASSERT_EQ(vnh_SetRtpSessionState(0, 0, 0), 0);
    vnh_rtp_statistics_t sent{};
    ASSERT_EQ(vnh_GetRtpRtcpStatistics(0, 0, 0, &sent), 0);
    uint32_t arrived = 2;
    while (arrived < sent.tx_packets && !far.next(60s).empty()) ++arrived;
    EXPECT_EQ(arrived, sent.tx_packets);
    EXPECT_TRUE(far.next(300ms).empty()) << "a frame sent after the session stopped";
}

TEST_F(RtpSessions, APortInUseIsJournaledAndNotFatal) {
    Receiver busy;  // holds the port the session wants
    startMedia();
    connect(0, busy.port, freePort(), 0, 0);
    EXPECT_EQ(vnh_SetRtpSessionState(0, 0, 3), -1);
    const std::string entry = find(readLines(journal_), "\"state\":3", "\"chid\":0");
    EXPECT_NE(entry.find("\"rtp\":{\"error\":\"bind 127.0.0.1:" + std::to_string(busy.port)),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\"result\":-1"), std::string::npos);
    EXPECT_EQ(vnh_SetRtpSessionState(0, 0, 0), 0);  // nothing runs: nothing to stop

    // Without a configuration a start fails the same way; media off changes nothing.
    EXPECT_EQ(vnh_SetRtpSessionState(1, 1, 3), -1);
    TearDown();
    start({{"VOICE_JOURNAL", journal_.string()}});
    connect(0, busy.port, freePort(), 0, 0);
    EXPECT_EQ(vnh_SetRtpSessionState(0, 0, 3), 0);
    vnh_rtp_statistics_t s{};
    ASSERT_EQ(vnh_GetRtpRtcpStatistics(0, 0, 0, &s), 0);
    EXPECT_EQ(s.tx_packets, 1500u);  // the canned counters
}

}  // namespace
