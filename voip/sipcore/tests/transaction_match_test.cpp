// Which transaction a received message belongs to, which list it is looked up in, and
// where responses and client requests are sent.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sipcore/text.h"
#include "tx_harness.h"

namespace {

using namespace sipc_test;
using Edit = std::function<void(MessageText&)>;

// A transaction of `kind` made for the message, listed in the harness's context.
sipc_transaction_record* made(TxHarness& h, int kind, const MessageText& text) {
    // The message is destroyed before returning, so the transactions handed out here are used
    // without it. A failed creation is recorded with EXPECT because gtest's ASSERT macros need a
    // function returning void.
    sipc_message_record* message = parsed(text.text());
    sipc_transaction_record* tr = nullptr;
    EXPECT_EQ(sipc_transaction_new(&tr, kind, h.context, message), 0);
    sipc_message_destroy(message);
    return tr;
}

// Two messages built here differ in their Via alone; the other fields keep the defaults of
// MessageText.
MessageText invite(const std::string& via) {
    MessageText m;
    m.via = via;
    return m;
}

struct RequestCase {
    const char* name;
    const char* transaction_via;  // top Via of the INVITE that made the server transaction
    Edit request;                 // applied to a copy of that INVITE
    // 0 is a match and -1 a mismatch. -5 means the two could not be compared, because one side has
    // a branch and the other has none.
    int expected;
};

// The three forms of top Via select the rule under test: a branch starting with the z9hG4bK
// cookie, a branch without it, and no branch at all. The host is the same in all three, so it
// never causes a difference by itself.
const char* kCookieVia = "SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bKnashds8";
const char* kOldVia = "SIP/2.0/UDP pc33.atlanta.com;branch=1234567890abcd";
const char* kNoBranchVia = "SIP/2.0/UDP pc33.atlanta.com";

// The start line and CSeq must change together to name the same method. The CSeq number stays 1
// and the Via is untouched, which is what ties the ACK to its INVITE.
void asAck(MessageText& m) {
    m.start = "ACK sip:bob@192.0.2.4 SIP/2.0";
    m.cseq = "1 ACK";
}

// Rows differ from the original INVITE by one edit, so a failing row points at one rule. Host
// comparison is case-sensitive (PC33 is not pc33), while an absent port equals 5060. In
// BranchOfOtherLength the branch z9hG4bKnash is a prefix of z9hG4bKnashds8, so a comparison that
// stopped at the shorter length would wrongly match; in OtherCookieBranchSameLength just the last
// character differs.
const RequestCase kRequestCases[] = {
    {"SameRequest", kCookieVia, [](MessageText&) {}, 0},
    {"PortMissingCountsAs5060", kCookieVia,
     [](MessageText& m) { m.via = "SIP/2.0/UDP pc33.atlanta.com:5060;branch=z9hG4bKnashds8"; }, 0},
    {"OtherPort", kCookieVia,
     [](MessageText& m) { m.via = "SIP/2.0/UDP pc33.atlanta.com:5070;branch=z9hG4bKnashds8"; }, -1},
    {"HostInOtherLetterCase", kCookieVia,
     [](MessageText& m) { m.via = "SIP/2.0/UDP PC33.atlanta.com;branch=z9hG4bKnashds8"; }, -1},
    {"AckOfTheInvite", kCookieVia, asAck, 0},
    {"OtherMethodSameBranch", kCookieVia,
     [](MessageText& m) {
         // The branch is still the INVITE's, so the method has to tell them apart. ACK is the
         // exception, as the row before shows: it belongs to the INVITE's transaction despite its
         // different method.
         m.start = "BYE sip:bob@192.0.2.4 SIP/2.0";
         m.cseq = "1 BYE";
     },
     -1},
    {"OtherCookieBranchSameLength", kCookieVia,
     [](MessageText& m) { m.via = "SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bKnashds9"; }, -1},
    {"BranchOfOtherLength", kCookieVia,
     [](MessageText& m) { m.via = "SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bKnash"; }, -1},
    {"RequestWithoutBranch", kCookieVia, [](MessageText& m) { m.via = kNoBranchVia; }, -5},
    {"TransactionWithoutBranch", kNoBranchVia, [](MessageText& m) { m.via = kCookieVia; }, -5},
    // Without the cookie, the older rules decide.
    {"OldBranchSameRequest", kOldVia, [](MessageText&) {}, 0},
    {"OldBranchOtherFromTag", kOldVia,
     [](MessageText& m) { m.from = "<sip:alice@192.0.2.1>;tag=a2"; }, -1},
    {"NoBranchSameRequest", kNoBranchVia, [](MessageText&) {}, 0},
    {"NoBranchOtherCallId", kNoBranchVia, [](MessageText& m) { m.call_id = "c2@192.0.2.1"; }, -1},
    {"NoBranchOtherCseqNumber", kNoBranchVia, [](MessageText& m) { m.cseq = "2 INVITE"; }, -1},
    {"NoBranchOtherToTag", kNoBranchVia, [](MessageText& m) { m.to += ";tag=x"; }, -1},
    {"NoBranchAckWithTheResponsesToTag", kNoBranchVia,
     [](MessageText& m) {
         // The same kind of edit on a repeated INVITE, one row up, gives -1. An ACK has to be let
         // through because it carries the To tag that the response added, which the INVITE never
         // had.
         asAck(m);
         m.to += ";tag=t9";  // the transaction's To has no tag: not compared
     },
     0},
    {"NoBranchOtherViaText", kNoBranchVia,
     [](MessageText& m) { m.via = "SIP/2.0/UDP pc33.atlanta.com:5062"; }, -1},
};

class RequestMatching : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestMatching, AgainstAnInviteServerTransaction) {
    const RequestCase& c = GetParam();
    QuietTraces quiet;
    TxHarness h;
    const MessageText original = invite(c.transaction_via);
    sipc_transaction_record* tr = made(h, SIPC_KIND_IST, original);
    ASSERT_NE(tr, nullptr);
    // The edit works on a copy, so the transaction keeps the unedited INVITE. An edit that does
    // nothing therefore stands for a plain retransmission.
    MessageText request = original;
    c.request(request);
    sipc_message_record* message = parsed(request.text());
    EXPECT_EQ(sipc_transaction_matches_request(tr, message), c.expected);
    sipc_message_destroy(message);
}

