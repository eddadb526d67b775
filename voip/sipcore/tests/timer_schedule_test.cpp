// The four machines driven by the virtual clock from one timer to the next: when each
// message goes out, which callbacks are raised, which line-state counters go up and when
// the transaction ends, over UDP and over a reliable transport.
#include <gtest/gtest.h>

#include <sstream>

#include "tx_harness.h"

namespace {

using namespace sipc_test;

// A callback kind raised `count` times in a row.
struct Repeat {
    int kind;
    // The default lets a table row write a callback raised once as its kind alone.
    int count = 1;
};

// One row of the table: a script of timed steps and all that must come of it. The steps have to be
// in ascending time, and a server row needs a plain recv before its first send or ack, since that
// is what sets the transaction they use.
struct Scenario {
    const char* name;
    const char* transport;
    const char* method;
    // "<ms> start" (client request), "<ms> recv [status]" (the request again, or a
    // response), "<ms> send <status>" (server response), "<ms> ack".
    std::vector<const char*> steps;
    // Compared as one string, so an extra, missing, late or reordered message fails the row.
    const char* sends;  // "<ms>:<method or status>" of every message sent
    std::vector<Repeat> callbacks;
    std::map<unsigned, uint32_t> counters;
    long ended_at;  // ms of the kill handler, -1 when still running at 40 s
};

// Lets the test framework print a failing row by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Scenario& s) {
    return out << s.name;
}

// Indices of the line-state counters the rows expect. A counter that a row leaves out must not
// show up in the result, because the whole map is compared.
constexpr unsigned kInviteAgainIn = 22, kRequestAgainIn = 24, kResponseAgainIn = 26,
                   kInviteAgainOut = 28, kRequestAgainOut = 30, kInviteResponseAgain = 32,
                   kTimeout = 35, kFailed = 36;

