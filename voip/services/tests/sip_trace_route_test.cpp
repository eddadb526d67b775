// The protocol core's traces as the debug word routes them: standard output while its
// console bit is set, the call manager's log under "[SIPC]" otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "callmgr/debug_mask.h"
#include "onu/testing/temp_root.h"
#include "sipcore/trace.h"

namespace {

TEST(SipTrace, ConsoleBitSendsTracesToStandardOutput) {
    qlx_debug_mask = 15;
    testing::internal::CaptureStdout();
    sipc_trace_emit("sipc_message_parse", 605, 2, nullptr, "End of header Not found\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "sipc_message_parse,605, End of header Not found\n\n");
}

TEST(SipTrace, WithoutConsoleBitTracesGoToTheLogTaggedSipc) {
    onu::testing::TempRoot root;
    std::filesystem::create_directories(root / "var/log");
    qlx_debug_mask = 7;
    testing::internal::CaptureStdout();
    sipc_trace_emit("sipc_message_parse", 1, 2, nullptr, "trace %d of %s\n", 42, "x");
    // An over-long text is cut at the trace buffer, never written past it.
    std::string longText(SIPC_TRACE_TEXT_MAX * 2, 'z');
    sipc_trace_emit("f", 2, 1, nullptr, "%s\n", longText.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    qlx_debug_mask = 15;
    std::ifstream in(root / "var/log/pelagon.log");
    std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(log.find("[SIPC] trace 42 of x\n"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(1000, 'z')), std::string::npos);
    EXPECT_EQ(log.find(std::string(SIPC_TRACE_TEXT_MAX, 'z')), std::string::npos);
}

}  // namespace
