// The control FIFO's commands run on a whole unit's line: key strings ('.' is the star key,
// '#' dials), the fax switch refused without a call, and the informational commands.
#include "callmgr/fifo_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "callmgr/app_main.h"
#include "callmgr/daemon_state.h"
#include "callmgr/debug_mask.h"
#include "callmgr/line_state.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/proxies.h"
#include "phonecore_testing/whole_line.h"
#include "sipua/sua_events.h"

namespace {

using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;
using testing::HasSubstr;
using testing::StartsWith;
using namespace std::chrono_literals;

WholeLineOptions oneLine() {
    WholeLineOptions options;
    options.settings = {"line0.proxy0.enable=1", "line0.proxy0.host=127.0.1.9",
                        "line0.proxy0.port=5060", "line0.proxy0.user=1001"};
    return options;
}

std::string printed(const std::string& token) {
    testing::internal::CaptureStdout();
    callmgr::runFifoCommand(token);
    return testing::internal::GetCapturedStdout();
}

TEST(FifoCommands, KeyStringsDialOnTheCurrentLine) {
    WholeLine line(oneLine());
    callmgr::daemonState().fifoLine = 0;
    tessivo_core_set_default_proxy(&line.line(0), line.line(0).main_proxy);
    callmgr::runFifoCommand("s");
    ASSERT_EQ(GetSysState(0), SYS_STATE_DIAL);
    // Keys collect in the dial buffer, '.' as the star key.
    callmgr::runFifoCommand("12.3");
    EXPECT_EQ(std::string(line.line(0).dial_data, line.line(0).dial_data_index), "12*3");
    EXPECT_EQ(line.line(0).call[0], nullptr);
    callmgr::runFifoCommand("e");
    EXPECT_EQ(GetSysState(0), SYS_STATE_IDLE);
    // '#' dials what the line holds.
    callmgr::runFifoCommand("s");
    callmgr::runFifoCommand("10");
    EXPECT_EQ(line.line(0).call[0], nullptr);
    callmgr::runFifoCommand("02#");
    ASSERT_NE(line.line(0).call[0], nullptr);
    EXPECT_THAT(line.logText(), HasSubstr("Contacting [0][0] sip:1002"));
    callmgr::runFifoCommand("e");
    EXPECT_EQ(line.line(0).call[0], nullptr);
    EXPECT_EQ(GetSysState(0), SYS_STATE_IDLE);
}

TEST(FifoCommands, InformationAndRefusals) {
    WholeLine line(oneLine());
    callmgr::daemonState().fifoLine = 0;
    EXPECT_THAT(printed("v"), StartsWith("Ver: "));
    EXPECT_THAT(printed("I"), StartsWith("voip interface info\n"));
    EXPECT_THAT(printed("d"), testing::Not(testing::IsEmpty()));
    // No call on session 0: each fax switch is refused and changes nothing.
    for (const char* token : {"f0", "f1", "f2"}) {
        callmgr::runFifoCommand(token);
        EXPECT_THAT(line.logText(),
                    HasSubstr(std::string("no call on session 0: \"") + token + "\" refused"));
    }
    // An unchanged address asks for no restart.
    EXPECT_EQ(printed("n0"), "Receive IP Change Event\n");
}

// "f0" to "f2" in a call between the unit's two lines: each switch re-INVITEs the far line
// (fax and modem over G.711 here, then back to voice).
TEST(FifoCommands, FaxAndModemSwitchesOfACall) {
    WholeLineOptions options;
    options.lines = 2;
    for (const std::string line : {"line0", "line1"}) {
        // Each line its own RTP ports.
        options.settings.push_back(line +
                                   ".rtp_port=" + std::string(line == "line0" ? "7000" : "7100"));
        // PCMU and PCMA; the other codecs the DSP offers off.
        for (int codec = 0; codec < 23; ++codec)
            options.settings.push_back(line + ".codec_order[" + std::to_string(codec) +
                                       "]=" + std::to_string(codec < 2 ? codec : 23));
    }
    WholeLine line(options);
    std::filesystem::create_directories(line.path("/var/log"));
    qlx_debug_mask = 7;
    callmgr::daemonState().fifoLine = 0;
    TessivoCore& caller = line.line(0);
    TessivoCore& callee = line.line(1);
    SetSysState(0, SYS_STATE_DIAL);
    SetActiveSession(0, 0, 1);
    ASSERT_GT(tessivo_core_invite(&caller, 0, line.uri("fxs2").c_str()), 0);
    ASSERT_TRUE(line.pumpUntil([&] { return callee.call[0] != nullptr; }));
    ASSERT_EQ(tessivo_core_accept_dialog(&callee, 0, 0), 0);
    ASSERT_TRUE(line.pumpUntil([&] {
        return caller.call[0] != nullptr && caller.call[0]->state == LCStateConnected &&
               line.eventCount(SUA_CALL_ACK) >= 1;
    }));
    struct Row {
        const char* token;
        int faxState;
    } const rows[] = {{"f1", FAX_RUN2}, {"f0", FAX_IDLE}, {"f2", MODEM_RUN}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.token);
        const int reinvites = line.eventCount(SUA_CALL_REINVITE);
        callmgr::runFifoCommand(row.token);
        EXPECT_EQ(caller.call[0]->fax_state, row.faxState);
        ASSERT_TRUE(line.pumpUntil([&] { return line.eventCount(SUA_CALL_REINVITE) > reinvites; }))
            << "no re-INVITE reached the far line";
        // Both sides settle before the next switch.
        line.pumpUntil([&] { return caller.call[0]->state == LCStateConnected; }, 2s);
    }
    tessivo_core_terminate_session(&caller, 0, 0);
    line.pumpUntil([&] { return callee.call[0] == nullptr; }, 2s);
}

}  // namespace
