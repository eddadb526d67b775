// The ring test tool as a process against the voice library stand-in on the virtual
// clock: each case scripts the handsets, ends the run with the script's `end`, and reads
// the library calls (and the fake reg's lines) from the journal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "onu/testing/temp_root.h"
#include "voicesim/testing.h"

namespace {

namespace fs = std::filesystem;
using voicesim::testing::readLines;
using voicesim::testing::runProcess;

// Runs the tool on scripted handset moves and compares the whole journal, times and order
// included, with an expected list. Small helpers build the journal lines as exact JSON text, so a
// change in field order or spacing breaks the comparison. The case table pairs each script with
// the calls it must cause, and the first test adds the set-up lines in front. Two more tests cover
// command lines that end before the ports are touched and a `reg` command that cannot be found.
const std::string kProgram = RINGTEST_PATH;

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // feature word and clock start
    const char* script;
    // Must agree with the feature settings in env, because the expected set-up lines are built
    // from both.
    std::vector<int> ports;          // the FXS ports the tool sets up
    std::vector<std::string> calls;  // the journal after the set-up
};

// What the tool does first: the feature word, then each FXS port set up.
std::vector<std::string> setUp(const std::vector<int>& ports, const std::string& word1) {
    // Set-up is expected at time 0, before the virtual clock has moved. word1 is passed in because
    // it varies with the case's port settings.
    std::vector<std::string> lines{R"({"t":0,"call":"vnh_GetVoIPFeature","word0":517,"word1":)" +
                                   word1 + "}"};
    for (const int ch : ports) {
        const std::string c = std::to_string(ch);
        lines.push_back(R"({"t":0,"call":"vnh_InitDsp","chid":)" + c + "}");
        lines.push_back(R"({"t":0,"call":"vnh_SetFlushFifo","chid":)" + c + "}");
        lines.push_back(R"({"t":0,"call":"vnh_SetDtmfMode","chid":)" + c + R"(,"mode":2})");
    }
    return lines;
}

// In the scripts below, lifting a handset is journalled as code 18 and hanging up as 17. Passes
// that find no event are not expected in the journal.
std::string event(int t, int ch, int code) {
    return R"({"t":)" + std::to_string(t) + R"(,"call":"vnh_GetFxsEvent","chid":)" +
           std::to_string(ch) + R"(,"event":)" + std::to_string(code) + "}";
}

std::string ring(int t, int ch, int on) {
    return R"({"t":)" + std::to_string(t) + R"(,"call":"vnh_SetRingFxs","chid":)" +
           std::to_string(ch) + R"(,"ring":)" + std::to_string(on) + "}";
}

// The channels are fixed because the tool passes 0 and 1 in that order whichever port was lifted
// first.
std::string pcm(int t, int enable) {
    return R"({"t":)" + std::to_string(t) + R"(,"call":"vnh_SetPcmLoopMode","group":0,"enable":)" +
           std::to_string(enable) + R"(,"chid_a":0,"chid_b":1})";
}

