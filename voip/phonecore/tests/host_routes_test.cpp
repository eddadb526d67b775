// Host routes to media peers through the route program (the platform fake), at media start
// and stop, and the bound on a route program that hangs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "callmgr/voip_ports.h"
#include "media_fixture.h"
#include "onu/fakes/fake_command.h"
#include "phonecore/host_routes.h"
#include "phonecore/media.h"

namespace {

using phonecore::testing::MediaTest;
using phonecore::testing::TestLine;
using Calls = std::vector<std::vector<std::string>>;

// Starts and stops media on a line while a fake route program records the arguments of each run,
// and compares that record with the add and del commands expected for the peer 198.51.100.7. The
// HostRoutes fixture turns routes on with rfc_flags=4; HostRoutesOff does the same start and stop
// without it and expects no run. Interface, peer and audio state must be set before the media
// starts. The RunCommand tests at the end run programs through qlx_run_commandl directly, for its
// result and the signal handling a program gets.
std::vector<std::string> route(const char* action) {
    return {"route", action, "-net", "198.51.100.7", "netmask", "255.255.255.255", "dev", "eth1"};
}

// The fake is a member initialised from the base's root_, so it is installed before SetUp applies
// the configuration.
class HostRoutes : public MediaTest {
  protected:
    void SetUp() override {
        MediaTest::SetUp();
        configure({"rfc_flags=4"});
    }
    // The timeout and g_MaxVoIPPorts outlive a single test, so the 300 ms bound and the second
    // line set below must not reach the next one.
    void TearDown() override {
        phonecore::routes::setTimeoutMs(0);
        g_MaxVoIPPorts = 1;
        MediaTest::TearDown();
    }
    void useInterface(TestLine& line) { strcpy(line.lc.current_voip_interface, "eth1"); }

