// Registration of a whole line against sipp as registrar on loopback: the challenge
// answered once, the outcome published in the status file, the line-state share, the
// voice library and the OMCI alarms; tshark counts what went on the wire.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "onu/testbed/capture.h"
#include "onu/testing/host_tools.h"
#include "phonecore/credentials.h"
#include "phonecore/proxy_config.h"
#include "phonecore_testing/sip_peers.h"
#include "phonecore_testing/whole_line.h"
#include "sipua/sua_events.h"

namespace {

using namespace std::chrono_literals;
using phonecore::testing::SippPeer;
using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// The REGISTER transactions of a capture (a REGISTER sent again counts once).
int registers(const onu::testbed::Capture& wire) {
    int count = 0;
    for (const onu::testbed::LadderRow& row : onu::testbed::onePerTransaction(wire.ladder()))
        count += row.what == "REGISTER" ? 1 : 0;
    return count;
}

// The main proxy block of line 0 at `peer`, with the account 1001.
WholeLineOptions accountAt(const SippPeer& peer, std::vector<std::string> more = {}) {
    WholeLineOptions options;
    options.settings = {"line0.proxy0.enable=1",
                        "line0.proxy0.host=" + peer.address(),
                        "line0.proxy0.port=" + std::to_string(peer.port()),
                        "line0.proxy0.user=1001",
                        "line0.proxy0.auth_id=1001",
                        "line0.proxy0.password=s3cret",
                        "line0.proxy0.reg_expires=600"};
    options.settings.insert(options.settings.end(), more.begin(), more.end());
    return options;
}

TEST(Register, ChallengeIsAnsweredOnceAndTheOutcomeIsPublished) {
    ONU_NEED(onu::testing::missingTools({"sipp", "tshark"}));
    ONU_NEED(onu::testing::missingRoot());
    SippPeer registrar("register_challenged.xml", "127.0.1.11");
    WholeLine line(accountAt(registrar));
    auto wire = onu::testbed::Capture::onHost(line.root(), "lo", "wire",
                                              "udp port " + std::to_string(registrar.port()));
    ASSERT_TRUE(wire.started().ok()) << wire.started().describe();
    line.registerLines();
    ASSERT_TRUE(line.pumpUntil([&] { return line.statusFile() == "1000"; }));
    EXPECT_EQ(registrar.finish(), 0);
    line.pumpFor(300ms);

    wire.stop();
    EXPECT_EQ(registers(wire), 2) << onu::testbed::ladderText(wire.ladder());
    EXPECT_EQ(line.line(0).main_proxy->registered, 1);
    EXPECT_EQ(line.line(0).default_proxy, line.line(0).main_proxy);
    EXPECT_THAT(line.lineShare(0), HasSubstr("1 voice_server_status 1"));
    EXPECT_THAT(line.voiceCalls("vnh_SipRegister").back(), HasSubstr("\"registered\":1"));
    EXPECT_THAT(line.voiceCalls("vnh_SetLedDisplay"), Not(IsEmpty()));
    for (const std::string& request : line.omciJournal())
        EXPECT_THAT(request, HasSubstr("\"state\":0")) << "only clears";
}

}  // namespace
