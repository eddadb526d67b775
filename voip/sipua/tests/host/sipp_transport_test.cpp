// The layer over TCP (IPv4 and IPv6) and over UDP on IPv6 against sipp on the loopback
// (the IPv6 cases skip themselves where ::1 cannot be bound): requests from sipp are
// answered (over TCP on the connection they came in on), a whole call runs, and a request
// from the layer gets its answer back (over TCP on a connection it opens).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "onu/testing/child_process.h"
#include "onu/testing/temp_root.h"
#include "sipp_harness.h"

namespace {

using onu::testing::ChildProcess;
using sua_sipp::callHarness;
using sua_sipp::fileText;
using sua_sipp::freePort;
using sua_sipp::Harness;
using sua_sipp::hostPort;
using sua_sipp::sippArguments;

// The transport, where the layer listens and where sipp plays the peer.
struct Setup {
    const char* name;
    const char* transport;  // as the harness names it
    const char* sipp;       // sipp's transport mode
    const char* unit;
    const char* peer;
};

bool ipv6LoopbackUsable() {
    const int fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 loopback{};
    loopback.sin6_family = AF_INET6;
    loopback.sin6_addr = in6addr_loopback;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0;
    close(fd);
    return bound;
}

class SuaTransports : public ::testing::TestWithParam<Setup> {
  protected:
    void SetUp() override {
        if (sua_sipp::isIpv6(GetParam().unit) && !ipv6LoopbackUsable())
            GTEST_SKIP() << "::1 cannot be bound here";
    }
    // The harness listening with the transport on the unit's address.
    std::vector<std::string> harnessArguments() const {
        return {"--address",     GetParam().unit, "--gateway",
                GetParam().unit, "--transport",   GetParam().transport};
    }
    bool tcp() const { return std::string(GetParam().transport) == "tcp"; }
    int sippRun(const Harness& harness, const std::string& scenario, int last) const {
        return callHarness(harness, scenario, peer(last), GetParam().sipp);
    }
    // A peer address of the family, distinct per test on IPv4 (the last byte).
    std::string peer(int last) const {
        const std::string base = GetParam().peer;
        return sua_sipp::isIpv6(base) ? base : base + std::to_string(last);
    }
    onu::testing::TempRoot root_;
};

std::string logText(const onu::testing::TempRoot& root) {
    return fileText(root.str() + "/var/log/pelagon.log");
}

TEST_P(SuaTransports, OptionsInIsAnsweredWhereItCameFrom) {
    Harness harness(harnessArguments());
    harness.send("on SUA_MESSAGE_NEW answer 200");
    ASSERT_TRUE(harness.expect("rule"));
    EXPECT_EQ(sippRun(harness, "options_in.xml", 1), 0);
    const auto event = harness.expect("event SUA_MESSAGE_NEW");
    ASSERT_TRUE(event);
    EXPECT_NE(event->find("method=OPTIONS"), std::string::npos);
    EXPECT_EQ(harness.stop(), 0);
    if (tcp()) {
        EXPECT_NE(logText(root_).find("reusing REQUEST connection"), std::string::npos);
    }
}

TEST_P(SuaTransports, WholeCallInIsAnsweredAndEnded) {
    Harness harness(harnessArguments());
    harness.send("on SUA_CALL_INVITE answer 200");
    ASSERT_TRUE(harness.expect("rule"));
    EXPECT_EQ(sippRun(harness, "call_in.xml", 2), 0);
    EXPECT_TRUE(harness.expect("event SUA_CALL_INVITE"));
    EXPECT_TRUE(harness.expect("event SUA_CALL_ACK"));
    EXPECT_TRUE(harness.expect("event SUA_CALL_CLOSED"));
    EXPECT_EQ(harness.stop(), 0);
}

TEST_P(SuaTransports, OptionsOutGetsItsAnswer) {
    Harness harness(harnessArguments());
    const std::string address = peer(3);
    const int port = freePort(address, tcp() ? SOCK_STREAM : SOCK_DGRAM);
    std::vector<std::string> argv = sippArguments("answer_200.xml", address, GetParam().sipp);
    argv.insert(argv.end(), {"-p", std::to_string(port)});
    ChildProcess sipp(argv);
    ASSERT_TRUE(onu::testing::waitUntilBound(port, tcp() ? SOCK_STREAM : SOCK_DGRAM,
                                             std::chrono::seconds(60), sipp.pid()))
        << "sipp never bound port " << port;
    harness.send("options sip:peer@" + hostPort(address, port) + " <sip:harness@" +
                 hostPort(GetParam().unit, harness.port()) + ">");
    ASSERT_TRUE(harness.expect("options-sent"));
    const auto answered = harness.expect("event SUA_OUTSIDE_REQUEST_2XX");
    ASSERT_TRUE(answered);
    EXPECT_NE(answered->find("status=200"), std::string::npos) << *answered;
    EXPECT_EQ(sipp.finish(), 0);
    EXPECT_EQ(harness.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Loopback, SuaTransports,
                         ::testing::Values(Setup{"TcpIPv4", "tcp", "t1", "127.0.2.1", "127.0.2."},
                                           Setup{"TcpIPv6", "tcp", "t1", "::1", "::1"},
                                           Setup{"UdpIPv6", "udp", "u1", "::1", "::1"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
