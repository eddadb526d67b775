// What becomes of the requests the layer sends, against a raw UDP peer on a virtual
// clock: the event of a request that never gets an answer, by family; the events of
// provisional answers and the replacement of an early dialog by a fork; the end of a
// subscription or notification whose request cannot be sent; and the retry with
// credentials of a challenged request of every kind the phone core hands back.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "digest_check.h"
#include "sipcore/dialog.h"
#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_insubscription_api.h"
#include "sipua/sua_message_api.h"
#include "sipua/sua_nonce.h"
#include "sipua/sua_periodic.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"
#include "sipua/sua_subscription_api.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace {

using namespace std::chrono_literals;
using sua_exchange::answerTo;
using sua_exchange::eventually;
using sua_exchange::headerOr;
using sua_exchange::requestText;
using sua_test::advanceSeconds;
using sua_test::EventGuard;
using sua_test::Layer;
using sua_test::Locked;
using sua_test::Peer;
using sua_test::waitEvent;

constexpr const char* kRealm = "test.realm";
constexpr const char* kPassword = "s3cret";
const std::string kChallenge = std::string("WWW-Authenticate: Digest realm=\"") + kRealm +
                               "\", nonce=\"n0nce\", qop=\"auth\"\n";

class SuaClientOutcomes : public ::testing::Test {
  protected:
    SuaClientOutcomes() : layer_(true) { layer_.listen(); }
    ~SuaClientOutcomes() override {
        sua_nonce_store_clear();
        sua_auth_info_clear_all();
    }

    std::string peerUri() const { return "<sip:peer@" + peer_.hostPort() + ">"; }

    // A call of the layer to the peer; the INVITE the peer received.
    std::string callPeer() {
        std::string invite = sua_exchange::callPeer(layer_, peer_);
        EXPECT_FALSE(invite.empty());
        return invite;
    }

    // An OPTIONS of the layer to the peer outside any call; the request the peer got.
    std::string optionsOutside() {
        {
            Locked lock;
            sipc_message_record* options = nullptr;
            EXPECT_EQ(sua_options_make_request(&options, peerUri().c_str(), "<sip:unit@127.0.0.2>",
                                               "", "", layer_.socket()),
                      0);
            EXPECT_GT(sua_options_post_request(options), 0);
        }
        return received("OPTIONS ");
    }

    // A call of the layer to the peer, answered and acknowledged; its dialog id.
    int answeredCall() {
        const std::string invite = callPeer();
        peer_.send(answerTo(invite, "200 OK", "Contact: " + peerUri() + "\n"), layer_.port());
        EventGuard answered{waitEvent(SUA_CALL_ANSWERED)};
        EXPECT_NE(answered.event, nullptr);
        if (answered.event == nullptr) return 0;
        Locked lock;
        sipc_message_record* ack = nullptr;
        EXPECT_EQ(sua_call_make_ack(answered.event->did, &ack), 0);
        EXPECT_EQ(sua_call_post_ack(answered.event->did, ack), 0);
        return answered.event->did;
    }

    // A SUBSCRIBE of the layer to the peer; the request the peer received.
    std::string subscribePeer() {
        {
            Locked lock;
            sipc_message_record* subscribe = nullptr;
            EXPECT_EQ(
                sua_subscribe_make_first(&subscribe, peerUri().c_str(), "<sip:unit@127.0.0.2>", "",
                                         "reg", 600, layer_.socket()),
                0);
            EXPECT_GT(sua_subscribe_post_first(subscribe), 0);
        }
        return received("SUBSCRIBE ");
    }

    // The peer subscribes to the dialog package; the layer accepts and sends its NOTIFY,
    // which is returned.
    std::string peerSubscribes(const std::string& contact = "") {
        std::string request = requestText("SUBSCRIBE", "in-sub", 1, peer_.hostPort(),
                                          "Event: dialog\nExpires: 600\n");
        if (!contact.empty()) {
            const std::string ours = "Contact: <sip:peer@" + peer_.hostPort() + ">\n";
            request.replace(request.find(ours), ours.size(), "Contact: " + contact + "\n");
        }
        peer_.send(request, layer_.port());
        EventGuard subscribed{waitEvent(SUA_IN_SUBSCRIPTION_NEW)};
        EXPECT_NE(subscribed.event, nullptr);
        if (subscribed.event == nullptr) return {};
        {
            Locked lock;
            EXPECT_EQ(sua_insubscription_auto_answer_dialog(subscribed.event), 0);
        }
        EXPECT_TRUE(peer_.receiveStarting("SIP/2.0 202"));
        return contact.empty() ? received("NOTIFY ") : std::string();
    }

