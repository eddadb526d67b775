// Registrations, calls, transfers and subscriptions of the layer against sipp: the harness
// is the phone (it reacts to events as the phone core would) and sipp the registrar,
// proxy, callee, caller or notifier. Tests that need the layer's time to pass move its
// clock forward with the harness's "clock-advance".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "onu/testing/temp_root.h"
#include "sipp_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace sua_sipp;

// A number written "key=<n>" in a harness line; -1 when absent.
int field(const std::optional<std::string>& line, const std::string& key) {
    if (!line) return -1;
    const std::size_t at = line->find(" " + key + "=");
    return at == std::string::npos ? -1 : std::stoi(line->substr(at + key.size() + 2));
}

// sipp playing one scenario, started before the harness acts.
class Sipp {
  public:
    // As the party the harness calls or registers with, on its own address and port.
    static Sipp serving(const std::string& scenario, const std::string& address) {
        const int port = freePort(address);
        std::vector<std::string> argv = sippArguments(scenario, address);
        argv.insert(argv.end(), {"-p", std::to_string(port)});
        Sipp sipp(argv, address + ":" + std::to_string(port));
        if (!onu::testing::waitUntilBound(port, SOCK_DGRAM, 60s, sipp.child_->pid())) {
            throw std::runtime_error("sipp (" + scenario + ") never bound UDP port " +
                                     std::to_string(port) + " of " + address);
        }
        return sipp;
    }
    // As the party that calls or subscribes to the harness (which listens already).
    static Sipp calling(const std::string& scenario, const std::string& address,
                        const Harness& harness) {
        std::vector<std::string> argv = sippArguments(scenario, address);
        argv.insert(argv.end(),
                    {"-s", "unit", harness.address() + ":" + std::to_string(harness.port())});
        return Sipp(argv, "");
    }
    Sipp(Sipp&&) = default;

    // A URI at sipp's address and port ("sip:user@address:port", "sip:address:port").
    std::string uri(const std::string& user = "") const {
        return "sip:" + (user.empty() ? "" : user + "@") + where_;
    }

    // Waits for sipp's end: its exit status, with its final statistics screen kept.
    int finish() {
        const int status = child_->finish(&screen_);
        return status;
    }
    // The retransmissions sipp counted on the row of a message, in the order of the
    // scenario's steps: the n-th row that names it.
    int retransmissions(const std::string& message, int nth = 1) const {
        std::istringstream lines(screen_);
        int seen = 0;
        int found = -1;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Retrans") != std::string::npos) seen = 0;  // a new screen
            // "----------> INVITE  1  0 ..." or "200 <----------  1  9 ...".
            std::istringstream words(line);
            std::vector<std::string> tokens;
            for (std::string word; words >> word;) tokens.push_back(word);
            if (tokens.size() < 4) continue;
            const bool named = tokens[0] == message || tokens[1] == message;
            if (named && ++seen == nth) found = std::stoi(tokens[3]);
        }
        return found;
    }

  private:
    Sipp(std::vector<std::string> argv, std::string where)
        : child_(std::make_unique<ChildProcess>(std::move(argv))), where_(std::move(where)) {}
    std::unique_ptr<ChildProcess> child_;
    std::string where_;
    std::string screen_;
};

TEST(SuaCallsWithSipp, RegisterAnswersChallengesAndIntervalThenRefreshesAndUnregisters) {
    onu::testing::TempRoot root;
    Harness harness;
    Sipp registrar = Sipp::serving("register_challenges.xml", "127.0.2.1");
    harness.send("credentials 1001 1001 s3cret sipp.test");
    harness.send("credentials 1001 1001 s3cret proxy.test");
    harness.send("register <sip:1001@127.0.2.1> " + registrar.uri() + " 60");
    const auto sent = harness.expect("register-sent");
    ASSERT_TRUE(sent);
    const int rid = field(sent, "rid");
    ASSERT_GT(rid, 0);
    for (const char* status : {"status=401", "status=407", "status=423"}) {
        const auto failure = harness.expect("event SUA_REGISTRATION_FAILURE");
        ASSERT_TRUE(failure);
        EXPECT_NE(failure->find(status), std::string::npos) << *failure;
    }
    ASSERT_TRUE(harness.expect("event SUA_REGISTRATION_SUCCESS"));
    // The registrar granted 120 s to this binding; another device's binding of an hour
    // leaves the interval alone.
    harness.send("registration " + std::to_string(rid));
    EXPECT_EQ(field(harness.expect("registration"), "period"), 120);
    harness.send("clock-advance 61");
    ASSERT_TRUE(harness.expect("event SUA_REGISTRATION_SUCCESS"));
    harness.send("unregister " + std::to_string(rid));
    EXPECT_EQ(field(harness.expect("unregister-sent"), "result"), 0);
    ASSERT_TRUE(harness.expect("event SUA_REGISTRATION_SUCCESS"));
    EXPECT_EQ(registrar.finish(), 0);
    EXPECT_EQ(harness.stop(), 0);
}

