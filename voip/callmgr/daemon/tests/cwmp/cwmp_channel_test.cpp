// The TR-069 channel against the TR-069 client stand-in run as a process: each request
// kind answered, the reset flag, line tests only of the unit's ports, the unsolicited line
// status after a call, and answers the client never reads.
#include "callmgr/cwmp_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "callmgr/line_state.h"
#include "callmgr/timer_table.h"
#include "onu/testing/child_process.h"
#include "phonecore/calls.h"
#include "phonecore/phone_globals.h"
#include "phonecore_testing/whole_line.h"
#include "sipcore/name_addr.h"

namespace {

using namespace std::chrono_literals;
using onu::testing::ChildProcess;
using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;
using testing::HasSubstr;
using testing::Not;

// The fields of the records cwmp_client printed ("port0.incoming_calls_received" -> "1"),
// one map per record.
std::vector<std::map<std::string, std::string>> records(const std::string& printed) {
    std::vector<std::map<std::string, std::string>> list(1);
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            if (!list.back().empty()) list.emplace_back();
            continue;
        }
        const std::size_t blank = line.find(' ');
        list.back()[line.substr(0, blank)] =
            blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    if (list.back().empty()) list.pop_back();
    return list;
}

class CwmpChannel : public testing::Test {
  protected:
    explicit CwmpChannel(int lines = 2) : line(options(lines)) {
        fd = cwmp_channel_open();
        EXPECT_GE(fd, 0);
    }
    ~CwmpChannel() override { cwmp_channel_close(fd); }

    static WholeLineOptions options(int lines) {
        WholeLineOptions o;
        o.lines = lines;
        return o;
    }

    // Runs cwmp_client with `args`; serves the requests it sends; what it printed and its
    // exit status. The client waits long for an answer that is to come (only a missing one
    // may fail the test, not a slow machine) and half a second for one that is not.
    std::pair<std::vector<std::map<std::string, std::string>>, int> ask(
        std::vector<std::string> args, bool answered = true) {
        args.insert(args.begin(), CWMP_CLIENT_PROGRAM);
        args.insert(args.end(), {"--timeout", answered ? "60000" : "500"});
        ChildProcess client(args);
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 60000) == 1) cwmp_channel_receive(fd);
        std::string out;
        const int status = client.finish(&out);
        return {records(out), status};
    }

    // A call of session 0 of line `chid` that ends connected.
    void call(int chid) {
        sipc_name_addr* party = nullptr;
        sipc_name_addr_create(&party);
        sipc_name_addr_parse_text(party, "<sip:1001@192.0.2.1>");
        TessivoCore& lc = line.line(chid);
        lc.call[0] = tessivo_call_new_outgoing(&lc, party, party);
        lc.call[0]->state = LCStateConnected;
        tessivo_core_end_call(&lc, 0);
        lc.call[0] = nullptr;
        sipc_name_addr_destroy(party);
    }

    WholeLine line;
    int fd = -1;
};

TEST_F(CwmpChannel, LineStatusIsAnsweredWithEveryPortsBlock) {
    call(0);
    call(1);
    call(1);
    // The service flags the NOTIFY handling keeps in the saved record.
    cwmpSavedEvtMsg.bytes[4 + 152 + 72 + 3] = 0x12;
    const auto [answers, status] = ask({"--event", "1", "--test-kind", "7"});
    ASSERT_EQ(status, 0);
    ASSERT_EQ(answers.size(), 1u);
    const auto& a = answers[0];
    EXPECT_EQ(a.at("event"), "1");
    EXPECT_EQ(a.at("port0.outgoing_calls_attempted"), "1");
    EXPECT_EQ(a.at("port1.outgoing_calls_attempted"), "2");
    EXPECT_EQ(a.at("port1.outgoing_calls_connected"), "2");
    EXPECT_EQ(a.at("port1.service_flags"), "18");
    EXPECT_EQ(a.at("port0.service_flags"), "0");
    EXPECT_EQ(a.at("port0.packets_sent"), "1500");
    EXPECT_EQ(a.at("test.kind"), "7") << "the line-test block comes back as it was sent";

    const auto [echo, echoStatus] = ask({"--event", "3", "--test-kind", "9"});
    ASSERT_EQ(echoStatus, 0);
    EXPECT_EQ(echo.at(0).at("event"), "3");
    EXPECT_EQ(echo.at(0).at("test.kind"), "9");
    EXPECT_EQ(echo.at(0).at("port0.outgoing_calls_attempted"), "0");

    const auto [none, noneStatus] = ask({"--event", "7"}, false);
    EXPECT_EQ(noneStatus, 1) << "an unknown event code gets no answer";
}

