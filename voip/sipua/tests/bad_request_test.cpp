// Requests the layer cannot take in, sent by a raw UDP peer: each is answered once,
// without a transaction, with a status and reason that name its fault and the sender's
// Via, From, To (with a tag), Call-ID and CSeq echoed; responses and ACKs get nothing; a
// flood gets at most the rate limit; and an INVITE that could never be ended leaves no
// call behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "sipcore/body.h"
#include "sipcore/dialog.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/parser.h"
#include "sipua/sua.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_records.h"
#include "sipua/sua_response.h"
#include "sipua/sua_stateless.h"
#include "sipua/sua_worker.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace {

using namespace std::chrono_literals;
using sua_exchange::eventually;
using sua_exchange::headerOr;
using sua_test::EventGuard;
using sua_test::Layer;
using sua_test::Locked;
using sua_test::Peer;
using sua_test::waitEvent;

// The length of a text once the peer has made its line ends CR LF.
int wireLength(const std::string& text) {
    return static_cast<int>(text.size() + std::count(text.begin(), text.end(), '\n'));
}

// A request from the peer with the pieces a case changes.
struct Request {
    std::string method = "INVITE";
    std::string uri = "sip:unit@127.0.0.2";
    std::string version = "SIP/2.0";
    std::string cseqMethod;  // empty: the method
    std::string from = "<sip:peer@127.0.0.1>;tag=p1";
    std::string contact = "<sip:peer@127.0.0.1:5070>";
    std::string extra;
    std::string body;
    int contentLength = -1;  // -1: the body's length

    std::string text(const std::string& callId, const std::string& via) const {
        std::string t = method + " " + uri + " " + version + "\nVia: " + via + "\nFrom: " + from +
                        "\nTo: <sip:unit@127.0.0.2>\nCall-ID: " + callId + "\nCSeq: 5 " +
                        (cseqMethod.empty() ? method : cseqMethod) + "\nMax-Forwards: 70\n";
        if (!contact.empty()) t += "Contact: " + contact + "\n";
        t += extra;
        t += "Content-Length: " +
             std::to_string(contentLength >= 0 ? contentLength : wireLength(body)) + "\n\n" + body;
        return t;
    }
};

class SuaBadRequests : public ::testing::Test {
  protected:
    SuaBadRequests() { layer_.listen(); }
    std::string via(const std::string& branch) const {
        return "SIP/2.0/UDP " + peer_.hostPort() + ";branch=z9hG4bK" + branch;
    }
    int calls() {
        Locked lock;
        int n = 0;
        for (const sua_call_rec* call = sua.calls; call != nullptr; call = call->next) ++n;
        return n;
    }
    Layer layer_;
    Peer peer_;
};