    std::string received(const std::string& start) {
        const auto got = peer_.receiveStarting(start);
        EXPECT_TRUE(got) << start;
        return got ? *got : std::string();
    }

    // The peer's proxy challenges a request of the layer (realm kRealm, nonce "pr0xy").
    void proxyChallenge(const std::string& sent) {
        peer_.send(answerTo(sent, "407 Proxy Authentication Required",
                            std::string("Proxy-Authenticate: Digest realm=\"") + kRealm +
                                "\", nonce=\"pr0xy\"\n"),
                   layer_.port());
    }

    // The types of the events that come within the wait (all released).
    std::set<int> eventsWithin(std::chrono::milliseconds wait) {
        std::set<int> types;
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            if (sua_event* event = sua_event_fetch(0, 20)) {
                types.insert(event->type);
                sua_event_release(event);
            }
        }
        return types;
    }

    Layer layer_;
    Peer peer_;
};

// A client transaction that ends without any answer reports the 4xx type of its family,
// and a subscription or notification ends with it.
TEST_F(SuaClientOutcomes, RequestsWithoutAnyAnswerReportTheFailureOfTheirFamily) {
    const int did = answeredCall();
    ASSERT_GT(did, 0);
    ASSERT_EQ(sua_call_send_info(did, "application/dtmf-relay", "Signal=5\r\nDuration=160\r\n"), 0);
    received("INFO ");
    optionsOutside();
    subscribePeer();
    peerSubscribes();  // its NOTIFY goes unanswered
    {
        Locked lock;
        ASSERT_NE(sua.out_subscriptions, nullptr);
        ASSERT_NE(sua.in_subscriptions, nullptr);
    }
    advanceSeconds(33);  // Timer F of every request
    const std::set<int> types = eventsWithin(1500ms);
    for (int expected : {SUA_CALL_MESSAGE_REQUESTFAILURE, SUA_OUTSIDE_REQUEST_4XX,
                         SUA_SUBSCRIBE_4XX, SUA_NOTIFY_4XX})
        EXPECT_EQ(types.count(expected), 1u) << expected;
    EXPECT_EQ(types.count(SUA_CALL_CLOSED), 0u);
    Locked lock;
    EXPECT_EQ(sua.out_subscriptions, nullptr);
    EXPECT_EQ(sua.in_subscriptions, nullptr);
}

// 100 to an INVITE: proceeding, no dialog; 180 to 199 ring (183 too: the algorithm's
// rule, not its example), 101 to 179 proceed; a 180 of a second fork replaces the early dialog's
// protocol dialog in the same record; 1xx to OPTIONS inside and outside a call and to SUBSCRIBE
// have their own events.
TEST_F(SuaClientOutcomes, ProvisionalAnswersAndTheForkThatReplacesTheEarlyDialog) {
    const std::string invite = callPeer();
    peer_.send(answerTo(invite, "100 Trying"), layer_.port());
    EventGuard trying{waitEvent(SUA_CALL_PROCEEDING)};
    ASSERT_NE(trying.event, nullptr);
    {
        Locked lock;
        ASSERT_NE(sua.calls, nullptr);
        EXPECT_EQ(sua.calls->dialogs, nullptr);
    }
    struct Step {
        const char* status;
        const char* tag;
        int event;
        int state;
    };
    const Step steps[] = {
        {"183 Session Progress", "fork1", SUA_CALL_RINGING, DLG_SESSION_PROGRESS},
        {"180 Ringing", "fork1", SUA_CALL_RINGING, DLG_RINGING},
        {"180 Ringing", "fork2", SUA_CALL_RINGING, DLG_RINGING},
        {"182 Queued", "fork2", SUA_CALL_RINGING, DLG_PROCEEDING},
        {"150 Waiting", "fork2", SUA_CALL_PROCEEDING, DLG_PROCEEDING},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.status) + " " + step.tag);
        peer_.send(answerTo(invite, step.status, "Contact: " + peerUri() + "\n", step.tag),
                   layer_.port());
        EventGuard event{waitEvent(step.event)};
        ASSERT_NE(event.event, nullptr);
        Locked lock;
        const sua_dialog_rec* dialog = sua.calls->dialogs;
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->next, nullptr);  // one record, whatever the fork
        EXPECT_EQ(dialog->state, step.state);
        ASSERT_NE(dialog->dialog, nullptr);
        EXPECT_STREQ(dialog->dialog->remote_tag, step.tag);
    }
    peer_.send(answerTo(invite, "486 Busy Here", "", "fork2"), layer_.port());
    EventGuard busy{waitEvent(SUA_CALL_REQUESTFAILURE)};
    ASSERT_NE(busy.event, nullptr);

    const int did = answeredCall();
    ASSERT_GT(did, 0);
    {
        Locked lock;
        sipc_message_record* options = nullptr;
        ASSERT_EQ(sua_call_build_options(did, &options), 0);
        ASSERT_EQ(sua_call_post_request(did, options), 0);
    }
    const std::string inCall = received("OPTIONS ");
    const std::string outside = optionsOutside();
    peer_.send(answerTo(inCall, "100 Trying"), layer_.port());
    peer_.send(answerTo(outside, "100 Trying"), layer_.port());
    const std::string subscribe = subscribePeer();
    peer_.send(answerTo(subscribe, "180 Pending", "Contact: " + peerUri() + "\n"), layer_.port());
    const std::set<int> types = eventsWithin(500ms);
    for (int expected :
         {SUA_CALL_REQUEST_PROCEEDING, SUA_OUTSIDE_REQUEST_PROCEEDING, SUA_SUBSCRIBE_PROCEEDING})
        EXPECT_EQ(types.count(expected), 1u) << expected;
    Locked lock;
    ASSERT_NE(sua.out_subscriptions, nullptr);
    EXPECT_NE(sua.out_subscriptions->dialogs, nullptr);  // the 1xx made the early dialog
}

