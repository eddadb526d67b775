// The TR-069 channel of the running daemon, asked by the TR-069 client stand-in: the line
// status counts the calls the line made and took, and the reset flag zeroes them.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "onu/testing/host_tools.h"
#include "solar_bed.h"

namespace {

using solar_e2e::kReady;
using solar_e2e::SolarBed;
using namespace std::chrono_literals;

// The "name value" lines of the first record cwmp_client printed.
std::map<std::string, std::string> record(const onu::testbed::CommandRun& run) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos) fields[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return fields;
}

TEST(Cwmp, LineStatusCountsTheCallsAndTheResetZeroesThem) {
    ONU_NEED(SolarBed::missing());
    SolarBed unit;
    unit.start();
    ASSERT_TRUE(unit.waitStatus("1010")) << unit.status();
    auto ask = [&](std::vector<std::string> args) {
        args.insert(args.begin(), CWMP_CLIENT_PATH);
        return onu::testbed::runHostCommand(args, {{"ONU_ROOT", unit.root().string()}}, unit.root(),
                                            10s);
    };
    auto media = [&](int state) {
        return unit.journal()
            .waitFor("\"call\":\"vnh_SetRtpSessionState\",\"chid\":0,\"sid\":0,\"state\":" +
                         std::to_string(state),
                     kReady)
            .has_value();
    };
    const onu::testbed::Handset phone = unit.handset(0);
    for (int call = 0; call < 2; ++call) {
        ASSERT_TRUE(phone.offHook().ok());
        ASSERT_TRUE(phone.dial("1002").ok());
        ASSERT_TRUE(media(3)) << "outgoing call " << call;
        ASSERT_TRUE(phone.onHook().ok());
        ASSERT_TRUE(media(0)) << "outgoing call " << call << " did not end";
    }
    ASSERT_TRUE(unit.bed().baresip("dial", "sip:1001@198.51.100.2").ok());
    ASSERT_TRUE(unit.journal().waitFor("\"call\":\"vnh_GenCidAndFxsRing\",\"chid\":0,", kReady));
    ASSERT_TRUE(phone.offHook().ok());
    ASSERT_TRUE(media(3)) << "incoming call";
    ASSERT_TRUE(phone.onHook().ok());
    ASSERT_TRUE(media(0)) << "incoming call did not end";

    // The last call's end reaches the counters soon after its media stops.
    onu::testbed::CommandRun status;
    std::map<std::string, std::string> fields;
    solar_e2e::waitUntil(
        [&] {
            status = ask({"--event", "1"});
            fields = record(status);
            return fields["port0.incoming_calls_answered"] == "1";
        },
        kReady, 200ms);
    ASSERT_TRUE(status.ok()) << status.describe();
    EXPECT_EQ(fields["event"], "1");
    EXPECT_EQ(fields["port0.outgoing_calls_attempted"], "2") << status.out;
    EXPECT_EQ(fields["port0.outgoing_calls_answered"], "2") << status.out;
    EXPECT_EQ(fields["port0.incoming_calls_received"], "1") << status.out;
    EXPECT_EQ(fields["port0.incoming_calls_answered"], "1") << status.out;
    EXPECT_EQ(fields["port1.outgoing_calls_attempted"], "0") << status.out;

    // The reset flag of port 0 in a line-test request (which asks for no test, so nothing
    // answers it), then the status again.
    const onu::testbed::CommandRun reset =
        ask({"--event", "2", "--reset", "0", "--timeout", "500"});
    EXPECT_EQ(reset.status, 1) << reset.describe();
    const onu::testbed::CommandRun after = ask({"--event", "1"});
    ASSERT_TRUE(after.ok()) << after.describe();
    fields = record(after);
    for (const char* counter : {"outgoing_calls_attempted", "outgoing_calls_answered",
                                "incoming_calls_received", "incoming_calls_answered"})
        EXPECT_EQ(fields[std::string("port0.") + counter], "0") << counter << "\n" << after.out;
}

}  // namespace
