// The periodic pass and the retries on demand, on the layer clock: registrations sent
// again at half their period, after a failure and after challenges (three at most);
// subscriptions refreshed at nine tenths of their interval; failure events retried or
// given up; the due time of an unacknowledged 200.
#include <gtest/gtest.h>

#include <string>

#include "sipcore/message.h"
#include "sipcore/parser.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_periodic.h"
#include "sipua/sua_records.h"
#include "sipua/sua_register_api.h"
#include "sipua/sua_subscription_api.h"
#include "sipua/sua_worker.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace {

using namespace std::chrono_literals;
using sua_exchange::answerTo;
using sua_exchange::headerOr;
using sua_exchange::requestText;
using sua_test::advanceSeconds;
using sua_test::EventGuard;
using sua_test::Layer;
using sua_test::Locked;
using sua_test::Peer;
using sua_test::waitEvent;

class SuaPeriodic : public ::testing::Test {
  protected:
    SuaPeriodic() : layer_(true) { layer_.listen(); }

    // Moves the layer clock, then runs one periodic pass.
    void pass(double seconds) {
        advanceSeconds(seconds);
        Locked lock;
        sua_periodic_actions();
    }

    // The next request of the method the peer receives within a short wait.
    std::optional<std::string> next(const std::string& method) {
        return peer_.receiveStarting(method + " ", 300ms);
    }

    void answer(const std::string& received, const std::string& status, int event,
                const std::string& extra = "") {
        peer_.send(answerTo(received, status, extra), layer_.port());
        EventGuard answered{waitEvent(event)};
        EXPECT_NE(answered.event, nullptr) << status;
    }

    int registerFor(int period) {
        Locked lock;
        sipc_message_record* reg = nullptr;
        const std::string registrar = "sip:" + peer_.hostPort();
        const int rid = sua_register_make_first("<sip:1001@example.com>", registrar.c_str(), "",
                                                period, "", &reg, layer_.socket());
        EXPECT_EQ(sua_register_post(rid, reg), 0);
        return rid;
    }

    Layer layer_;
    Peer peer_;
};

TEST_F(SuaPeriodic, RegistrationGoesAgainAtHalfItsPeriodAfterAFailureAndAfterChallenges) {
    registerFor(3600);
    auto sent = next("REGISTER");
    ASSERT_TRUE(sent);
    answer(*sent, "200 OK", SUA_REGISTRATION_SUCCESS);
    pass(1800);
    EXPECT_FALSE(next("REGISTER"));  // half the period: not yet
    pass(1);
    sent = next("REGISTER");
    ASSERT_TRUE(sent);
    answer(*sent, "403 Forbidden", SUA_REGISTRATION_FAILURE);
    pass(120);
    EXPECT_FALSE(next("REGISTER"));
    pass(1);
    sent = next("REGISTER");  // 121 s after a failure
    ASSERT_TRUE(sent);
    // Challenges (without credentials here) are answered three times, then given up.
    for (int retry = 0; retry < 3; ++retry) {
        answer(*sent, "401 Unauthorized", SUA_REGISTRATION_FAILURE,
               "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\n");
        pass(0);
        sent = next("REGISTER");
        ASSERT_TRUE(sent) << retry;
    }
    answer(*sent, "401 Unauthorized", SUA_REGISTRATION_FAILURE,
           "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\n");
    pass(1);
    EXPECT_FALSE(next("REGISTER"));
}

// A short period is kept to the second: the refresh goes when due; only a REGISTER of
// the same registration still in progress holds it back, until that one ends.
TEST_F(SuaPeriodic, ShortPeriodRefreshGoesWhenDueOrWhenTheRunningOneEnds) {
    registerFor(40);
    auto sent = next("REGISTER");
    ASSERT_TRUE(sent);
    answer(*sent, "200 OK", SUA_REGISTRATION_SUCCESS, "Expires: 40\n");
    pass(20);
    EXPECT_FALSE(next("REGISTER"));
    pass(1);
    sent = next("REGISTER");  // due after half the period
    ASSERT_TRUE(sent);
    int running_id = 0;
    {
        Locked lock;
        ASSERT_NE(sua.registrations, nullptr);
        running_id = sua.registrations->last_transaction->transactionid;
    }
    peer_.send(answerTo(*sent, "100 Trying"), layer_.port());
    // A new REGISTER, not a copy of the running one.
    const std::string running = headerOr(*sent, "CSeq");
    auto fresh = [&] {
        while (auto got = next("REGISTER"))
            if (headerOr(*got, "CSeq") != running) return true;
        return false;
    };
    pass(21);
    EXPECT_FALSE(fresh());  // due, but the last one still runs
    pass(11.5);             // past 32 s: that one times out
    // The worker may end it between the clock's step and that pass's periodic actions, and
    // then the fresh REGISTER already went out in that same pass.
    EXPECT_TRUE(sua_exchange::eventually([running_id] {
        Locked lock;
        if (sua.registrations == nullptr) return false;
        const sipc_transaction_record* last = sua.registrations->last_transaction;
        return last->transactionid != running_id || last->state == NICT_TERMINATED;
    }));
    pass(0);
    EXPECT_TRUE(fresh());  // at once
}

