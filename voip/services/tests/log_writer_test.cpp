// The call manager's log file: categories and line format, rotation by size and count,
// the environment keys, failures and concurrent writers.
#include "callmgr/log_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdarg>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "onu/testing/file_text.h"
#include "onu/testing/scoped_env.h"
#include "onu/testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
using callmgr::LogWriter;
using onu::testing::linesOf;
using onu::testing::readFile;
using onu::testing::ScopedEnv;

// Exercises the log writer with a recording function in place of the real syslog, so that the file
// and the syslog copy of a line can be compared. A line passes from write through the category
// filter to both outputs, and a file that has grown past its size limit is then rotated along the
// numbered suffixes. Settings come from environment keys, which are read when applyEnvironment is
// called, so a test sets its keys before that. The last test uses the C functions instead of a
// writer of its own.
std::vector<std::string> g_syslog;
// Flattens one syslog call into a string such as "142|9:05:03.042 [CM] text", where 142 is
// LOG_LOCAL1 | LOG_INFO. It takes no lock, so the test with two threads relies on the writer to
// make these calls one at a time.
void recordSyslog(int priority, const char* stamp, const char* line) {
    g_syslog.push_back(std::to_string(priority) + "|" + stamp + " " + line);
}

class LogWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The record is a global and outlives the fixture, so lines of the previous test have to
        // be removed.
        g_syslog.clear();
        fs::create_directories(root.path() / "var/log");
    }
    // The writer's set-up from the environment; what it printed.
    static std::string configure(LogWriter& writer) {
        testing::internal::CaptureStderr();
        writer.applyEnvironment();
        return testing::internal::GetCapturedStderr();
    }
    fs::path logPath(const std::string& suffix = "") const {
        return root.path() / ("var/log/pelagon.log" + suffix);
    }

    onu::testing::TempRoot root;
    // The keys of the unit's environment are not the test's.
    ScopedEnv onoff{"QLX_LOG_ONOFF", std::nullopt};
    ScopedEnv maxNum{"QLX_LOG_FILE_MAX_NUM", std::nullopt};
    ScopedEnv maxSize{"QLX_LOG_FILE_MAX_SIZE", std::nullopt};
    ScopedEnv name{"QLX_NAME", std::nullopt};
};

// Turns a normal argument list into the va_list that the function under test takes. The list may
// not be used after va_end, so the result is stored first.
int chanPrintf(unsigned mask, int chid, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = qlx_log_chan_vprintf(mask, chid, format, args);
    va_end(args);
    return result;
}

// The hour has one or two digits, while minutes, seconds and milliseconds have a fixed width, as
// in 9:05:03.042.
const std::string kStamp = R"(\d{1,2}:\d\d:\d\d\.\d\d\d)";

// A line of the file: the time stamp, then `rest` (tag and text) literally.
bool isLogLine(const std::string& line, const std::string& rest) {
    // Only the stamp is matched as a pattern. The rest is captured and compared as plain text, so
    // the brackets in a tag need no escaping. The match refers into `line`, which must outlive it.
    std::smatch match;
    return std::regex_match(line, match, std::regex(kStamp + "(.*)")) && match[1] == rest;
}

