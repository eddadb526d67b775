// The transaction record and the context around it: making and releasing, ids, the event
// FIFO at its limit, events no row takes, handlers, transport errors, the delay to the
// next timer, the ACK built for a final response, and the layer clock.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "alloc_probe.h"
#include "sipcore/port_fifo.h"
#include "sipcore/transaction_timers.h"
#include "sipcore/via.h"
#include "tx_harness.h"

namespace {

using namespace sipc_test;

// Runs the transaction layer on virtual time. A test hands SIP texts to a TxHarness, whose send,
// receive and respond make transactions and queue events; pump or runUntil then fires timers, runs
// the machines and releases what has ended. Results are read from the lists the harness handlers
// fill and from the transaction record, which stays valid until pump releases it after its kill.
// Leak tests keep an AllocProbe outside the harness's scope, so that teardown is counted too. The
// clock tests at the end use the layer's clock functions without the fixture.
class Transactions : public ::testing::Test {
  protected:
    // The parser's header table is built once per process: before any probe counts.
    void SetUp() override { sipc_header_table_init(); }
    QuietTraces quiet;
    LineState lines;
    // Restarts at 1000 s for each test. The fixture outlives the test body, so a harness declared
    // in the body is torn down while virtual time is still installed.
    VirtualClock clock;
};

TEST_F(Transactions, IdsAreConsecutiveAndTimesComeFromTheLayerClock) {
    TxHarness h;
    sipc_transaction_record* first = h.send(requestText("OPTIONS", "z9hG4bK1"));
    VirtualClock::advanceMs(2500);
    sipc_transaction_record* second = h.send(requestText("OPTIONS", "z9hG4bK2"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->transactionid, first->transactionid + 1);
    EXPECT_EQ(first->created_at, 1000);
    // created_at holds whole seconds: 1000 s plus 2500 ms is 1002.5 s, kept as 1002.
    EXPECT_EQ(second->created_at, 1002);
    EXPECT_EQ(first->send_socket, 7);
}

TEST_F(Transactions, RefusedMessagesLeaveNothingListed) {
    TxHarness h;
    // A pointer that is neither null nor valid, so the check below proves that a refused creation
    // overwrites the caller's variable with null.
    sipc_transaction_record* tr = reinterpret_cast<sipc_transaction_record*>(1);
    EXPECT_EQ(sipc_transaction_new(&tr, SIPC_KIND_NIST, h.context, nullptr), -2);
    EXPECT_EQ(tr, nullptr);
    sipc_message_record* noVia = parsed(
        "OPTIONS sip:b@h SIP/2.0\r\nCall-ID: x@h\r\nCSeq: 1 OPTIONS\r\nFrom: <sip:a@h>;tag=1\r\n"
        "To: <sip:b@h>\r\n\r\n");
    // The refusals are told apart by their codes: a missing Via gives -5, while the message with a
    // Via but no Call-ID gives -2.
    EXPECT_EQ(sipc_transaction_new(&tr, SIPC_KIND_NIST, h.context, noVia), -5);
    sipc_message_record* noCallId =
        parsed("OPTIONS sip:b@h SIP/2.0\r\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\r\n\r\n");
    EXPECT_EQ(sipc_transaction_new(&tr, SIPC_KIND_NIST, h.context, noCallId), -2);
    sipc_message_record* noTransport = parsed(requestText("OPTIONS").text());
    sipc_via_record* via = nullptr;
    sipc_message_via_at(noTransport, 0, &via);
    // The Via is stripped of its transport by hand after parsing. The text goes back through the
    // layer's own allocator and the field is nulled, so that destroying the message later does not
    // meet a freed pointer.
    sipc_mem_release(via->protocol);
    via->protocol = nullptr;
    EXPECT_NE(sipc_transaction_new(&tr, SIPC_KIND_ICT, h.context, noTransport), 0);
    sipc_ict_context* ict = nullptr;
    sipc_nist_context* nist = nullptr;
    // The context constructors are also called directly, because their codes differ for the same
    // message: -5 from the INVITE client, -1 from the non-INVITE server.
    EXPECT_EQ(sipc_ict_context_new(&ict, h.context, noTransport), -5);
    EXPECT_EQ(sipc_nist_context_new(&nist, h.context, noTransport), -1);
    EXPECT_EQ(sipc_nist_context_new(&nist, h.context, noVia), -1);
    EXPECT_EQ(h.context->ict_list.count + h.context->nist_list.count, 0);
    // A refused creation does not take the message over, so all three still belong to the test.
    for (sipc_message_record* m : {noVia, noCallId, noTransport}) sipc_message_destroy(m);
}

// Every allocation of the creation fails once in turn: each failure gives -4 and gives
// back all it took.
TEST_F(Transactions, EachAllocationFailureLeavesNothingBehind) {
    // The request and the context are made before any probe exists, so their allocations are
    // neither failed nor counted. One request serves every attempt, as creation leaves it with the
    // caller.
    sipc_message_record* request = parsed(requestText("INVITE").text());
    sipc_context* context = nullptr;
    ASSERT_EQ(sipc_context_create(&context), 0);
    for (int kind = 0; kind < SIPC_TX_KINDS; ++kind) {
        // No upper bound is needed: once fail_at lies past the last allocation of the creation,
        // nothing fails, the call succeeds and the break ends the loop.
        for (long fail_at = 0;; ++fail_at) {
            AllocProbe probe(fail_at);
            sipc_transaction_record* tr = nullptr;
            const int status = sipc_transaction_new(&tr, kind, context, request);
            if (status == 0) {
                // Success first at fail_at 6 or later means that allocations 0 to 5 were each made
                // to fail before. A probe that failed nothing would succeed at 0 and be caught
                // here.
                ASSERT_GT(fail_at, 5);
                // Discarded while the probe still counts, so a successful creation is held to the
                // same zero balance as the failed ones.
                EXPECT_EQ(sipc_transaction_discard(tr), 0);
                EXPECT_EQ(probe.outstanding(), 0);
                break;
            }
            EXPECT_EQ(status, -4) << kind << " " << fail_at;
            EXPECT_EQ(tr, nullptr);
            EXPECT_EQ(probe.outstanding(), 0) << kind << " " << fail_at;
        }
    }
    EXPECT_EQ(context->ict_list.count + context->ist_list.count + context->nict_list.count +
                  context->nist_list.count,
              0);
    sipc_context_destroy(context);
    sipc_message_destroy(request);
}

// 1000 transactions of the four kinds run to their ends over UDP and are released:
// every byte taken is given back.
TEST_F(Transactions, ThousandTransactionsRunToTheirEndLeaveNothingBehind) {
    AllocProbe probe;
    {
        TxHarness h;
        // Each round makes one transaction of each kind, so 250 rounds give the 1000 expected
        // below.
        for (int i = 0; i < 250; ++i) {
            const std::string n = std::to_string(i);
            MessageText invite = requestText("INVITE", "z9hG4bKi" + n);
            invite.call_id = "ci" + n;
            MessageText bye = requestText("BYE", "z9hG4bKb" + n);
            bye.call_id = "cb" + n;
            h.send(invite);
            h.send(bye);
            // The server side reuses the Call-ID and CSeq of the client side; its Via with another
            // host and branch is what sets the two apart.
            MessageText serverInvite = invite;
            serverInvite.via = "SIP/2.0/UDP 192.0.2.9;branch=z9hG4bKsi" + n;
            MessageText serverBye = bye;
            serverBye.via = "SIP/2.0/UDP 192.0.2.9;branch=z9hG4bKsb" + n;
            // The answer is queued behind the request before anything has run, so one pump takes
            // the server transaction through both events in order.
            h.respond(h.receive(serverInvite), serverInvite, 486);
            h.respond(h.receive(serverBye), serverBye, 200);
            h.pump();
            // The pump above has sent the client requests, so their final responses find
            // transactions that are waiting for them. These events run in the next round's pump,
            // or in runUntil after the last round.
            h.receive(invite.response(486, "t" + n));
            h.receive(bye.response(200, "t" + n));
            // The ACK for a 486 belongs to the INVITE's own transaction, so it keeps that Via and
            // branch. Its To carries t9, the tag respond adds by default.
            MessageText ack = serverInvite;
            ack.start = "ACK sip:bob@192.0.2.4 SIP/2.0";
            ack.cseq = "1 ACK";
            ack.to += ";tag=t9";
            h.receive(ack);
        }
        // 40 s of virtual time outlasts the 32 s timers, so transactions that wait for lost or
        // repeated messages come to their end as well.
        h.runUntil(40000);
        // The harness discards leftovers when it is destroyed, so a zero byte balance alone would
        // not show that the machines finished. The kill count does.
        EXPECT_EQ(h.killed.size(), 1000u);
        EXPECT_TRUE(h.transport_errors.empty());
    }
    EXPECT_EQ(probe.outstanding(), 0);
}

TEST_F(Transactions, KeyHeadersAreTheRequestsOwnOnceItRuns) {
    AllocProbe probe;
    {
        TxHarness h;
        MessageText invite = requestText("INVITE", "z9hG4bKown1");
        MessageText bye = requestText("BYE", "z9hG4bKown2");
        const std::vector<sipc_transaction_record*> made = {
            h.send(invite), h.send(bye), h.receive(invite.over("TCP")), h.receive(bye.over("TCP"))};
        // Before its request is taken in, a transaction holds copies of its own.
        for (const sipc_transaction_record* tr : made) EXPECT_FALSE(tr->keys_shared);
        h.pump();
        for (const sipc_transaction_record* tr : made) {
            SCOPED_TRACE(tr->kind);
            ASSERT_NE(tr->request, nullptr);
            EXPECT_TRUE(tr->keys_shared);
            // Pointers are compared, not texts: an equal copy would fail here, since the record
            // must refer to the very headers of its request.
            EXPECT_EQ(tr->from, tr->request->from);
            EXPECT_EQ(tr->to, tr->request->to);
            EXPECT_EQ(tr->cseq, tr->request->cseq);
        }
        h.runUntil(40000);
    }
    // The copies made at creation have to be freed when the shared headers replace them; one left
    // behind would show in this balance.
    EXPECT_EQ(probe.outstanding(), 0);
}

TEST_F(Transactions, AnsweredNonInviteServerKeepsOnlyTheTextItSent) {
    AllocProbe probe;
    {
        TxHarness h;
        // Makes the send handler format each message, which fills the text of h.sent that the
        // stored bytes are compared with.
        h.serialize_sent = true;
        const MessageText bye = requestText("BYE");
        sipc_transaction_record* tr = h.receive(bye);
        ASSERT_NE(tr, nullptr);
        h.respond(tr, bye, 200);
        h.pump();
        ASSERT_EQ(h.sent.size(), 1u);
        // Once the answer is out its message record is gone. The status and the text remain, and a
        // repeated request is served from those.
        EXPECT_EQ(tr->last_response, nullptr);
        EXPECT_EQ(sipc_transaction_response_status(tr), 200);
        EXPECT_EQ(std::string(tr->sent_response, tr->sent_response_length), h.sent[0].text);

        // The request again: the same bytes to the same place, reported as the 2xx again.
        VirtualClock::advanceMs(1000);
        // receive gives back the transaction it routed to, so the same pointer means the repeated
        // request was matched and no second transaction was made.
        EXPECT_EQ(h.receive(bye), tr);
        h.pump();
        ASSERT_EQ(h.sent.size(), 2u);
        EXPECT_EQ(h.sent[1].text, h.sent[0].text);
        EXPECT_EQ(h.sent[1].host, h.sent[0].host);
        EXPECT_EQ(h.sent[1].port, h.sent[0].port);
        // The harness reads this from the message passed to the send handler, so a resend must
        // still present a message with status 200 although last_response is null.
        EXPECT_EQ(h.sent[1].what, "200");
        EXPECT_EQ(h.raised.back().kind, SIPCB_NIST_2XX_OUT_AGAIN);
        h.runUntil(40000);
        EXPECT_EQ(h.killed.size(), 1u);
    }
    EXPECT_EQ(probe.outstanding(), 0);
}

TEST_F(Transactions, FullEventFifoReleasesTheRefusedEvent) {
    AllocProbe probe;
    {
        TxHarness h;
        sipc_transaction_record* tr = h.receive(requestText("OPTIONS"));
        ASSERT_NE(tr, nullptr);
        // Starts at 1 because receive has already queued the request. Nothing is pumped, so the
        // FIFO holds exactly PORT_FIFO_LIMIT events afterwards.
        for (int n = 1; n < PORT_FIFO_LIMIT; ++n)
            ASSERT_EQ(sipc_transaction_queue_event(tr, sipc_event_new_timer(TXE_TIMER_J, 0)), 0);
        EXPECT_EQ(port_fifo_count(tr->event_fifo), PORT_FIFO_LIMIT);
        // Taken before the extra message is built, so the later comparison covers the message as
        // well as the event around it.
        const long before = probe.outstanding();
        tracesToStdout();
        testing::internal::CaptureStdout();
        sipc_message_record* extra = parsed(requestText("OPTIONS").text());
        sipc_event_record* refused = sipc_event_new_outgoing(extra);
        // The return value is 0 even for a refused event, so a caller cannot tell from it.
        // Ownership passes in both cases: the event must not be used or destroyed after this call.
        EXPECT_EQ(sipc_transaction_queue_event(tr, refused), 0);
        const std::string traces = testing::internal::GetCapturedStdout();
        tracesDropped();
        EXPECT_NE(traces.find("too much traffic in fifo."), std::string::npos);
        EXPECT_NE(traces.find("refused by the fifo of transaction"), std::string::npos);
        EXPECT_EQ(probe.outstanding(), before) << "the refused event and its message are freed";
        EXPECT_EQ(port_fifo_count(tr->event_fifo), PORT_FIFO_LIMIT);
    }
    EXPECT_EQ(probe.outstanding(), 0);
}

TEST_F(Transactions, KillEventsAndEventsWithoutRowAreDroppedWithWhatTheyCarry) {
    AllocProbe probe;
    {
        TxHarness h;
        const MessageText invite = requestText("INVITE");
        sipc_transaction_record* tr = h.send(invite);
        h.pump();
        h.receive(invite.response(486, "t1"));
        h.pump();
        // The rest depends on this state: after the 486 the client waits in completed, where a
        // provisional response has no row.
        ASSERT_EQ(tr->state, ICT_COMPLETED);
        const long before = probe.outstanding();
        // The event is handed straight to the machine, past the FIFO. It counts as handled, giving
        // 0, yet the state checked below has not moved.
        EXPECT_EQ(sipc_transaction_run_event(tr, sipc_event_new_timer(TXE_KILL, tr->transactionid)),
                  0);
        sipc_message_record* late = parsed(invite.response(180, "t1").text());
        sipc_event_record* useless = sipc_event_new_outgoing(late);
        // The constructor makes an outgoing event; changing the type lets the machine see the 180
        // as a received provisional response.
        useless->type = TXE_IN_1XX;
        tracesToStdout();
        testing::internal::CaptureStdout();
        // 1 reports that no row took the event. The event and its message are consumed all the
        // same, which the balance below confirms.
        EXPECT_EQ(sipc_transaction_run_event(tr, useless), 1);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("USELESS event!"), std::string::npos);
        tracesDropped();
        EXPECT_EQ(tr->state, ICT_COMPLETED);
        EXPECT_EQ(probe.outstanding(), before);
    }
    EXPECT_EQ(probe.outstanding(), 0);
}

TEST_F(Transactions, HandlerSlotsAndTheirLimits) {
    TxHarness h;
    tracesToStdout();
    testing::internal::CaptureStdout();
    // Valid kinds run from 0 to the count less one, so the count itself is the first value refused
    // at the top and -1 the first below.
    EXPECT_EQ(sipc_context_set_message_handler(h.context, SIPC_CALLBACK_KINDS, nullptr), -2);
    EXPECT_EQ(sipc_context_set_kill_handler(h.context, SIPC_TX_KINDS, nullptr), -2);
    EXPECT_EQ(sipc_context_set_transport_error_handler(h.context, -1, nullptr), -2);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("invalid callback type 60"),
              std::string::npos);
    tracesDropped();
    // Null is accepted for a valid kind and empties the slot that the harness had filled.
    EXPECT_EQ(sipc_context_set_message_handler(h.context, SIPCB_NICT_TIMEOUT, nullptr), 0);
    sipc_transaction_record* tr = h.receive(requestText("OPTIONS"));
    // Raising a kind with an empty slot gives 1 and calls nothing; with a handler installed it
    // gives 0. The transaction is never pumped, so the one recorded callback comes from the second
    // call.
    EXPECT_EQ(sipc_raise_message_callback(SIPCB_NICT_TIMEOUT, tr, nullptr), 1);
    EXPECT_EQ(sipc_raise_message_callback(SIPCB_NIST_OTHER_IN, tr, nullptr), 0);
    EXPECT_TRUE(h.raised.size() == 1 && h.raised[0].kind == SIPCB_NIST_OTHER_IN);
}

