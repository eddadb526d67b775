// The log's start at a full initialisation and the phone core's display hooks.
#include "callmgr/log_init.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "callmgr/debug_mask.h"
#include "callmgr/log_writer.h"
#include "onu/testing/file_text.h"
#include "onu/testing/scoped_env.h"
#include "onu/testing/temp_root.h"
#include "sipcore/trace.h"

namespace {

namespace fs = std::filesystem;
using onu::testing::readFile;
using onu::testing::ScopedEnv;

// Starts the log through qlx_log_init and observes it from outside: the files under var/log, the
// text on standard error and the trace levels of the protocol core. The fixture leaves a log file
// of an earlier run, so a rotation shows up as that text moving to a numbered file. It also clears
// the size, count and name keys; each test sets the on/off key itself before calling init. The
// display hooks are then checked by changing the global debug mask between calls.
class LogInitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root.path() / "var/log");
        std::ofstream(root.path() / "var/log/pelagon.log") << "earlier run\n";
    }
    std::string init() {
        testing::internal::CaptureStderr();
        // A start that succeeds returns 0 whether or not it begins a new file.
        EXPECT_EQ(qlx_log_init(), 0);
        return testing::internal::GetCapturedStderr();
    }
    onu::testing::TempRoot root;
    ScopedEnv maxNum{"QLX_LOG_FILE_MAX_NUM", std::nullopt};
    ScopedEnv maxSize{"QLX_LOG_FILE_MAX_SIZE", std::nullopt};
    ScopedEnv name{"QLX_NAME", std::nullopt};
};

TEST_F(LogInitTest, EveryStartBeginsANewFileAndSwitchesTheTraceOn) {
    ScopedEnv on("QLX_LOG_ONOFF", std::nullopt);
    // All levels are switched off first, so that finding 0 to 6 on afterwards proves that init did
    // it. Level 7 has to stay off.
    for (int level = 0; level < 8; ++level) sipc_trace_level_off(level);
    EXPECT_EQ(init(), "VoIP QLX LOG is ENABLED!!\n");
    EXPECT_EQ(readFile(root.path() / "var/log/pelagon.log.0"), "earlier run\n");
    for (int level = 0; level < 8; ++level) EXPECT_EQ(sipc_trace_level_get(level), level < 7);

    qlx_log_write(QLX_LOG_CM, "new run\n");
    EXPECT_THAT(readFile(root.path() / "var/log/pelagon.log"), testing::EndsWith("new run\n"));
    // The second start shifts the chain by one: the file in .0 moves to .1 before the current file
    // takes .0, so neither text is lost.
    init();
    EXPECT_THAT(readFile(root.path() / "var/log/pelagon.log.0"), testing::EndsWith("new run\n"));
    EXPECT_EQ(readFile(root.path() / "var/log/pelagon.log.1"), "earlier run\n");
}

TEST_F(LogInitTest, OtherSwitchValuesLogWithoutANewFile) {
    // With the key unset, init announces the log and rotates. The value 2 still logs but does
    // neither: the earlier file stays in place and new lines are appended to it.
    ScopedEnv two("QLX_LOG_ONOFF", "2");
    EXPECT_EQ(init(), "");
    EXPECT_FALSE(fs::exists(root.path() / "var/log/pelagon.log.0"));
    qlx_log_write(QLX_LOG_SLIC, "appended\n");
    EXPECT_THAT(readFile(root.path() / "var/log/pelagon.log"),
                testing::AllOf(testing::StartsWith("earlier run\n"),
                               testing::EndsWith("[SLIC] appended\n")));
}

TEST_F(LogInitTest, DisplayHooksLogThePhoneCoresTexts) {
    ScopedEnv on("QLX_LOG_ONOFF", "1");
    init();
    // 7 leaves out the console bit 8, so the texts go to the log file. With 3, bit 4 is missing
    // too and the text is dropped.
    qlx_debug_mask = 7;
    tessivoc_display_something(nullptr, "Registration on sip:a is successful.\n");
    tessivoc_display_warning(nullptr, "Could not reach the proxy.\n");
    tessivoc_display_url(nullptr, "Contacting", "sip:1001@example.net");
    qlx_debug_mask = 3;
    tessivoc_display_something(nullptr, "dropped\n");
    // The mask is a global of the process, so it is set back to 15 for whatever runs next.
    qlx_debug_mask = 15;

    std::vector<std::string> lines;
    std::istringstream in(readFile(root.path() / "var/log/pelagon.log"));
    // Cuts the time stamp by starting at the tag's bracket. A line without a bracket would make
    // substr throw and so fail the test.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find('[')));
    // Three lines for four calls: the text sent under mask 3 is absent. The check is fatal because
    // the lines are indexed below.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0],
                testing::MatchesRegex(
                    "\\[CM\\] <display_hooks:[0-9]+> Registration on sip:a is successful\\."));
    EXPECT_THAT(lines[1], testing::EndsWith("> Could not reach the proxy."));
    EXPECT_THAT(lines[2], testing::EndsWith("> Contacting: sip:1001@example.net"));
}

}  // namespace
