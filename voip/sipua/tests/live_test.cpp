// The layer on a real socket with a UDP peer on the loopback and a virtual clock: OPTIONS
// and its answers, the lifetimes of finished transactions and calls, and the
// retransmission of an unacknowledged 200.
#include <gtest/gtest.h>

#include <string>

#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_events.h"
#include "sipua/sua_message_api.h"
#include "sipua/sua_records.h"
#include "sipua/sua_response.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace {

using namespace std::chrono_literals;
using sua_exchange::eventually;
using sua_test::advanceSeconds;
using sua_test::EventGuard;
using sua_test::header;
using sua_test::Layer;
using sua_test::Locked;
using sua_test::Peer;
using sua_test::waitEvent;

// The branch joins callId, cseq and method, so two requests that differ in any of these normally
// open separate transactions: ("OPTIONS", "opt-1", 1) gives z9hG4bKopt-11OPTIONS. Calling it twice
// with the same arguments repeats the branch and so reads as a retransmission. An empty toTag
// leaves the To tag out, which makes the request one outside a dialog.
std::string request(const char* method, const std::string& callId, int cseq,
                    const std::string& from, const std::string& toTag = "") {
    return std::string(method) + " sip:unit@127.0.0.2 SIP/2.0\n" + "Via: SIP/2.0/UDP " + from +
           ";branch=z9hG4bK" + callId + std::to_string(cseq) + method +
           "\nFrom: <sip:peer@127.0.0.1>;tag=peer\nTo: <sip:unit@127.0.0.2>" +
           (toTag.empty() ? "" : ";tag=" + toTag) + "\nCall-ID: " + callId +
           "\nCSeq: " + std::to_string(cseq) + " " + method + "\nContact: <sip:peer@" + from +
           ">\nContent-Length: 0\n\n";
}

// A 200 to a request text received from the layer.
std::string okFor(const std::string& received) {
    std::string answer = "SIP/2.0 200 OK\n";
    // These are the headers a response must repeat from its request; the Via branch and the CSeq
    // method tie it to the client transaction. The received text must hold all five, since the
    // result of header() is dereferenced unchecked, and its To must have no tag yet, because one
    // is appended here.
    for (const char* name : {"Via", "From", "To", "Call-ID", "CSeq"})
        answer += std::string(name) + ": " + *header(received, name) +
                  (std::string(name) == "To" ? ";tag=peer" : "") + "\n";
    return answer + "Content-Length: 0\n\n";
}

int layerTransactions() {
    // The list is shared with the layer's worker, so it is counted under the lock.
    Locked lock;
    return sipc_list_count(&sua.transactions);
}

// The state of the newest transaction of the layer's list (-1 when empty).
int sentState() {
    Locked lock;
    const auto* newest =
        static_cast<const sipc_transaction_record*>(sipc_list_element_at(&sua.transactions, 0));
    // The state is copied out while the lock is held, so no pointer to a record the layer may free
    // leaves this function.
    return newest != nullptr ? newest->state : -1;
}

// Polls because the worker acts on a clock step in its own time. The lock is taken inside each
// count and dropped between tries, which leaves the worker room to change the list.
bool layerHolds(int n) {
    return eventually([n] { return layerTransactions() == n; });
}

// Each test gets a fresh layer and peer. The layer is declared first, so it is built before the
// peer and destroyed after it.
class SuaLive : public ::testing::Test {
  protected:
    SuaLive() : layer_(true) { layer_.listen(); }
    Layer layer_;
    Peer peer_;
};

TEST_F(SuaLive, OptionsSentGivesItsTransactionIdBackWithTheAnswer) {
    int tid = 0;
    {
        // The lock covers building and posting, and its scope ends before the test waits for the
        // answer.
        Locked lock;
        sipc_message_record* options = nullptr;
        const std::string to = "<sip:peer@" + peer_.hostPort() + ">";
        ASSERT_EQ(sua_options_make_request(&options, to.c_str(), "<sip:1001@127.0.0.2>", "", "",
                                           layer_.socket()),
                  0);
        tid = sua_options_post_request(options);
    }
    ASSERT_GT(tid, 0);
    const auto sent = peer_.receiveStarting("OPTIONS ");
    ASSERT_TRUE(sent);
    peer_.send(okFor(*sent), layer_.port());
    EventGuard answered{waitEvent(SUA_OUTSIDE_REQUEST_2XX)};
    ASSERT_NE(answered.event, nullptr);
    // The id returned by the post is the caller's link between its request and this event.
    EXPECT_EQ(answered.event->tid, tid);
    ASSERT_NE(answered.event->response, nullptr);
    EXPECT_EQ(answered.event->response->status, 200);
    sipc_message_record* refused = nullptr;
    Locked lock;
    // An empty To address is refused while the request is being built.
    EXPECT_EQ(sua_options_make_request(&refused, "", "<sip:a@b>", "", "", layer_.socket()), -2);
}

