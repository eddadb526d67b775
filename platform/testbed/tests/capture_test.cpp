// A capture holds what came on its link from the moment it started to the moment it was
// stopped: the start returns only once packets are taken, and the stop returns only once the
// last ones are written (the capture library holds them back for up to a second). A ladder
// read by transaction shows a message sent again once.
#include "onu/testbed/capture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "onu/testing/host_tools.h"
#include "onu/testing/temp_root.h"

namespace {

TEST(Capture, HoldsWhatCameRightAfterItsStartAndRightBeforeItsStop) {
    ONU_NEED(onu::testing::missingRoot());
    ONU_NEED(onu::testing::missingTools({"dumpcap", "tshark"}));
    onu::testing::TempDir dir;
    // A port of our own on the loopback, so that nothing else runs into the filter.
    const int sink = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sink, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof to;
    ASSERT_EQ(bind(sink, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_EQ(getsockname(sink, reinterpret_cast<sockaddr*>(&to), &length), 0);
    const std::string port = std::to_string(ntohs(to.sin_port));

    auto wire = onu::testbed::Capture::onHost(dir.path(), "lo", "wire", "udp dst port " + port);
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(sendto(sink, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 1);
    }
    wire.stop();
    close(sink);
    EXPECT_EQ(onu::testbed::packetCount(wire.pcap()), 3);
}

TEST(Ladder, OnePerTransactionDropsTheMessagesSentAgainOnly) {
    using onu::testbed::LadderRow;
    const std::vector<LadderRow> rows = {
        {"a", "b", "REGISTER", "1 REGISTER", "", "z9hG4bK1"},
        {"a", "b", "REGISTER", "1 REGISTER", "", "z9hG4bK1"},  // sent again
        {"b", "a", "401", "1 REGISTER", "", "z9hG4bK1"},
        {"b", "a", "401", "1 REGISTER", "", "z9hG4bK1"},       // the answer to it
        {"a", "b", "REGISTER", "1 REGISTER", "", "z9hG4bK2"},  // a new one, same CSeq
        {"a", "b", "REGISTER", "2 REGISTER", "", "z9hG4bK3"},
        {"b", "a", "200", "2 REGISTER", "", "z9hG4bK3"},
        {"a", "c", "REGISTER", "2 REGISTER", "", "z9hG4bK3"},  // forwarded by a proxy
    };
    const std::vector<LadderRow> kept = onu::testbed::onePerTransaction(rows);
    std::vector<std::string> seen;
    for (const LadderRow& r : kept) seen.push_back(r.src + r.dst + " " + r.what + " " + r.branch);
    EXPECT_EQ(seen, (std::vector<std::string>{"ab REGISTER z9hG4bK1", "ba 401 z9hG4bK1",
                                              "ab REGISTER z9hG4bK2", "ab REGISTER z9hG4bK3",
                                              "ba 200 z9hG4bK3", "ac REGISTER z9hG4bK3"}));
}

}  // namespace