// The row's name becomes the last part of the test's name, so gtest needs it to be unique within
// the table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, RequestMatching, ::testing::ValuesIn(kRequestCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ResponseCase {
    const char* name;
    Edit response;
    int expected;
    const char* trace;  // expected in the traces, or ""
};

// A CANCEL carries the branch of the INVITE it cancels, so the answers to both have the same
// branch. The CSeq method is what keeps the CANCEL's answer away from the INVITE's client
// transaction. A missing branch gives -5 and not -1, since there is nothing to compare.
const ResponseCase kResponseCases[] = {
    {"SameBranchAndMethod", [](MessageText&) {}, 0, ""},
    {"SameBranchOtherMethod", [](MessageText& m) { m.cseq = "1 CANCEL"; }, -1, ""},
    {"OtherBranch",
     [](MessageText& m) { m.via = "SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bKother"; }, -1, ""},
    {"NoBranch", [](MessageText& m) { m.via = kNoBranchVia; }, -5,
     "Remote UA is not compliant: missing a branch parameter in  Via header!"},
};

class ResponseMatching : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(ResponseMatching, AgainstAnInviteClientTransaction) {
    const ResponseCase& c = GetParam();
    TxHarness h;
    const MessageText request = invite(kCookieVia);
    sipc_transaction_record* tr = made(h, SIPC_KIND_ICT, request);
    ASSERT_NE(tr, nullptr);
    MessageText response = request.response(180, "t1");
    c.response(response);
    sipc_message_record* message = parsed(response.text());
    // Capture starts after the transaction is made and the response parsed, so the text searched
    // below comes from the matching call alone.
    testing::internal::CaptureStdout();
    EXPECT_EQ(sipc_transaction_matches_response(tr, message), c.expected);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(c.trace), std::string::npos);
    sipc_message_destroy(message);
}

