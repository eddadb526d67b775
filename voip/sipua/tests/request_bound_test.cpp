// What becomes of requests the layer cannot take in: with the phone core's event queue
// full, or a bound of server transactions, heap or event room reached, every request is
// answered 503 with Retry-After (statelessly when no state was made for it) and no server
// transaction is left without an end; requests of the layer's own calls pass the bounds
// kept for requests outside them.
#include "sipua/sua_request_bound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/list.h"
#include "sipcore/port_fifo.h"
#include "sipua/sua_invite_bound.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace {

using namespace std::chrono_literals;
using sua_exchange::headerOr;
using sua_exchange::requestText;
using sua_test::EventGuard;
using sua_test::Layer;
using sua_test::Locked;
using sua_test::Peer;
using sua_test::waitEvent;

class RequestBounds : public ::testing::Test {
  protected:
    RequestBounds() : layer_(true) { layer_.listen(); }
    ~RequestBounds() override {
        sua_testing::setRequestBounds({});
        sua_testing::setInviteBound(0, 0);
        drainEvents();
    }

    std::string establishedCall(const std::string& callId) {
        const std::string tag = sua_exchange::establishedCall(layer_, peer_, callId);
        EXPECT_FALSE(tag.empty()) << "call " << callId << " not established";
        return tag;
    }

    // Queues events the phone core does not fetch until the queue holds `count`.
    static void fillEventQueue(int count) {
        Locked lock;
        while (port_fifo_count(sua.event_fifo) < count) {
            sua_event* event = nullptr;
            ASSERT_EQ(sua_event_new(&event, SUA_CALL_TIMEOUT), 0);
            ASSERT_EQ(sua_event_queue(event), 0);
        }
    }
    static void drainEvents() {
        while (sua_event* event = sua_event_fetch(0, 0)) sua_event_release(event);
    }

    static int serverTransactions() {
        Locked lock;
        return sipc_list_count(&sua.sipc->ist_list) + sipc_list_count(&sua.sipc->nist_list);
    }
    static int calls() {
        Locked lock;
        int count = 0;
        for (const sua_call_rec* call = sua.calls; call != nullptr; call = call->next) ++count;
        return count;
    }

    // The answer to a request the peer sends (matched by CSeq): its first line, or none.
    std::optional<std::string> exchange(const std::string& request,
                                        std::chrono::milliseconds wait = 2s) {
        const auto got = sua_exchange::answerOf(layer_, peer_, request, wait);
        if (!got) return std::nullopt;
        last_ = *got;
        return sua_test::firstLine(*got);
    }

    // Moves the layer's clock (the worker is woken to run the timers due).
    static void passSeconds(int seconds) { sua_test::advanceSeconds(seconds); }

    Layer layer_;
    Peer peer_;
    std::string last_;
};

constexpr const char* k503 = "SIP/2.0 503 Service Unavailable";