TEST_F(LogWriterTest, KeepsTheEnabledCategoriesWithTimeStampAndTag) {
    struct Case {
        unsigned mask;
        const char* tag;  // none: nothing is written
    };
    // Of the four lowest bits exactly one must be set. 3 and 6 have two and write nothing, 16 and
    // 32 have none; 20 is 16 + 4 and 0x102 is 256 + 2, where the higher bit is ignored and the low
    // one picks the tag.
    const Case cases[] = {
        {1, "[SLIC]"}, {2, "[SIPC]"}, {4, "[CM]"},       {8, "[VOIP_MISC]"},
        {0, nullptr},  {16, nullptr}, {32, nullptr},     {3, nullptr},
        {6, nullptr},  {20, "[CM]"},  {0x102, "[SIPC]"},
    };
    LogWriter writer(recordSyslog);
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        const std::string text = "mask " + std::to_string(c.mask) + "\n";
        writer.write(c.mask, text.c_str());
        if (c.tag) expected.push_back(std::string(c.tag) + " mask " + std::to_string(c.mask));
    }
    const std::vector<std::string> lines = linesOf(readFile(logPath()));
    // Equal counts also show that the masks without a tag wrote nothing. They are fatal because
    // both lists are indexed by the same i.
    ASSERT_EQ(lines.size(), expected.size());
    ASSERT_EQ(g_syslog.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // No blank between the time stamp and the tag, one between the tag and the text.
        EXPECT_TRUE(isLogLine(lines[i], expected[i])) << lines[i];
        // syslog gets "<stamp> <tag> <text>" at LOG_LOCAL1 | LOG_INFO.
        EXPECT_EQ(g_syslog[i], std::to_string(LOG_LOCAL1 | LOG_INFO) + "|" +
                                   lines[i].substr(0, lines[i].find('[')) + " " + expected[i] +
                                   "\n");
    }
}

TEST_F(LogWriterTest, RotatesBySizeKeepingTheHighestSuffix) {
    ScopedEnv size("QLX_LOG_FILE_MAX_SIZE", "1");
    // The number is the highest suffix, not the number of files: 2 allows .0, .1 and .2 besides
    // the current file.
    ScopedEnv count("QLX_LOG_FILE_MAX_NUM", "2");
    LogWriter writer(recordSyslog);
    EXPECT_EQ(configure(writer), "QLX_LOG_FILE_MAX_NUM is 2\nQLX_LOG_FILE_MAX_SIZE is 1\n");

    // About 9 lines a file: 60 lines rotate several times.
    const std::string filler(100, 'x');
    for (int i = 0; i < 60; ++i) {
        writer.write(QLX_LOG_CM, ("line " + std::to_string(i) + " " + filler + "\n").c_str());
    }
    EXPECT_FALSE(fs::exists(logPath(".3")));
    std::vector<int> numbers;
    // Oldest file first, so that the line numbers can be collected in the order in which they were
    // written.
    for (const char* suffix : {".2", ".1", ".0", ""}) {
        ASSERT_TRUE(fs::exists(logPath(suffix))) << suffix;
        std::string text = readFile(logPath(suffix));
        if (*suffix) {
            // A rotated file ends with the marker right after the line that passed 1 KB.
            ASSERT_TRUE(text.ends_with("QLX LOG ROTATED!\n")) << suffix;
            // Removes the marker, 16 characters and a newline, so that the size is the one the
            // writer saw before it rotated.
            text.resize(text.size() - 17);
            // Finds where the last line begins. The search starts before the final newline and so
            // stops at the end of the line before; with a single line rfind gives npos, and adding
            // 1 wraps to 0.
            const std::size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
            // Together the two limits fix the moment of rotation: the file was still within 1024
            // bytes before its last line and above it afterwards.
            EXPECT_GT(text.size(), 1024u);
            EXPECT_LE(lastLine, 1024u);
        }
        for (const std::string& line : linesOf(text)) {
            numbers.push_back(std::stoi(line.substr(line.find("line ") + 5)));
        }
    }
    // The kept files hold the latest lines, in order, without a gap.
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), 59);
    for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
}

TEST_F(LogWriterTest, NewFileAtEveryStartRotatesWithoutComplaint) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the rotation renames the file.
    std::ofstream(logPath()) << "old run\n";
    LogWriter writer(recordSyslog);
    testing::internal::CaptureStderr();
    EXPECT_EQ(writer.startNewFile(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readFile(logPath(".0")), "old run\n");
    // Rotation only moves files away. The new log file appears with the first write.
    EXPECT_FALSE(fs::exists(logPath()));

    writer.write(QLX_LOG_CM, "new run\n");
    EXPECT_THAT(readFile(logPath()), testing::EndsWith("[CM] new run\n"));
}

