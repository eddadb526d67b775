// The layer against a real SIP peer on the loopback: the harness program runs the layer
// on 127.0.0.2 and sipp plays the peer on an address of its own in 127.0.1.0/24, so that
// tests running side by side never share an address and port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "onu/testing/child_process.h"
#include "onu/testing/temp_root.h"
#include "sipp_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace sua_sipp;
using onu::testing::ChildProcess;

TEST(SuaWithSipp, OptionsInIsReportedAndAnsweredOnceAndItsCredentialsStayOutOfTheLog) {
    // The root is declared before the harness and so outlives it, which keeps the log under it
    // readable after the harness has stopped.
    onu::testing::TempRoot root;
    Harness harness;
    // The rule must be in place before sipp calls, hence the wait for its "rule" line. With
    // "again" the harness also reports a second answer to the same request: the first must give
    // result=0, the second result=-3.
    harness.send("on SUA_MESSAGE_NEW answer 200 again");
    ASSERT_TRUE(harness.expect("rule"));
    EXPECT_EQ(callHarness(harness, "options_in.xml", "127.0.1.1"), 0);
    const auto event = harness.expect("event SUA_MESSAGE_NEW");
    ASSERT_TRUE(event);
    EXPECT_NE(event->find("method=OPTIONS"), std::string::npos);
    // expect() throws away the lines it passes over, so these checks have to follow the order of
    // printing: event, answer, again.
    const auto answer = harness.expect("answer");
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->find("result=0"), std::string::npos) << *answer;
    const auto again = harness.expect("again");
    ASSERT_TRUE(again);
    EXPECT_NE(again->find("result=-3"), std::string::npos) << *again;
    // The log is read only after the harness has exited, when it can write nothing more.
    EXPECT_EQ(harness.stop(), 0);
    const std::string log = fileText(root.str() + "/var/log/pelagon.log");
    // Finding the masked header shows that the request's headers did reach the log; without that,
    // the absence checked next would prove nothing.
    EXPECT_NE(log.find("Authorization: <hidden>"), std::string::npos);
    EXPECT_EQ(log.find("d1g3stw0rd"), std::string::npos);
}

TEST(SuaWithSipp, MessageInIsReportedAndAnsweredOnce) {
    onu::testing::TempRoot root;
    Harness harness;
    harness.send("on SUA_MESSAGE_NEW answer 200 again");
    ASSERT_TRUE(harness.expect("rule"));
    EXPECT_EQ(callHarness(harness, "message_in.xml", "127.0.1.2"), 0);
    const auto event = harness.expect("event SUA_MESSAGE_NEW");
    ASSERT_TRUE(event);
    EXPECT_NE(event->find("method=MESSAGE"), std::string::npos);
    // The line for the first answer is skipped here unchecked; only the refusal of the second one
    // matters.
    const auto again = harness.expect("again");
    ASSERT_TRUE(again);
    EXPECT_NE(again->find("result=-3"), std::string::npos) << *again;
    EXPECT_EQ(harness.stop(), 0);
}

// The harness sends a request outside any call to sipp, which answers 200; the answer
// comes back as SUA_OUTSIDE_REQUEST_2XX with the transaction id of the request.
void requestOut(const std::string& command, const std::string& address, bool optionsId) {
    onu::testing::TempRoot root;
    Harness harness;
    // freePort() closes its socket again, so the port is merely free at that moment; an address
    // used by no other test here keeps it from being taken before sipp binds it.
    const int port = freePort(address);
    std::vector<std::string> argv = sippArguments("answer_200.xml", address);
    argv.insert(argv.end(), {"-p", std::to_string(port)});
    ChildProcess peer(argv);
    // A UDP request sent before sipp has its socket would be lost, so the command waits for the
    // bind.
    ASSERT_TRUE(onu::testing::waitUntilBound(port, SOCK_DGRAM, 60s, peer.pid()))
        << "sipp never bound UDP port " << port;
    harness.send(command + " sip:peer@" + address + ":" + std::to_string(port));
    // The command word also names its confirmation: "options" is confirmed by "options-sent".
    const auto sent = harness.expect(command + "-sent");
    ASSERT_TRUE(sent);
    const auto answered = harness.expect("event SUA_OUTSIDE_REQUEST_2XX");
    ASSERT_TRUE(answered);
    EXPECT_NE(answered->find("status=200"), std::string::npos) << *answered;
    if (optionsId) {
        // The id is whatever follows the seven characters of "result=" up to the end of the line:
        // "result=12" gives "12". The spaces around " tid=12 " below keep it from matching 123.
        const std::string tid = sent->substr(sent->find("result=") + 7);
        EXPECT_GT(std::stoi(tid), 0);
        EXPECT_NE(answered->find(" tid=" + tid + " "), std::string::npos) << *answered;
    }
    EXPECT_EQ(peer.finish(), 0);
    EXPECT_EQ(harness.stop(), 0);
}

