// The phone core's utility layer: the leveled log's routing by debug mask, formatting
// into new strings, the text buffer's growth, the log handler and the small helpers.
#include "phonecore/uglib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "callmgr/debug_mask.h"
#include "callmgr/log_writer.h"
#include "onu/testing/file_text.h"
#include "onu/testing/sanitizer.h"
#include "onu/testing/temp_root.h"
#include "sipcore/alloc.h"
#include "voicesim.h"

namespace {

namespace fs = std::filesystem;
using onu::testing::kAddressSanitizer;
using onu::testing::readFile;

// The log file's lines without their time stamps.
std::vector<std::string> loggedLines(const fs::path& root) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(root / "var/log/pelagon.log"));
    // The stamp's length does not matter, as each line is cut at its first '['. A line without one
    // makes substr throw, which fails the test.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find('[')));
    return lines;
}

// The voice library's printer calls, as the stand-in's journal records them.
std::vector<std::string> printerCalls(const fs::path& journal) {
    std::vector<std::string> calls;
    std::istringstream in(readFile(journal));
    for (std::string line; std::getline(in, line);) {
        // Entries of other calls are skipped, and whatever precedes the "call" key is dropped, so
        // expected texts can start at that key.
        const std::size_t call = line.find("\"call\":\"vnh_Print\"");
        if (call != std::string::npos) calls.push_back(line.substr(call));
    }
    return calls;
}

// Gives each test its own root with a fresh log file and voice journal. The debug mask and the
// VOICE_JOURNAL variable are process-wide, so TearDown sets the mask to 15 and removes the
// variable to keep one test's routing out of the next.
class SipLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root.path() / "var/log");
        callmgr::processLog().startNewFile();
        setenv("VOICE_JOURNAL", journal.c_str(), 1);
        voicesim_reset();
    }
    void TearDown() override {
        qlx_debug_mask = 15;
        unsetenv("VOICE_JOURNAL");
        voicesim_reset();
    }
    // Call it after the last message of a test, since it closes the journal before reading it.
    std::vector<std::string> printed() {
        voicesim_reset();  // closes the journal
        return printerCalls(journal);
    }
    onu::testing::TempRoot root;
    // Initialized from root, so it must stay declared after it.
    const fs::path journal = root.path() / "voice.jsonl";
};

// The log file is read again after each case and compared with all lines expected so far, so a
// message that is late, missing or logged when it should not be fails at its own case. The
// printer's journal is compared once at the end, because reading it closes it.
TEST_F(SipLogTest, RoutesEachMessageByTheDebugMask) {
    struct Case {
        int mask;
        int level;
        const char* text;
        const char* out;     // standard output
        const char* logged;  // the log line, or none
        int printerLevel;    // the voice library printer's level, or -1: not printed
    };
    const Case cases[] = {
        // Console bit: printed exactly as formatted, whatever the level; nothing logged.
        {15, QLX_LOG_INFO, "hello\n", "hello\n", nullptr, -1},
        {15, QLX_LOG_ERROR, "bad", "bad", nullptr, -1},
        {8, QLX_LOG_INFO, "only console\n", "only console\n", nullptr, -1},
        // The voice library's printer and the log file under [CM], with the source name and
        // line; errors also on the console.
        {7, QLX_LOG_ERROR, "x\n", "ERROR: must check x\n\n", "[CM] <tessivocore:605> x", 0},
        {7, QLX_LOG_WARNING, "w\n", "", "[CM] <tessivocore:605> w", 1},
        {7, QLX_LOG_INFO, "i\n", "", "[CM] <tessivocore:605> i", 2},
        // Levels outside the mask vanish.
        {3, QLX_LOG_INFO, "gone\n", "", nullptr, -1},
        {3, QLX_LOG_WARNING, "kept\n", "", "[CM] <tessivocore:605> kept", 1},
        {0, QLX_LOG_ERROR, "gone\n", "", nullptr, -1},
    };
    std::vector<std::string> expectedPrinter;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        qlx_debug_mask = c.mask;
        testing::internal::CaptureStdout();
        // The fixed path and line number make the log prefix predictable: folders and extension
        // fall away, leaving "<tessivocore:605>".
        qlx_sip_log("voip/phonecore/src/tessivocore.cpp", 605, "tessivo_core_iterate", c.level,
                    "%s", c.text);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.mask << " " << c.text;
        if (c.logged) expected.push_back(c.logged);
        EXPECT_EQ(loggedLines(root.path()), expected) << c.mask << " " << c.text;
        if (c.printerLevel >= 0) {
            std::string text = c.text;
            // The journal shows a line feed as a backslash and an "n", so the expected text is
            // rewritten the same way. A case with a printer level must therefore contain a line
            // feed, or replace throws.
            text.replace(text.find('\n'), 1, "\\n");
            expectedPrinter.push_back(
                "\"call\":\"vnh_Print\",\"level\":" + std::to_string(c.printerLevel) +
                ",\"module\":\"SIP\",\"text\":\"" + text + "\"}");
        }
    }
    EXPECT_EQ(printed(), expectedPrinter);
}