TEST_F(LogWriterTest, RenameFailureIsReportedAndTheOthersStillRun) {
    // path.3 cannot replace the oldest slot, a folder with content.
    fs::create_directories(logPath(".4") / "busy");
    // With the default settings .4 is the highest suffix. A file cannot be renamed over a
    // directory, so the step from .3 to .4 fails, while .0 to .1 and current to .0 must still
    // happen.
    std::ofstream(logPath(".3")) << "three\n";
    std::ofstream(logPath(".0")) << "zero\n";
    std::ofstream(logPath()) << "current\n";
    LogWriter writer(recordSyslog);
    testing::internal::CaptureStderr();
    // The return value reports the failure even though the later renames succeed.
    EXPECT_EQ(writer.rotate(), -1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("(err="));
    EXPECT_EQ(readFile(logPath(".1")), "zero\n");
    EXPECT_EQ(readFile(logPath(".0")), "current\n");
}

TEST_F(LogWriterTest, LogNameFromTheEnvironmentStaysInTheLogFolder) {
    struct Case {
        const char* name;
        const char* path;
    };
    // A name containing a slash falls back to the default. ".." has no slash, and with the
    // extension added it is the ordinary file name "...log", so it is kept.
    const Case cases[] = {
        {"voice", "/var/log/voice.log"},
        {"../../etc/passwd", "/var/log/pelagon.log"},
        {"sub/dir", "/var/log/pelagon.log"},
        {"..", "/var/log/...log"},
    };
    for (const Case& c : cases) {
        ScopedEnv qlxName("QLX_NAME", c.name);
        LogWriter writer(recordSyslog);
        const std::string said = configure(writer);
        // The setting holds the path without the temporary root, although the files themselves
        // appear below that root.
        EXPECT_EQ(writer.settings().path, c.path) << c.name;
        EXPECT_THAT(said, testing::HasSubstr(c.path)) << said;
    }

    ScopedEnv qlxName("QLX_NAME", "voice");
    LogWriter writer(recordSyslog);
    configure(writer);
    // Writing and rotating both have to use the configured name; a default path left in either
    // would create or miss a file.
    writer.write(QLX_LOG_SLIC, "hook\n");
    writer.startNewFile();
    EXPECT_TRUE(fs::exists(root.path() / "var/log/voice.log.0"));
    EXPECT_FALSE(fs::exists(logPath()));
}

TEST_F(LogWriterTest, NumbersBeyondReasonAreKeptWithinBounds) {
    // The count is the largest 32-bit int, and the size does not fit in 64 bits. Both have to end
    // at the writer's limits instead of wrapping to a small or negative number.
    ScopedEnv count("QLX_LOG_FILE_MAX_NUM", "2147483647");
    ScopedEnv size("QLX_LOG_FILE_MAX_SIZE", "99999999999999999999");
    // This is 2 to the power 32, whose low 32 bits are zero. Cut down to an int it would read as 0
    // and switch the log off.
    ScopedEnv on("QLX_LOG_ONOFF", "4294967296");
    LogWriter writer(recordSyslog);
    configure(writer);
    EXPECT_EQ(writer.settings().maxNum, LogWriter::kMaxRotationSuffix);
    EXPECT_EQ(writer.settings().maxSizeKb, LogWriter::kMaxSizeKb);
    EXPECT_NE(writer.settings().onoff, 0);
    writer.write(QLX_LOG_CM, "still logging\n");
    // Rotation walks the suffixes, so this call also shows that the bounded count keeps it finite
    // and working.
    EXPECT_EQ(writer.rotate(), 0);
    EXPECT_TRUE(fs::exists(logPath(".0")));
}

TEST_F(LogWriterTest, SwitchedOffWritesNoFileAndNoSyslog) {
    ScopedEnv off("QLX_LOG_ONOFF", "0");
    LogWriter writer(recordSyslog);
    writer.applyEnvironment();
    writer.write(QLX_LOG_CM, "nothing\n");
    EXPECT_FALSE(fs::exists(logPath()));
    EXPECT_TRUE(g_syslog.empty());
}