// These lines come from the fake command and not the library, so they carry no time; their place
// in the list still checks the order.
std::string reg(const char* args) {
    return std::string(R"({"reg":")") + args + R"("})";
}

// The tool's own loop has no normal end, so the status 0 comes from the script's `end`.
std::string end(int t) {
    return R"({"t":)" + std::to_string(t) + R"(,"call":"end","status":0})";
}

// Both handsets lifted and hung up: 0 off at 1 s, 1 off at 1.5 s, 0 on at 3 s, 1 on at 3.5 s.
constexpr const char* kPair =
    "@1000 hook 0 off\n@1500 hook 1 off\n@3000 hook 0 on\n@3500 hook 1 on\n@4000 end\n";

// The tool makes a pass every 100 ms, and a pass that brings a port a hook event does not also
// ring its partner. With no delay, an off-hook at 1000 therefore rings the other port at 1100.
// With a delay of 70 s the ring comes at 71000, as the elapsed whole seconds reach 70 exactly
// then.
std::vector<Case> cases() {
    // Two cases follow from the port states. In BothLiftedBeforeTheRing both ports are waiting
    // from 2000, so neither finds an idle partner to ring; the hang-up at 8000 resets both, and
    // the one at 8500 causes no call. In RingDisabled the partner counts as rung from the first
    // off-hook, so its own lift connects at once, and the ring-off is sent although no ring was
    // started.
    return {
        {"PcmConnectAndDisconnect",
         {"0"},
         {},
         kPair,
         {0, 1},
         {event(1000, 0, 18), ring(1100, 1, 1), event(1500, 1, 18), ring(1500, 1, 0), pcm(1500, 1),
          event(3000, 0, 17), pcm(3000, 0), event(3500, 1, 17), end(4000)}},
        {"SlicConnectAndDisconnect",
         {"1", "0"},
         {},
         kPair,
         {0, 1},
         {event(1000, 0, 18), ring(1100, 1, 1), event(1500, 1, 18), ring(1500, 1, 0), reg("0 64 0"),
          reg("0 64 2"), reg("1 64 2"), reg("1 64 0"), event(3000, 0, 17), reg("0 64 0"),
          reg("0 64 0"), reg("1 64 2"), reg("1 64 2"), event(3500, 1, 17), end(4000)}},
        // The off-hook comes at second 59 of a minute: the partner still rings 2 s later.
        {"DelayTwoAcrossAMinute",
         {"0", "2"},
         {{"VOICE_CLOCK_START", "1704067258"}},
         "@1000 hook 0 off\n@3500 end\n",
         {0, 1},
         {event(1000, 0, 18), ring(3000, 1, 1), end(3500)}},
        {"DelayOfAMinuteAndMore",
         {"0", "70"},
         {},
         "@1000 hook 1 off\n@72000 end\n",
         {0, 1},
         {event(1000, 1, 18), ring(71000, 0, 1), end(72000)}},
        {"RingDisabled",
         {"0", "99"},
         {},
         "@1000 hook 0 off\n@2000 hook 1 off\n@3000 end\n",
         {0, 1},
         {event(1000, 0, 18), event(2000, 1, 18), ring(2000, 1, 0), pcm(2000, 1), end(3000)}},
        {"BothLiftedBeforeTheRing",
         {"0", "5"},
         {},
         "@1000 hook 0 off\n@2000 hook 1 off\n@8000 hook 1 on\n@8500 hook 0 on\n@9000 end\n",
         {0, 1},
         {event(1000, 0, 18), event(2000, 1, 18), event(8000, 1, 17), ring(8000, 0, 0),
          event(8500, 0, 17), end(9000)}},
        {"CallerHangsUpWhileThePartnerRings",
         {"0"},
         {},
         "@1000 hook 0 off\n@2000 hook 0 on\n@2500 hook 1 off\n@3000 end\n",
         {0, 1},
         {event(1000, 0, 18), ring(1100, 1, 1), event(2000, 0, 17), ring(2000, 1, 0),
          event(2500, 1, 18), ring(2600, 0, 1), end(3000)}},
        {"EitherHangUpDisconnects",
         {"0"},
         {},
         "@1000 hook 0 off\n@1500 hook 1 off\n@2000 hook 1 on\n@2500 hook 0 on\n@3000 end\n",
         {0, 1},
         {event(1000, 0, 18), ring(1100, 1, 1), event(1500, 1, 18), ring(1500, 1, 0), pcm(1500, 1),
          event(2000, 1, 17), pcm(2000, 0), event(2500, 0, 17), end(3000)}},
        {"OneFxsLineOnly",
         {"0"},
         {{"VOICE_FXS", "1"}},
         "@1000 hook 0 off\n@1500 hook 1 off\n@3000 end\n",
         {0},
         {event(1000, 0, 18), end(3000)}},
        {"FirstFxsChannelOne",
         {"0"},
         {{"VOICE_FXS", "1"}, {"VOICE_FIRST_FXS", "1"}},
         "@1000 hook 1 off\n@1500 hook 0 off\n@3000 end\n",
         {1},
         {event(1000, 1, 18), end(3000)}},
        // ring_delay is read only from exactly two arguments.
        {"ExtraArgumentsLeaveNoDelay",
         {"0", "5", "extra"},
         {},
         "@1000 hook 0 off\n@1500 end\n",
         {0, 1},
         {event(1000, 0, 18), ring(1100, 1, 1), end(1500)}},
    };
}

std::string word1(const std::map<std::string, std::string>& env) {
    const int fxs = env.count("VOICE_FXS") ? std::atoi(env.at("VOICE_FXS").c_str()) : 2;
    const int first =
        env.count("VOICE_FIRST_FXS") ? std::atoi(env.at("VOICE_FIRST_FXS").c_str()) : 0;
    // The count of FXS ports starts at bit 4 and the first FXS channel at bit 9: the default of 2
    // and 0 gives 32, one port gives 16, and one port starting at channel 1 gives 16 + 512 = 528.
    return std::to_string(fxs << 4 | first << 9);
}

TEST(Ringtest, CallsAgainstTheSimulatedLines) {
    onu::testing::TempDir dir;
    // The fake directory comes first so that the tool's PATH search finds the fake `reg` before a
    // real one.
    const std::string path = std::string(RINGTEST_FAKE_BIN) + ":" + std::getenv("PATH");
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A directory per case keeps one case's journal out of the next comparison.
        const fs::path scratch = dir / c.name;
        fs::create_directories(scratch);
        voicesim::testing::writeText(scratch / "script", c.script);
        auto env = c.env;
        env["VOICE_CLOCK"] = "virtual";
        env["VOICE_SCRIPT"] = (scratch / "script").string();
        env["VOICE_JOURNAL"] = (scratch / "journal").string();
        env["PATH"] = path;
        std::vector<std::string> argv{kProgram};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto result = runProcess(argv, env, scratch);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        std::vector<std::string> expected = setUp(c.ports, word1(c.env));
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        // Comparing the full list also catches surplus calls, such as a second ring or a
        // disconnect on the later hang-up.
        EXPECT_EQ(readLines(scratch / "journal"), expected);
    }
}