TEST_F(SuaLive, OptionsReceivedIsAnsweredOnce) {
    peer_.send(request("OPTIONS", "opt-1", 1, peer_.hostPort()), layer_.port());
    EventGuard received{waitEvent(SUA_MESSAGE_NEW)};
    ASSERT_NE(received.event, nullptr);
    const int tid = received.event->tid;
    Locked lock;
    // None of these refusals uses up the transaction: a provisional 100 gives -2, a 300 gives -1
    // and an unknown id -6, yet the 302 below still goes through. Building an answer refuses 300
    // and 100 with the same codes as posting one.
    EXPECT_EQ(sua_options_post_answer(tid, 100, nullptr), -2);
    EXPECT_EQ(sua_options_post_answer(tid, 300, nullptr), -1);
    EXPECT_EQ(sua_options_post_answer(tid + 1000, 200, nullptr), -6);
    sipc_message_record* built = nullptr;
    EXPECT_EQ(sua_options_make_answer(tid, 300, &built), -1);
    EXPECT_EQ(sua_options_make_answer(tid, 100, &built), -2);
    EXPECT_EQ(sua_options_post_answer(tid, 302, nullptr), 0);
    // A final answer has gone out with the 302, so a second one is refused.
    EXPECT_EQ(sua_options_post_answer(tid, 200, nullptr), -3);
    const auto answer = peer_.receive();
    ASSERT_TRUE(answer);
    // The first message to reach the peer is the 302, so the refused attempts before it sent
    // nothing.
    EXPECT_EQ(sua_test::firstLine(*answer), "SIP/2.0 302 Moved Temporarily");
}

// An unanswered request ends when its sender gives up (32 s after it came, Timer J) and is
// freed at once; the 180 s bound for one still running is the release pass's own case.
TEST_F(SuaLive, LoneTransactionsAreFreedWhenDoneOrWhenTheirSenderGivesUp) {
    peer_.send(request("OPTIONS", "lone-1", 1, peer_.hostPort()), layer_.port());
    EventGuard received{waitEvent(SUA_MESSAGE_NEW)};
    ASSERT_NE(received.event, nullptr);
    ASSERT_TRUE(layerHolds(1));
    advanceSeconds(31);
    EXPECT_TRUE(layerHolds(1));  // unanswered, its sender still waits
    advanceSeconds(2);
    EXPECT_TRUE(layerHolds(0));

    // A request this side sent and got an answer for: gone 4 s after it completed.
    {
        Locked lock;
        sipc_message_record* options = nullptr;
        const std::string to = "<sip:peer@" + peer_.hostPort() + ">";
        ASSERT_EQ(sua_options_make_request(&options, to.c_str(), "<sip:1001@127.0.0.2>", "", "",
                                           layer_.socket()),
                  0);
        ASSERT_GT(sua_options_post_request(options), 0);
    }
    const auto sent = peer_.receiveStarting("OPTIONS ");
    ASSERT_TRUE(sent);
    peer_.send(okFor(*sent), layer_.port());
    EventGuard answered{waitEvent(SUA_OUTSIDE_REQUEST_2XX)};
    ASSERT_NE(answered.event, nullptr);
    // Timer K runs from completion, so the clock may move only once this state is reached.
    ASSERT_TRUE(eventually([] { return sentState() == NICT_COMPLETED; }));
    advanceSeconds(5.1);  // Timer K ends the transaction
    ASSERT_TRUE(eventually([] { return sentState() == NICT_TERMINATED; }));
    // The count starts when the transaction terminates, not when it completed. Here 3.5 s spans 3
    // or 4 whole seconds, not yet more than 4; the next step makes it 5.5 s, which spans at least
    // 5.
    advanceSeconds(3.5);
    EXPECT_TRUE(layerHolds(1));
    advanceSeconds(2);  // more than 4 whole seconds after it ended
    EXPECT_TRUE(layerHolds(0));
}

