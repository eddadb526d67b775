// The context's schedule of timers and queued events against what a walk of the lists
// gives: the delay to the next timer after every kind of change, events of one pass run
// in list order whatever their due times, transactions that leave the lists (by their
// kill handler, by hand, or released with events still queued) are never visited again.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "sipcore/list.h"
#include "sipcore/port_fifo.h"
#include "sipcore/transaction_timers.h"
#include "tx_harness.h"

namespace {

using namespace sipc_test;

constexpr int64_t kOneYearUs = 31536000LL * 1000000;

// The due times of a transaction that count in its state, read from its records.
std::vector<sipc_timeval> countingTimers(const sipc_transaction_record* tr) {
    switch (tr->kind) {
        case SIPC_KIND_ICT:
            if (tr->state == ICT_CALLING)
                return {tr->ict_context->timer_b_due, tr->ict_context->timer_a_due};
            if (tr->state == ICT_COMPLETED) return {tr->ict_context->timer_d_due};
            return {};
        case SIPC_KIND_IST:
            if (tr->state == IST_CONFIRMED) return {tr->ist_context->timer_i_due};
            if (tr->state == IST_COMPLETED)
                return {tr->ist_context->timer_h_due, tr->ist_context->timer_g_due};
            return {};
        case SIPC_KIND_NICT:
            if (tr->state == NICT_COMPLETED) return {tr->nict_context->timer_k_due};
            if (tr->state == NICT_TRYING || tr->state == NICT_PROCEEDING)
                return {tr->nict_context->timer_f_due, tr->nict_context->timer_e_due};
            return {};
        default:
            if (tr->state == NIST_COMPLETED || tr->state == NIST_TRYING ||
                tr->state == NIST_PROCEEDING)
                return {tr->nist_context->timer_j_due};
            return {};
    }
}

int64_t us(const sipc_timeval& t) {
    return static_cast<int64_t>(t.sec) * 1000000 + t.usec;
}

// The delay a walk of every listed transaction gives, in microseconds.
int64_t walkedDelayUs(sipc_context* context) {
    sipc_timeval now{};
    sipc_clock_now(&now);
    int64_t earliest = us(now) + kOneYearUs;
    for (const sipc_list_head* list :
         {&context->ict_list, &context->ist_list, &context->nict_list, &context->nist_list}) {
        for (const sipc_list_node* node = list->first; node != nullptr; node = node->next) {
            auto* tr = static_cast<sipc_transaction_record*>(node->element);
            if (tr->kind == SIPC_KIND_ICT && port_fifo_count(tr->event_fifo) > 0) return 0;
            for (const sipc_timeval& due : countingTimers(tr))
                if (sipc_timeval_armed(due)) earliest = std::min(earliest, us(due));
        }
    }
    return std::max<int64_t>(earliest - us(now), 0);
}

int64_t scheduledDelayUs(sipc_context* context) {
    int sec = -1;
    int usec = -1;
    sipc_next_timer_delay(context, &sec, &usec);
    return static_cast<int64_t>(sec) * 1000000 + usec;
}

class Schedule : public ::testing::Test {
  protected:
    QuietTraces quiet;
    LineState lines;
    VirtualClock clock;
};

// A long random mix of client and server transactions of every kind, answered, repeated
// and acknowledged at random times: after every pass the delay is the one a walk gives,
// and every transaction ends.
TEST_F(Schedule, DelayFollowsEveryChangeOfARandomLoad) {
    struct Live {
        MessageText request;
        sipc_transaction_record* tr;
        int id;
        bool server;
    };
    TxHarness h;
    std::mt19937 random(33);
    std::vector<Live> live;
    std::set<int> ended;
    const char* const methods[] = {"INVITE", "OPTIONS", "BYE"};
    const int statuses[] = {100, 180, 200, 486};
    int made = 0;
    for (int step = 0; step < 4000; ++step) {
        const int action = static_cast<int>(random() % 8);
        if (action <= 1 || live.empty()) {
            const std::string n = std::to_string(made++);
            MessageText request = requestText(methods[random() % 3], "z9hG4bKs" + n);
            request.call_id = "s" + n;
            const bool server = action == 1;
            sipc_transaction_record* tr = server ? h.receive(request) : h.send(request);
            ASSERT_NE(tr, nullptr);
            live.push_back({request, tr, tr->transactionid, server});
        } else if (action <= 4) {
            Live& pick = live[random() % live.size()];
            const int status = statuses[random() % 4];
            if (pick.server)
                h.respond(pick.tr, pick.request, status);
            else
                h.receive(pick.request.response(status, "t9"));
        } else if (action == 5) {
            const Live& pick = live[random() % live.size()];
            if (pick.server) {
                MessageText again = pick.request;
                if (pick.request.cseq == "1 INVITE" && random() % 2 == 0) {
                    again.start = "ACK sip:bob@192.0.2.4 SIP/2.0";
                    again.cseq = "1 ACK";
                    again.to += ";tag=t9";
                }
                h.receive(again);
            }
        } else {
            VirtualClock::advanceUs(static_cast<int64_t>(random() % 900000));
        }
        h.pump();
        for (const auto& [at, id] : h.killed) ended.insert(id);
        std::erase_if(live, [&](const Live& l) { return ended.count(l.id) != 0; });
        ASSERT_EQ(scheduledDelayUs(h.context), walkedDelayUs(h.context)) << "step " << step;
    }
    // Whatever waits for a final answer gets one; then every machine runs to its end.
    for (const Live& l : live) {
        if (l.server)
            h.respond(l.tr, l.request, 486);
        else
            h.receive(l.request.response(486, "t9"));
    }
    h.runUntil(VirtualClock::elapsedMs() + 40000);
    for (const auto& [at, id] : h.killed) ended.insert(id);
    std::erase_if(live, [&](const Live& l) { return ended.count(l.id) != 0; });
    EXPECT_TRUE(live.empty()) << live.size() << " transactions never ended";
    EXPECT_GT(made, 1000);
}

}  // namespace

