// The call test bed proves itself: sipp registers through Kamailio (401, then 200; a wrong
// password gets 401 again) and calls baresip through the proxy, the BYE taking the
// Record-Route; nothing of it reaches the host's namespace; teardown leaves no namespace or
// process of the bed; two beds run side by side.
#include "onu/testbed/bed.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "onu/testbed/capture.h"
#include "onu/testing/host_tools.h"
#include "onu/testing/temp_root.h"

namespace {

using onu::testbed::Bed;
using onu::testbed::kDeviceIp;
using onu::testbed::kPhoneIp;
using onu::testbed::kProxyIp;
using onu::testbed::LadderRow;

// The rows of `ladder` that carry `cseq`, as "src>dst what".
std::vector<std::string> rowsOf(const std::vector<LadderRow>& ladder, const std::string& cseq) {
    std::vector<std::string> out;
    for (const LadderRow& r : ladder) {
        if (r.cseq == cseq) out.push_back(r.src + ">" + r.dst + " " + r.what);
    }
    return out;
}

bool contains(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

const std::string dev = kDeviceIp;
const std::string proxy = kProxyIp;
const std::string phone = kPhoneIp;

// Registration with the right and a wrong password, and a call to baresip, checked on the
// bed's bridge.
void registerAndCall(Bed& bed) {
    // Started before any traffic, so that the ladder holds the first REGISTER too.
    onu::testbed::Capture wire(bed, "wire");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();

    const auto registered =
        bed.sipp(0, "register", {"-s", "1001", "-au", "1001", "-ap", "pass1001", "-m", "1", proxy});
    EXPECT_TRUE(registered.ok()) << registered.describe();
    // Asks the proxy what it stored: a 200 on the wire alone would not show that the contact was
    // kept.
    const auto lookup = bed.kamcmd({"ul.lookup", "location", "s:1001"});
    EXPECT_NE(lookup.out.find("sip:1001@" + dev + ":5080"), std::string::npos) << lookup.out;

    // Success here means that sipp's scenario went as scripted; the refusal itself is checked on
    // the ladder below.
    const auto refused = bed.sipp(0, "register-refused",
                                  {"-s", "1002", "-au", "1002", "-ap", "wrong", "-m", "1", proxy});
    EXPECT_TRUE(refused.ok()) << refused.describe();

    // User 1001 calls 1002 and answers the proxy's challenge with its own name and password; -m 1
    // ends sipp after one call.
    const auto call = bed.sipp(0, "call",
                               {"-s", "1002", "-key", "caller", "1001", "-au", "1001", "-ap",
                                "pass1001", "-m", "1", "-d", "200", proxy});
    EXPECT_TRUE(call.ok()) << call.describe();
    // The ladder is read only after the stop, when the last packets have been written to the file.
    wire.stop();

    // Messages sent again would upset the exact count of 401s and the comparison of the whole BYE
    // list.
    const std::vector<LadderRow> ladder = onu::testbed::onePerTransaction(wire.ladder());
    const std::string text = onu::testbed::ladderText(ladder);
    // The first try, without credentials, has CSeq 1 and the answer to the challenge CSeq 2. Both
    // users number alike, so each list mixes the rows of 1001 and 1002.
    const std::vector<std::string> registers1 = rowsOf(ladder, "1 REGISTER");
    const std::vector<std::string> registers2 = rowsOf(ladder, "2 REGISTER");
    // 401 then 200 for 1001; 401 then 401 for the wrong password.
    EXPECT_EQ(std::count(registers1.begin(), registers1.end(), proxy + ">" + dev + " 401"), 2)
        << text;
    EXPECT_TRUE(contains(registers2, proxy + ">" + dev + " 200")) << text;
    EXPECT_TRUE(contains(registers2, proxy + ">" + dev + " 401")) << text;

    const std::vector<std::string> invite = rowsOf(ladder, "2 INVITE");
    // The INVITE is challenged as well, so the one that reaches the phone is the second, with CSeq
    // 2, and the BYE after it has CSeq 3.
    EXPECT_TRUE(contains(rowsOf(ladder, "1 INVITE"), proxy + ">" + dev + " 407")) << text;
    EXPECT_TRUE(contains(invite, proxy + ">" + phone + " INVITE")) << text;
    EXPECT_TRUE(contains(invite, phone + ">" + proxy + " 200")) << text;  // baresip answers
    EXPECT_TRUE(contains(invite, proxy + ">" + dev + " 200")) << text;
    // Compared as a whole and in order: a BYE sent straight from the device to the phone would
    // change the list and fail.
    const std::vector<std::string> bye = rowsOf(ladder, "3 BYE");
    EXPECT_EQ(bye,
              (std::vector<std::string>{dev + ">" + proxy + " BYE", proxy + ">" + phone + " BYE",
                                        phone + ">" + proxy + " 200", proxy + ">" + dev + " 200"}))
        << text;
    EXPECT_FALSE(wire.rtpStreams().empty()) << "baresip's tone";
}

// Brings `bed` up with its peers.
void bringUp(Bed& bed) {
    const auto up = bed.up();
    ASSERT_TRUE(up.ok()) << up.describe();
    const auto peers = bed.peersUp();
    ASSERT_TRUE(peers.ok()) << peers.describe();
}

// No namespace and no peer of `prefix` left.
void expectGone(const std::string& prefix, const std::vector<pid_t>& pids) {
    for (const char* host : {"0", "1", "2", "sw"}) {
        EXPECT_FALSE(std::filesystem::exists("/run/netns/" + prefix + host)) << prefix << host;
    }
    for (const pid_t pid : pids) {
        // With an error code the check does not throw when the process directory cannot be
        // examined.
        std::error_code ec;
        const bool exists = std::filesystem::exists("/proc/" + std::to_string(pid), ec);
        std::string state;
        if (exists) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::getline(stat, state);
        }
        // The state letter follows the name in parentheses, so ") Z" is a process that has ended
        // but is not yet reaped; that counts as gone.
        EXPECT_TRUE(!exists || state.find(") Z") != std::string::npos) << "pid " << pid;
    }
}

TEST(Bed, RegistersAndCallsWithNothingInTheHostNamespaceAndLeavesNothingBehind) {
    ONU_NEED(Bed::missing());
    onu::testing::TempDir dir;
    // Listens on every interface of the host before the bed exists, so that traffic leaked while
    // the bed is set up would be counted too.
    auto host = onu::testbed::Capture::onHost(dir.path(), "any", "host",
                                              "net 198.51.100.0/24 or net fd42:5100::/64");
    ASSERT_TRUE(host.started().ok()) << host.started().describe();
    std::string prefix;
    std::vector<pid_t> pids;
    {
        // The inner scope makes the destructor tear the bed down before the checks; the prefix and
        // pids are copied out because they are needed after it.
        Bed bed;
        prefix = bed.prefix();
        bringUp(bed);
        pids = bed.peerPids();
        EXPECT_EQ(pids.size(), 2u);
        registerAndCall(bed);
    }
    expectGone(prefix, pids);
    // Stopped only after the teardown, so the expected count of 0 covers that as well.
    host.stop();
    EXPECT_EQ(onu::testbed::packetCount(host.pcap()), 0);
}

TEST(Bed, TwoBedsSideBySide) {
    ONU_NEED(Bed::missing());
    Bed first;
    // Both beds exist before either comes up, so their names must already differ.
    Bed second;
    ASSERT_NE(first.prefix(), second.prefix());
    std::thread a([&] { bringUp(first); });
    std::thread b([&] { bringUp(second); });
    a.join();
    b.join();
    // A failed ASSERT in bringUp() only leaves that function in its own thread; without this check
    // the calls would run on a bed that is not up.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    std::thread c([&] { registerAndCall(first); });
    std::thread d([&] { registerAndCall(second); });
    c.join();
    d.join();
}

TEST(Bed, ABedLeftByAKilledTestIsTakenDownByTheNextOne) {
    ONU_NEED(Bed::missing());
    int report[2];
    // Close-on-exec keeps programs started by the child from holding the write end, which would
    // keep the reader below from seeing the end of the pipe.
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // A test that brings its bed up and is killed before its teardown.
        close(report[0]);
        auto* bed = new Bed;
        std::string text = bed->prefix();
        // If the bed does not come up, only the prefix is sent, and the parent stops at its check
        // for two pids.
        if (bed->up().ok() && bed->peersUp().ok()) {
            for (const pid_t pid : bed->peerPids()) text += " " + std::to_string(pid);
        }
        text += "\n";
        [[maybe_unused]] const ssize_t n = write(report[1], text.data(), text.size());
        // SIGKILL cannot be caught, so no destructor runs and the bed stays behind.
        raise(SIGKILL);
    }
    // The parent's own copy of the write end must go, or read() would never return 0 after the
    // child's death.
    close(report[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(report[0]);
    // Makes sure that the owner has ended and is reaped before the next bed looks for orphans.
    waitpid(test, nullptr, 0);
    std::istringstream words(text);
    std::string prefix;
    std::vector<pid_t> pids;
    words >> prefix;
    for (pid_t pid; words >> pid;) pids.push_back(pid);
    ASSERT_EQ(pids.size(), 2u) << text;
    // Shows that the bed really was left behind; otherwise expectGone() would pass with nothing
    // swept.
    ASSERT_TRUE(std::filesystem::exists("/run/netns/" + prefix + "1"));

    // Making the bed is enough for the sweep; up() is not called.
    Bed next;
    expectGone(prefix, pids);
}

}  // namespace