// A SUBSCRIBE or NOTIFY that cannot be sent (an IPv6 target from an IPv4 socket) ends its
// subscription at once, without an event.
TEST_F(SuaClientOutcomes, RequestThatCannotBeSentEndsItsSubscriptionOrNotification) {
    {
        Locked lock;
        sipc_message_record* subscribe = nullptr;
        ASSERT_EQ(sua_subscribe_make_first(&subscribe, "<sip:peer@[::1]:5070>",
                                           "<sip:unit@127.0.0.2>", "", "reg", 600, layer_.socket()),
                  0);
        ASSERT_GT(sua_subscribe_post_first(subscribe), 0);
    }
    EXPECT_TRUE(eventually([] {
        Locked lock;
        return sua.out_subscriptions == nullptr;
    }));
    peerSubscribes("<sip:peer@[::1]:5070>");
    EXPECT_TRUE(eventually([] {
        Locked lock;
        return sua.in_subscriptions == nullptr;
    }));
    const std::set<int> types = eventsWithin(200ms);
    EXPECT_EQ(types.count(SUA_SUBSCRIBE_4XX), 0u);
    EXPECT_EQ(types.count(SUA_NOTIFY_4XX), 0u);
}

// Each kind of challenged request the phone core hands back is sent again with a Digest
// answer a server accepts, with the next CSeq.
TEST_F(SuaClientOutcomes, ChallengedRequestsOfEveryKindAreRetriedWithCredentials) {
    ASSERT_EQ(sua_add_authentication_info("unit", "unit", kPassword, "", kRealm), 0);
    struct Kind {
        const char* what;
        const char* method;
        int event;
    };
    auto check = [&](const Kind& kind, const std::string& sent) {
        SCOPED_TRACE(kind.what);
        peer_.send(answerTo(sent, "401 Unauthorized", kChallenge), layer_.port());
        EventGuard failed{waitEvent(kind.event)};
        ASSERT_NE(failed.event, nullptr);
        {
            Locked lock;
            EXPECT_EQ(sua_event_auto_retry(failed.event), 0);
        }
        const std::string again = received(std::string(kind.method) + " ");
        EXPECT_EQ(headerOr(again, "Call-ID"), headerOr(sent, "Call-ID"));
        const int cseq = std::stoi(headerOr(sent, "CSeq"));
        EXPECT_EQ(headerOr(again, "CSeq"), std::to_string(cseq + 1) + " " + kind.method);
        EXPECT_EQ(digest_check::mismatch(headerOr(again, "Authorization"), kind.method, "unit",
                                         kRealm, "n0nce", kPassword),
                  "");
        peer_.send(answerTo(again, "200 OK", "Contact: " + peerUri() + "\n"), layer_.port());
    };

    check({"INVITE of a call", "INVITE", SUA_CALL_REQUESTFAILURE}, callPeer());
    check({"SUBSCRIBE", "SUBSCRIBE", SUA_SUBSCRIBE_4XX}, subscribePeer());
    check({"OPTIONS outside any call", "OPTIONS", SUA_OUTSIDE_REQUEST_4XX}, optionsOutside());
    check({"NOTIFY of an incoming subscription", "NOTIFY", SUA_NOTIFY_4XX}, peerSubscribes());
    // A publication (no operation makes one; the record is made here as the phone core
    // would): its PUBLISH is retried and the new transaction takes the old one's place.
    sua_pub_rec* publication = nullptr;
    {
        Locked lock;
        sipc_message_record* publish = nullptr;
        ASSERT_EQ(sua_message_make_request(&publish, "PUBLISH", peerUri().c_str(),
                                           "<sip:unit@127.0.0.2>", ""),
                  0);
        sipc_message_add_header(publish, "Event", "presence");
        sipc_message_add_header(publish, "Expires", "3600");
        ASSERT_EQ(sua_message_post_request(publish), 0);
        auto* transaction =
            static_cast<sipc_transaction_record*>(sipc_list_element_at(&sua.transactions, 0));
        ASSERT_NE(transaction, nullptr);
        sipc_list_delete_at(&sua.transactions, 0);
        ASSERT_EQ(sua_pub_new(&publication, "sip:unit@127.0.0.2", "3600"), 0);
        publication->last_transaction = transaction;
        sua_list_push_front(&sua.publications, publication);
    }
    const int firstTid = publication->last_transaction->transactionid;
    check({"PUBLISH", "PUBLISH", SUA_OUTSIDE_REQUEST_4XX}, received("PUBLISH "));
    Locked lock;
    EXPECT_NE(publication->last_transaction->transactionid, firstTid);
}

