// Retransmission of the 2xx to an INVITE and of its ACK: the ten sendings, the timer
// picture, and stopping by request and by dialog.
#include "sipcore/retx.h"

#include <gtest/gtest.h>

#include "alloc_probe.h"
#include "sipcore/dialog.h"
#include "tx_harness.h"

namespace {

using namespace sipc_test;

class Retransmissions : public ::testing::Test {
  protected:
    void SetUp() override { sipc_header_table_init(); }

    // Runs the retransmissions from one due time to the next until `end_ms`.
    void runUntil(long end_ms) {
        // The guard bounds the loop at 1000 steps, so a timer that keeps reporting a tiny delay
        // ends the loop instead of stalling the test.
        for (int guard = 0; guard < 1000 && VirtualClock::elapsedMs() < end_ms; ++guard) {
            sipc_retx_run(h.context);
            int sec = 0;
            int usec = 0;
            sipc_next_timer_delay(h.context, &sec, &usec);
            // Jumps one microsecond beyond the next due time, so the entry counts as due on the
            // next pass, but no further than just past the end. With nothing pending and 32000 of
            // 40000 ms elapsed, the step is 8000001 microseconds rather than the idle delay of a
            // year.
            VirtualClock::advanceUs(
                std::min<int64_t>(static_cast<int64_t>(sec) * 1000000 + usec + 1,
                                  (end_ms - VirtualClock::elapsedMs()) * 1000 + 1));
        }
        // The last jump may have made an entry due after the loop's final run, so one more run is
        // needed.
        sipc_retx_run(h.context);
    }

    QuietTraces quiet;
    // Declared before the harness, so the virtual clock is constructed first and destroyed after
    // it.
    VirtualClock clock;
    TxHarness h;
    sipc_dialog_record dialogA{};
    sipc_dialog_record dialogB{};
};

TEST_F(Retransmissions, TenSendingsThenGone) {
    MessageText ok = requestText("INVITE").response(200, "b1");
    ok.via = "SIP/2.0/UDP 192.0.2.1:5060;received=198.51.100.3;rport=5999;branch=z9hG4bK1";
    sipc_message_record* response = parsed(ok.text());
    ASSERT_EQ(sipc_retx_start_2xx(h.context, &dialogA, response, 11), 0);
    sipc_message_destroy(response);  // the entry keeps its own copy
    runUntil(40000);
    // The gap doubles from 1000 to 2000 to 4000 ms and then stays at 4000: 510, 1510, 3510, 7510,
    // and six more steps of 4000 end at 31510.
    EXPECT_EQ(h.sendTimes(),
              "510:200 1510:200 3510:200 7510:200 11510:200 15510:200 19510:200 23510:200 "
              "27510:200 31510:200");
    EXPECT_EQ(h.sent[0].host, "198.51.100.3");
    EXPECT_EQ(h.sent[0].port, 5999);
    EXPECT_EQ(h.sent[0].socket, 11);
    EXPECT_EQ(h.sent[0].transactionid, 0);
    EXPECT_EQ(h.context->retx_list.count, 0);
    int sec = 0;
    int usec = 0;
    sipc_next_timer_delay(h.context, &sec, &usec);
    EXPECT_EQ(sec, 365 * 24 * 3600) << "a finished entry no longer shortens the wait";
}

TEST_F(Retransmissions, AckEntryGoesToItsHostAndEmptyEntryOnlyUsesItsTurns) {
    sipc_message_record* ack = parsed(requestText("ACK").text());
    ASSERT_EQ(sipc_retx_start_ack(h.context, &dialogA, ack, "192.0.2.4", 5070, 3), 0);
    sipc_message_destroy(ack);
    // An entry without a message takes its turns without sending anything, so all ten sendings
    // below belong to the ACK, and both entries are gone at the end.
    sipc_retx_entry* empty = nullptr;
    ASSERT_EQ(sipc_retx_entry_new(&empty), 0);
    ASSERT_EQ(sipc_retx_list_add(h.context, empty), 0);
    runUntil(40000);
    ASSERT_EQ(h.sent.size(), 10u);
    EXPECT_EQ(h.sent[9].what, "ACK");
    EXPECT_EQ(h.sent[9].host, "192.0.2.4");
    EXPECT_EQ(h.sent[9].port, 5070);
    EXPECT_EQ(h.context->retx_list.count, 0);
}

TEST_F(Retransmissions, StoppedByTheAckOrByTheirDialog) {
    AllocProbe probe;
    {
        // The callee's dialog of the INVITE, and the ACK for its 2xx (new branch, To tag).
        const MessageText invite = requestText("INVITE");
        sipc_message_record* request = parsed(invite.text());
        sipc_message_record* ok = parsed(invite.response(200, "b1").text());
        sipc_dialog_record* dialog = nullptr;
        ASSERT_EQ(sipc_dialog_new_as_callee(&dialog, request, ok), 0);
        ASSERT_EQ(sipc_retx_start_2xx(h.context, dialog, ok, 3), 0);
        // These two entries carry the same 2xx as the first but belong to another dialog. The ACK
        // must leave them alone, which shows that the match goes by the entry's dialog and not by
        // the stored response.
        ASSERT_EQ(sipc_retx_start_2xx(h.context, &dialogB, ok, 3), 0);
        ASSERT_EQ(sipc_retx_start_2xx(h.context, &dialogB, ok, 3), 0);
        MessageText ackText = invite;
        ackText.start = "ACK sip:bob@192.0.2.4 SIP/2.0";
        ackText.cseq = "1 ACK";
        ackText.via = "SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bKack";
        ackText.to += ";tag=b1";
        sipc_message_record* ack = parsed(ackText.text());
        // Returns the dialog whose entry was stopped. A repeated ACK finds no entry left and gets
        // null.
        EXPECT_EQ(sipc_retx_stop_for_request(h.context, ack), dialog);
        EXPECT_EQ(sipc_retx_stop_for_request(h.context, ack), nullptr);
        EXPECT_EQ(h.context->retx_list.count, 2);
        // Puts back an entry of the first dialog, so that stopping by dialogB has something to
        // spare while it removes both of its own entries in one call.
        ASSERT_EQ(sipc_retx_start_2xx(h.context, dialog, ok, 3), 0);
        sipc_retx_stop_for_dialog(h.context, &dialogB);
        ASSERT_EQ(h.context->retx_list.count, 1);
        EXPECT_EQ(static_cast<sipc_retx_entry*>(h.context->retx_list.first->element)->dialog,
                  dialog);
        sipc_retx_stop_for_dialog(h.context, dialog);
        EXPECT_EQ(h.context->retx_list.count, 0);
        for (sipc_message_record* m : {request, ok, ack}) sipc_message_destroy(m);
        // Stopping retransmissions leaves the dialog itself alive; it remains the test's to
        // destroy, as the probe's balance below confirms.
        sipc_dialog_destroy(dialog);
    }
    EXPECT_EQ(probe.outstanding(), 0);
}

}  // namespace
