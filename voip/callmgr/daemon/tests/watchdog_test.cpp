// The watchdog's command line and its feeding through a pipe and a FIFO.
#include "callmgr/watchdog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "onu/testing/temp_root.h"

namespace {

using callmgr::WatchdogOptions;
using Kind = WatchdogOptions::Kind;

// Command lines are parsed into options, the options open a pipe or a FIFO, and feeding writes to
// the descriptor that was opened. The tests follow that order and read the other end to see what
// arrived. This helper puts the program name in front, since the parser takes a whole argv, and is
// used where the command line is just a step towards an open watchdog.
bool parse(std::initializer_list<const char*> args, WatchdogOptions& options, std::string& error) {
    std::vector<const char*> argv = {"solar"};
    argv.insert(argv.end(), args.begin(), args.end());
    return callmgr::parseWatchdogOptions(static_cast<int>(argv.size()), argv.data(), options,
                                         error);
}

TEST(Watchdog, CommandLines) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string open = std::to_string(fds[1]);
    close(fds[0]);
    // The number of a descriptor just closed is one that is surely not open, as long as nothing
    // opens another before the loop ends. The rows keep pointers into these strings, so the
    // strings must outlive them.
    const int closedFd = fds[0];
    const std::string closed = std::to_string(closedFd);
    struct Case {
        std::vector<const char*> args;
        bool accepted;
        Kind kind;
        int period;
    };
    // A negative period is accepted as a number, but "6O" ends in the letter O and is refused.
    const Case cases[] = {
        {{}, true, Kind::none, 0},
        {{"-wdt", open.c_str()}, true, Kind::none, 0},  // not three arguments: no watchdog
        {{"-wdt", open.c_str(), "60"}, true, Kind::pipe, 60},
        {{"-wdt", open.c_str(), "-5"}, true, Kind::pipe, -5},
        {{"-wdt_fifo", "/tmp/wd", "10"}, true, Kind::fifo, 10},
        {{"-wdt", closed.c_str(), "60"}, false, Kind::none, 0},
        {{"-wdt", "seven", "60"}, false, Kind::none, 0},
        {{"-wdt", open.c_str(), "6O"}, false, Kind::none, 0},
        {{"-watchdog", open.c_str(), "60"}, false, Kind::none, 0},
        {{"-wdt_fifo", "", "10"}, false, Kind::none, 0},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"solar"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        WatchdogOptions options;
        std::string error;
        const bool accepted = callmgr::parseWatchdogOptions(static_cast<int>(argv.size()),
                                                            argv.data(), options, error);
        const std::string name = argv.size() > 1 ? argv[1] : "(none)";
        EXPECT_EQ(accepted, c.accepted) << name << " " << error;
        if (accepted) {
            EXPECT_EQ(options.kind, c.kind) << name;
            EXPECT_EQ(options.period, c.period) << name;
        } else {
            EXPECT_FALSE(error.empty()) << name;
        }
    }
    close(fds[1]);
}

TEST(Watchdog, FeedsThroughAnInheritedPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    WatchdogOptions options;
    std::string error;
    const std::string fd = std::to_string(fds[1]);
    ASSERT_TRUE(parse({"-wdt", fd.c_str(), "10"}, options, error)) << error;
    callmgr::Watchdog watchdog;
    ASSERT_TRUE(callmgr::openWatchdog(options, watchdog));
    callmgr::feedWatchdog(watchdog);
    callmgr::feedWatchdog(watchdog);
    char bytes[9] = {};
    ASSERT_EQ(read(fds[0], bytes, 8), 8);
    // One feed is four bytes, "123" and its terminator. The explicit length 8 is needed because a
    // string built from the literal alone would stop at the first zero.
    EXPECT_EQ(std::string(bytes, 8), std::string("123\0"
                                                 "123\0",
                                                 8));
    // The interval is 400 ms for each second of the period, two fifths of it: 10 s gives 4000 ms.
    EXPECT_EQ(callmgr::watchdogIntervalMs(10), 4000u);
    EXPECT_EQ(callmgr::watchdogIntervalMs(60), 24000u);
    EXPECT_EQ(callmgr::watchdogIntervalMs(100000), 40000000u);
    // No period: no feeding.
    watchdog.period = 0;
    callmgr::feedWatchdog(watchdog);
    // The write end is still open, so a blocking read of the empty pipe would hang; non-blocking,
    // it returns -1, which shows that nothing was written.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    EXPECT_EQ(read(fds[0], bytes, 8), -1);
    close(fds[0]);
    close(fds[1]);
}

TEST(Watchdog, FeedsThroughAFifoAndSurvivesItsReaderGoing) {
    onu::testing::TempDir dir;
    const std::string path = (dir / "wdt").string();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    int reader = -1;
    // Opening a FIFO for reading blocks until a writer opens it, so the reader needs its own
    // thread while openWatchdog opens the other end.
    std::thread opener([&] { reader = open(path.c_str(), O_RDONLY); });
    WatchdogOptions options;
    std::string error;
    ASSERT_TRUE(parse({"-wdt_fifo", path.c_str(), "10"}, options, error)) << error;
    callmgr::Watchdog watchdog;
    ASSERT_TRUE(callmgr::openWatchdog(options, watchdog));
    // The join also makes the reader's descriptor, set in the thread, ready for use here.
    opener.join();
    callmgr::feedWatchdog(watchdog);
    char bytes[4];
    ASSERT_EQ(read(reader, bytes, 4), 4);
    EXPECT_EQ(std::string(bytes, 4), std::string("123\0", 4));
    close(reader);
    // Writing with no reader left raises SIGPIPE, which would end the process by default; ignored,
    // the write fails with an error instead.
    signal(SIGPIPE, SIG_IGN);
    callmgr::feedWatchdog(watchdog);  // EPIPE: logged, not fatal
    EXPECT_TRUE(watchdog.failed);
    close(watchdog.fd);
}

TEST(Watchdog, MissingFifoIsReported) {
    WatchdogOptions options;
    // The options are filled in directly, so the failure comes from opening the path and not from
    // the parser.
    options.kind = Kind::fifo;
    options.path = "/nonexistent/wdt";
    options.period = 10;
    callmgr::Watchdog watchdog;
    EXPECT_FALSE(callmgr::openWatchdog(options, watchdog));
}

}  // namespace