// Over UDP the gaps between resends double from 500 ms. The INVITE client goes on doubling (500,
// 1500, 3500, 7500, 15500, 31500), while BYE and the server's final response stop growing at 4000
// ms, hence 7500, 11500, 15500. A 100 received for a BYE leaves the resend already due at 1500 in
// place and then moves to 4000 ms steps, so the next is at 5500. Unanswered transactions end at
// 32000 on both transports, and TCP rows never resend.
const Scenario kScenarios[] = {
    // INVITE client.
    {"InviteUdpUnanswered",
     "UDP",
     "INVITE",
     {"0 start"},
     "0:INVITE 500:INVITE 1500:INVITE 3500:INVITE 7500:INVITE 15500:INVITE 31500:INVITE",
     {{SIPCB_ICT_INVITE_OUT}, {SIPCB_ICT_INVITE_OUT_AGAIN, 6}, {SIPCB_ICT_TIMEOUT}},
     {{kTimeout, 7}, {kInviteAgainOut, 6}},
     32000},
    {"InviteTcpUnanswered",
     "TCP",
     "INVITE",
     {"0 start"},
     "0:INVITE",
     {{SIPCB_ICT_INVITE_OUT}, {SIPCB_ICT_TIMEOUT}},
     {{kTimeout, 1}},
     32000},
    {"InviteUdpRingingThenBusyTwice",
     "UDP",
     "INVITE",
     {"0 start", "200 recv 180", "1000 recv 486", "1200 recv 486"},
     "0:INVITE 1000:ACK 1200:ACK",
     {{SIPCB_ICT_INVITE_OUT},
      {SIPCB_ICT_1XX_IN},
      {SIPCB_ICT_4XX_IN},
      {SIPCB_ICT_ACK_OUT},
      {SIPCB_ICT_FINAL_IN_AGAIN},
      {SIPCB_ICT_ACK_OUT_AGAIN}},
     {{kFailed, 1}, {kResponseAgainIn, 1}, {kRequestAgainOut, 1}, {kTimeout, 1}},
     33000},
    {"InviteUdpServiceUnavailableAfterResend",
     "UDP",
     "INVITE",
     {"0 start", "700 recv 503"},
     "0:INVITE 500:INVITE 700:ACK",
     {{SIPCB_ICT_INVITE_OUT},
      {SIPCB_ICT_INVITE_OUT_AGAIN},
      {SIPCB_ICT_5XX_IN},
      {SIPCB_ICT_ACK_OUT}},
     {{kTimeout, 2}, {kInviteAgainOut, 1}, {kFailed, 1}},
     32700},
    {"InviteTcpBusyEndsAtOnce",
     "TCP",
     "INVITE",
     {"0 start", "300 recv 486"},
     "0:INVITE 300:ACK",
     {{SIPCB_ICT_INVITE_OUT}, {SIPCB_ICT_4XX_IN}, {SIPCB_ICT_ACK_OUT}},
     {{kFailed, 1}, {kTimeout, 1}},
     300},
    {"InviteRedirectedNotCountedAsFailure",
     "UDP",
     "INVITE",
     {"0 start", "100 recv 302"},
     "0:INVITE 100:ACK",
     {{SIPCB_ICT_INVITE_OUT}, {SIPCB_ICT_3XX_IN}, {SIPCB_ICT_ACK_OUT}},
     {{kTimeout, 1}},
     32100},
    {"InviteAnsweredByPeer",
     "UDP",
     "INVITE",
     {"0 start", "100 recv 180", "300 recv 200"},
     "0:INVITE",
     {{SIPCB_ICT_INVITE_OUT}, {SIPCB_ICT_1XX_IN}, {SIPCB_ICT_2XX_IN}},
     {},
     300},
    // Non-INVITE client.
    {"ByeUdpUnanswered",
     "UDP",
     "BYE",
     {"0 start"},
     "0:BYE 500:BYE 1500:BYE 3500:BYE 7500:BYE 11500:BYE 15500:BYE 19500:BYE 23500:BYE "
     "27500:BYE 31500:BYE",
     {{SIPCB_NICT_BYE_OUT}, {SIPCB_NICT_REQUEST_OUT_AGAIN, 10}, {SIPCB_NICT_TIMEOUT}},
     {{kRequestAgainOut, 10}},
     32000},
    {"ByeUdpTryingThenUnanswered",
     "UDP",
     "BYE",
     {"0 start", "1000 recv 100"},
     "0:BYE 500:BYE 1500:BYE 5500:BYE 9500:BYE 13500:BYE 17500:BYE 21500:BYE 25500:BYE "
     "29500:BYE",
     {{SIPCB_NICT_BYE_OUT},
      {SIPCB_NICT_REQUEST_OUT_AGAIN},
      {SIPCB_NICT_1XX_IN},
      {SIPCB_NICT_REQUEST_OUT_AGAIN, 8},
      {SIPCB_NICT_TIMEOUT}},
     {{kRequestAgainOut, 9}},
     32000},
    {"ByeTcpNeverResent",
     "TCP",
     "BYE",
     {"0 start"},
     "0:BYE",
     {{SIPCB_NICT_BYE_OUT}, {SIPCB_NICT_TIMEOUT}},
     {},
     32000},
    {"RegisterUdpAnsweredThenRepeatedAnswerDropped",
     "UDP",
     "REGISTER",
     {"0 start", "700 recv 200", "900 recv 200"},
     "0:REGISTER 500:REGISTER",
     {{SIPCB_NICT_REGISTER_OUT}, {SIPCB_NICT_REQUEST_OUT_AGAIN}, {SIPCB_NICT_2XX_IN}},
     {{kRequestAgainOut, 1}},
     5700},
    {"OptionsTcpNotFoundEndsAtOnce",
     "TCP",
     "OPTIONS",
     {"0 start", "100 recv 404"},
     "0:OPTIONS",
     {{SIPCB_NICT_OPTIONS_OUT}, {SIPCB_NICT_4XX_IN}},
     {},  // a refused OPTIONS is no failed call
     100},
    // INVITE server.
    {"InviteUdpBusyWithoutAck",
     "UDP",
     "INVITE",
     {"0 recv", "0 send 486"},
     "0:486 500:486 1500:486 3500:486 7500:486 11500:486 15500:486 19500:486 23500:486 "
     "27500:486 31500:486",
     {{SIPCB_IST_INVITE_IN}, {SIPCB_IST_4XX_OUT}, {SIPCB_IST_FINAL_OUT_AGAIN, 10}},
     {},
     32000},
    {"InviteTcpBusyWithoutAck",
     "TCP",
     "INVITE",
     {"0 recv", "0 send 486"},
     "0:486",
     {{SIPCB_IST_INVITE_IN}, {SIPCB_IST_4XX_OUT}},
     {},
     32000},
    {"InviteRepeatedWhileRinging",
     "UDP",
     "INVITE",
     {"0 recv", "100 send 180", "600 recv", "700 send 486", "900 ack"},
     "100:180 600:180 700:486",
     {{SIPCB_IST_INVITE_IN},
      {SIPCB_IST_1XX_OUT},
      {SIPCB_IST_INVITE_IN_AGAIN},
      {SIPCB_IST_1XX_OUT},
      {SIPCB_IST_4XX_OUT},
      {SIPCB_IST_ACK_IN}},
     {{kInviteAgainIn, 1}},
     5900},
    {"InviteRepeatedAfterFinal",
     "UDP",
     "INVITE",
     {"0 recv", "0 send 503", "300 recv", "400 ack"},
     "0:503 300:503",
     {{SIPCB_IST_INVITE_IN},
      {SIPCB_IST_5XX_OUT},
      {SIPCB_IST_INVITE_IN_AGAIN},
      {SIPCB_IST_FINAL_OUT_AGAIN},
      {SIPCB_IST_ACK_IN}},
     {{kInviteAgainIn, 1}, {kInviteResponseAgain, 1}},
     5400},
    {"InviteUdpAckTwice",
     "UDP",
     "INVITE",
     {"0 recv", "0 send 486", "1000 ack", "3000 ack"},
     "0:486 500:486",
     {{SIPCB_IST_INVITE_IN},
      {SIPCB_IST_4XX_OUT},
      {SIPCB_IST_FINAL_OUT_AGAIN},
      {SIPCB_IST_ACK_IN},
      {SIPCB_IST_ACK_IN_AGAIN}},
     {{kRequestAgainIn, 1}},
     8000},
    {"InviteTcpAckEndsAtOnce",
     "TCP",
     "INVITE",
     {"0 recv", "0 send 486", "1000 ack"},
     "0:486",
     {{SIPCB_IST_INVITE_IN}, {SIPCB_IST_4XX_OUT}, {SIPCB_IST_ACK_IN}},
     {},
     1000},
    {"InviteAnsweredByUs",
     "UDP",
     "INVITE",
     {"0 recv", "100 send 180", "200 send 200"},
     "100:180 200:200",
     {{SIPCB_IST_INVITE_IN}, {SIPCB_IST_1XX_OUT}, {SIPCB_IST_2XX_OUT}},
     {},
     200},
    // Non-INVITE server.
    {"ByeUdpAnsweredThenRepeated",
     "UDP",
     "BYE",
     {"0 recv", "0 send 200", "1000 recv"},
     "0:200 1000:200",
     {{SIPCB_NIST_BYE_IN},
      {SIPCB_NIST_2XX_OUT},
      {SIPCB_NIST_REQUEST_IN_AGAIN},
      {SIPCB_NIST_2XX_OUT_AGAIN}},
     {{kRequestAgainIn, 1}, {kResponseAgainIn, 1}},
     32000},
    {"ByeTcpEndsAtOnce",
     "TCP",
     "BYE",
     {"0 recv", "0 send 200"},
     "0:200",
     {{SIPCB_NIST_BYE_IN}, {SIPCB_NIST_2XX_OUT}},
     {},
     0},
    // An owner that never answers: the transaction still ends when its sender gives up,
    // over UDP as over TCP, with or without a provisional answer; a repetition meanwhile
    // changes nothing.
    {"OptionsUdpNeverAnswered",
     "UDP",
     "OPTIONS",
     {"0 recv", "20000 recv"},
     "",
     {{SIPCB_NIST_OPTIONS_IN}},
     {},
     32000},
    {"OptionsTcpProvisionalThenNothing",
     "TCP",
     "OPTIONS",
     {"0 recv", "100 send 100"},
     "100:100",
     {{SIPCB_NIST_OPTIONS_IN}, {SIPCB_NIST_1XX_OUT}},
     {},
     32000},
    {"NotifyRepeatedAtEachStage",
     "UDP",
     "NOTIFY",
     {"0 recv", "50 recv", "100 send 100", "200 recv", "300 send 486", "400 recv"},
     "100:100 200:100 300:486 400:486",
     {{SIPCB_NIST_NOTIFY_IN},
      {SIPCB_NIST_1XX_OUT},
      {SIPCB_NIST_REQUEST_IN_AGAIN},
      {SIPCB_NIST_1XX_OUT},
      {SIPCB_NIST_4XX_OUT},
      {SIPCB_NIST_REQUEST_IN_AGAIN},
      {SIPCB_NIST_FINAL_OUT_AGAIN}},
     {{kRequestAgainIn, 2}, {kResponseAgainIn, 1}},
     32300},
};

