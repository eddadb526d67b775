// The control FIFO's commands run on a whole unit's line: key strings ('.' is the star key,
// '#' dials), the fax switch refused without a call, and the informational commands.
#include "callmgr/fifo_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "callmgr/app_main.h"
#include "callmgr/daemon_state.h"
#include "callmgr/line_state.h"
#include "phonecore/call_control.h"
#include "phonecore/proxies.h"
#include "phonecore_testing/whole_line.h"

namespace {

using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;
using testing::HasSubstr;
using testing::StartsWith;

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

}  // namespace