// The harness calls sipp, which plays a scenario as the callee; the harness acknowledges
// every answered INVITE.
struct OutgoingCall {
    OutgoingCall(const std::string& scenario, const std::string& address)
        : callee(Sipp::serving(scenario, address)) {
        harness.send("on SUA_CALL_ANSWERED ack");
    }
    void place() {
        harness.send("call " + callee.uri("peer"));
        const auto sent = harness.expect("call-sent");
        ASSERT_TRUE(sent);
        EXPECT_GT(field(sent, "cid"), 0) << *sent;
    }
    onu::testing::TempRoot root;
    Harness harness;
    Sipp callee;
};

TEST(SuaCallsWithSipp, OutgoingCallAnsweredSendsItsAckAgainForA200SentAgain) {
    OutgoingCall call("outgoing_answered.xml", "127.0.2.2");
    call.place();
    ASSERT_TRUE(call.harness.expect("event SUA_CALL_ANSWERED"));
    ASSERT_TRUE(call.harness.expect("did ack"));
    EXPECT_TRUE(call.harness.expect("event SUA_CALL_CLOSED"));
    EXPECT_EQ(call.callee.finish(), 0);
    EXPECT_EQ(call.harness.stop(), 0);
    EXPECT_NE(fileText(call.root.str() + "/var/log/pelagon.log").find("ACK restransmission sent."),
              std::string::npos);
}

TEST(SuaCallsWithSipp, OutgoingCallChallengedWith407GoesAgainWithCredentials) {
    OutgoingCall call("outgoing_challenged.xml", "127.0.2.3");
    call.harness.send("credentials harness harness pw proxy.test");
    call.place();
    const auto challenged = call.harness.expect("event SUA_CALL_REQUESTFAILURE");
    ASSERT_TRUE(challenged);
    EXPECT_NE(challenged->find("status=407"), std::string::npos) << *challenged;
    ASSERT_TRUE(call.harness.expect("event SUA_CALL_ANSWERED"));
    EXPECT_TRUE(call.harness.expect("event SUA_CALL_CLOSED"));
    EXPECT_EQ(call.callee.finish(), 0);
    EXPECT_EQ(call.harness.stop(), 0);
}

TEST(SuaCallsWithSipp, OutgoingCallHungUpAfter180IsCancelled) {
    OutgoingCall call("outgoing_cancelled.xml", "127.0.2.4");
    call.harness.send("on SUA_CALL_RINGING hangup");
    call.place();
    const auto hangup = call.harness.expect("did hangup");
    ASSERT_TRUE(hangup);
    EXPECT_EQ(field(hangup, "result"), 1) << *hangup;  // a CANCEL
    const auto terminated = call.harness.expect("event SUA_CALL_REQUESTFAILURE");
    ASSERT_TRUE(terminated);
    EXPECT_NE(terminated->find("status=487"), std::string::npos) << *terminated;
    EXPECT_EQ(call.callee.finish(), 0);
    EXPECT_EQ(call.harness.stop(), 0);
}

TEST(SuaCallsWithSipp, OutgoingCallRedirectedWith302GoesToTheNewTarget) {
    OutgoingCall call("outgoing_redirected.xml", "127.0.2.5");
    call.place();
    ASSERT_TRUE(call.harness.expect("event SUA_CALL_REDIRECTED"));
    ASSERT_TRUE(call.harness.expect("event SUA_CALL_ANSWERED"));
    EXPECT_TRUE(call.harness.expect("event SUA_CALL_CLOSED"));
    EXPECT_EQ(call.callee.finish(), 0);
    EXPECT_EQ(call.harness.stop(), 0);
}