TEST_F(SuaBadRequests, EachFaultGetsItsAnswerWithTheRequestsLinesEchoed) {
    struct Case {
        const char* what;
        Request request;
        const char* statusLine;
    };
    Request angle;
    angle.uri = "<sip:unit@127.0.0.2>";
    Request longUser;
    longUser.uri = "sip:" + std::string(100, 'u') + "@127.0.0.2";
    Request unknownScheme;
    unknownScheme.uri = "nobodyKnowsThisScheme:totallyopaquecontent";
    Request otherVersion;
    otherVersion.version = "SIP/7.0";
    Request mismatch;
    mismatch.cseqMethod = "OPTIONS";
    Request shortBody;
    shortBody.extra = "Content-Type: application/sdp\n";
    shortBody.body = "v=0\r\n";
    shortBody.contentLength = 9999;
    Request badFrom;
    badFrom.extra = "From: <sip:second@127.0.0.1>;tag=p2\n";
    Request portZero;
    portZero.contact = "<sip:peer@127.0.0.1:0>";
    Request noContact;
    noContact.contact.clear();
    Request telContact;
    telContact.contact = "<tel:+15551234>";
    Request badOptions;
    badOptions.method = "OPTIONS";
    badOptions.uri = "<sip:unit@127.0.0.2>";
    // Kinds of the published torture messages.
    Request headerInUri;
    headerInUri.uri = "sip:unit@127.0.0.2?Route=%3Csip:127.0.0.9%3E";
    Request blanksAfterVersion;
    blanksAfterVersion.method = "OPTIONS";
    blanksAfterVersion.version = "SIP/2.0  ";
    Request notAMediaType;
    notAMediaType.extra = "Content-Type: appli cation/sdp\n";
    Request quotesInDisplayName;
    quotesInDisplayName.contact = "\"Mr. \"J\" Peer\" <sip:peer@127.0.0.1:5070>";
    Request unusualMethodWithNul;  // an escaped NUL in a quoted string, which no record holds
    unusualMethodWithNul.method = "-.!%*_+`'~Odd9";
    static constexpr char kNulInQuotes[] = "\"NUL:\\\0 DEL:\\\x7f\" <sip:peer@127.0.0.1:5070>";
    unusualMethodWithNul.contact = std::string(kNulInQuotes, sizeof kNulInQuotes - 1);
    Request manyHeaders;
    for (int i = 0; i < SIPC_MESSAGE_HEADERS_MAX; ++i) manyHeaders.extra += "X-N: n\n";
    const Case cases[] = {
        {"URI in angle brackets", angle, "SIP/2.0 400 Bad Request-URI"},
        {"long URI user part", longUser, "SIP/2.0 414 Request-URI Too Large"},
        {"unknown URI scheme", unknownScheme, "SIP/2.0 416 Unsupported Uri Scheme"},
        {"another SIP version", otherVersion, "SIP/2.0 505 SIP Version not supported"},
        {"CSeq method mismatch", mismatch, "SIP/2.0 400 CSeq Method Mismatch"},
        {"Content-Length larger than the body", shortBody,
         "SIP/2.0 400 Content-Length Larger Than Body"},
        {"second From", badFrom, "SIP/2.0 400 Bad From Header"},
        {"Contact on port 0", portZero, "SIP/2.0 400 Bad Contact Header"},
        {"INVITE without Contact", noContact, "SIP/2.0 400 Missing Contact"},
        {"INVITE with a tel Contact", telContact, "SIP/2.0 400 Missing Contact"},
        {"OPTIONS in angle brackets", badOptions, "SIP/2.0 400 Bad Request-URI"},
        {"escaped header in the Request-URI", headerInUri, "SIP/2.0 400 Bad Request-URI"},
        {"blanks after the version", blanksAfterVersion, "SIP/2.0 400 Bad Request Line"},
        {"Content-Type that is not a media type", notAMediaType,
         "SIP/2.0 400 Bad Content-Type Header"},
        {"display name with unescaped quotes", quotesInDisplayName,
         "SIP/2.0 400 Bad Contact Header"},
        {"unknown method that cannot be read", unusualMethodWithNul, "SIP/2.0 501 Not Implemented"},
        {"more header values than a message may hold", manyHeaders,
         "SIP/2.0 513 Message Too Large"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string callId = "bad-" + std::to_string(++n);
        const std::string ourVia = via("bad" + std::to_string(n));
        peer_.send(c.request.text(callId, ourVia), layer_.port());
        const auto answer = peer_.receive(2s);
        ASSERT_TRUE(answer);
        EXPECT_EQ(sua_test::firstLine(*answer), c.statusLine);
        EXPECT_EQ(headerOr(*answer, "Call-ID"), callId);
        EXPECT_EQ(headerOr(*answer, "CSeq"),
                  "5 " + (c.request.cseqMethod.empty() ? c.request.method : c.request.cseqMethod));
        EXPECT_EQ(headerOr(*answer, "Via").rfind(ourVia, 0), 0u) << headerOr(*answer, "Via");
        EXPECT_EQ(headerOr(*answer, "From"), "<sip:peer@127.0.0.1>;tag=p1");
        EXPECT_EQ(headerOr(*answer, "To").rfind("<sip:unit@127.0.0.2>;tag=", 0), 0u);
        EXPECT_EQ(headerOr(*answer, "Content-Length"), "0");
        // The ACK of a failed INVITE: what a transaction answered goes no more.
        peer_.send("ACK sip:unit@127.0.0.2 SIP/2.0\nVia: " + ourVia +
                       "\nFrom: " + headerOr(*answer, "From") + "\nTo: " + headerOr(*answer, "To") +
                       "\nCall-ID: " + callId + "\nCSeq: 5 ACK\nContent-Length: 0\n\n",
                   layer_.port());
    }
    // None of them made a call or told the phone core of one.
    EXPECT_EQ(calls(), 0);
    EXPECT_EQ(waitEvent(SUA_CALL_INVITE, 100ms), nullptr);
}

// Datagrams are taken whole, from the 4000 bytes a message once had to fit in up to the
// largest a datagram over IPv4 can be: the INVITE reported carries its whole offer.
TEST_F(SuaBadRequests, LongDatagramsAreTakenWhole) {
    int n = 0;
    for (const int size : {4000, 4001, 16384, 65507}) {
        SCOPED_TRACE(size);
        const std::string callId = "long-" + std::to_string(++n);
        Request invite;
        invite.contact = "<sip:peer@" + peer_.hostPort() + ">";
        invite.extra = "Content-Type: application/sdp\n";
        const std::string sdp = "v=0\no=- 1 1 IN IP4 127.0.0.1\ns=-\nt=0 0\na=x-pad:";
        // The padding that makes the datagram `size` bytes (the length's digits count too).
        std::string padding;
        for (int round = 0; round < 3; ++round) {
            invite.body = sdp + padding + "\n";
            const int missing = size - wireLength(invite.text(callId, via(callId)));
            padding.resize(static_cast<std::size_t>(static_cast<int>(padding.size()) + missing),
                           'p');
        }
        invite.body = sdp + padding + "\n";
        ASSERT_EQ(wireLength(invite.text(callId, via(callId))), size);
        peer_.send(invite.text(callId, via(callId)), layer_.port());
        EventGuard invited{waitEvent(SUA_CALL_INVITE)};
        ASSERT_NE(invited.event, nullptr);
        ASSERT_NE(invited.event->request, nullptr);
        sipc_body_record* body = nullptr;
        ASSERT_GE(sipc_message_body_at(invited.event->request, 0, &body), 0);
        EXPECT_EQ(body->length, static_cast<std::size_t>(wireLength(invite.body)));
        EXPECT_EQ(std::string(body->data + body->length - 5, 5), "ppp\r\n") << "cut short";
    }
}

// A method of unusual but legal token characters is a request like any other: the layer
// takes it in and reports it, for the phone core to answer (501).
TEST_F(SuaBadRequests, MethodOfUnusualTokenCharactersIsTakenIn) {
    Request odd;
    odd.method = "!interesting-Method0123456789_*+`.%indeed'~";
    odd.uri =
        "sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*:&it+has=1,weird!*pas$wo~d_too."
        "@127.0.0.2";
    odd.from = "token1~` token2'+_ token3*%!.- <sip:peer@127.0.0.1>;tag=_token~1'+`*%!-.";
    odd.extra = "extensionHeader-!.%*+_`'~: \xef\xbb\xbf\xe5\xa4\xa7\n";
    peer_.send(odd.text("intmeth.word%ZK-!.*_+'@word`~)(><:\\/\"][?}{", via("odd")), layer_.port());
    EventGuard reported{waitEvent(SUA_MESSAGE_NEW)};
    ASSERT_NE(reported.event, nullptr);
    ASSERT_NE(reported.event->request, nullptr);
    EXPECT_STREQ(reported.event->request->method, odd.method.c_str());
    EXPECT_STREQ(reported.event->request->req_uri.user,
                 "1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*");
}

// Faults of the kinds that a receiver must take in: a multipart body without
// Mime-Version and credentials of an unknown scheme make a call like any other, and the
// request the phone core gets writes both back unchanged.
TEST_F(SuaBadRequests, MultipartWithoutMimeVersionAndAnUnknownSchemeAreTakenIn) {
    const std::string boundary = "7a9cbec02ceef655";
    Request invite;
    invite.extra = "Content-Type: multipart/mixed;boundary=" + boundary +
                   "\nAuthorization: NoOneKnowsThisScheme opaque-data=here\n";
    invite.body = "--" + boundary + "\nContent-Type: text/plain\n\nfirst\n--" + boundary +
                  "\nContent-Type: application/sdp\n\nv=0\n--" + boundary + "--\n";
    peer_.send(invite.text("kept-1", via("kept1")), layer_.port());
    EventGuard invited{waitEvent(SUA_CALL_INVITE)};
    ASSERT_NE(invited.event, nullptr);
    ASSERT_NE(invited.event->request, nullptr);
    EXPECT_EQ(sipc_list_count(&invited.event->request->bodies), 2);
    sipc_message_mark_dirty(invited.event->request);
    const std::string written = sua_test::format(invited.event->request);
    EXPECT_EQ(headerOr(written, "Authorization"), "NoOneKnowsThisScheme opaque-data=here");
    EXPECT_NE(written.find("\r\n\r\n\r\n--" + boundary + "\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\r\n--" + boundary + "--\r\n"), std::string::npos);
}

// A response or an ACK that cannot be read, or a request without the lines an answer
// needs, gets nothing: the first answer the peer sees is the one to the request sent
// after them.
TEST_F(SuaBadRequests, NoAnswerToAResponseAnAckOrARequestThatCannotBeAnswered) {
    const std::string unreadableResponse =
        "SIP/2.0 200 OK\nVia: " + via("r1") +
        "\nFrom: <sip:unit@127.0.0.2>;tag=a\nTo: <sip:peer@127.0.0.1>;tag=b\nCall-ID: r1\n"
        "CSeq: 1 INVITE\nContact: <sip:peer@127.0.0.1:0>\nContent-Length: 0\n\n";
    Request ack;
    ack.method = "ACK";
    ack.uri = "<sip:unit@127.0.0.2>";
    Request ackByCseq;  // a start line that cannot be read, but the CSeq names ACK
    ackByCseq.method = "FOO";
    ackByCseq.cseqMethod = "ACK";
    ackByCseq.version = "SIP/3.0";
    Request noCallId;
    noCallId.uri = "<sip:unit@127.0.0.2>";
    std::string withoutCallId = noCallId.text("x", via("n1"));
    withoutCallId.erase(withoutCallId.find("Call-ID: x\n"), 11);
    peer_.send(unreadableResponse, layer_.port());
    peer_.send(ack.text("a1", via("a1")), layer_.port());
    peer_.send(ackByCseq.text("a2", via("a2")), layer_.port());
    peer_.send(withoutCallId, layer_.port());
    Request last;
    last.version = "SIP/9.9";
    peer_.send(last.text("last", via("last")), layer_.port());
    const auto answer = peer_.receive(2s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(headerOr(*answer, "Call-ID"), "last") << *answer;
    EXPECT_FALSE(peer_.receive(100ms));
}

TEST_F(SuaBadRequests, AFloodGetsAtMostTheRateLimitOfAnswers) {
    Request bad;
    bad.uri = "<sip:unit@127.0.0.2>";
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i)
        peer_.send(bad.text("flood-" + std::to_string(i), via("f" + std::to_string(i))),
                   layer_.port());
    int answers = 0;
    while (peer_.receive(300ms)) ++answers;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(answers, 1);
    // A full bucket, and what it fills again while the flood and the answers last.
    EXPECT_LE(answers, SUA_STATELESS_ANSWER_RATE + 1 +
                           static_cast<int>(took.count() * SUA_STATELESS_ANSWER_RATE))
        << took.count() << " s";
}

// The answer text itself: lines echoed in order, folded lines joined, a To tag kept,
// and nothing for requests it cannot answer.
TEST(SuaStatelessText, EchoesTheRequestsLines) {
    const std::string request =
        "INVITE <sip:x@h> SIP/2.0\r\nv: SIP/2.0/UDP a;branch=z9hG4bK1\r\n"
        "Via: SIP/2.0/TCP b;branch=z9hG4bK2\r\nf: <sip:p@h>;tag=1\r\nTo: <sip:x@h>\r\n"
        " ;tag=7\r\ni: c1\r\nCSeq: 3\r\n INVITE\r\nFrom: <sip:q@h>\r\n\r\n";
    EXPECT_EQ(sua_stateless_answer_text(request, 400, "Bad Request-URI"),
              "SIP/2.0 400 Bad Request-URI\r\nVia: SIP/2.0/UDP a;branch=z9hG4bK1\r\n"
              "Via: SIP/2.0/TCP b;branch=z9hG4bK2\r\nFrom: <sip:p@h>;tag=1\r\n"
              "To: <sip:x@h> ;tag=7\r\nCall-ID: c1\r\nCSeq: 3 INVITE\r\nContent-Length: 0\r\n\r\n");
    const char* none[] = {
        "SIP/2.0 400 Bad\r\nVia: v\r\nFrom: f\r\nTo: t\r\nCall-ID: c\r\nCSeq: 1 X\r\n\r\n",
        "ACK sip:h SIP/2.0\r\nVia: v\r\nFrom: f\r\nTo: t\r\nCall-ID: c\r\nCSeq: 1 ACK\r\n\r\n",
        "X sip:h SIP/2.0\r\nVia: v\r\nFrom: f\r\nTo: t\r\nCall-ID: c\r\nCSeq: 1 ACK\r\n\r\n",
        "X sip:h SIP/2.0\r\nFrom: f\r\nTo: t\r\nCall-ID: c\r\nCSeq: 1 X\r\n\r\n",
        "X sip:h SIP/2.0\r\nVia: v\r\nFrom: f\r\nTo: t\r\nCall-ID:\r\nCSeq: 1 X\r\n\r\n",
        "X sip:h SIP/2.0",
    };
    for (const char* text : none) EXPECT_EQ(sua_stateless_answer_text(text, 400, "Bad"), "");
}

// A call whose BYE cannot be made (its remote target gone) still ends when its answer is
// never acknowledged, and is released: it holds no record for good.
TEST(SuaCallRelease, CallWhoseByeCannotBeMadeIsClosedAndReleased) {
    Layer layer(true);
    layer.listen();
    Peer peer;
    Request invite;
    invite.contact = "<sip:peer@" + peer.hostPort() + ">";
    peer.send(invite.text("nobye-1", "SIP/2.0/UDP " + peer.hostPort() + ";branch=z9hG4bKnb1"),
              layer.port());
    EventGuard invited{waitEvent(SUA_CALL_INVITE)};
    ASSERT_NE(invited.event, nullptr);
    ASSERT_EQ(sua_exchange::answerCall(invited.event->did, 200), 0);
    {
        Locked lock;
        sipc_dialog_record* dialog = sua.calls->dialogs->dialog;
        sipc_name_addr_destroy(dialog->remote_target);
        dialog->remote_target = nullptr;
    }
    EventGuard closed{nullptr};
    for (int step = 0; step < 70 && closed.event == nullptr; ++step) {
        sua_test::advanceSeconds(0.5);
        closed.event = waitEvent(SUA_CALL_CLOSED, 20ms);
    }
    // The clock is far enough by now; a worker slowed by a busy machine may still be on it.
    if (closed.event == nullptr) closed.event = waitEvent(SUA_CALL_CLOSED, 30s);
    ASSERT_NE(closed.event, nullptr);
    EXPECT_EQ(closed.event->cid, invited.event->cid);
    EventGuard released{nullptr};
    for (int step = 0; step < 40 && released.event == nullptr; ++step) {
        sua_test::advanceSeconds(1);
        released.event = waitEvent(SUA_CALL_RELEASED, 20ms);
    }
    if (released.event == nullptr) released.event = waitEvent(SUA_CALL_RELEASED, 30s);
    ASSERT_NE(released.event, nullptr);
    EXPECT_TRUE(eventually([] {
        Locked lock;
        return sua.calls == nullptr;
    }));
}

// The release pass between two whole seconds: a call whose INVITE transaction ends on a pass
// that is not the first of its second is released on that pass, not a second later.
TEST(SuaCallRelease, CallEndingBetweenWholeSecondsIsReleasedOnThatPass) {
    Layer layer(true);
    layer.listen();
    Peer peer;
    // A tenth of a second past a whole second.
    sua_test::g_virtual_us = (sua_test::g_virtual_us.load() / 1000000 + 1) * 1000000 + 100000;
    Request invite;
    invite.contact = "<sip:peer@" + peer.hostPort() + ">";
    const std::string via = "SIP/2.0/UDP " + peer.hostPort() + ";branch=z9hG4bKbetween1";
    peer.send(invite.text("between-1", via), layer.port());
    EventGuard invited{waitEvent(SUA_CALL_INVITE)};
    ASSERT_NE(invited.event, nullptr);
    ASSERT_EQ(sua_exchange::answerCall(invited.event->did, 486), 0);
    const auto busy = peer.receiveStarting("SIP/2.0 486");
    ASSERT_TRUE(busy);
    peer.send("ACK sip:unit@127.0.0.2 SIP/2.0\nVia: " + via + "\nFrom: " + invite.from +
                  "\nTo: " + *sua_test::header(*busy, "To") +
                  "\nCall-ID: between-1\nCSeq: 5 ACK\nMax-Forwards: 70\nContent-Length: 0\n\n",
              layer.port());
    ASSERT_TRUE(eventually([] {
        Locked lock;
        return sua.calls != nullptr && sua.calls->invite_server != nullptr &&
               sua.calls->invite_server->state == IST_CONFIRMED;
    }));
    // Timer I falls due 5 s after the ACK, at a tenth past; a pass runs first at 0.05 past
    // (run here, so that it surely runs at that time, however slow the worker is).
    sua_test::advanceSeconds(4.95);
    {
        Locked lock;
        sua_run_machines();
    }
    sua_test::advanceSeconds(0.1);
    EventGuard released{waitEvent(SUA_CALL_RELEASED, 30s)};
    ASSERT_NE(released.event, nullptr);
    EXPECT_EQ(released.event->cid, invited.event->cid);
}

}  // namespace