TEST_F(SuaLive, RejectedCallIsClosedAndReleased) {
    peer_.send(request("INVITE", "reject-1", 1, peer_.hostPort()), layer_.port());
    EventGuard invited{waitEvent(SUA_CALL_INVITE)};
    ASSERT_NE(invited.event, nullptr);
    {
        Locked lock;
        sua_call_rec* call = nullptr;
        sua_dialog_rec* dialog = nullptr;
        ASSERT_EQ(sua_call_dialog_lookup(invited.event->did, &call, &dialog), 0);
        // The early dialog goes away inside this call, so the local dialog pointer must not be
        // used afterwards; the second attempt passes null instead.
        ASSERT_EQ(sua_build_invite_answer(call, dialog, 486, nullptr, 1), 0);
        // The final answer dropped the early dialog: answering the call again is refused.
        EXPECT_EQ(sua_build_invite_answer(call, nullptr, 486, nullptr, 1), -3);
    }
    const auto busy = peer_.receive();
    ASSERT_TRUE(busy);
    EXPECT_EQ(sua_test::firstLine(*busy), "SIP/2.0 486 Busy Here");
    EventGuard closed{waitEvent(SUA_CALL_CLOSED)};
    EXPECT_NE(closed.event, nullptr);
    // Written by hand because the ACK of a refusal belongs to the INVITE's transaction and must
    // carry its branch, and the To tag the layer chose. Taking the headers from the 486 gives
    // both, whereas request() would put ACK into the branch and miss the transaction.
    peer_.send("ACK sip:unit@127.0.0.2 SIP/2.0\nVia: " + *header(*busy, "Via") +
                   "\nFrom: " + *header(*busy, "From") + "\nTo: " + *header(*busy, "To") +
                   "\nCall-ID: reject-1\nCSeq: 1 ACK\nContent-Length: 0\n\n",
               layer_.port());
    ASSERT_TRUE(eventually([] {
        Locked lock;
        return sua.calls != nullptr && sua.calls->invite_server != nullptr &&
               sua.calls->invite_server->state == IST_CONFIRMED;
    }));
    advanceSeconds(6);  // Timer I ends the INVITE server transaction
    EventGuard released{waitEvent(SUA_CALL_RELEASED)};
    ASSERT_NE(released.event, nullptr);
    EXPECT_EQ(released.event->cid, invited.event->cid);
    Locked lock;
    EXPECT_EQ(sua.calls, nullptr);
}

TEST_F(SuaLive, UnacknowledgedAnswerIsSentNineMoreTimesThenTheCallEnds) {
    peer_.send(request("INVITE", "noack-1", 1, peer_.hostPort()), layer_.port());
    EventGuard invited{waitEvent(SUA_CALL_INVITE)};
    ASSERT_NE(invited.event, nullptr);
    ASSERT_EQ(sua_exchange::answerCall(invited.event->did, 200), 0);
    // The original 200 is taken here, so the loop below counts repeats alone. No ACK is ever sent.
    ASSERT_TRUE(peer_.receiveStarting("SIP/2.0 200"));
    int copies = 0;
    std::optional<std::string> bye;
    // At most 70 steps of half a second, 35 s of layer time, and fewer once the BYE arrives. The
    // 30 ms wait gives the worker real time to send before the clock moves again.
    for (int step = 0; step < 70 && !bye; ++step) {
        advanceSeconds(0.5);
        while (auto got = peer_.receive(30ms)) {
            if (got->rfind("SIP/2.0 200", 0) == 0) ++copies;
            if (got->rfind("BYE ", 0) == 0) bye = got;
        }
    }
    EXPECT_EQ(copies, 9);
    ASSERT_TRUE(bye);
    EXPECT_EQ(*header(*bye, "Call-ID"), "noack-1");
    EventGuard closed{waitEvent(SUA_CALL_CLOSED)};
    EXPECT_NE(closed.event, nullptr);
    EXPECT_NE(layer_.log().find("sua: no ACK received during 20s: dropping call"),
              std::string::npos);
}

}  // namespace
