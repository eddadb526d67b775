// The command lines that drive the simulated lines: what each command queues, and the
// error each kind of mistake gets.
#include "script_line.h"

#include <gtest/gtest.h>

namespace voicesim {
namespace {

// Two tables drive parseLine: a good row pairs a line with the time mode, milliseconds and
// commands it must give, and a bad row pairs a line with text its error must contain. Good rows
// also need an empty error, and bad rows an empty command list. The last test passes parsed lines
// to dueTime, which works out a due time from that of the line before.
struct Good {
    const char* line;
    TimeMode mode;
    int64_t ms;
    std::vector<Command> commands;
};

// Fields a row leaves out, as in {Op::FaxEnd, 1}, take their defaults and are compared too.
bool same(const Command& a, const Command& b) {
    return a.op == b.op && a.chid == b.chid && a.sid == b.sid && a.value == b.value &&
           a.value2 == b.value2;
}

TEST(ScriptLine, CommandsQueueTheirEvents) {
    // Keys become event codes: "1*#" gives 1, 10 and 11, while the pulse digits "09" give 30 and
    // 39. Numbers may be hexadecimal, so +0x10 is 16 ms, and -1 wraps to 0xffffffff.
    const std::vector<Good> cases = {
        {"hook 0 off", TimeMode::WithPrevious, 0, {{Op::FxsEvent, 0, 0, 18}}},
        {"@250 hook 1 on", TimeMode::Absolute, 250, {{Op::FxsEvent, 1, 0, 17}}},
        {"+0x10 flash 1", TimeMode::Relative, 16, {{Op::FxsEvent, 1, 0, 19}}},
        {"digits 0 1*#",
         TimeMode::WithPrevious,
         0,
         {{Op::FxsEvent, 0, 0, 1}, {Op::FxsEvent, 0, 0, 10}, {Op::FxsEvent, 0, 0, 11}}},
        {"pulse 1 09",
         TimeMode::WithPrevious,
         0,
         {{Op::FxsEvent, 1, 0, 30}, {Op::FxsEvent, 1, 0, 39}}},
        {"fxs 0 -1", TimeMode::WithPrevious, 0, {{Op::FxsEvent, 0, 0, 0xffffffffu}}},
        {"fxo 1 ring", TimeMode::WithPrevious, 0, {{Op::FxoEvent, 1, 0, 22}}},
        {"fxo 1 ringoff", TimeMode::WithPrevious, 0, {{Op::FxoEvent, 1, 0, 23}}},
        {"dsp 0 1 0x400018 8", TimeMode::WithPrevious, 0, {{Op::DspEvent, 0, 1, 0x400018, 8}}},
        {"dsp 0 0 0x40000b", TimeMode::WithPrevious, 0, {{Op::DspEvent, 0, 0, 0x40000b, 0}}},
        {"rfc2833 1 0 0x200005", TimeMode::WithPrevious, 0, {{Op::Rfc2833Event, 1, 0, 0x200005}}},
        {"fax 0 3 0x100023", TimeMode::WithPrevious, 0, {{Op::FaxEvent, 0, 0, 3, 0x100023}}},
        {"faxend 1", TimeMode::WithPrevious, 0, {{Op::FaxEnd, 1}}},
        {"resources 0 busy", TimeMode::WithPrevious, 0, {{Op::Resources, 0, 0, 0}}},
        {"daa 1 fail", TimeMode::WithPrevious, 0, {{Op::Daa, 1, 0, 255}}},
        {"portstatus 1 4", TimeMode::WithPrevious, 0, {{Op::PortStatus, 1, 0, 4}}},
        {"link 0", TimeMode::WithPrevious, 0, {{Op::Link, 0, 0, 0}}},
        {"\t end  3 \r\n", TimeMode::WithPrevious, 0, {{Op::End, 0, 0, 3}}},
        {"# comment", TimeMode::WithPrevious, 0, {}},
        {"   ", TimeMode::WithPrevious, 0, {}},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.line);
        const ParsedLine parsed = parseLine(c.line);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.mode, c.mode);
        EXPECT_EQ(parsed.ms, c.ms);
        // Stops the test on a count mismatch, since the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(parsed.commands.size(), c.commands.size());
        for (std::size_t i = 0; i < c.commands.size(); ++i) {
            EXPECT_TRUE(same(parsed.commands[i], c.commands[i])) << "command " << i;
        }
    }
}

TEST(ScriptLine, MistakesAreNamed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ring 0", "unknown command 'ring'"},
        {"hook 0", "hook: usage: hook <channel> off|on"},
        {"hook 8 off", "hook: channel must be a number from 0 to 7: '8'"},
        {"hook -1 off", "channel must be a number from 0 to 7: '-1'"},
        {"hook 0 up", "hook: expected 'off' or 'on': 'up'"},
        {"digits 0 12a", "digits: not a key: 'a'"},
        {"pulse 0 1*", "pulse: not a pulse digit: '*'"},
        {"dsp 0 2 1", "dsp: session must be a number from 0 to 1: '2'"},
        {"dsp 0 0 0x1g", "dsp: code must be a number"},
        {"fxs 0 4294967296", "fxs: code must be a number"},
        {"end 256", "end: exit status must be a number from 0 to 255: '256'"},
        {"@-5 hook 0 off", "time must be @<ms>"},
        {"+ hook 0 off", "time must be +<ms>"},
        {"@8640000001 hook 0 off", "time must be @<ms>"},
        {"@100", "a time without a command"},
        {std::string(1025, 'x'), "line longer than 1024 characters"},
    };
    for (const auto& [line, error] : cases) {
        SCOPED_TRACE(line.substr(0, 40));
        const ParsedLine parsed = parseLine(line);
        // A substring is enough, so a row may leave out the command prefix or the end of the
        // message.
        EXPECT_NE(parsed.error.find(error), std::string::npos) << parsed.error;
        // One mistake rejects the whole line: "digits 0 12a" must not queue the valid 1 and 2.
        EXPECT_TRUE(parsed.commands.empty());
    }
}

// With the previous line due at 700, no time keeps 700 and +250 gives 950. @100 stays 100,
// although that is earlier than the previous line.
TEST(ScriptLine, TimesFollowThePreviousLine) {
    EXPECT_EQ(dueTime(parseLine("hook 0 off"), 700), 700);
    EXPECT_EQ(dueTime(parseLine("+250 hook 0 off"), 700), 950);
    EXPECT_EQ(dueTime(parseLine("@100 hook 0 off"), 700), 100);
}

}  // namespace
}  // namespace voicesim