// A send that fails ends every machine with the transport-error handler, then the kill
// handler.
TEST_F(Transactions, FailedSendEndsTheTransaction) {
    struct Case {
        const char* method;
        bool client;
        sipc_tx_state ended;
    } cases[] = {
        {"INVITE", true, ICT_TERMINATED},
        {"BYE", true, NICT_TERMINATED},
        {"INVITE", false, IST_TERMINATED},
        {"BYE", false, NIST_TERMINATED},
    };
    for (const Case& c : cases) {
        TxHarness h;
        h.send_result = -1;
        const MessageText request = requestText(c.method);
        sipc_transaction_record* tr = c.client ? h.send(request) : h.receive(request);
        ASSERT_NE(tr, nullptr);
        const int id = tr->transactionid;
        // A server transaction sends nothing until it is answered, so it needs a queued response
        // for the send to fail on.
        if (!c.client) h.respond(tr, request, 486);
        // State and end time as the kill handler sees them.
        std::pair<sipc_tx_state, int32_t> seen{ICT_PRE_CALLING, 0};
        // Takes the harness's place for this kind. A lambda without captures is needed to pass as
        // a plain function pointer, hence the way through user_data. Unlinking keeps the harness's
        // teardown from discarding the record a second time, and since the record is not put on
        // the harness's list, the test releases it itself.
        sipc_context_set_kill_handler(h.context, tr->kind, [](int, sipc_transaction_record* t) {
            *static_cast<std::pair<sipc_tx_state, int32_t>*>(t->user_data) = {t->state,
                                                                              t->ended_at};
            sipc_context_unlink_transaction(t->context, t);
        });
        tr->user_data = &seen;
        // Moves time between creation and the run, so the end time of created_at + 3 can only come
        // from the moment of the failed send.
        VirtualClock::advanceMs(3000);
        // Only the runners are called, without the timer scans of pump, so it is the queued event
        // that ends the transaction.
        sipc_run_ict_events(h.context);
        sipc_run_nict_events(h.context);
        sipc_run_ist_events(h.context);
        sipc_run_nist_events(h.context);
        EXPECT_EQ(seen.first, c.ended) << c.method << c.client;
        EXPECT_EQ(seen.second, tr->created_at + 3);
        ASSERT_EQ(h.transport_errors.size(), 1u);
        // The handler's value reaches the error handler unchanged, and exactly once.
        EXPECT_EQ(h.transport_errors[0], std::make_pair(id, -1));
        sipc_transaction_release(tr);
    }
}