TEST_F(CwmpChannel, ResetFlagEmptiesTheLinesCallLogs) {
    call(0);
    call(1);
    const auto [quiet, status] = ask({"--event", "2", "--reset", "0"}, false);
    EXPECT_EQ(status, 1) << "no test request: no answer";
    EXPECT_THAT(line.voiceCalls("vnh_GetRtpRtcpStatistics"),
                testing::Contains(HasSubstr("\"chid\":0,\"sid\":0,\"reset\":1")));
    const auto [answers, answered] = ask({"--event", "1"});
    ASSERT_EQ(answered, 0);
    EXPECT_EQ(answers.at(0).at("port0.outgoing_calls_attempted"), "0");
    EXPECT_EQ(answers.at(0).at("port1.outgoing_calls_attempted"), "1");
}

TEST_F(CwmpChannel, PortTestRunsForTheSelectedPortsAndAnswersWithTheResults) {
    SetSysState(1, SYS_STATE_CONNECT);
    const auto [answers, status] =
        ask({"--event", "2", "--test-request", "1", "--select0", "0", "--select1", "0"});
    ASSERT_EQ(status, 0);
    const auto& a = answers.at(0);
    EXPECT_EQ(a.at("event"), "4");
    EXPECT_EQ(a.at("test.state0"), "2");
    EXPECT_EQ(a.at("test.result0"), "0");
    EXPECT_EQ(a.at("test.state1"), "2");
    EXPECT_EQ(a.at("test.result1"), "1") << "line 1 is busy";
    EXPECT_EQ(line.voiceCalls("vnh_GetPortStatus").size(), 1u);

    const auto [quiet, quietStatus] =
        ask({"--event", "2", "--test-request", "1", "--select0", "5", "--select1", "5"}, false);
    EXPECT_EQ(quietStatus, 1) << "no port selected: no answer";
}

TEST_F(CwmpChannel, CallerTestIsOnlyLoggedAndStartsNoTimer) {
    const auto [answers, status] = ask({"--event", "2", "--test-request", "1", "--select0", "1",
                                        "--test-kind", "0", "--select1", "3"},
                                       false);
    EXPECT_EQ(status, 1);
    timeval expiry{};
    EXPECT_EQ(qlx_timerNextExpiry(&expiry), -1) << "no timer runs";
    EXPECT_THAT(line.logText(), HasSubstr("caller test requested"));
}

class CwmpChannelOneLine : public CwmpChannel {
  protected:
    CwmpChannelOneLine() : CwmpChannel(1) {}
};

TEST_F(CwmpChannelOneLine, OnlyTheUnitsPortsAreTested) {
    // A request with every selector at 0 ("test now") tests port 0 alone.
    const auto [answers, status] = ask({"--event", "2", "--test-request", "1"});
    ASSERT_EQ(status, 0);
    EXPECT_EQ(answers.at(0).at("test.state0"), "2");
    EXPECT_EQ(answers.at(0).at("test.state1"), "0");
    const auto tests = line.voiceCalls("vnh_GetPortStatus");
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_THAT(tests[0], HasSubstr("\"port\":0"));
}

TEST_F(CwmpChannel, EveryCallLogWriteSendsTheLineStatus) {
    ChildProcess listener({CWMP_CLIENT_PROGRAM, "--listen", "1", "--timeout", "60000"});
    // The line status goes to the client's socket only once the client has bound it: a
    // send before finds no one and is dropped, as it is in the unit.
    const std::string socketPath = line.path(CWMP_CLIENT_SOCKET);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    struct stat file {};
    while (!(stat(socketPath.c_str(), &file) == 0 && S_ISSOCK(file.st_mode))) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "cwmp_client did not bind " << socketPath << " within 60 s";
        std::this_thread::sleep_for(20ms);
    }
    call(0);
    std::string out;
    ASSERT_EQ(listener.finish(&out), 0) << out;
    const auto seen = records(out);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].at("event"), "1");
    EXPECT_EQ(seen[0].at("port0.outgoing_calls_attempted"), "1");
}

TEST_F(CwmpChannel, AnswersNobodyReadsNeverHoldTheLoop) {
    // A client socket that never reads fills up; the sends must not wait for room.
    const int client = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = line.path(CWMP_CLIENT_SOCKET);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    auto sent = std::async(std::launch::async, [] {
        for (int i = 0; i < 200; ++i) solarNotifyCwmpLineStatus();
    });
    EXPECT_EQ(sent.wait_for(10s), std::future_status::ready);
    sent.wait();
    close(client);
}

}  // namespace
