// Trace emitter: the core's default (standard output), an installed handler with what it
// is given and what it drops, and the level switches.
#include "sipcore/trace.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <string>
#include <vector>

namespace {

// Strings are copied, so what was seen does not depend on the emitter's buffer after the call
// returns.
struct Seen {
    std::string file;
    int line;
    std::string text;
};
// Global because the handler is a pair of plain functions with no argument through which a test
// could pass its own storage.
std::vector<Seen> g_seen;
std::vector<std::string> g_opened;

void record(const char* file, int line, const char* text) {
    g_seen.push_back({file, line, text});
}
void recordOpen(const char* ident, int options, int facility) {
    g_opened.push_back(std::string(ident) + " " + std::to_string(options) + " " +
                       std::to_string(facility));
}

TEST(SipTrace, WithoutHandlerTracesGoToStandardOutput) {
    testing::internal::CaptureStdout();
    // The text's own line end is kept and another is added, hence the two at the end of the
    // expected output.
    sipc_trace_emit("sipc_message_parse", 605, 2, nullptr, "End of header Not found\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "sipc_message_parse,605, End of header Not found\n\n");
}

TEST(SipTrace, InstalledHandlerGetsEachTraceCutToTheBuffer) {
    // Static, because the emitter holds on to the handler's address: the later call that replaces
    // it gets this same pointer back.
    static constexpr sipc_trace_handler kRecorder{record, recordOpen};
    // A handler without functions silences the traces; it does not fall back to standard output.
    static constexpr sipc_trace_handler kDrop{nullptr, nullptr};
    EXPECT_EQ(sipc_trace_set_handler(&kRecorder), nullptr);
    testing::internal::CaptureStdout();
    sipc_trace_emit("ict", 12, 1, nullptr, "trace %d of %s\n", 42, "x");
    // Twice the buffer size, so the text must be cut; one byte goes to the terminator, which
    // leaves SIPC_TRACE_TEXT_MAX - 1 characters.
    const std::string longText(SIPC_TRACE_TEXT_MAX * 2, 'z');
    sipc_trace_emit("f", 2, 1, nullptr, "%s", longText.c_str());
    sipc_trace_start_syslog(7, "sipident");
    EXPECT_EQ(sipc_trace_set_handler(&kDrop), &kRecorder);
    sipc_trace_emit("f", 3, 1, nullptr, "dropped\n");
    // Puts the default back, so no handler stays installed for tests that run afterwards.
    EXPECT_EQ(sipc_trace_set_handler(nullptr), &kDrop);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // The third trace went to the dropping handler, so two remain, and the entries below may be
    // indexed.
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].file, "ict");
    EXPECT_EQ(g_seen[0].line, 12);
    EXPECT_EQ(g_seen[0].text, "trace 42 of x\n");
    EXPECT_EQ(g_seen[1].text, std::string(SIPC_TRACE_TEXT_MAX - 1, 'z'));
    EXPECT_EQ(g_opened, std::vector<std::string>{"sipident " + std::to_string(LOG_PID | LOG_CONS) +
                                                 " " + std::to_string(LOG_DAEMON)});
}

TEST(SipTrace, LevelSwitches) {
    // The number is an exclusive end: 7 switches on levels 0 to 6 and leaves level 7 off until it
    // is switched on by itself.
    sipc_trace_start(7, stdout);
    for (int level = 0; level < 7; ++level) EXPECT_EQ(sipc_trace_level_get(level), 1) << level;
    EXPECT_EQ(sipc_trace_level_get(7), 0);
    sipc_trace_level_off(3);
    EXPECT_EQ(sipc_trace_level_get(3), 0);
    sipc_trace_level_on(7);
    EXPECT_EQ(sipc_trace_level_get(7), 1);
    // Levels outside the range read as off instead of failing.
    EXPECT_EQ(sipc_trace_level_get(8), 0);
    EXPECT_EQ(sipc_trace_level_get(-1), 0);
    // With an exclusive end of 0 no level is left on, not even level 0.
    sipc_trace_set_levels(0);
    EXPECT_EQ(sipc_trace_level_get(0), 0);
}

}  // namespace