// Over TCP a request whose connection is not up yet (the transport sends nothing and
// says so with 1) goes out again at the retransmission timer, until the transport takes
// it; after that it is never sent again.
TEST_F(Transactions, ReliableRequestWaitingForItsConnectionIsSentAgainUntilTaken) {
    for (const char* method : {"INVITE", "REGISTER"}) {
        // Puts the time back to 1000 s so that both methods start at 0 ms. Declared before the
        // harness, it is destroyed after it.
        VirtualClock restarted;
        TxHarness h;
        h.send_result = 1;
        h.send(requestText(method).over("TCP"));
        h.runUntil(1000);
        // The sends at 0 and 500 ms were answered with 1. The next interval is doubled to 1000 ms,
        // so the send at 1500 ms is the first one taken, and nothing follows up to 20 s.
        h.send_result = 0;
        h.runUntil(20000);
        const std::string m = method;
        EXPECT_EQ(h.sendTimes(), "0:" + m + " 500:" + m + " 1500:" + m) << method;
        EXPECT_TRUE(h.transport_errors.empty());
    }
}

TEST_F(Transactions, DelayToTheNextTimer) {
    TxHarness h;
    int sec = 0;
    int usec = 0;
    sipc_next_timer_delay(h.context, &sec, &usec);
    // With no transaction there is no deadline, and the delay is a year: 31536000 s.
    EXPECT_EQ(sec, 365 * 24 * 3600);
    EXPECT_EQ(usec, 0);

    // A server transaction waiting for its answer ends when its sender gives up.
    h.receive(requestText("OPTIONS"));
    h.pump();
    sipc_next_timer_delay(h.context, &sec, &usec);
    EXPECT_EQ(sec, 32);
    EXPECT_EQ(usec, 0);

    // A request sent at 0: timer E at 0.5 s comes before F at 32 s.
    VirtualClock::advanceUs(250);
    h.send(requestText("BYE", "z9hG4bKbye"));
    h.pump();
    VirtualClock::advanceMs(100);
    sipc_next_timer_delay(h.context, &sec, &usec);
    EXPECT_EQ(sec, 0);
    // The 500 ms of timer E less the 100 ms passed. The odd 250 microseconds before the send do
    // not show, because the deadline counts from the send itself.
    EXPECT_EQ(usec, 400000);

    // An INVITE client transaction with a queued event: no wait at all.
    h.send(requestText("INVITE", "z9hG4bKinv"));
    // The INVITE has not been pumped, so its event is still waiting and outranks the timers of the
    // other two transactions.
    sipc_next_timer_delay(h.context, &sec, &usec);
    EXPECT_EQ(sec, 0);
    EXPECT_EQ(usec, 0);
}