// Carries just the row; the clock, counters and harness are built in the test body, so no state
// passes from one row to the next.
class TimerSchedule : public ::testing::TestWithParam<Scenario> {};

// Plays the row's steps against the virtual clock, runs on past the last possible end and then
// compares everything recorded. The wait after a final message differs by machine: a UDP INVITE
// client refused at 1000 ends at 33000, and a REGISTER answered at 700 ends at 5700. Repeated
// responses do not extend these waits, but a repeated ACK does: with ACKs at 1000 and 3000 the
// INVITE server ends at 8000, not at 6000.
TEST_P(TimerSchedule, SendsCallbacksCountersAndEnd) {
    const Scenario& s = GetParam();
    QuietTraces quiet;
    LineState lines;
    // Declared before the harness, so it exists while the harness is set up and still does while
    // it is torn down.
    VirtualClock clock;
    TxHarness h;
    const MessageText request = requestText(s.method).over(s.transport);
    // Copied from the request to keep its Via, and with it the branch that leads the ACK to the
    // INVITE's transaction. The start line, the CSeq method and the To tag are what differ.
    MessageText ack = request;
    ack.start = "ACK sip:bob@192.0.2.4 SIP/2.0";
    ack.cseq = "1 ACK";
    ack.to += ";tag=t9";

    // Set by the first plain recv; later send and ack steps act on it or are compared with it.
    sipc_transaction_record* server = nullptr;
    for (const char* step : s.steps) {
        std::istringstream in(step);
        long at = 0;
        std::string action;
        // Must start at 0: a step without a third word, such as "0 recv", leaves it untouched, and
        // 0 is what marks a recv as a request and not a response.
        int status = 0;
        in >> at >> action >> status;
        // Timers due before the step fire first. With "700 recv 503" the resend at 500 has already
        // gone out when the response arrives.
        h.runUntil(at);
        if (action == "start") {
            h.send(request);
        } else if (action == "recv" && status != 0) {
            // Tested before the plain recv, which would otherwise take responses too. The response
            // is built from the request itself, so it carries the values that match it to the
            // client transaction.
            h.receive(request.response(status, "t9"));
        } else if (action == "recv") {
            sipc_transaction_record* tr = h.receive(request);
            // Keeps the first transaction, so that a repetition which wrongly made a new one is
            // caught by the comparison below.
            if (server == nullptr) server = tr;
            EXPECT_EQ(tr, server) << "a repeated request must find its transaction";
        } else if (action == "send") {
            h.respond(server, request, status);
        } else if (action == "ack") {
            // The ACK has to find the INVITE's transaction, even a second time while that one is
            // still waiting to end.
            EXPECT_EQ(h.receive(ack), server);
        }
    }
    // The latest end in the table is 33000, so the extra seconds would reveal a late resend or a
    // second kill.
    h.runUntil(40000);

    EXPECT_EQ(h.sendTimes(), s.sends);
    std::vector<int> expected;
    // Writes the runs out in full so that order and number are compared together: the unanswered
    // UDP INVITE becomes eight entries, one first send, six resends and one timeout.
    for (const Repeat& run : s.callbacks) expected.insert(expected.end(), run.count, run.kind);
    std::vector<int> kinds;
    for (const Raised& r : h.raised) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, expected);
    // For INVITE clients the timeout counter goes up once per resend and once more unless a 2xx
    // ends the call, which makes 7 for six resends. The BYE rows leave it alone even when nobody
    // answers.
    EXPECT_EQ(lines.counters(), s.counters);
    if (s.ended_at < 0) {
        EXPECT_TRUE(h.killed.empty());
    } else {
        // Stops the test here on a wrong count, because the next line reads the first entry.
        ASSERT_EQ(h.killed.size(), 1u) << "the kill handler runs once";
        EXPECT_EQ(h.killed[0].first, s.ended_at);
    }
    EXPECT_TRUE(h.transport_errors.empty());
}

// The row's name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Machines, TimerSchedule, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