TEST_F(RequestBounds, AFullEventQueueNeverLeavesATransactionWithoutAnEnd) {
    const std::string tag = establishedCall("full-call");
    ASSERT_FALSE(tag.empty());
    const std::string from = peer_.hostPort();
    fillEventQueue(PORT_FIFO_LIMIT);

    struct Case {
        const char* what;
        std::string request;
        bool stateful;  // answered through a transaction (a request of the call)
    };
    const std::vector<Case> cases = {
        {"OPTIONS outside any dialog", requestText("OPTIONS", "full-options", 1, from), false},
        {"a new call", requestText("INVITE", "full-invite", 1, from), false},
        {"a new SUBSCRIBE", requestText("SUBSCRIBE", "full-subscribe", 1, from, "Event: dialog\n"),
         false},
        {"OPTIONS with a To tag of no dialog",
         requestText("OPTIONS", "full-tagged", 1, from, "", "nodialog"), false},
        {"INFO in the call", requestText("INFO", "full-call", 2, from, "", tag), true},
        {"re-INVITE in the call", requestText("INVITE", "full-call", 3, from, "", tag), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = serverTransactions();
        EXPECT_EQ(exchange(c.request), k503);
        EXPECT_EQ(headerOr(last_, "Retry-After"), std::to_string(SUA_BUSY_RETRY_AFTER));
        if (c.stateful) {
            EXPECT_EQ(headerOr(last_, "To"), headerOr(c.request, "To"));
        } else {
            EXPECT_EQ(serverTransactions(), before) << "no state for a request not taken in";
        }
    }
    EXPECT_EQ(calls(), 1);
    // Every transaction made meanwhile ends by its timers (the INVITE's without an ACK).
    passSeconds(33);
    EXPECT_TRUE(sua_exchange::eventually([] { return serverTransactions() == 0; }));
}

TEST_F(RequestBounds, ATransactionWhoseRequestIsNeverAnsweredEndsWithItsSender) {
    peer_.send(requestText("OPTIONS", "unanswered", 1, peer_.hostPort()), layer_.port());
    EventGuard reported{waitEvent(SUA_MESSAGE_NEW)};
    ASSERT_NE(reported.event, nullptr);  // and the phone core never answers it
    EXPECT_EQ(serverTransactions(), 1);
    passSeconds(33);
    EXPECT_TRUE(sua_exchange::eventually([] {
        Locked lock;
        return sipc_list_count(&sua.sipc->nist_list) == 0 &&
               sipc_list_count(&sua.transactions) == 0;
    }));
}

TEST_F(RequestBounds, EachBoundAnswers503AndTheCallsOwnRequestsPassTheLoneOnes) {
    const std::string tag = establishedCall("bound-call");
    ASSERT_FALSE(tag.empty());
    const std::string from = peer_.hostPort();
    int cseq = 10;
    // Requests whose reports the test leaves unanswered hold their transactions.
    auto held = [&](const std::string& request, int type) {
        peer_.send(request, layer_.port());
        EventGuard reported{waitEvent(type)};
        return reported.event != nullptr;
    };
    auto options = [&](const std::string& callId) {
        return requestText("OPTIONS", callId, 1, from);
    };
    auto info = [&] { return requestText("INFO", "bound-call", ++cseq, from, "", tag); };
    using Text = std::function<std::string()>;

    struct Case {
        const char* what;
        sua_testing::RequestBounds bounds;
        std::function<bool()> setup;  // false: the setup failed
        Text refused;                 // answered 503
        Text passing;                 // a request of the call still taken in, when given
    };
    const std::vector<Case> cases = {
        {"non-INVITE transactions outside dialogs",
         {.lone_transactions = 2},
         [&] {
             return held(options("lone-1"), SUA_MESSAGE_NEW) &&
                    held(options("lone-2"), SUA_MESSAGE_NEW);
         },
         [&] { return options("lone-3"); },
         info},
        {"non-INVITE transactions of every request",
         {.non_invite_transactions = 2},
         [&] {
             return held(options("any-1"), SUA_MESSAGE_NEW) && held(info(), SUA_CALL_MESSAGE_NEW);
         },
         info,
         nullptr},
        {"the room kept in the event queue",
         {.event_room = 5},
         [&] {
             fillEventQueue(5);
             return true;
         },
         [&] { return options("no-room"); },
         info},
        {"the heap for requests outside dialogs",
         {.heap_new_requests = 1},
         [] { return true; },
         [&] { return requestText("MESSAGE", "heap-1", 1, from); },
         info},
        {"the heap for every request", {.heap_requests = 1}, [] { return true; }, info, nullptr},
        // Last: the call it leaves ringing holds its transaction.
        {"INVITE transactions",
         {.invite_transactions = 1},
         [&] { return held(requestText("INVITE", "ringing", 1, from), SUA_CALL_INVITE); },
         [&] { return requestText("INVITE", "bound-call", ++cseq, from, "", tag); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sua_testing::setRequestBounds(c.bounds);
        ASSERT_TRUE(c.setup());
        const int before = serverTransactions();
        EXPECT_EQ(exchange(c.refused()), k503);
        EXPECT_EQ(headerOr(last_, "Retry-After"), std::to_string(SUA_BUSY_RETRY_AFTER));
        EXPECT_EQ(serverTransactions(), before);
        if (c.passing) {
            peer_.send(c.passing(), layer_.port());
            EventGuard reported{waitEvent(SUA_CALL_MESSAGE_NEW)};
            EXPECT_NE(reported.event, nullptr) << "a request of the call passes";
        }
        if (&c == &cases.back()) break;
        // The next case starts afresh: the held transactions end, the queue empties.
        sua_testing::setRequestBounds({});
        drainEvents();
        passSeconds(33);
        ASSERT_TRUE(sua_exchange::eventually([] { return serverTransactions() == 0; }));
        drainEvents();
    }
}

TEST_F(RequestBounds, FreePagesGoBackOnceTheHeapFellAStepAndNotMoreOftenThanTheInterval) {
    // Blocks the size of a large request's text, to the amount of a step and a half.
    auto rise = [] {
        std::vector<void*> blocks(SUA_HEAP_GIVE_BACK_STEP * 3 / 2 / 8192);
        for (void*& block : blocks) block = sipc_mem_alloc(8192);
        return blocks;
    };
    auto fall = [](std::vector<void*>& blocks) {
        for (void* block : blocks) sipc_mem_release(block);
    };
    passSeconds(SUA_HEAP_GIVE_BACK_INTERVAL);
    std::vector<void*> blocks = rise();
    EXPECT_FALSE(sua_heap_give_back()) << "a heap at its highest keeps its pages";
    fall(blocks);
    EXPECT_TRUE(sua_heap_give_back());
    EXPECT_FALSE(sua_heap_give_back()) << "nothing more has been freed";
    blocks = rise();
    EXPECT_FALSE(sua_heap_give_back());
    fall(blocks);
    EXPECT_FALSE(sua_heap_give_back()) << "within the interval of the last time";
    passSeconds(SUA_HEAP_GIVE_BACK_INTERVAL);
    EXPECT_TRUE(sua_heap_give_back());
}

}  // namespace