TEST(SuaCallsWithSipp, RedirectLoopEndsAfterFiveRedirections) {
    OutgoingCall call("redirect_loop.xml", "127.0.2.6");
    call.place();
    for (int redirected = 0; redirected < 6; ++redirected)
        ASSERT_TRUE(call.harness.expect("event SUA_CALL_REDIRECTED"));
    EXPECT_EQ(call.callee.finish(), 0);  // no seventh INVITE within 3 s
    EXPECT_EQ(call.harness.stop(), 0);
}

TEST(SuaCallsWithSipp, SecondAnswerOfAForkedCallIsAcknowledgedAndEnded) {
    OutgoingCall call("forked_answer.xml", "127.0.2.7");
    call.place();
    ASSERT_TRUE(call.harness.expect("event SUA_CALL_ANSWERED"));
    EXPECT_TRUE(call.harness.expect("event SUA_CALL_CLOSED"));
    EXPECT_EQ(call.callee.finish(), 0);
    EXPECT_EQ(call.harness.stop(), 0);
}

// sipp calls the harness, which answers every INVITE with 200 (and the timer when asked).
struct IncomingCall {
    explicit IncomingCall(bool timer = false) {
        harness.send(std::string("on SUA_CALL_INVITE callanswer 200") + (timer ? " timer" : ""));
        harness.send("on SUA_CALL_ANSWERED ack");
    }
    onu::testing::TempRoot root;
    Harness harness;
};

TEST(SuaCallsWithSipp, UnacknowledgedAnswerGoesAgainOnScheduleThenTheCallEnds) {
    IncomingCall call;
    Sipp caller = Sipp::calling("incoming_no_ack.xml", "127.0.2.8", call.harness);
    ASSERT_TRUE(call.harness.expect("did callanswer"));
    // The copies are due 0.5, 1.5, 3.5, 7.5 ... s after the answer; the clock moves 4 s a
    // step so that each step makes the next one due, the next step only once the harness
    // has run the layer's timers for this one. The call ends on the way.
    bool closed = false;
    for (int step = 0; step < 10; ++step) {
        call.harness.send("clock-advance 4");
        for (;;) {
            const std::optional<std::string> line = call.harness.expect("");
            ASSERT_TRUE(line) << "the harness did not advance its clock (step " << step << ")";
            if (*line == "@@ clock advanced") break;
            closed = closed || line->rfind("@@ event SUA_CALL_CLOSED", 0) == 0;
        }
    }
    EXPECT_TRUE(closed || call.harness.expect("event SUA_CALL_CLOSED"));
    EXPECT_EQ(caller.finish(), 0);
    EXPECT_EQ(caller.retransmissions("200"), 9);
    EXPECT_EQ(call.harness.stop(), 0);
}

TEST(SuaCallsWithSipp, ReinviteGlareGets491And500RetryLater) {
    IncomingCall call;
    Sipp caller = Sipp::calling("reinvite_glare.xml", "127.0.2.9", call.harness);
    const auto invited = call.harness.expect("event SUA_CALL_INVITE");
    ASSERT_TRUE(invited);
    ASSERT_TRUE(call.harness.expect("event SUA_CALL_ACK"));
    call.harness.send("reinvite " + std::to_string(field(invited, "did")));
    EXPECT_EQ(field(call.harness.expect("reinvite-sent"), "result"), 0);
    // The peer's later re-INVITE waits unanswered while the one after it is refused; the
    // peer's INFO says the refusal came.
    const auto reinvited = call.harness.expect("event SUA_CALL_REINVITE");
    ASSERT_TRUE(reinvited);
    const auto info = call.harness.expect("event SUA_CALL_MESSAGE_NEW");
    ASSERT_TRUE(info);
    call.harness.send("callanswer " + std::to_string(field(info, "tid")) + " 200");
    EXPECT_EQ(field(call.harness.expect("callanswer"), "result"), 0);
    call.harness.send("callanswer " + std::to_string(field(reinvited, "tid")) + " 200");
    EXPECT_EQ(field(call.harness.expect("callanswer"), "result"), 0);
    EXPECT_TRUE(call.harness.expect("event SUA_CALL_CLOSED"));
    EXPECT_EQ(caller.finish(), 0);
    EXPECT_EQ(call.harness.stop(), 0);
}