    onu::fakes::FakeCommand fake = onu::fakes::installRouteProgram(root_.path());
};

TEST_F(HostRoutes, StartAddsStopDeletesAndARestartDoesBothInOrder) {
    TestLine line({0});
    useInterface(line);
    readyAudio(line);
    ASSERT_EQ(tessivo_core_start_media(&line.lc, 0, nullptr), 0);
    EXPECT_EQ(fake.calls(), Calls{route("add")});
    // Starting again without a stop first deletes the old route and then adds it anew; the stop
    // gives the last del, four calls in all.
    ASSERT_EQ(tessivo_core_start_media(&line.lc, 0, nullptr), 0);
    media_stream_stop_with_dsp(&line.lc, 0);
    EXPECT_EQ(fake.calls(), (Calls{route("add"), route("del"), route("add"), route("del")}));
}

TEST_F(HostRoutes, EachPeerAndInterfaceGetsItsRouteOrNone) {
    struct Row {
        const char* name;
        bool ipv6;
        const char* device;
        Calls calls;
    } const rows[] = {
        {"IPv4 peer", false, "eth1", {route("add"), route("del")}},
        // A line without an interface of its own routes through the bridge.
        {"through br0",
         false,
         "br0",
         {{"route", "add", "-net", "198.51.100.7", "netmask", "255.255.255.255", "dev", "br0"},
          {"route", "del", "-net", "198.51.100.7", "netmask", "255.255.255.255", "dev", "br0"}}},
        // No IPv4 route (it would be one for 0.0.0.0) for a peer over IPv6.
        {"IPv6 peer", true, "eth1", {}},
    };
    for (const Row& row : rows) {
        // The fake's record grows over the rows, so each row compares only what came after this
        // count. The second row starts at 2; the third starts at 4 and must add nothing.
        const std::size_t before = fake.calls().size();
        TestLine line({0});
        strcpy(line.lc.current_voip_interface, row.device);
        line.lc.ipv6 = row.ipv6 ? 1 : 0;
        readyAudio(line);
        ASSERT_EQ(tessivo_core_start_media(&line.lc, 0, nullptr), 0) << row.name;
        // Media has to run in the IPv6 row too, so a missing route there is not just a start that
        // gave up early.
        EXPECT_EQ(line.lc.stream_running[0], 1) << row.name;
        media_stream_stop_with_dsp(&line.lc, 0);
        const Calls all = fake.calls();
        EXPECT_EQ(Calls(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), row.calls)
            << row.name;
    }
}

TEST_F(HostRoutes, AFailingRouteProgramDoesNotStopTheMedia) {
    // The route program fails with status 7. The start must still succeed, and the single call
    // counted below shows that it does not try again.
    fake.answer({}, "SIOCADDRT: File exists\n", 7);
    TestLine line({0});
    useInterface(line);
    readyAudio(line);
    EXPECT_EQ(tessivo_core_start_media(&line.lc, 0, nullptr), 0);
    EXPECT_EQ(line.lc.stream_running[0], 1);
    EXPECT_EQ(fake.calls().size(), 1u);
}

TEST_F(HostRoutes, AHangingRouteProgramIsKilledAfterTheBoundAndTheMediaStarts) {
    phonecore::routes::setTimeoutMs(300);
    // The delay of 30 seconds is far beyond the 300 ms bound. The limit of 10 seconds below leaves
    // room for a slow machine, yet can't be met by waiting for the program to end.
    fake.delay({}, 30);
    TestLine line({0});
    useInterface(line);
    readyAudio(line);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(tessivo_core_start_media(&line.lc, 0, nullptr), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(line.lc.stream_running[0], 1);
    EXPECT_EQ(fake.calls(), Calls{route("add")});
}

TEST_F(HostRoutes, TheRouteStaysWhileAnotherLineHasMediaRunning) {
    TessivoCore lines[2] = {};
    TestLine line({0});
    useInterface(line);
    readyAudio(line);
    // A plain copy, so lines[0] shares its calls and payload list with line.lc. The ports pointers
    // and the call's lc must then point into the array, or the code would go on working with the
    // fixture's own core.
    lines[0] = line.lc;
    lines[0].ports = lines;
    lines[1].ports = lines;
    lines[1].chid = 1;
    lines[0].call[0]->lc = &lines[0];
    g_MaxVoIPPorts = 2;

    ASSERT_EQ(tessivo_core_start_media(&lines[0], 0, nullptr), 0);
    // Marks a stream as running on the other line, in session 1, without starting one. That alone
    // must hold back the del when the first line stops.
    lines[1].stream_running[1] = 1;
    media_stream_stop_with_dsp(&lines[0], 0);
    EXPECT_EQ(fake.calls(), Calls{route("add")});

    lines[1].stream_running[1] = 0;
    ASSERT_EQ(tessivo_core_start_media(&lines[0], 0, nullptr), 0);
    media_stream_stop_with_dsp(&lines[0], 0);
    // Only the last call is checked, so the test leaves open whether the second start adds the
    // route again.
    EXPECT_EQ(fake.calls().back(), route("del"));
    // The call goes back to the fixture's core before the local array goes out of scope.
    lines[0].call[0]->lc = &line.lc;
    line.lc.payloads = lines[0].payloads;  // the fixture releases the list
}

TEST(HostRoutesOff, WithoutTheFlagNoRouteProgramRuns) {
    onu::testing::TempRoot root;
    onu::fakes::FakeCommand fake = onu::fakes::installRouteProgram(root.path());
    // There is no MediaTest fixture here, so the local address, the ready mark and the peer are
    // filled in by hand.
    TestLine line({0});
    strcpy(line.lc.current_voip_interface, "eth1");
    line.call.sdpctx->rtp_localip = sipc_str_duplicate("192.0.2.1");
    line.call.audio.ready = 1;
    strcpy(line.call.audio.remote_addr, "198.51.100.7");
    EXPECT_EQ(tessivo_core_start_media(&line.lc, 0, nullptr), 0);
    media_stream_stop_with_dsp(&line.lc, 0);
    EXPECT_EQ(fake.calls(), Calls{});
}

TEST(RunCommand, ResultsForAProgramThatRunsAndOneThatDoesNot) {
    onu::testing::TempDir dir;
    EXPECT_EQ(qlx_run_commandl("/bin/true", 0, 1), 0);
    // A program that can't be started also gives 0, so the result alone does not tell a caller
    // that it ran. The second argument matches the number of strings at the end: none above, one
    // here.
    EXPECT_EQ(qlx_run_commandl((dir.path() / "missing").c_str(), 1, 1, "x"), 0);
}

// The program runs with SIGINT ignored (a Ctrl-C at the daemon's console leaves a route
// change whole) and SIGPIPE at its default, whatever the daemon does with them.
TEST(RunCommand, TheProgramIgnoresSigintAndTakesSigpipeAsUsual) {
    onu::testing::TempDir dir;
    const std::string script = (dir.path() / "signals").string();
    const std::string out = (dir.path() / "status").string();
    {
        std::ofstream file(script);
        // $$ is the shell's own process, so grep reads the shell's signal masks and not its own.
        // SigIgn comes before SigCgt in the status file, which is why the first line is the one
        // parsed below.
        file << "#!/bin/sh\ngrep -E '^Sig(Ign|Cgt):' /proc/$$/status >" << out << "\n";
    }
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    struct sigaction previous = {};
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    // An ignored signal stays ignored across exec, so the program would inherit this unless the
    // runner puts SIGPIPE back to its default.
    sigaction(SIGPIPE, &ignore, &previous);  // as the daemon has it
    EXPECT_EQ(qlx_run_commandl(script.c_str(), 0, 1), 0);
    sigaction(SIGPIPE, &previous, nullptr);
    std::ifstream status(out);
    std::string name;
    unsigned long long ignored = 0;
    // The mask is written in hex without a prefix, so the stream needs std::hex to read it.
    ASSERT_TRUE(status >> name >> std::hex >> ignored) << "the program did not run";
    EXPECT_EQ(name, "SigIgn:");
    // Signal n is bit n - 1 of the mask: SIGINT, 2, is the value 2, and SIGPIPE, 13, is hex 1000.
    EXPECT_NE(ignored & (1ULL << (SIGINT - 1)), 0u) << std::hex << ignored;
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << std::hex << ignored;
}

}  // namespace