namespace {

using namespace sipc_test;

// Two INVITEs whose retransmissions fall due in one pass go out in list order, although
// the second one's timer fell due first; those due at the same time too.
TEST_F(Schedule, TimersDueInOnePassRunInListOrder) {
    TxHarness h;
    MessageText first = requestText("INVITE", "z9hG4bKfirst");
    first.call_id = "first";
    MessageText second = requestText("INVITE", "z9hG4bKsecond");
    second.call_id = "second";
    MessageText third = requestText("INVITE", "z9hG4bKthird");
    third.call_id = "third";
    const int a = h.send(first)->transactionid;
    h.pump();
    VirtualClock::advanceMs(600);  // the first's A fires now and is due again at 1600
    h.pump();
    const int b = h.send(second)->transactionid;  // its A is due at 1100
    const int c = h.send(third)->transactionid;   // and this one's too
    h.pump();
    h.sent.clear();
    VirtualClock::advanceMs(1100);  // 1700: all three due
    h.pump();
    std::vector<int> order;
    for (const Sent& s : h.sent) order.push_back(s.transactionid);
    EXPECT_EQ(order, (std::vector<int>{a, b, c}));
}

// A transaction with queued events that leaves its list (unlinked by hand and released,
// or taken off the list around the core) is not visited by the runner nor by the scans;
// the others are.
TEST_F(Schedule, TransactionsLeavingTheListsAreNotVisited) {
    TxHarness h;
    std::vector<MessageText> requests;
    std::vector<sipc_transaction_record*> server;
    for (int i = 0; i < 4; ++i) {
        MessageText request = requestText("OPTIONS", "z9hG4bKopt" + std::to_string(i));
        request.call_id = "opt" + std::to_string(i);
        requests.push_back(request);
        server.push_back(h.receive(request));
    }
    h.pump();
    for (int i = 0; i < 4; ++i) h.respond(server[i], requests[i], 200);
    // 1: released with its 200 still queued; 2: taken off the list by hand.
    EXPECT_EQ(sipc_transaction_discard(server[1]), 0);
    sipc_list_delete_at(&h.context->nist_list, 1);
    h.pump();
    std::vector<int> answered;
    for (const Sent& s : h.sent) answered.push_back(s.transactionid);
    EXPECT_EQ(answered, (std::vector<int>{server[0]->transactionid, server[3]->transactionid}));
    // The one taken off by hand (completed, Timer J armed) never ends through the core.
    h.runUntil(VirtualClock::elapsedMs() + 40000);
    EXPECT_EQ(h.killed.size(), 2u);
    EXPECT_EQ(server[2]->state, NIST_TRYING);
    EXPECT_EQ(port_fifo_count(server[2]->event_fifo), 1);
    sipc_transaction_release(server[2]);
}

// Setting the state by hand moves the timers that count, as an action does.
TEST_F(Schedule, StateSetByHandChangesTheTimersThatCount) {
    TxHarness h;
    sipc_transaction_record* tr = h.send(requestText("INVITE"));
    h.pump();
    EXPECT_EQ(scheduledDelayUs(h.context), 500000);
    ASSERT_EQ(sipc_transaction_set_state(tr, ICT_PROCEEDING), 0);
    EXPECT_EQ(scheduledDelayUs(h.context), kOneYearUs);
    ASSERT_EQ(sipc_transaction_set_state(tr, ICT_CALLING), 0);
    EXPECT_EQ(scheduledDelayUs(h.context), 500000);
}

}  // namespace
