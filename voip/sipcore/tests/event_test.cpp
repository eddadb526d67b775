// Transaction events: typing received and outgoing messages, and who owns what.
#include "sipcore/event.h"

#include <gtest/gtest.h>

#include "alloc_probe.h"
#include "tx_harness.h"

namespace {

using namespace sipc_test;

// Checks how messages become transaction events and who frees them afterwards. The first test
// parses a start line and asks for its type in both directions: statuses are grouped into 1xx, 2xx
// and final, and INVITE and ACK must match as whole words, so ACKNOWLEDGE counts as an ordinary
// request. The second creates events from messages, text and timers, destroys them and expects the
// allocation count to balance.
TEST(Events, MessagesAreTypedByStatusOrExactMethod) {
    struct Case {
        std::string start;
        sipc_tx_event in;
        sipc_tx_event out;
    } cases[] = {
        {"SIP/2.0 100 Trying", TXE_IN_1XX, TXE_OUT_1XX},
        {"SIP/2.0 180 Ringing", TXE_IN_1XX, TXE_OUT_1XX},
        {"SIP/2.0 200 OK", TXE_IN_2XX, TXE_OUT_2XX},
        {"SIP/2.0 302 Moved", TXE_IN_FINAL, TXE_OUT_FINAL},
        {"SIP/2.0 486 Busy", TXE_IN_FINAL, TXE_OUT_FINAL},
        {"SIP/2.0 503 Unavailable", TXE_IN_FINAL, TXE_OUT_FINAL},
        {"SIP/2.0 603 Decline", TXE_IN_FINAL, TXE_OUT_FINAL},
        {"INVITE sip:b@h SIP/2.0", TXE_IN_INVITE, TXE_OUT_INVITE},
        {"ACK sip:b@h SIP/2.0", TXE_IN_ACK, TXE_OUT_ACK},
        {"ACKNOWLEDGE sip:b@h SIP/2.0", TXE_IN_REQUEST, TXE_OUT_REQUEST},
        {"BYE sip:b@h SIP/2.0", TXE_IN_REQUEST, TXE_OUT_REQUEST},
    };
    for (const Case& c : cases) {
        MessageText text;
        text.start = c.start;
        const std::string method = c.start.substr(0, c.start.find(' '));
        // The CSeq method has to fit the start line. A status line has "SIP/2.0" as its first word
        // and gets INVITE; a request repeats its own method, as in "1 BYE".
        text.cseq = "1 " + (method == "SIP/2.0" ? std::string("INVITE") : method);
        sipc_message_record* message = parsed(text.text());
        EXPECT_EQ(sipc_event_type_incoming(message), c.in) << c.start;
        EXPECT_EQ(sipc_event_type_outgoing(message), c.out) << c.start;
        sipc_message_destroy(message);
    }
}

TEST(Events, OwnershipOnEveryPath) {
    sipc_header_table_init();
    QuietTraces quiet;
    AllocProbe probe;
    // Neither status nor method: no event, the message stays with the caller.
    sipc_message_record* blank = nullptr;
    ASSERT_EQ(sipc_message_create(&blank), 0);
    EXPECT_EQ(sipc_event_new_outgoing(blank), nullptr);
    EXPECT_EQ(sipc_event_new_outgoing(nullptr), nullptr);
    sipc_message_destroy(blank);
    // An event owns its message.
    sipc_event_record* event = sipc_event_new_outgoing(parsed(requestText("BYE").text()));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->transactionid, 0);
    sipc_event_destroy(event);
    // Text that does not parse gives nothing and keeps nothing.
    const std::string junk = "NOT A SIP MESSAGE";
    EXPECT_EQ(sipc_event_from_text(junk.data(), junk.size()), nullptr);
    const std::string ok = requestText("BYE").response(200, "t").text();
    event = sipc_event_from_text(ok.data(), ok.size());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->type, TXE_IN_2XX);
    sipc_event_destroy(event);
    // A timer event carries the transaction's number and no message, so destroying it has to cope
    // with a null sip field.
    event = sipc_event_new_timer(TXE_TIMER_E, 42);
    EXPECT_EQ(event->transactionid, 42);
    EXPECT_EQ(event->sip, nullptr);
    sipc_event_destroy(event);
    sipc_event_destroy(nullptr);
    EXPECT_EQ(probe.outstanding(), 0);
}

}  // namespace
