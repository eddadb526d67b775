// wdt_listen as a process: feeds and bad bytes through a FIFO with their times, a gap in
// the feeding of an inherited pipe, and refused command lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "onu/testing/child_process.h"
#include "onu/testing/file_text.h"
#include "onu/testing/temp_root.h"

namespace {

using namespace std::chrono_literals;
using onu::testing::ChildProcess;

void writeAll(int fd, std::string_view bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The first word of each line and the number after it.
std::vector<std::string> kinds(const std::string& out) {
    std::vector<std::string> words;
    for (const std::string& line : onu::testing::linesOf(out))
        words.push_back(line.substr(0, line.find(' ')));
    return words;
}

TEST(WdtListen, PrintsFeedsAndBadBytesFromAFifoUntilTheWriterCloses) {
    onu::testing::TempDir dir;
    const std::string fifo = (dir / "wdt.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ChildProcess listener({WDT_LISTEN_PATH, "--fifo", fifo});
    const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for the listener
    ASSERT_GE(fd, 0);
    writeAll(fd, std::string_view("123\0", 4));
    const std::optional<std::string> firstLine = listener.readLine(5s);
    ASSERT_TRUE(firstLine);
    std::this_thread::sleep_for(50ms);
    writeAll(fd, "XY");
    writeAll(fd, std::string_view("123\0", 4));
    ::close(fd);
    std::string out;
    EXPECT_EQ(listener.finish(&out), 1) << out;  // bad bytes came
    out = *firstLine + "\n" + out;
    const auto lines = onu::testing::linesOf(out);
    ASSERT_EQ(kinds(out), (std::vector<std::string>{"123", "bad", "123"})) << out;
    EXPECT_EQ(lines[1].substr(0, 9), "bad 5859 ");
    const long first = std::stol(lines[0].substr(4));
    const long last = std::stol(lines[2].substr(4));
    EXPECT_GE(last - first, 50) << out;  // milliseconds since start, as read
}

TEST(WdtListen, AGapOverOneAndAHalfPeriodsEndsTheListener) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);  // the read end is inherited by the listener
    ChildProcess listener({WDT_LISTEN_PATH, "--fd", std::to_string(pipeFds[0]), "--period", "200"});
    ::close(pipeFds[0]);
    for (int i = 0; i < 3; ++i) {
        writeAll(pipeFds[1], std::string_view("123\0", 4));
        std::this_thread::sleep_for(50ms);
    }
    // Feeding stops with the pipe still open: the listener must notice by itself (one that
    // waited for the pipe to close would print nothing more, the pipe being held open here).
    std::string out;
    for (std::optional<std::string> line; (line = listener.readLine(60s));) {
        out += *line + "\n";
        if (line->rfind("gap ", 0) == 0) break;
    }
    EXPECT_EQ(kinds(out), (std::vector<std::string>{"123", "123", "123", "gap"})) << out;
    EXPECT_EQ(listener.finish(), 3);
    ::close(pipeFds[1]);
}

TEST(WdtListen, RefusesBadCommandLines) {
    onu::testing::TempDir dir;
    const std::string fifo = (dir / "f").string();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--fifo"},
        {"--fifo", fifo, "--fd", "0"},
        {"--fd", "x"},
        {"--fd", "250"},  // not open
        {"--fifo", fifo, "--period", "0"},
        {"--fifo", fifo, "--duration", "-5"},
        {"--fifo", dir.str()},  // not a FIFO
        {"--fifo", fifo, "--bogus", "1"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {WDT_LISTEN_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto run = onu::testing::runProgram(argv);
        EXPECT_EQ(run.status, 2) << (args.empty() ? "" : args[0]);
    }
}

TEST(WdtListen, DurationEndsAListenerThatNeverGetsAWriter) {
    onu::testing::TempDir dir;
    const auto run = onu::testing::runProgram(
        {WDT_LISTEN_PATH, "--fifo", (dir / "f").string(), "--duration", "100"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

}  // namespace