// The ACK for a 3xx-6xx: From, Call-ID and CSeq number of the response with method ACK,
// its To with the tag, the INVITE's request URI, first Via and Route set, nothing else;
// sent to where the INVITE went.
TEST_F(Transactions, AckForAFinalResponse) {
    TxHarness h;
    MessageText invite = requestText("INVITE");
    // The two Route lines have to reappear in the ACK in this order; the Contact is there to show
    // that other headers are left out.
    invite.headers = {"Route: <sip:p1.example;lr>", "Route: <sip:p2.example;lr>",
                      "Contact: <sip:alice@192.0.2.1>"};
    invite.via = "SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bKabc1";
    sipc_transaction_record* tr = h.send(invite);
    h.pump();
    MessageText busy = invite.response(486, "busy1");
    // A second Via on the response, to prove that the ACK takes its single Via from the INVITE and
    // not from the response.
    busy.via += ",SIP/2.0/UDP 192.0.2.77;branch=z9hG4bKproxy";
    h.receive(busy);
    h.pump();
    ASSERT_EQ(h.sent.size(), 2u);
    EXPECT_EQ(h.sent[1].what, "ACK");
    // The first Route decides the destination, not the host of the request URI. It names no port,
    // so 5060 is used.
    EXPECT_EQ(h.sent[1].host, "p1.example");
    EXPECT_EQ(h.sent[1].port, 5060);
    EXPECT_EQ(h.sent[1].socket, 7);
    ASSERT_NE(tr->ack, nullptr);
    char* text = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(sipc_message_format(tr->ack, &text, &length), 0);
    const std::string ack(text, length);
    // The formatted text belongs to the caller and goes back through the layer's allocator, after
    // it has been copied.
    sipc_mem_release(text);
    EXPECT_EQ(ack,
              "ACK sip:bob@192.0.2.4 SIP/2.0\r\n"
              "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bKabc1\r\n"
              "Route: <sip:p1.example;lr>\r\n"
              "Route: <sip:p2.example;lr>\r\n"
              "From: <sip:alice@192.0.2.1>;tag=a1\r\n"
              "To: <sip:bob@192.0.2.4>;tag=busy1\r\n"
              "Call-ID: c1@192.0.2.1\r\n"
              "CSeq: 1 ACK\r\n"
              "Content-Length: 0\r\n\r\n");
}

