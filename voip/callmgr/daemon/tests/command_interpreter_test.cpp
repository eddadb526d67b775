// The text command interpreter on a whole unit's phone core: calls that cannot be placed end
// in busy tone (and a dialling line in its error state) without a request on the wire, the
// internal call between the lines, the console's proxy, help and IPv6 commands, and texts
// that are no command.
#include "callmgr/command_interpreter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callmgr/line_state.h"
#include "phonecore/call_control.h"
#include "phonecore/calls.h"
#include "phonecore/proxies.h"
#include "phonecore_testing/call_record.h"
#include "phonecore_testing/whole_line.h"

namespace {

using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;
using testing::AllOf;
using testing::HasSubstr;
using namespace std::chrono_literals;

WholeLineOptions unit(int lines) {
    WholeLineOptions options;
    options.lines = lines;
    for (int chid = 0; chid < lines; ++chid) {
        const std::string line = "line" + std::to_string(chid);
        options.settings.push_back(line + ".proxy0.enable=1");
        options.settings.push_back(line + ".proxy0.host=127.0.1.9");
        options.settings.push_back(line + ".proxy0.port=5060");
        options.settings.push_back(line + ".proxy0.user=100" + std::to_string(chid + 1));
        // PCMU, PCMA and G.729 in that order; the other codecs the DSP offers off.
        for (int codec = 0; codec < 8; ++codec)
            options.settings.push_back(line + ".codec_order[" + std::to_string(codec) +
                                       "]=" + std::to_string(codec < 3 ? codec : 23));
    }
    return options;
}

// Hands the interpreter one text as if it came from session ssid of line chid; an ssid of -1
// stands for no session. The tests expect 1 back for refused and unknown texts too, and 0 for
// "quit", so a refusal has to be checked by its effects and not by this result.
int run(WholeLine& line, int chid, int ssid, const std::string& text) {
    return tessivoc_command_run(&line.line(chid), ssid, text.c_str());
}

std::string printed(WholeLine& line, const std::string& text, int ssid = 0) {
    testing::internal::CaptureStdout();
    run(line, 0, ssid, text);
    return testing::internal::GetCapturedStdout();
}

// Counts the starts of tone 17 on one session in the voice journal. The journal keeps the entries
// of earlier steps, so callers compare the count before and after a command.
long busyTones(const WholeLine& line, int chid, int ssid) {
    long count = 0;
    // The fields are searched for as one piece of text, so their order must be that of the
    // journal. Ending on "play":1 leaves out entries that switch the tone off.
    const std::string wanted = "\"chid\":" + std::to_string(chid) +
                               ",\"sid\":" + std::to_string(ssid) + ",\"tone\":17,\"play\":1";
    for (const std::string& entry : line.voiceCalls("vnh_SetPlayTone"))
        if (entry.find(wanted) != std::string::npos) ++count;
    return count;
}

// With one line the unit's own number is 1001, so "call 1001" is a call to itself. It must fail
// inside the unit: busy tone, session back to idle, no call record.
TEST(CommandInterpreter, OwnNumberGivesBusyToneAndTheDiallingErrorState) {
    WholeLine line(unit(1));
    // Each dialling state moves to its error state; a connected line stays connected.
    struct Case {
        int state;
        int after;
    };
    // The cases share one unit, so each round sets both states by hand; the round before has left
    // the session idle.
    for (const Case c : {Case{SYS_STATE_DIAL, SYS_STATE_DIAL_ERROR},
                         Case{SYS_STATE_CONNECT_EDIT, SYS_STATE_CONNECT_EDIT_ERROR},
                         Case{SYS_STATE_FLASH_DIAL, SYS_STATE_FLASH_DIAL_ERROR},
                         Case{SYS_STATE_CONNECT, SYS_STATE_CONNECT}}) {
        SetSysState(0, c.state);
        // Starting from CALLOUT makes the IDLE checked below an effect of the command and not a
        // leftover.
        SetSessionState(0, 1, SS_STATE_CALLOUT);
        const long before = busyTones(line, 0, 1);
        EXPECT_EQ(run(line, 0, 1, "call 1001"), 1);
        EXPECT_EQ(GetSysState(0), c.after) << c.state;
        EXPECT_EQ(GetSessionState(0, 1), SS_STATE_IDLE);
        EXPECT_EQ(busyTones(line, 0, 1), before + 1);
    }
    // The unit's loop runs on for a while, so that a call placed late would still show up in the
    // slot checked next.
    line.pumpFor(200ms);
    EXPECT_EQ(line.line(0).call[1], nullptr);  // nothing was placed
}

TEST(CommandInterpreter, LocalCallIsPlacedOnlyForTheWholeCodeOfALine) {
    WholeLine line(unit(2));
    for (const char* code : {"..3.", "..2", "2.", "..22."}) {
        EXPECT_EQ(run(line, 0, 0, std::string("localcall ") + code), 1);
        EXPECT_EQ(line.line(0).call[0], nullptr) << code;
    }
    run(line, 0, 0, "localcall ..2.");
    EXPECT_NE(line.line(0).call[0], nullptr);
    // Ends the internal call before the unit goes out of scope.
    tessivo_core_terminate_session(&line.line(0), 0, 0);
}

// An ssid of -1 cannot index the line's call slots, so commands that act on a session, the single
// key "5" included, must be turned away before they touch one.
TEST(CommandInterpreter, SessionCommandsWithoutASessionAreRefused) {
    WholeLine line(unit(1));
    for (const char* text : {"call 1002", "localcall ..1.", "answer", "5"}) {
        EXPECT_EQ(run(line, 0, -1, text), 1) << text;
    }
    EXPECT_EQ(line.line(0).call[0], nullptr);
    EXPECT_EQ(line.line(0).call[1], nullptr);
    EXPECT_THAT(line.logText(), HasSubstr("without a session (-1): refused"));
}

TEST(CommandInterpreter, TextsThatAreNoCommandDoNothing) {
    WholeLine line(unit(1));
    // The journal's length is the measure of doing nothing: a tone, ring or key sent for one of
    // these texts would add an entry.
    const std::size_t journal = line.voiceJournal().size();
    for (const char* text : {"", "   ", "q", "c", "a", "hello world", "x 1 2 3"}) {
        EXPECT_EQ(run(line, 0, 0, text), 1) << "'" << text << "'";
    }
    EXPECT_EQ(line.voiceJournal().size(), journal);
    EXPECT_EQ(run(line, 0, 0, "quit"), 0);
    // Blanks before the word and further words after it do not keep "quit" from being recognised.
    EXPECT_EQ(run(line, 0, 0, "  quit now"), 0);
}

TEST(CommandInterpreter, ProxyHelpAndIpv6Commands) {
    WholeLine line(unit(1));
    // Making the line's main proxy the default gives the list its "default one" mark and the index
    // 0 checked further down.
    tessivo_core_set_default_proxy(&line.line(0), line.line(0).main_proxy);
    const std::string list = printed(line, "proxy list");
    EXPECT_THAT(list, HasSubstr("****** Proxy 0 - this is the default one - *******\n"
                                "sip address: sip:127.0.1.9\n"));
    EXPECT_THAT(list, HasSubstr("register: no\nexpires: "));
    // The unit has proxy 0 alone, so 5, 1 and -1 are all out of range. These texts end without a
    // line break, unlike the help texts, and a refused "use" must leave the default at 0.
    EXPECT_EQ(printed(line, "proxy use 5"), "No such proxy.");
    EXPECT_EQ(printed(line, "proxy remove 1"), "No such proxy.");
    EXPECT_EQ(printed(line, "proxy use -1"), "No such proxy.");
    EXPECT_EQ(tessivo_core_default_proxy_index(&line.line(0), nullptr), 0);
    run(line, 0, 0, "proxy unuse");
    // An index of -1 means that no default proxy is set.
    EXPECT_EQ(tessivo_core_default_proxy_index(&line.line(0), nullptr), -1);
    run(line, 0, 0, "proxy use zero");  // no number reads as 0
    EXPECT_EQ(tessivo_core_default_proxy_index(&line.line(0), nullptr), 0);

    EXPECT_THAT(printed(line, "help"), HasSubstr("Commands are:\n call answer terminate"));
    EXPECT_EQ(printed(line, "help quit"), "'quit' or 'q' : exit tessivoc.\n");
    EXPECT_THAT(printed(line, "help proxy"),
                HasSubstr("'proxy unuse' : don't use a default proxy.\n"));
    EXPECT_EQ(printed(line, "help nothing"), "No such command.\n");

    // The order matters here: each status line shows the effect of the command before it, starting
    // from IPv6 switched off.
    EXPECT_EQ(printed(line, "ipv6 status"), "ipv6 use enabled: false\n");
    EXPECT_EQ(printed(line, "ipv6 enable"), "ipv6 use enabled.\n");
    EXPECT_EQ(printed(line, "ipv6 status"), "ipv6 use enabled: true\n");
    EXPECT_EQ(printed(line, "ipv6 disable"), "ipv6 use disabled.\n");
}

// The console's commands that act on the line: a proxy added from the line's blocks and
// dropped again, the call-log listing, "answer2" (always session 1) and single keys.
TEST(CommandInterpreter, ConsoleCommandsActOnTheLine) {
    WholeLine line(unit(1));
    TessivoCore& lc = line.line(0);
    // Counts the proxies by their headings in the printed list, so the check goes through the
    // console's own output.
    const auto proxies = [&] {
        const std::string list = printed(line, "proxy list");
        std::size_t n = 0;
        // Stepping one past each hit keeps find from returning the same heading for ever.
        for (std::size_t at = 0; (at = list.find("****** Proxy ", at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    const std::size_t before = proxies();
    ASSERT_GE(before, 1u);
    run(line, 0, 0, "proxy add");
    EXPECT_EQ(proxies(), before + 1);
    // The added proxy goes to the end, so its index equals the earlier count: with one proxy
    // before, the new one is number 1.
    run(line, 0, 0, "proxy remove " + std::to_string(before));
    EXPECT_EQ(proxies(), before);

    // One ended call: the listing shows its row as the call-log file does.
    EXPECT_EQ(printed(line, "call-logs"), "");
    lc.call[0] =
        phonecore::testing::outgoingCallRecord(&lc, "<sip:1001@192.0.2.1>", "<sip:2001@192.0.2.1>");
    tessivo_core_end_call(&lc, 0);
    // The slot is emptied by hand so that the commands below do not meet the ended call.
    lc.call[0] = nullptr;
    EXPECT_THAT(printed(line, "call-logs"),
                HasSubstr("</td><td>1001</td><td>2001</td><td>Outgoing call</td><td>aborted"));

    // "answer2" answers session 1 whatever session the text comes from.
    run(line, 0, 0, "answer2");
    EXPECT_THAT(line.logText(), HasSubstr("Call null[0][1]"));

    // One key, sent in the session's call through the DSP (RFC 2833).
    struct Key {
        const char* text;
        // In RFC 2833 the star key is event 10 and the hash key event 11. The comma closes the
        // number, so that 1 could not match 10 or 11.
        const char* digit;
    } const keys[] = {{"5", "\"digit\":5,"},
                      {"0", "\"digit\":0,"},
                      {"*", "\"digit\":10,"},
                      {"#", "\"digit\":11,"}};
    for (const Key& key : keys) {
        const std::size_t sent = line.voiceCalls("vnh_SetRtpRfc2833").size();
        run(line, 0, 1, key.text);
        const auto calls = line.voiceCalls("vnh_SetRtpRfc2833");
        // Exactly one new entry means that the last one belongs to this key; stopping here also
        // keeps back() off an empty list.
        ASSERT_EQ(calls.size(), sent + 1) << key.text;
        EXPECT_THAT(calls.back(), AllOf(HasSubstr(key.digit), HasSubstr("\"sid\":1"))) << key.text;
    }
}

}  // namespace
