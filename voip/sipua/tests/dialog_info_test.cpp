// Incoming subscriptions: the dialog event package answered by itself (202 and a
// dialog-info NOTIFY whose values are escaped and whose closing line always fits), the
// Subscription-State of each status and reason, and refusals.
#include <gtest/gtest.h>

#include <string>

#include "sipcore/message.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_events.h"
#include "sipua/sua_insubscription_api.h"
#include "sipua/sua_records.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace {

using sua_exchange::answerTo;
using sua_exchange::headerOr;
using sua_exchange::requestText;
using sua_test::EventGuard;
using sua_test::format;
using sua_test::Layer;
using sua_test::Locked;
using sua_test::Peer;
using sua_test::waitEvent;

// Plays the subscriber against a running layer: the peer sends a SUBSCRIBE as a datagram, the test
// waits for the event it causes, and the event or its did is then handed to the sua_insubscription
// functions. Results are read in two places, the answers that reach the peer and the NOTIFY
// records held inside the layer. Calls into the layer and reads of its records happen while a
// Locked is in scope; the tests that wait for the peer's datagrams afterwards let go of it first.
// The fixture is built anew for each test, so Call-IDs have to differ only within one test.
class SuaDialogInfo : public ::testing::Test {
  protected:
    SuaDialogInfo() : layer_(true) { layer_.listen(); }

    // A SUBSCRIBE of the peer for the event; its SUA_IN_SUBSCRIPTION_NEW event.
    sua_event* subscribe(const std::string& callId, const std::string& event) {
        // An empty name leaves the Event header out altogether instead of sending it without a
        // value; the 400 case depends on that.
        const std::string line = event.empty() ? "" : "Event: " + event + "\n";
        peer_.send(requestText("SUBSCRIBE", callId, 1, peer_.hostPort(), line + "Expires: 600\n"),
                   layer_.port());
        return waitEvent(SUA_IN_SUBSCRIPTION_NEW);
    }

    // Members are destroyed in reverse order, so the peer goes before the layer it talks to.
    Layer layer_;
    Peer peer_;
};

TEST_F(SuaDialogInfo, DialogPackageGets202AndAnEscapedBodyThatAlwaysCloses) {
    // Calls whose Call-IDs carry characters XML must escape, enough of them that not all
    // fit into one body.
    const std::string odd = "odd<id>&\"quoted\"";
    for (int i = 0; i < 40; ++i) {
        // The newest call comes first in the body.
        const std::string id = (i == 39 ? odd : "call-" + std::to_string(i) + std::string(80, 'x'));
        peer_.send(requestText("INVITE", id, 1, peer_.hostPort()), layer_.port());
        // Waiting for each INVITE before sending the next keeps the calls in the order of i, which
        // is what makes number 39 the newest.
        EventGuard invited{waitEvent(SUA_CALL_INVITE)};
        ASSERT_NE(invited.event, nullptr) << id;
    }
    EventGuard subscribed{subscribe("watch-1", "dialog")};
    ASSERT_NE(subscribed.event, nullptr);
    {
        Locked lock;
        EXPECT_EQ(sua_insubscription_auto_answer_dialog(subscribed.event), 0);
    }
    const auto accepted = peer_.receiveStarting("SIP/2.0 202");
    ASSERT_TRUE(accepted);
    // A second may tick over between the SUBSCRIBE and its answer, so 599 is as good as 600.
    const int left = std::stoi(headerOr(*accepted, "Expires"));
    EXPECT_TRUE(left == 600 || left == 599) << left;
    // The NOTIFY as the layer sent it (longer than the peer's datagram buffer).
    ASSERT_TRUE(peer_.receiveStarting("NOTIFY "));
    std::string notify;
    {
        Locked lock;
        sua_in_subscription* subscription = nullptr;
        sua_dialog_rec* dialog = nullptr;
        // The did of the event leads to both records, and the last NOTIFY hangs on that pair. It
        // belongs to the layer, so it is turned into text under the lock and checked after.
        ASSERT_EQ(sua_in_subscription_dialog_lookup(subscribed.event->did, &subscription, &dialog),
                  0);
        const sipc_transaction_record* sent = sua_in_subscription_last_notify(subscription, dialog);
        ASSERT_NE(sent, nullptr);
        notify = format(sent->request);
    }
    EXPECT_EQ(headerOr(notify, "Event"), "dialog");
    EXPECT_EQ(headerOr(notify, "Content-Type"), "application/dialog-info+xml");
    // rfind with position 0 matches only at the start; the seconds that follow vary from run to
    // run.
    EXPECT_EQ(headerOr(notify, "Subscription-State").rfind("active;expires=", 0), 0u);
    // The 4 skips the CRLF CRLF that ends the headers.
    const std::string body = notify.substr(notify.find("\r\n\r\n") + 4);
    EXPECT_LE(body.size(), static_cast<std::size_t>(SUA_DIALOG_INFO_MAX));
    EXPECT_EQ(body.rfind("<?xml version=\"1.0\"?>\r\n", 0), 0u);
    // The closing tag has 14 characters and its CRLF 2, hence 16. A body cut off at the limit
    // would fail here.
    EXPECT_EQ(body.substr(body.size() - 16), "</dialog-info>\r\n");
    // Each character is escaped once: < becomes &lt; and not &amp;lt;, as it would if the
    // ampersand were replaced last.
    EXPECT_NE(body.find("call-id=\"odd&lt;id&gt;&amp;&quot;quoted&quot;\""), std::string::npos);
    EXPECT_EQ(body.find(odd), std::string::npos);
    EXPECT_NE(body.find("direction=\"recipient\">"), std::string::npos);
    // None of the calls has been answered, so their dialogs are still early.
    EXPECT_NE(body.find("<state>early</state>"), std::string::npos);
    // Not all 40 dialogs fit: each part is whole.
    std::size_t parts = 0, closings = 0;
    // The space and id= keep the root element, dialog-info, out of the count.
    for (std::size_t at = body.find("<dialog id="); at != std::string::npos;
         at = body.find("<dialog id=", at + 1))
        ++parts;
    for (std::size_t at = body.find("</dialog>\r\n"); at != std::string::npos;
         at = body.find("</dialog>\r\n", at + 1))
        ++closings;
    EXPECT_GT(parts, 0u);
    EXPECT_LT(parts, 40u);
    // A dialog cut in the middle would leave an opening without its closing.
    EXPECT_EQ(parts, closings);
}

