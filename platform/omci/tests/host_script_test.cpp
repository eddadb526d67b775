// The host's script language: faulty lines stop the run with a clear error naming the
// line, after the lines before it ran; values round-trip through rows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "omci_host_run.h"

namespace {

// Runs the host program on short scripts and checks its exit status, output and error text. A
// table of faulty lines drives one parameterised test, which calls runHost directly because it
// needs the non-zero status and the error stream. The script tests after it go through runScript,
// which answers "exit status ..." instead of the output when the run fails, so their text searches
// miss and print the reason.
struct FaultyLine {
    const char* line;
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultyLine; a failing case is then named by its script line.
void PrintTo(const FaultyLine& fault, std::ostream* os) {
    *os << fault.line;
}

// Each error is matched as a substring, so an entry may stop early, as the load one does before
// the loader's own reason. Several values lie just past a limit: 256 for one byte, 0x10000 for a
// 16-bit id, 17 letters for a 16-character text.
const FaultyLine kFaultyLines[] = {
    {"frobnicate", "unknown command frobnicate"},
    {"get QrnUpsSystem", "usage: get TABLE ENTITY"},
    {"set QrnUpsSystem 1 adminState",
     "'adminState' is not ATTR=VALUE; usage: set TABLE ENTITY ATTR=VALUE..."},
    {"show NoSuchMe", "no table NoSuchMe"},
    {"row QrnUpsSystem 0x10000", "'0x10000' is not an entity id"},
    {"row QrnUpsSystem 1 colour=3", "QrnUpsSystem has no attribute colour"},
    {"row QrnUpsSystem 1 adminState=256", "adminState: '256' is not a number of 1 bytes"},
    {"row QrnUpsSystem 1 outputPower=-1", "outputPower: '-1' is not a number of 4 bytes"},
    {"row QrnUpsSystem 1 CuSn=ABCDEFGHIJKLMNOPQ", "CuSn: text longer than 16 characters"},
    {"row QrnUpsSystem 1 CuSn=hex:414", "CuSn: hex: takes an even number of digits, at most 34"},
    {"row QrnUpsSystem 1 CuSn=hex:4g", "CuSn: '4g' is not hexadecimal"},
    {"config KEY \"open", "unterminated quote"},
    {"config KEY \"a\\qb\"", "unknown escape \\q"},
    {"config KEY \"\\x4\"", "\\x takes two hexadecimal digits"},
    {"fail MIB_Frobnicate", "no framework service MIB_Frobnicate"},
    {"alarm QrnUpsSystem 1 flash", "'flash' is not raise or clear"},
    {"global devSerialNum 0123456789012345678901234567890123",
     "devSerialNum takes at most 31 characters"},
    {"load /nonexistent/mib_Nothing.so", "cannot load /nonexistent/mib_Nothing.so: "},
};

class FaultyScript : public ::testing::TestWithParam<FaultyLine> {};

TEST_P(FaultyScript, StopsWithTheLineAndWhatIsWrong) {
    // The faulty line comes second, hence the ":2: " looked for below. The level commands around
    // it show that the line before ran and the one after did not.
    const std::string script = std::string("level 1\n") + GetParam().line + "\nlevel 2\n";
    const omci_test::HostRun run =
        omci_test::runHost({omci_test::plugin("mib_QrnUpsSystem")}, script);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::string(":2: ") + GetParam().error), std::string::npos) << run.err;
    // "> level 1\n" is exactly 10 characters; scriptOutput has already dropped what loading the
    // plug-in printed.
    EXPECT_EQ(omci_test::scriptOutput(run).substr(0, 10), "> level 1\n");
    EXPECT_EQ(run.out.find("> level 2"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lines, FaultyScript, ::testing::ValuesIn(kFaultyLines));

// Quoted words keep blanks, escapes give any byte, hex: gives raw field bytes; the host
// shows texts bounded by their length with the same escapes.
TEST(HostScript, TextValuesRoundTripThroughRows) {
    // SpSn gets 17 bytes, 0x41 to 0x51, but is shown as the 16 letters A to P. BatSn becomes four
    // bytes: q, a quote, a backslash and 0x01.
    const std::string out =
        omci_test::runScript({"mib_QrnUpsSystem"},
                             "row QrnUpsSystem 1 CuSn=\"two words\" BatSn=\"q\\\"\\\\\\x01\" "
                             "SpSn=hex:4142434445464748494a4b4c4d4e4f5051 inputPower=0xFFFFFFFF\n"
                             "show QrnUpsSystem 1\n");
    EXPECT_NE(out.find("  CuSn = \"two words\"\n  BatSn = \"q\\\"\\\\\\x01\"\n"
                       "  SpSn = \"ABCDEFGHIJKLMNOP\"\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  inputPower = 4294967295\n"), std::string::npos) << out;
}

TEST(HostScript, FailedServiceOnceFailsOnlyItsNextCall) {
    const std::string out = omci_test::runScript(
        {"mib_voice_ctp"},
        "row VoIPVoiceCTP 1\nrow VoIPVoiceCTP 2\nfail MIB_Get once\ndelete VoIPVoiceCTP 1\n"
        "delete VoIPVoiceCTP 2\n");
    // Both calls answer 1, so only the note in brackets tells them apart: "(injected)" uses up the
    // failure, and "(no row)" shows the second call really looked, as the script makes no
    // VoIPConfigData row.
    EXPECT_NE(out.find("> delete VoIPVoiceCTP 1\nVoIPVoiceCTPDrvCfg --> DEL\n"
                       "| MIB_Get(VoIPConfigData, 0x0000) = 1 (injected)\n"
                       "result 0\n"
                       "> delete VoIPVoiceCTP 2\nVoIPVoiceCTPDrvCfg --> DEL\n"
                       "| MIB_Get(VoIPConfigData, 0x0000) = 1 (no row)\n"),
              std::string::npos)
        << out;
}

TEST(HostScript, UnknownOptionPrintsUsage) {
    const omci_test::HostRun run = omci_test::runHost({"--frobnicate"});
    // Status 2 marks a wrong command line, as against 1 for a faulty script. With no script given,
    // runHost passes no -s.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("usage: omci_host", 0), 0u) << run.err;
}

}  // namespace
