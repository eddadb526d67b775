// Incoming calls from sipp on loopback to a whole line: the answered call's ladder on the
// wire (tshark) and its media in the voice journal, a reliable 180 acknowledged with
// PRACK, and a call transferred by its caller with REFER to a second sipp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "callmgr/line_state.h"
#include "incoming_line.h"
#include "onu/testbed/capture.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore_testing/free_port.h"
#include "phonecore_testing/sip_peers.h"
#include "sipua/sua_events.h"

namespace {

using namespace incoming_test;
using phonecore::testing::freeUdpPort;
using phonecore::testing::hostToolPresent;
using phonecore::testing::SippPeer;
using testing::ElementsAre;
using testing::HasSubstr;

// The media port of the last sipp caller.
int g_mediaPort = 0;

// The loopback capture of the line's SIP port.
onu::testbed::Capture capture(const WholeLine& line) {
    auto wire = onu::testbed::Capture::onHost(line.root(), "lo", "wire",
                                              "udp port " + std::to_string(line.sipPort()));
    EXPECT_TRUE(wire.started().ok()) << wire.started().describe();
    return wire;
}

// The ladder of a capture: "<what> <cseq>" per message ("INVITE 1 INVITE", "180 1 INVITE"),
// a message sent again only once.
std::vector<std::string> steps(onu::testbed::Capture& wire) {
    wire.stop();
    std::vector<std::string> out;
    for (const onu::testbed::LadderRow& row : onu::testbed::onePerTransaction(wire.ladder()))
        out.push_back(row.what + " " + row.cseq);
    return out;
}

bool toolsPresent() {
    return hostToolPresent("/usr/bin/sipp") && hostToolPresent("/usr/bin/tshark");
}

// sipp calling the line with `scenario` from kForeignAddress, for the user 1001.
std::unique_ptr<SippPeer> caller(const WholeLine& line, const std::string& scenario,
                                 std::vector<std::string> extra = {}) {
    g_mediaPort = freeUdpPort(kForeignAddress);
    std::vector<std::string> args{
        "-s",   "1001",   "-key",      "caller_user", "+4930123456",
        "-key", "caller", "\"Alice\"", "-mp",         std::to_string(g_mediaPort)};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(line.address() + ":" + std::to_string(line.sipPort()));
    return std::make_unique<SippPeer>(scenario, kForeignAddress, 1, args);
}

// Answers the first ringing session of line 0; false when none rings in time.
bool answerWhenRinging(WholeLine& line) {
    TessivoCore* lc = &line.line(0);
    if (!line.pumpUntil([&] { return lc->ringing[0] != 0; })) return false;
    return tessivo_core_accept_dialog(lc, 0, 0) == 0;
}

TEST(IncomingSipp, AnsweredCallLadderAndMedia) {
    if (!toolsPresent()) return;
    auto line = incomingLine();
    auto wire = capture(*line);
    auto peer = caller(*line, "caller_answered.xml");
    ASSERT_TRUE(answerWhenRinging(*line));
    ASSERT_TRUE(line->pumpUntil([] { return GetSysState(0) == SYS_STATE_CONNECT; }));
    EXPECT_TRUE(
        journalHas(*line, "vnh_SetRtpConfig",
                   {"\"remIp\":\"127.0.1.30\"", "\"remPort\":" + std::to_string(g_mediaPort)}));
    // The caller hangs up: the handset, still off hook, hears the busy tone.
    ASSERT_TRUE(line->pumpUntil([] { return GetSysState(0) == SYS_STATE_DIAL_ERROR; }));
    EXPECT_TRUE(journalHas(*line, "vnh_SetPlayTone", {"\"sid\":0", "\"tone\":17", "\"play\":1"}));
    line->pumpFor(200ms);
    EXPECT_EQ(peer->finish(), 0);

    // The ladder: what went each way, in order.
    EXPECT_THAT(steps(wire), ElementsAre("INVITE 1 INVITE", "100 1 INVITE", "180 1 INVITE",
                                         "200 1 INVITE", "ACK 1 ACK", "BYE 2 BYE", "200 2 BYE"));
    EXPECT_TRUE(journalHas(*line, "vnh_GenCidAndFxsRing",
                           {"\"number\":\"030123456\"", "\"name\":\"Alice\""}));
    EXPECT_TRUE(journalHas(*line, "vnh_SetRtpSessionState", {"\"state\":0"}));
}

TEST(IncomingSipp, ReliableRingingIsAcknowledgedWithPrack) {
    if (!toolsPresent()) return;
    auto line = incomingLine();
    auto wire = capture(*line);
    auto peer = caller(*line, "caller_100rel.xml");
    // Answered once the PRACK is: the caller expects its 200 before the INVITE's.
    ASSERT_TRUE(line->pumpUntil([&] { return line->eventCount(SUA_CALL_MESSAGE_NEW) > 0; }));
    ASSERT_TRUE(answerWhenRinging(*line));
    ASSERT_TRUE(line->pumpUntil([] { return GetSysState(0) == SYS_STATE_DIAL_ERROR; }, 10s));
    line->pumpFor(200ms);
    EXPECT_EQ(peer->finish(), 0);
    // sipp checked the 180's Require and RSeq; the PRACK was answered before the INVITE.
    const std::vector<std::string> ladder = steps(wire);
    EXPECT_THAT(ladder, testing::Contains("PRACK 2 PRACK"));
    EXPECT_THAT(ladder, testing::Contains("200 2 PRACK"));
}

TEST(IncomingSipp, CallerTransfersTheCallWithRefer) {
    if (!toolsPresent()) return;
    auto line = incomingLine();
    SippPeer target("callee_answers.xml", "127.0.1.31");
    auto wire = capture(*line);
    auto peer = caller(*line, "caller_transfers.xml",
                       {"-key", "target", "sip:target@" + target.hostPort()});
    ASSERT_TRUE(answerWhenRinging(*line));
    TessivoCore* lc = &line->line(0);
    // The transfer target answers on session 1; the transferor leaves session 0.
    ASSERT_TRUE(line->pumpUntil(
        [&] {
            return lc->call[1] != nullptr && lc->call[1]->state == LCStateConnected &&
                   lc->call[0] == nullptr;
        },
        10s));
    EXPECT_EQ(peer->finish(), 0);
    EXPECT_EQ(GetActiveSession(0), 1);
    tessivo_core_terminate_session(lc, 1, 0);
    line->pumpFor(300ms);
    EXPECT_EQ(target.finish(), 0);
    const std::vector<std::string> ladder = steps(wire);
    EXPECT_EQ(std::count(ladder.begin(), ladder.end(), "202 2 REFER"), 1);
    EXPECT_EQ(std::count_if(ladder.begin(), ladder.end(),
                            [](const std::string& step) { return step.rfind("NOTIFY ", 0) == 0; }),
              2);
}

}  // namespace