TEST_F(SuaDialogInfo, OtherPackagesAndMissingEventsAreRefused) {
    const struct {
        const char* event;
        const char* answer;
    } rows[] = {{"presence", "SIP/2.0 489"}, {"", "SIP/2.0 400"}};
    int n = 0;
    for (const auto& row : rows) {
        // The counter gives every row its own Call-ID, refused-1 and refused-2, so the second
        // SUBSCRIBE is not taken for part of the first.
        EventGuard subscribed{subscribe("refused-" + std::to_string(++n), row.event)};
        ASSERT_NE(subscribed.event, nullptr) << row.event;
        {
            Locked lock;
            // The result is 0 for a refusal too: it tells that an answer went out, not that the
            // subscription was accepted.
            EXPECT_EQ(sua_insubscription_auto_answer_dialog(subscribed.event), 0);
        }
        EXPECT_TRUE(peer_.receiveStarting(row.answer)) << row.event;
    }
    Locked lock;
    EXPECT_EQ(sua_insubscription_auto_answer_dialog(nullptr), -2);
}

TEST_F(SuaDialogInfo, SubscriptionStateOfEachStatusAndReason) {
    EventGuard subscribed{subscribe("states-1", "dialog")};
    ASSERT_NE(subscribed.event, nullptr);
    const int did = subscribed.event->did;
    const struct {
        int status, reason;
        const char* state;
    } rows[] = {
        {1, 0, "pending;expires="},
        {2, 0, "active;expires="},
        {5, 0, "pending;expires="},
        {3, 0, "terminated;reason=deactivated"},
        {3, 1, "terminated;reason=probation"},
        {3, 2, "terminated;reason=rejected"},
        {3, 3, "terminated;reason=timeout"},
        {3, 4, "terminated;reason=giveup"},
        {3, 7, "terminated;reason=noresource"},
    };
    Locked lock;
    for (const auto& row : rows) {
        sipc_message_record* notify = nullptr;
        // Building a NOTIFY does not put it in flight, so nine can be made in a row on one dialog
        // as long as each is destroyed here.
        ASSERT_EQ(sua_insubscription_make_notify(did, row.status, row.reason, &notify), 0);
        const std::string state = headerOr(format(notify), "Subscription-State");
        EXPECT_EQ(state.rfind(row.state, 0), 0u) << row.status << " " << row.reason << " " << state;
        sipc_message_destroy(notify);
    }
    // A NOTIFY in flight holds the next one back.
    sipc_message_record* notify = nullptr;
    ASSERT_EQ(sua_insubscription_make_notify(did, 2, 0, &notify), 0);
    // Once posted, the record is left to the layer and the test no longer destroys it. The peer
    // never answers, so the transaction stays open for the next check.
    ASSERT_EQ(sua_insubscription_post_request(did, notify), 0);
    EXPECT_EQ(sua_insubscription_make_notify(did, 2, 0, &notify), -3);
    EXPECT_EQ(sua_insubscription_make_notify(0, 2, 0, &notify), -2);
    EXPECT_EQ(sua_insubscription_delete(did), 0);
    // The first delete removed the did, so the second finds nothing under it.
    EXPECT_EQ(sua_insubscription_delete(did), -6);
}

}  // namespace