// The 3001 characters are cut to 1023 with a line feed as the last one. Putting the source prefix
// in front makes the text too long again, so it is cut a second time in the same way. Finding two
// lines shows that the line feed survived both cuts and "after" did not join the long message.
TEST_F(SipLogTest, LongMessagesAreCutAndKeepTheirLineEnd) {
    qlx_debug_mask = 7;
    const std::string longText(3000, 'a');
    QLX_SIP_LOG(QLX_LOG_INFO, "%s\n", longText.c_str());
    QLX_SIP_LOG(QLX_LOG_INFO, "after\n");
    const std::vector<std::string> lines = loggedLines(root.path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], testing::StartsWith("[CM] <uglib_test:"));
    // Allows 1024 for the cut text and 5 for "[CM] ".
    EXPECT_LT(lines[0].size(), 1024u + 5);
    EXPECT_THAT(lines[1], testing::EndsWith("> after"));
}

// Allocation hooks that record the sizes asked for and can refuse.
std::vector<std::string> g_calls;
// Makes both the alloc and the realloc hook return null. Each records its request before refusing,
// so failed attempts show up in g_calls too, and a refused realloc leaves the old block valid, as
// the C library's does.
bool g_refuseUgAlloc = false;
void* recordUgAlloc(std::size_t size) {
    g_calls.push_back("alloc " + std::to_string(size));
    return g_refuseUgAlloc ? nullptr : std::malloc(size);
}
void* recordRealloc(void* memory, std::size_t size) {
    g_calls.push_back("realloc " + std::to_string(size));
    return g_refuseUgAlloc ? nullptr : std::realloc(memory, size);
}
void recordRelease(void* memory) {
    g_calls.push_back("release");
    std::free(memory);
}

// Routes the SIP allocation hooks through the recorders, so tests can check the exact order and
// size of requests. TearDown also puts the default log handler back, because a test may have
// installed one whose user data is a local array.
class UglibTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_calls.clear();
        g_refuseUgAlloc = false;
        sipc_alloc_hooks_set(recordUgAlloc, recordRealloc, recordRelease);
    }
    void TearDown() override {
        sipc_alloc_hooks_set(nullptr, nullptr, nullptr);
        ug_log_set_handler(nullptr, 0, ug_log_default_handler, nullptr);
    }
};

// Three paths are covered: 150 characters miss the first 100 bytes and need one realloc to 151, a
// short text stays in the first block, and a refused first allocation gives null without any
// formatting.
TEST_F(UglibTest, FormattedStringsGrowFromTheirFirstHundredBytes) {
    const std::string text(150, 'y');
    char* formatted = ug_strdup_printf("%s", text.c_str());
    ASSERT_NE(formatted, nullptr);
    EXPECT_EQ(formatted, text);
    sipc_mem_release(formatted);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"alloc 100", "realloc 151", "release"}));

    g_calls.clear();
    formatted = ug_strdup_printf("%d-%s", 42, "short");
    EXPECT_STREQ(formatted, "42-short");
    sipc_mem_release(formatted);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"alloc 100", "release"}));

    g_refuseUgAlloc = true;
    EXPECT_EQ(ug_strdup_printf("%s", "no memory"), nullptr);
}

// Follows the size arithmetic: 40 characters do not fit 40 bytes beside the terminator, so the
// block becomes 40 + 40 = 80, and the following '!' fits without a realloc.
TEST_F(UglibTest, TextBufferGrowsByWhatIsAppended) {
    ug_string* empty = ug_string_new(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->allocated_len, 40u);
    EXPECT_EQ(empty->len, 0u);
    EXPECT_STREQ(empty->str, "");
    g_calls.clear();
    ug_string_append(empty, std::string(40, 'z').c_str());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"realloc 80"}));
    EXPECT_EQ(empty->allocated_len, 80u);
    EXPECT_EQ(empty->len, 40u);
    ug_string_append_c(empty, '!');
    EXPECT_EQ(empty->allocated_len, 80u);
    EXPECT_EQ(std::string(empty->str), std::string(40, 'z') + "!");
    EXPECT_EQ(ug_string_free(empty, 1), nullptr);

    ug_string* buffer = ug_string_new("abc");
    EXPECT_EQ(buffer->allocated_len, 4u);
    // The explicit count carries the zero byte along, where a strlen would stop after "d". The
    // block grows from 4 to 4 + 3 = 7 bytes, which is six characters and the terminator.
    ug_string_append_len(buffer, "d\0e", 3);  // bytes, not a text
    EXPECT_EQ(buffer->allocated_len, 7u);
    EXPECT_EQ(buffer->len, 6u);
    EXPECT_EQ(std::string(buffer->str, buffer->len), std::string("abcd\0e", 6));
    EXPECT_EQ(buffer->str[buffer->len], '\0');

    // A buffer that cannot grow keeps what it had.
    g_refuseUgAlloc = true;
    // Six characters plus four exceed the 7 bytes, so this append has to ask for a realloc and
    // meets the refusal.
    ug_string_append(buffer, "more");
    EXPECT_EQ(buffer->len, 6u);
    g_refuseUgAlloc = false;

    char* text = ug_string_free(buffer, 0);
    // The length is given because the text contains a zero byte. The record is gone by now, and
    // the text is the test's to release.
    EXPECT_EQ(std::string(text, 6), std::string("abcd\0e", 6));
    sipc_mem_release(text);
}