TEST(LayerClock, DefaultsToTheMonotonicClock) {
    timespec before{};
    timespec after{};
    sipc_timeval now{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    // Read between two samples of the monotonic clock, so its seconds must lie within theirs
    // however long the test is held up.
    sipc_clock_now(&now);
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_GE(now.sec, before.tv_sec);
    EXPECT_LE(now.sec, after.tv_sec);
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    EXPECT_GT(wall.tv_sec - now.sec, 3600) << "not the time of day";
}

TEST(LayerClock, AddingMilliseconds) {
    struct Case {
        sipc_timeval start;
        int ms;
        sipc_timeval expected;
    } cases[] = {
        {{10, 999000}, 1, {11, 0}},
        {{10, 600000}, 32000, {42, 600000}},
        {{10, 600000}, 2500, {13, 100000}},
        {{10, 600000}, 1000000, {1010, 0}},
    };
    for (const Case& c : cases) {
        sipc_timeval t = c.start;
        sipc_timeval_add_ms(&t, c.ms);
        EXPECT_EQ(t.sec, c.expected.sec) << c.ms;
        EXPECT_EQ(t.usec, c.expected.usec) << c.ms;
    }
    sipc_timeval earliest{50, 0};
    // A timer that is not armed must never win the minimum, whatever number marks it; otherwise
    // the wait would follow a timer that is not running.
    const sipc_timeval unarmed{SIPC_TIMER_UNARMED, 0};
    sipc_timeval_min(&earliest, &unarmed);
    EXPECT_EQ(earliest.sec, 50);
}

}  // namespace