TEST(SuaWithSipp, OptionsOutGetsItsAnswerEventWithTheTransactionId) {
    requestOut("options", "127.0.1.3", true);
}

TEST(SuaWithSipp, MessageOutGetsItsAnswerEvent) {
    // The transaction id is not compared for this command, only the status.
    requestOut("message", "127.0.1.4", false);
}

TEST(SuaWithSipp, ByeInfoAndTaggedInviteOutsideAnyDialogGet481) {
    onu::testing::TempRoot root;
    Harness harness;
    // No rule is set, so the harness is never told to answer; the replies are judged by the
    // scenario, through sipp's exit status.
    EXPECT_EQ(callHarness(harness, "outside_dialog.xml", "127.0.1.5"), 0);
    EXPECT_EQ(harness.stop(), 0);
}

TEST(SuaWithSipp, InDialogRequestWithLowerCSeqGets500WithRetryAfter) {
    onu::testing::TempRoot root;
    Harness harness;
    // The call has to be answered first, as the scenario needs a dialog to send its lower CSeq in.
    harness.send("on SUA_CALL_INVITE answer 200");
    ASSERT_TRUE(harness.expect("rule"));
    EXPECT_EQ(callHarness(harness, "lower_cseq.xml", "127.0.1.6"), 0);
    EXPECT_TRUE(harness.expect("event SUA_CALL_INVITE"));
    EXPECT_TRUE(harness.expect("event SUA_CALL_ACK"));
    EXPECT_TRUE(harness.expect("event SUA_CALL_MESSAGE_NEW"));
    EXPECT_TRUE(harness.expect("event SUA_CALL_CLOSED"));
    EXPECT_EQ(harness.stop(), 0);
}

TEST(SuaWithSipp, CancelledInviteGets200And487AndNo101) {
    onu::testing::TempRoot root;
    Harness harness;
    // Without an answer rule the INVITE stays pending, which leaves it open to being cancelled.
    EXPECT_EQ(callHarness(harness, "cancelled_invite.xml", "127.0.1.7"), 0);
    EXPECT_TRUE(harness.expect("event SUA_CALL_INVITE"));
    EXPECT_TRUE(harness.expect("event SUA_CALL_CANCELLED"));
    EXPECT_EQ(harness.stop(), 0);
}

// The kinds of the published torture messages that cannot be taken in, from a real
// peer: each gets its answer (sipp checks the status line), and no call is left.
TEST(SuaWithSipp, BadRequestsGetTheirAnswersAndLeaveNoCall) {
    onu::testing::TempRoot root;
    Harness harness;
    EXPECT_EQ(callHarness(harness, "bad_requests.xml", "127.0.4.1"), 0);
    // sipp has exited by now, so the count is taken after the whole exchange.
    harness.send("stats");
    const auto stats = harness.expect("stats");
    ASSERT_TRUE(stats);
    EXPECT_NE(stats->find(" calls=0"), std::string::npos) << *stats;
    // A passing run waits out this timeout in full, hence 200 ms instead of the default 30 s.
    EXPECT_FALSE(harness.expect("event SUA_CALL_INVITE", std::chrono::milliseconds(200)));
    EXPECT_EQ(harness.stop(), 0);
}

}  // namespace