std::vector<std::string> g_handled;
// A null message is written as "(null)", but domain and user_data go straight into strings and
// must not be null.
void recordHandler(const char* domain, int level, const char* message, void* user_data) {
    g_handled.push_back(std::string(domain) + "/" + std::to_string(level) + "/" +
                        (message ? message : "(null)") + "/" + static_cast<const char*>(user_data));
}

TEST_F(UglibTest, LogHandlerPrintsOrHandsOverTheMessage) {
    char* printed = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&printed, &size);
    ug_log_default_handler("core", UG_LOG_LEVEL_WARNING, "text", out);
    ug_log_default_handler("core", UG_LOG_LEVEL_MESSAGE, "text", out);
    ug_log_default_handler("core", 8, "text", out);
    // The stream's buffer pointer is only dependable after a flush or close, so closing comes
    // before the comparison. The C library allocated that buffer, hence std::free instead of the
    // SIP hooks.
    std::fclose(out);
    EXPECT_STREQ(printed, "core-warning:text\ncore-message:text\ncore-(unknown log type):text\n");
    std::free(printed);

    // The last handler installed serves every domain.
    char tag[] = "data";
    g_handled.clear();
    // Registered for another domain and for warnings only, yet both "core" messages below must
    // reach it, the first of them with level 32.
    ug_log_set_handler("other", UG_LOG_LEVEL_WARNING, recordHandler, tag);
    ug_log("core", UG_LOG_LEVEL_MESSAGE, "n=%d", 3);
    g_refuseUgAlloc = true;
    ug_log("core", UG_LOG_LEVEL_WARNING, "lost");
    EXPECT_EQ(g_handled, (std::vector<std::string>{"core/32/n=3/data", "core/16/(null)/data"}));
}

// The error pointer starts at a recognizable address to show that ug_error_warn does not write to
// it. The vector is a local array, so exactly two releases are expected: one per text and none for
// the array.
TEST_F(UglibTest, WarningsAndVectors) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ug_warning("enum", 16, "bad %s", "answer"), 0);
    void* error = &g_calls;
    ug_error_warn(&error, 1, 2, "spawn failed (%d)", 5);
    EXPECT_EQ(error, &g_calls);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning:bad answer\nWarning:spawn failed (5)\n");

    char* vector[] = {ug_strdup_printf("a"), ug_strdup_printf("b"), nullptr};
    // Drops the two allocations made while building the vector, leaving only the releases to
    // compare.
    g_calls.clear();
    ug_strfreev(vector);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"release", "release"}));
}

// The limit of 100 bytes includes the terminator. The temporary folder's path fits, while two
// nested names of 60 characters exceed it on their own, so getcwd fails and the result is null.
TEST_F(UglibTest, CurrentDirectoryInAHundredBytes) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "the sanitizer runtime brings its own get_current_dir_name";
    onu::testing::TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    char* current = get_current_dir_name();
    ASSERT_NE(current, nullptr);
    // getcwd reports the path with symbolic links resolved, so the expected side has to be
    // canonical too.
    EXPECT_EQ(fs::path(current), fs::canonical(dir.path()));
    sipc_mem_release(current);
    EXPECT_EQ(g_calls.back(), "release");
    EXPECT_THAT(g_calls, testing::Contains("alloc 100"));

    const fs::path deep = dir.path() / std::string(60, 'd') / std::string(60, 'e');
    fs::create_directories(deep);
    fs::current_path(deep);
    EXPECT_EQ(get_current_dir_name(), nullptr);
    // The working directory belongs to the whole process, so later tests need the earlier one
    // back.
    fs::current_path(before);
}

}  // namespace