// The periodic pass can come to a challenged INVITE before the phone core has brought the
// account's credentials in: the call's INVITE is then not sent again without them (nor by
// the phone core's retry, whose refusal is not the -6 of a request already retried), and
// once the credentials are there the next pass answers the challenge.
TEST_F(SuaClientOutcomes, ChallengedInviteGoesAgainOnlyWithCredentials) {
    const std::string sent = callPeer();
    proxyChallenge(sent);
    EventGuard failed{waitEvent(SUA_CALL_REQUESTFAILURE)};
    ASSERT_NE(failed.event, nullptr);
    {
        Locked lock;
        sua_call_rec* call = nullptr;
        sua_dialog_rec* dialog = nullptr;
        sipc_transaction_record* challenged = nullptr;
        ASSERT_EQ(sua_call_transaction_find(failed.event->tid, &call, &dialog, &challenged), 0);
        sua_periodic_actions();
        EXPECT_EQ(call->invite_client, challenged);
        EXPECT_EQ(sua_event_auto_retry(failed.event), SUA_CALL_NO_CREDENTIALS);
        EXPECT_EQ(call->invite_client, challenged);
        ASSERT_EQ(sua_add_authentication_info("unit", "unit", kPassword, "", kRealm), 0);
        sua_periodic_actions();
        EXPECT_NE(call->invite_client, challenged);
    }
    const std::string again = received("INVITE ");
    EXPECT_EQ(headerOr(again, "CSeq"),
              std::to_string(std::stoi(headerOr(sent, "CSeq")) + 1) + " INVITE");
    EXPECT_EQ(digest_check::mismatch(headerOr(again, "Proxy-Authorization"), "INVITE", "unit",
                                     kRealm, "pr0xy", kPassword),
              "");
}

// The periodic pass retries a challenged SUBSCRIBE by itself, with the same answer.
TEST_F(SuaClientOutcomes, PeriodicPassRetriesAChallengedSubscribe) {
    ASSERT_EQ(sua_add_authentication_info("unit", "unit", kPassword, "", kRealm), 0);
    const std::string sent = subscribePeer();
    proxyChallenge(sent);
    EventGuard failed{waitEvent(SUA_SUBSCRIBE_4XX)};
    ASSERT_NE(failed.event, nullptr);
    {
        Locked lock;
        sua_periodic_actions();
    }
    const std::string again = received("SUBSCRIBE ");
    EXPECT_EQ(digest_check::mismatch(headerOr(again, "Proxy-Authorization"), "SUBSCRIBE", "unit",
                                     kRealm, "pr0xy", kPassword),
              "");
}

}  // namespace
