// The system-log client against a real datagram socket standing in for the log daemon:
// line format, one connection for many lines, rate-limited reconnects while no daemon
// listens, a daemon that restarts, and the protocol core's use of the process's client.
#include "callmgr/system_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "callmgr/log_writer.h"
#include "onu/testing/scoped_env.h"
#include "onu/testing/temp_root.h"
#include "sipcore/trace.h"

namespace {

namespace fs = std::filesystem;
using callmgr::SystemLogClient;
using Clock = SystemLogClient::Clock;

// A log daemon's socket at <root>/dev/log.
class FakeDaemon {
  public:
    explicit FakeDaemon(const fs::path& root) : path_(root / "dev/log") {
        fs::create_directories(path_.parent_path());
        fs::remove(path_);
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.string().copy(address.sun_path, sizeof address.sun_path - 1);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind " + path_.string());
    }
    ~FakeDaemon() {
        ::close(fd_);
        fs::remove(path_);
    }
    FakeDaemon(const FakeDaemon&) = delete;
    FakeDaemon& operator=(const FakeDaemon&) = delete;

    // The next datagram within a second, or none.
    std::optional<std::string> receive() {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 1000) <= 0) return std::nullopt;
        char buffer[8192];
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got < 0) return std::nullopt;
        return std::string(buffer, static_cast<std::size_t>(got));
    }
    // Whether a datagram is waiting now.
    bool pending() {
        pollfd ready{fd_, POLLIN, 0};
        return poll(&ready, 1, 0) > 0;
    }

  private:
    fs::path path_;
    int fd_ = -1;
};

class SystemLogTest : public ::testing::Test {
  protected:
    onu::testing::TempRoot root;
    SystemLogClient client;
    Clock::time_point start = Clock::now();
};

TEST_F(SystemLogTest, LinesCarryPriorityTimeAndIdentOnOneConnection) {
    FakeDaemon daemon(root.path());
    client.open("solar", LOG_PID, LOG_DAEMON);
    ASSERT_TRUE(client.send(LOG_LOCAL1 | LOG_INFO, "9:05:03.042 [CM] first\n", start));
    ASSERT_TRUE(client.send(LOG_DEBUG, "Syslog test test test ", start));
    const auto first = daemon.receive();
    const auto second = daemon.receive();
    ASSERT_TRUE(first && second);
    const std::string pid = std::to_string(getpid());
    EXPECT_THAT(*first, testing::MatchesRegex("<142>[A-Z][a-z][a-z] [ 1-3][0-9] "
                                              "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] solar\\[" +
                                              pid + "\\]: 9:05:03.042 \\[CM\\] first\n"));
    // A priority without facility takes the one given at open.
    EXPECT_THAT(*second, testing::StartsWith("<31>"));
    EXPECT_THAT(*second, testing::EndsWith("]: Syslog test test test "));
    EXPECT_EQ(client.connectAttempts(), 1);
}

TEST_F(SystemLogTest, MissingDaemonCostsOneConnectPerInterval) {
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(client.send(LOG_INFO, "lost\n", start));
    EXPECT_EQ(client.connectAttempts(), 1);

    FakeDaemon daemon(root.path());
    const auto early = start + SystemLogClient::kReconnectInterval - std::chrono::milliseconds(1);
    EXPECT_FALSE(client.send(LOG_INFO, "too early\n", early));
    EXPECT_FALSE(daemon.pending());
    EXPECT_EQ(client.connectAttempts(), 1);

    const auto later = start + SystemLogClient::kReconnectInterval;
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(client.send(LOG_INFO, "back\n", later));
    EXPECT_EQ(client.connectAttempts(), 2);
    const auto line = daemon.receive();
    ASSERT_TRUE(line);
    EXPECT_THAT(*line, testing::EndsWith(": back\n"));
}

TEST_F(SystemLogTest, RestartedDaemonGetsTheNextLine) {
    auto daemon = std::make_unique<FakeDaemon>(root.path());
    ASSERT_TRUE(client.send(LOG_INFO, "before\n", start));
    daemon.reset();
    daemon = std::make_unique<FakeDaemon>(root.path());
    const auto later = start + SystemLogClient::kReconnectInterval;
    EXPECT_TRUE(client.send(LOG_INFO, "after\n", later));
    const auto line = daemon->receive();
    ASSERT_TRUE(line);
    EXPECT_THAT(*line, testing::EndsWith(": after\n"));
    EXPECT_EQ(client.connectAttempts(), 2);
}

// The log writer's copy of each line goes through the process's client.
TEST_F(SystemLogTest, LogWriterCopiesEachLineToTheDaemon) {
    onu::testing::ScopedEnv onoff("QLX_LOG_ONOFF", std::nullopt);
    fs::create_directories(root.path() / "var/log");
    FakeDaemon daemon(root.path());
    callmgr::LogWriter writer;
    writer.write(QLX_LOG_SIPC, "trace line\n");
    const auto line = daemon.receive();
    ASSERT_TRUE(line);
    EXPECT_THAT(*line, testing::StartsWith("<142>"));
    EXPECT_THAT(*line, testing::EndsWith(" [SIPC] trace line\n"));
}

// The protocol core's system log is the process's client: it opens it under its ident,
// with the process id, facility daemon.
TEST_F(SystemLogTest, ProtocolCoreOpensTheProcessClient) {
    FakeDaemon daemon(root.path());
    sipc_trace_start_syslog(7, "sipcore");
    ASSERT_TRUE(callmgr::processSystemLog().send(LOG_INFO, "opened\n", start));
    const auto line = daemon.receive();
    ASSERT_TRUE(line);
    EXPECT_THAT(*line, testing::StartsWith("<30>"));
    EXPECT_THAT(*line, testing::EndsWith(" sipcore[" + std::to_string(getpid()) + "]: opened\n"));
}

}  // namespace