INSTANTIATE_TEST_SUITE_P(Rules, ResponseMatching, ::testing::ValuesIn(kResponseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Matching, MessagesWithoutViaAreRefusedWithTheDefectNamed) {
    TxHarness h;
    sipc_transaction_record* server = made(h, SIPC_KIND_IST, invite(kCookieVia));
    sipc_transaction_record* client = made(h, SIPC_KIND_ICT, invite(kCookieVia));
    // Written out by hand with the other headers present, so that the missing Via is what gets the
    // message refused.
    sipc_message_record* request = parsed(
        "INVITE sip:bob@192.0.2.4 SIP/2.0\r\nFrom: <sip:a@h>;tag=1\r\nTo: <sip:b@h>\r\n"
        "Call-ID: c1@192.0.2.1\r\nCSeq: 1 INVITE\r\n\r\n");
    sipc_message_record* response = parsed(
        "SIP/2.0 180 Ringing\r\nFrom: <sip:a@h>;tag=1\r\nTo: <sip:b@h>\r\n"
        "Call-ID: c1@192.0.2.1\r\nCSeq: 1 INVITE\r\n\r\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(sipc_transaction_matches_request(server, request), -5);
    EXPECT_EQ(sipc_transaction_matches_response(client, response), -5);
    const std::string traces = testing::internal::GetCapturedStdout();
    EXPECT_NE(traces.find("Remote UA is not compliant: missing a Via header!"), std::string::npos);
    // Each matcher takes only its own side.
    EXPECT_EQ(sipc_transaction_matches_request(client, request), -2);
    // These messages still have no Via, yet the result is -2 and not -5: a transaction of the
    // wrong side is reported ahead of the missing header.
    EXPECT_EQ(sipc_transaction_matches_response(server, response), -2);
    sipc_message_destroy(request);
    sipc_message_destroy(response);
}

// The list a message event is looked up in goes by its CSeq method and direction.
TEST(Routing, EachMessageFindsItsList) {
    QuietTraces quiet;
    TxHarness h;
    // Each transaction gets its own branch, so the pointer returned by a lookup shows exactly
    // which one was found.
    MessageText clientInvite = requestText("INVITE", "z9hG4bKict");
    MessageText clientBye = requestText("BYE", "z9hG4bKnict");
    MessageText serverInvite = requestText("INVITE", "z9hG4bKist");
    MessageText serverBye = requestText("BYE", "z9hG4bKnist");
    sipc_transaction_record* ict = made(h, SIPC_KIND_ICT, clientInvite);
    sipc_transaction_record* nict = made(h, SIPC_KIND_NICT, clientBye);
    sipc_transaction_record* ist = made(h, SIPC_KIND_IST, serverInvite);
    sipc_transaction_record* nist = made(h, SIPC_KIND_NIST, serverBye);
    // The ACK and the CANCEL both keep the INVITE's branch, so the different results expected for
    // them below come from the method alone.
    MessageText ack = serverInvite;
    asAck(ack);
    MessageText cancel = serverInvite;
    cancel.start = "CANCEL sip:bob@192.0.2.4 SIP/2.0";
    cancel.cseq = "1 CANCEL";

    struct Case {
        const char* name;
        std::string text;
        sipc_transaction_record* expected;
    } cases[] = {
        {"180 to our INVITE", clientInvite.response(180).text(), ict},
        {"200 to our BYE", clientBye.response(200).text(), nict},
        {"the INVITE again", serverInvite.text(), ist},
        {"ACK for a non-2xx", ack.text(), ist},
        {"the BYE again", serverBye.text(), nist},
        // A CANCEL has its own server transaction, never the INVITE's.
        {"CANCEL of the INVITE", cancel.text(), nullptr},
        {"a response to another branch", requestText("INVITE", "z9hG4bKnone").response(200).text(),
         nullptr},
    };
    for (const Case& c : cases) {
        sipc_event_record* event = sipc_event_from_text(c.text.data(), c.text.size());
        ASSERT_NE(event, nullptr) << c.name;
        EXPECT_EQ(sipc_context_find_transaction(h.context, event, 0), c.expected) << c.name;
        sipc_event_destroy(event);
    }

    // Messages to send are found by transaction id.
    sipc_message_record* answer = parsed(serverBye.response(200, "t9").text());
    // The answer is reached through the event from here on, and just the event is destroyed at the
    // end.
    sipc_event_record* outgoing = sipc_event_new_outgoing(answer);
    outgoing->transactionid = nist->transactionid;
    EXPECT_EQ(sipc_context_find_transaction(h.context, outgoing, 0), nist);
    // This id belongs to a transaction that exists, so the -1 shows that an id alone is not
    // enough: the event's CSeq method, BYE here, must also fit the transaction's kind.
    outgoing->transactionid = ist->transactionid;
    EXPECT_EQ(sipc_context_route_event(h.context, outgoing), -1) << "a BYE answer is not the IST's";
    sipc_event_destroy(outgoing);
}

TEST(Routing, OnlyTheRightRequestsGetATransaction) {
    TxHarness h;
    struct Case {
        const char* method;
        const char* cseq_method;  // set on the parsed message (the parser refuses a mismatch)
        bool made;
        const char* trace;
    } cases[] = {
        {"OPTIONS", "OPTIONS", true, ""},
        {"ACK", "ACK", false, ""},
        {"INFO", "BYE", false, "core module: Discard invalid message with method!=cseq!"},
    };
    for (const Case& c : cases) {
        const std::string text = requestText(c.method).text();
        sipc_event_record* event = sipc_event_from_text(text.data(), text.size());
        ASSERT_NE(event, nullptr);
        // The mismatch is planted after parsing. The old string is released first and its
        // replacement is a duplicate, not the row's literal, because the message's strings are
        // freed through the library's own release function.
        sipc_mem_release(event->sip->cseq->method);
        event->sip->cseq->method = sipc_str_duplicate(c.cseq_method);
        testing::internal::CaptureStdout();
        sipc_transaction_record* tr = sipc_context_create_transaction(h.context, event);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(c.trace), std::string::npos);
        EXPECT_EQ(tr != nullptr, c.made) << c.method;
        if (tr != nullptr) {
            // Creating a transaction also writes its id into the event that caused it, which ties
            // the two together.
            EXPECT_EQ(event->transactionid, tr->transactionid);
        }
        // The event is destroyed whether or not a transaction was made, so creation does not take
        // it over.
        sipc_event_destroy(event);
    }
}

struct DestinationCase {
    const char* via;
    const char* host;
    int port;
};

TEST(Destination, ResponsesGoWhereTheirFirstViaSays) {
    const DestinationCase cases[] = {
        {"SIP/2.0/UDP 192.0.2.1:5070;received=198.51.100.7;rport=6000", "198.51.100.7", 6000},
        {"SIP/2.0/UDP 192.0.2.1;maddr=239.1.1.1;received=198.51.100.7", "239.1.1.1", 5060},
        {"SIP/2.0/UDP host.example", "host.example", 5060},
        {"SIP/2.0/UDP 192.0.2.1:5070", "192.0.2.1", 5070},
        {"SIP/2.0/UDP 192.0.2.1:5070;rport", "192.0.2.1", 5070},
        // A port that is not one is passed over.
        {"SIP/2.0/UDP 192.0.2.1:5070;rport=99999", "192.0.2.1", 5070},
        {"SIP/2.0/UDP 192.0.2.1;rport=abc", "192.0.2.1", 5060},
    };
    for (const DestinationCase& c : cases) {
        MessageText text = requestText("BYE").response(200);
        // Replaces the Via the response took from its request, so the row alone decides the
        // destination.
        text.via = c.via;
        sipc_message_record* response = parsed(text.text());
        char* host = nullptr;
        int port = 0;
        EXPECT_EQ(sipc_response_destination(response, &host, &port), 0) << c.via;
        EXPECT_STREQ(host, c.host) << c.via;
        EXPECT_EQ(port, c.port) << c.via;
        // The host is handed over as an allocated string, so the caller releases it on each round.
        sipc_mem_release(host);
        sipc_message_destroy(response);
    }
    sipc_message_record* noVia = parsed("SIP/2.0 200 OK\r\nCSeq: 1 BYE\r\n\r\n");
    char* host = nullptr;
    // Starts at 1 so that the 0 expected below proves the call resets the port even when it fails.
    int port = 1;
    EXPECT_EQ(sipc_response_destination(noVia, &host, &port), -5);
    EXPECT_EQ(host, nullptr);
    EXPECT_EQ(port, 0);
    sipc_message_destroy(noVia);
}

TEST(Destination, ClientRequestsGoToTheLooseRouteElseTheRequestUri) {
    QuietTraces quiet;
    TxHarness h;
    struct Case {
        const char* uri;
        const char* route;  // "" for none
        const char* host;
        int port;
    } cases[] = {
        {"sip:bob@192.0.2.4", "", "192.0.2.4", 5060},
        {"sip:bob@192.0.2.4:5080", "", "192.0.2.4", 5080},
        {"sip:bob@192.0.2.4;maddr=239.0.0.9", "", "239.0.0.9", 5060},
        {"sip:bob@192.0.2.4", "<sip:proxy.example:5070;lr>", "proxy.example", 5070},
        {"sip:bob@192.0.2.4", "<sip:proxy.example;lr>", "proxy.example", 5060},
        // A strict route (no "lr") is not where the request goes.
        {"sip:bob@192.0.2.4;maddr=239.0.0.9", "<sip:proxy.example>", "239.0.0.9", 5060},
    };
    for (const Case& c : cases) {
        // Both client kinds run through each row, with a method that suits the kind: INVITE for
        // ICT, BYE for NICT.
        for (int kind : {SIPC_KIND_ICT, SIPC_KIND_NICT}) {
            MessageText request = requestText(kind == SIPC_KIND_ICT ? "INVITE" : "BYE");
            request.start =
                request.start.substr(0, request.start.find(' ')) + " " + c.uri + " SIP/2.0";
            if (*c.route != '\0') request.headers.push_back(std::string("Route: ") + c.route);
            sipc_transaction_record* tr = made(h, kind, request);
            ASSERT_NE(tr, nullptr);
            // Unlike the host of a response destination, this one is a const pointer that the test
            // does not release.
            const char* host = nullptr;
            int port = 0;
            EXPECT_EQ(sipc_transaction_get_destination(tr, &host, &port), 0);
            EXPECT_STREQ(host, c.host) << c.uri << " " << c.route;
            EXPECT_EQ(port, c.port) << c.uri << " " << c.route;
        }
    }
    // A server transaction is refused with -1: it sends responses, and those take their
    // destination from the Via.
    sipc_transaction_record* server = made(h, SIPC_KIND_NIST, requestText("BYE"));
    const char* host = nullptr;
    int port = 0;
    EXPECT_EQ(sipc_transaction_get_destination(server, &host, &port), -1);
}

}  // namespace