TEST_F(SuaPeriodic, SubscriptionIsRefreshedAtNineTenthsOfItsInterval) {
    {
        Locked lock;
        sipc_message_record* subscribe = nullptr;
        const std::string to = "<sip:notifier@" + peer_.hostPort() + ">";
        ASSERT_EQ(sua_subscribe_make_first(&subscribe, to.c_str(), "<sip:1001@127.0.0.2>", "",
                                           "reg", 600, layer_.socket()),
                  0);
        ASSERT_GT(sua_subscribe_post_first(subscribe), 0);
        EXPECT_EQ(sua.out_subscriptions->period, 600);
    }
    const auto first = next("SUBSCRIBE");
    ASSERT_TRUE(first);
    answer(*first, "200 OK", SUA_SUBSCRIPTION_ANSWERED,
           "Contact: <sip:notifier@" + peer_.hostPort() + ">\nExpires: 600\n");
    pass(540);
    EXPECT_FALSE(next("SUBSCRIBE"));
    pass(1);
    const auto refresh = next("SUBSCRIBE");
    ASSERT_TRUE(refresh);
    EXPECT_EQ(headerOr(*refresh, "Call-ID"), headerOr(*first, "Call-ID"));
    EXPECT_EQ(headerOr(*refresh, "Expires"), "600");
    EXPECT_EQ(headerOr(*refresh, "Event"), "reg");
    EXPECT_NE(headerOr(*refresh, "To").find(";tag=peer"), std::string::npos);
    // While it runs, no other refresh can be built.
    Locked lock;
    sipc_message_record* again = nullptr;
    EXPECT_EQ(sua_subscribe_make_refresh(sua.out_subscriptions->dialogs->id, &again, nullptr), -3);
}

TEST_F(SuaPeriodic, SubscriptionIntervalIsLoweredOnlyByAtLeast15Seconds) {
    Locked lock;
    sipc_message_record* subscribe = nullptr;
    const std::string to = "<sip:notifier@" + peer_.hostPort() + ">";
    ASSERT_EQ(sua_subscribe_make_first(&subscribe, to.c_str(), "<sip:1001@127.0.0.2>", "", "reg",
                                       3590, layer_.socket()),
              0);
    ASSERT_GT(sua_subscribe_post_first(subscribe), 0);
    EXPECT_EQ(sua.out_subscriptions->period, 3600);
    EXPECT_EQ(sua_subscribe_make_first(&subscribe, to.c_str(), "<sip:1001@127.0.0.2>", "", "reg",
                                       -1, layer_.socket()),
              -2);
}

sipc_message_record* parsed(const std::string& text) {
    return sua_test::parse(text);
}

TEST_F(SuaPeriodic, FailureEventsAreRetriedOrGivenUp) {
    Locked lock;
    EXPECT_EQ(sua_event_auto_retry(nullptr), -2);
    sua_event event{};
    EXPECT_EQ(sua_event_auto_retry(&event), -2);  // no answer
    // A 302 to an OPTIONS outside any call is not redirected.
    event.type = SUA_OUTSIDE_REQUEST_3XX;
    event.response = parsed(answerTo(requestText("OPTIONS", "o-1", 1, peer_.hostPort()),
                                     "302 Moved", "Contact: <sip:elsewhere@127.0.0.9>\n"));
    ASSERT_NE(event.response, nullptr);
    EXPECT_EQ(sua_event_auto_retry(&event), -1);
    event.type = SUA_CALL_REQUEST_3XX;
    EXPECT_EQ(sua_event_auto_retry(&event), -1);
    // A status it does not handle.
    sipc_message_destroy(event.response);
    event.response =
        parsed(answerTo(requestText("OPTIONS", "o-1", 1, peer_.hostPort()), "486 Busy Here"));
    EXPECT_EQ(sua_event_auto_retry(&event), 1);
    // A challenge for a registration that has had its three retries is given up.
    sipc_message_destroy(event.response);
    event.response =
        parsed(answerTo(requestText("REGISTER", "r-1", 1, peer_.hostPort()), "401 Unauthorized"));
    event.request = parsed(requestText("REGISTER", "r-1", 1, peer_.hostPort()));
    sua_unlock_context();
    event.rid = registerFor(600);
    sua_lock_context();
    sua_reg_rec* registration = sua_register_lookup(event.rid);
    ASSERT_NE(registration, nullptr);
    registration->retries = SUA_MAX_AUTO_RETRIES;
    EXPECT_EQ(sua_event_auto_retry(&event), -1);
    event.rid = event.rid + 100;
    EXPECT_EQ(sua_event_auto_retry(&event), -6);
    sipc_message_destroy(event.response);
    sipc_message_destroy(event.request);
}

TEST_F(SuaPeriodic, UnacknowledgedAnswerIsDueHalfASecondAfterItWasSent) {
    peer_.send(requestText("INVITE", "due-1", 1, peer_.hostPort()), layer_.port());
    EventGuard invited{waitEvent(SUA_CALL_INVITE)};
    ASSERT_NE(invited.event, nullptr);
    sipc_timeval due{};
    {
        Locked lock;
        EXPECT_EQ(sua_retransmit_next_due(&due), 0);
        sua_call_rec* call = nullptr;
        sua_dialog_rec* dialog = nullptr;
        ASSERT_EQ(sua_call_dialog_lookup(invited.event->did, &call, &dialog), 0);
        sipc_message_record* ok = nullptr;
        ASSERT_EQ(sua_call_make_answer(invited.event->tid, 200, &ok), 0);
        ASSERT_EQ(sua_call_post_answer(invited.event->tid, 200, ok), 0);
        ASSERT_EQ(sua_retransmit_next_due(&due), 1);
        sipc_timeval now{};
        sipc_clock_now(&now);
        const long long ahead =
            (static_cast<long long>(due.sec) - now.sec) * 1000000LL + (due.usec - now.usec);
        EXPECT_EQ(ahead, 500000);
    }
    ASSERT_TRUE(peer_.receiveStarting("SIP/2.0 200"));
    // The worker waits for that time instead of polling: its wait ends with the due time.
    sua_wakeup();
    EXPECT_TRUE(sua_exchange::eventually(
        [&] { return layer_.log().find("sua: timer sec:0 usec:510000!") != std::string::npos; }));
}

}  // namespace
