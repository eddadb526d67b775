// The layer over TCP against sipp on the loopback, on IPv4 and (where ::1 can be bound)
// IPv6: requests from sipp are answered on the connection they came in on, a whole call
// runs, and a request from the layer opens a connection and gets its answer back.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "harness_client.h"
#include "onu/testing/child_process.h"
#include "onu/testing/temp_root.h"

namespace {

using namespace std::chrono_literals;
using onu::testing::ChildProcess;
using sua_host::callHarness;
using sua_host::fileText;
using sua_host::freePort;
using sua_host::Harness;
using sua_host::hostPort;
using sua_host::sippArguments;

// Where the layer listens and where sipp plays the peer.
struct Addresses {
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

class SuaOverTcp : public ::testing::TestWithParam<Addresses> {
  protected:
    void SetUp() override {
        if (sua_host::isIpv6(GetParam().unit) && !ipv6LoopbackUsable())
            GTEST_SKIP() << "::1 cannot be bound here";
    }
    // The harness listening with TCP on the unit's address.
    std::vector<std::string> harnessArguments() const {
        return {"--address", GetParam().unit, "--gateway", GetParam().unit, "--transport", "tcp"};
    }
    // A peer address of the family, distinct per test on IPv4 (the last byte).
    std::string peer(int last) const {
        const std::string base = GetParam().peer;
        return sua_host::isIpv6(base) ? base : base + std::to_string(last);
    }
    onu::testing::TempRoot root_;
};

std::string logText(const onu::testing::TempRoot& root) {
    return fileText(root.str() + "/var/log/pelagon.log");
}

TEST_P(SuaOverTcp, OptionsInIsAnsweredOnTheConnectionItCameIn) {
    Harness harness(harnessArguments());
    harness.send("on SUA_MESSAGE_NEW answer 200");
    ASSERT_TRUE(harness.expect("rule"));
    EXPECT_EQ(callHarness(harness, "options_in.xml", peer(1), "t1"), 0);
    const auto event = harness.expect("event SUA_MESSAGE_NEW");
    ASSERT_TRUE(event);
    EXPECT_NE(event->find("method=OPTIONS"), std::string::npos);
    EXPECT_EQ(harness.stop(), 0);
    EXPECT_NE(logText(root_).find("reusing REQUEST connection"), std::string::npos);
}

TEST_P(SuaOverTcp, WholeCallInIsAnsweredAndEnded) {
    Harness harness(harnessArguments());
    harness.send("on SUA_CALL_INVITE answer 200");
    ASSERT_TRUE(harness.expect("rule"));
    EXPECT_EQ(callHarness(harness, "call_in.xml", peer(2), "t1"), 0);
    EXPECT_TRUE(harness.expect("event SUA_CALL_INVITE"));
    EXPECT_TRUE(harness.expect("event SUA_CALL_ACK"));
    EXPECT_TRUE(harness.expect("event SUA_CALL_CLOSED"));
    EXPECT_EQ(harness.stop(), 0);
}

TEST_P(SuaOverTcp, OptionsOutOpensAConnectionAndGetsItsAnswer) {
    Harness harness(harnessArguments());
    const std::string address = peer(3);
    const int port = freePort(address, SOCK_STREAM);
    std::vector<std::string> argv = sippArguments("answer_200.xml", address, "t1");
    argv.insert(argv.end(), {"-p", std::to_string(port)});
    ChildProcess sipp(argv);
    std::this_thread::sleep_for(200ms);
    harness.send("options sip:peer@" + hostPort(address, port) + ";transport=tcp <sip:harness@" +
                 hostPort(GetParam().unit, harness.port()) + ">");
    ASSERT_TRUE(harness.expect("options-sent"));
    const auto answered = harness.expect("event SUA_OUTSIDE_REQUEST_2XX");
    ASSERT_TRUE(answered);
    EXPECT_NE(answered->find("status=200"), std::string::npos) << *answered;
    EXPECT_EQ(sipp.finish(), 0);
    EXPECT_EQ(harness.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Loopback, SuaOverTcp,
                         ::testing::Values(Addresses{"127.0.2.1", "127.0.2."},
                                           Addresses{"::1", "::1"}),
                         [](const auto& info) { return info.index == 0 ? "IPv4" : "IPv6"; });

}  // namespace