TEST_F(LogWriterTest, UnopenableFileStillReachesSyslogAndIsRetried) {
    // Without the folder the log file cannot be created, so the open fails.
    fs::remove_all(root.path() / "var/log");
    LogWriter writer(recordSyslog);
    testing::internal::CaptureStderr();
    writer.write(QLX_LOG_CM, "first\n");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::StartsWith("Could not open file"));
    // The syslog copy does not depend on the file: the line arrives although the open failed.
    EXPECT_EQ(g_syslog.size(), 1u);

    fs::create_directories(root.path() / "var/log");
    // The failure is not remembered. Once the folder exists, the next write opens the file without
    // any call in between.
    writer.write(QLX_LOG_CM, "second\n");
    EXPECT_THAT(readFile(logPath()), testing::EndsWith("[CM] second\n"));
    EXPECT_EQ(g_syslog.size(), 2u);
}

TEST_F(LogWriterTest, ConcurrentWritersKeepEveryLineWholeAcrossRotations) {
    ScopedEnv size("QLX_LOG_FILE_MAX_SIZE", "4");
    // 3000 lines of about 42 bytes are roughly 126 KB, or some 31 files of 4 KB. The count has to
    // stay well above that, or old lines would be deleted and the final total would be too low.
    ScopedEnv count("QLX_LOG_FILE_MAX_NUM", "200");
    LogWriter writer(recordSyslog);
    configure(writer);

    constexpr int kLines = 1500;
    auto writeLines = [&writer](char who) {
        for (int i = 0; i < kLines; ++i) {
            writer.write(
                QLX_LOG_SIPC,
                (std::string(1, who) + " " + std::to_string(i) + " some trace text\n").c_str());
        }
    };
    std::thread a(writeLines, 'a');
    std::thread b(writeLines, 'b');
    // Both threads must have finished before the files are read, otherwise lines could still be
    // moving between them.
    a.join();
    b.join();

    std::set<std::string> seen;
    const std::regex whole(kStamp + R"(\[SIPC\] ([ab] \d+) some trace text)");
    for (const auto& entry : fs::directory_iterator(root.path() / "var/log")) {
        for (const std::string& line : linesOf(readFile(entry.path()))) {
            if (line == "QLX LOG ROTATED!") continue;
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, whole)) << line;
            // insert reports false for a line already seen, so a line written twice is caught here
            // and a lost one by the total below.
            EXPECT_TRUE(seen.insert(match[1]).second) << "twice: " << line;
        }
    }
    EXPECT_EQ(seen.size(), 2u * kLines);
}

TEST_F(LogWriterTest, ProcessLogFormatsThroughTheCFunctions) {
    qlx_log_printf(QLX_LOG_CM, "x=%d\n", 5);
    // The DSP category is not among those written, so this call adds no line, and three lines are
    // expected from four calls.
    qlx_log_write(QLX_LOG_DSP, "never\n");
    chanPrintf(QLX_LOG_CM, 1, "x=%d\n", 5);
    // The limit of 5999 characters counts from the tag. "[SLIC] " takes 7 and "[CH0] " takes 6, so
    // 5986 of the 7000 letters remain.
    chanPrintf(QLX_LOG_SLIC, 0, "%s", std::string(7000, 'a').c_str());
    const std::vector<std::string> lines = linesOf(readFile(logPath()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(isLogLine(lines[0], "[CM] x=5")) << lines[0];
    EXPECT_TRUE(isLogLine(lines[1], "[CM] [CH1] x=5")) << lines[1];
    // A message longer than the line buffer is cut, never overrun.
    EXPECT_TRUE(isLogLine(lines[2], "[SLIC] [CH0] " + std::string(5999 - 7 - 6, 'a')))
        << lines[2].size();
}

}  // namespace
