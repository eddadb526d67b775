// A whole line registers to the test bed's Kamailio from the device's namespace: digest
// with and without qop, one REGISTER again for the challenge, and the binding in
// Kamailio's location table.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <string>

#include "onu/testbed/bed.h"
#include "onu/testbed/capture.h"
#include "onu/testbed/host_command.h"
#include "onu/testing/host_tools.h"
#include "phonecore/proxy_config.h"
#include "phonecore_testing/whole_line.h"

namespace {

using onu::testbed::Bed;
using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;
using testing::HasSubstr;

// This process (the threads it starts from now on) in another network namespace for the
// life of the object; back in its own afterwards, before the bed ends the namespace's
// processes.
class InNamespace {
  public:
    // setns moves just the calling thread, and threads started later inherit its namespace, so
    // this must run before the line is built. The own namespace is opened first, because
    // afterwards /proc/self would lead to the new one.
    explicit InNamespace(const std::string& name) {
        own_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        entered_ = own_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
        // The descriptor is needed for the switch alone; the thread stays in the namespace after
        // it is closed.
        if (target >= 0) close(target);
    }
    ~InNamespace() {
        // Goes back only if the switch worked, and before own_ is closed, since setns needs that
        // descriptor.
        if (entered_) setns(own_, CLONE_NEWNET);
        if (own_ >= 0) close(own_);
    }
    bool entered() const { return entered_; }

  private:
    int own_ = -1;
    bool entered_ = false;
};

// The parameter says whether the proxy offers qop in its digest challenge.
class KamailioRegistration : public testing::TestWithParam<bool> {};

TEST_P(KamailioRegistration, LineRegistersAndItsBindingIsInTheLocationTable) {
    ONU_NEED(Bed::missing());
    const bool qop = GetParam();
    Bed bed;
    ASSERT_TRUE(bed.up().ok());
    const auto peers = bed.peersUp(qop ? "" : "-A AUTH_QOP=0");
    ASSERT_TRUE(peers.ok()) << peers.describe();
    // Started before the line exists, so that the first, unauthenticated REGISTER is captured too.
    onu::testbed::Capture wire(bed, "register", "udp port 5060");
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    {
        // Declared before the line and therefore destroyed after it: the line is taken down while
        // the thread is still in the device's namespace.
        InNamespace device(bed.ns(0));
        ASSERT_TRUE(device.entered());
        WholeLineOptions options;
        options.interfaceName = "v0";
        options.address = onu::testbed::kDeviceIp;
        options.sipPort = 5060;
        options.settings = {"line0.proxy0.enable=1",
                            std::string("line0.proxy0.host=") + onu::testbed::kProxyIp,
                            "line0.proxy0.port=5060",
                            "line0.proxy0.user=1001",
                            "line0.proxy0.auth_id=1001",
                            "line0.proxy0.password=pass1001",
                            "line0.proxy0.reg_expires=300"};
        WholeLine line(options);
        line.registerLines();
        ASSERT_TRUE(line.pumpUntil([&] { return line.statusFile() == "1000"; }))
            << line.statusFile();
        // Asked while the line is still up, before its teardown could affect the binding. The "s:"
        // prefix makes kamcmd pass 1001 as a string instead of a number.
        const auto lookup = bed.kamcmd({"ul.lookup", "location", "s:1001"});
        ASSERT_TRUE(lookup.ok()) << lookup.describe();
        EXPECT_THAT(lookup.out, HasSubstr("sip:1001@198.51.100.1:5060"));
    }
    wire.stop();
    const auto ladder = onu::testbed::onePerTransaction(wire.ladder());
    int registers = 0;
    for (const auto& row : ladder) registers += row.what == "REGISTER" ? 1 : 0;
    // Repeated sends are already folded into one row, so the two are the REGISTER without
    // credentials and the one that answers the challenge.
    EXPECT_EQ(registers, 2) << onu::testbed::ladderText(ladder);
    const auto answer = onu::testbed::runHostCommand(
        {"tshark", "-r", wire.pcap().string(), "-Y", "sip.Authorization", "-T", "fields", "-e",
         "sip.Authorization"},
        {}, bed.run());
    EXPECT_THAT(answer.out, HasSubstr("username=\"1001\""));
    // Compares presence with the parameter, so it checks both ways: qop=auth must appear with qop
    // and must be absent without it.
    EXPECT_EQ(answer.out.find("qop=auth") != std::string::npos, qop) << answer.out;
}

INSTANTIATE_TEST_SUITE_P(Digest, KamailioRegistration, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithQop") : std::string("WithoutQop");
                         });

}  // namespace