TEST(SuaCallsWithSipp, SessionTimerRefreshesAtHalfTheIntervalAndAfterAFailure) {
    IncomingCall call(true);
    Sipp caller = Sipp::calling("session_timer.xml", "127.0.2.10", call.harness);
    ASSERT_TRUE(call.harness.expect("event SUA_CALL_ACK"));
    // Half of 90 s after the answer, then half of 90 s after that refresh.
    call.harness.send("clock-advance 46");
    ASSERT_TRUE(call.harness.expect("event SUA_CALL_ANSWERED"));
    call.harness.send("clock-advance 46");
    const auto refused = call.harness.expect("event SUA_CALL_REQUESTFAILURE");
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("status=491"), std::string::npos) << *refused;
    call.harness.send("clock-advance 3");
    ASSERT_TRUE(call.harness.expect("event SUA_CALL_ANSWERED"));
    EXPECT_TRUE(call.harness.expect("event SUA_CALL_CLOSED"));
    EXPECT_EQ(caller.finish(), 0);
    EXPECT_EQ(call.harness.stop(), 0);
}

TEST(SuaCallsWithSipp, ReferIsAcceptedAndItsNotifyAnswered) {
    IncomingCall call;
    call.harness.send("on SUA_CALL_MESSAGE_NEW callanswer 200");
    Sipp caller = Sipp::calling("refer.xml", "127.0.2.11", call.harness);
    const auto invited = call.harness.expect("event SUA_CALL_INVITE");
    ASSERT_TRUE(invited);
    ASSERT_TRUE(call.harness.expect("event SUA_CALL_ACK"));
    call.harness.send("refer " + std::to_string(field(invited, "did")) +
                      " <sip:third@example.com>");
    EXPECT_EQ(field(call.harness.expect("refer-sent"), "result"), 0);
    // sipp sends its NOTIFY right after the 202: both may arrive in one read, and the
    // NOTIFY may then be reported before the answer.
    int accepted = 0;
    int notified = 0;
    for (int event = 0; event < 4 && accepted + notified < 2; ++event) {
        const auto line = call.harness.expect("event SUA_CALL_");
        ASSERT_TRUE(line);
        accepted += line->find("SUA_CALL_REQUEST_2XX") != std::string::npos &&
                    line->find("method=REFER status=202") != std::string::npos;
        notified += line->find("SUA_CALL_MESSAGE_NEW") != std::string::npos &&
                    line->find("method=NOTIFY") != std::string::npos;
    }
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(caller.finish(), 0);
    EXPECT_EQ(call.harness.stop(), 0);
}

TEST(SuaCallsWithSipp, SubscriptionFollowsActiveAndTerminatedNotifiesAndRefusesOneWithoutState) {
    onu::testing::TempRoot root;
    Harness harness;
    Sipp notifier = Sipp::serving("subscribe_notify.xml", "127.0.2.12");
    harness.send("subscribe " + notifier.uri("notifier") + " reg 600");
    EXPECT_GT(field(harness.expect("subscribe-sent"), "sid"), 0);
    // sipp sends its first NOTIFY right after the 200: both may arrive in one read, and
    // the NOTIFY may then be reported before the answer.
    int answered = 0;
    int notified = 0;  // the active NOTIFY and the terminated one
    for (int event = 0; event < 3; ++event) {
        const auto line = harness.expect("event SUA_SUBSCRIPTION_");
        ASSERT_TRUE(line);
        answered += line->find("SUA_SUBSCRIPTION_ANSWERED") != std::string::npos;
        notified += line->find("SUA_SUBSCRIPTION_NOTIFY") != std::string::npos;
    }
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(notifier.finish(), 0);  // 200, 400, 200
    EXPECT_EQ(harness.stop(), 0);
}

TEST(SuaCallsWithSipp, DialogPackageSubscriptionGetsItsDialogInfo) {
    onu::testing::TempRoot root;
    Harness harness;
    harness.send("on SUA_IN_SUBSCRIPTION_NEW dialoginfo");
    Sipp watcher = Sipp::calling("dialog_subscription.xml", "127.0.2.13", harness);
    ASSERT_TRUE(harness.expect("event SUA_IN_SUBSCRIPTION_NEW"));
    ASSERT_TRUE(harness.expect("event SUA_NOTIFY_2XX"));
    EXPECT_EQ(watcher.finish(), 0);  // 202, the NOTIFY, then 489 for another package
    EXPECT_EQ(harness.stop(), 0);
}

}  // namespace