TEST(Ringtest, UsageAndBadArguments) {
    struct Usage {
        std::vector<std::string> args;
        int status;
        const char* error;  // standard error
    };
    // A numeric mode out of range exits with 0 and an empty standard error, while text that is not
    // a number, or a bad delay, exits with 1. With "-1" the 5 is never looked at.
    const std::vector<Usage> usages = {
        {{}, 0, ""},
        {{"2"}, 0, ""},
        {{"-1", "5"}, 0, ""},
        {{"pcm"}, 1, "ringtest: mode is not a decimal number: 'pcm'\n"},
        {{"1x"}, 1, "ringtest: mode is not a decimal number: '1x'\n"},
        {{"0", "2s"}, 1, "ringtest: ring_delay must be 0 to 98, or 99: '2s'\n"},
        {{"0", "100"}, 1, "ringtest: ring_delay must be 0 to 98, or 99: '100'\n"},
        {{"1", "-3"}, 1, "ringtest: ring_delay must be 0 to 98, or 99: '-3'\n"},
    };
    onu::testing::TempDir dir;
    int n = 0;
    for (const Usage& u : usages) {
        std::vector<std::string> argv{kProgram};
        argv.insert(argv.end(), u.args.begin(), u.args.end());
        SCOPED_TRACE(::testing::PrintToString(u.args));
        // Numbered because the arguments may be empty and so cannot name a directory.
        const fs::path scratch = dir / std::to_string(n++);
        const fs::path journal = scratch / "journal";
        const auto result = runProcess(argv, {{"VOICE_JOURNAL", journal.string()}}, scratch);
        EXPECT_EQ(result.status, u.status);
        EXPECT_EQ(result.err, u.error);
        // The usage text is expected on standard output in the error cases too, with the program
        // name exactly as it was called.
        EXPECT_EQ(result.out, "usage: " + kProgram +
                                  " mode ring_delay\nmode: pcm(0), slic(1)\n"
                                  "ring_delay: 0~98, 99: disable\n");
        EXPECT_FALSE(fs::exists(journal));  // the lines were never touched
    }
}

TEST(Ringtest, MissingRegCommandIsReported) {
    onu::testing::TempDir dir;
    // The 100 ms between the lifts matters. In the pass at 200, port 0 is handled first and rings
    // port 1, so port 1's off-hook finds itself rung and connects. Lifted together, both would
    // only wait and `reg` would not be run.
    voicesim::testing::writeText(dir / "script", "@100 hook 0 off\n@200 hook 1 off\n@300 end\n");
    const auto result = runProcess({kProgram, "1"},
                                   {{"VOICE_CLOCK", "virtual"},
                                    {"VOICE_SCRIPT", (dir / "script").string()},
                                    {"PATH", dir.str()}},
                                   dir / "run");
    EXPECT_EQ(result.status, 0);
    std::string fourFailures;
    // One message for each of the four connect writes, as a failed one does not stop the rest. The
    // script ends before a hang-up, so no disconnect writes add to them.
    for (int i = 0; i < 4; ++i)
        fourFailures += "ringtest: cannot run reg: No such file or directory\n";
    EXPECT_EQ(result.err, fourFailures);
}

}  // namespace
