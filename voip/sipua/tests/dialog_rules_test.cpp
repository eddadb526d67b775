// The answers the layer gives by itself to requests inside a dialog, against a raw UDP
// peer: the CSeq rules, BYE (and what comes after it), a BYE in an early dialog, and
// CANCEL of an INVITE in progress, answered, or unknown.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "sipcore/message.h"
#include "sipua/sua.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_records.h"
#include "sipua/sua_response.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace {

using namespace std::chrono_literals;
using sua_exchange::answerTo;
using sua_exchange::headerOr;
using sua_exchange::requestText;
using sua_exchange::withFromTag;
using sua_test::EventGuard;
using sua_test::Layer;
using sua_test::Locked;
using sua_test::Peer;
using sua_test::waitEvent;

class SuaDialogRules : public ::testing::Test {
  protected:
    SuaDialogRules() : layer_(true) { layer_.listen(); }

    std::string establishedCall(const std::string& callId, const std::string& peerTag = "peer",
                                int* cid = nullptr) {
        const std::string tag = sua_exchange::establishedCall(layer_, peer_, callId, peerTag, cid);
        EXPECT_FALSE(tag.empty()) << "call " << callId << " not established";
        return tag;
    }

    // Sends a request and gives the first line of the answer to it (matched by CSeq), or
    // none within the wait.
    std::optional<std::string> exchange(const std::string& request,
                                        std::chrono::milliseconds wait = 1s) {
        const auto got = sua_exchange::answerOf(layer_, peer_, request, wait);
        if (!got) return std::nullopt;
        last_ = *got;
        return sua_test::firstLine(*got);
    }

    Layer layer_;
    Peer peer_;
    std::string last_;  // the last answer exchange() returned
};

TEST_F(SuaDialogRules, CSeqAndByeRulesOfAnEstablishedCall) {
    const std::string tag = establishedCall("rules-1");
    ASSERT_FALSE(tag.empty());
    const std::string from = peer_.hostPort();
    // An INFO the phone core would answer: kept in the dialog and reported.
    peer_.send(requestText("INFO", "rules-1", 5, from, "", tag), layer_.port());
    EventGuard info{waitEvent(SUA_CALL_MESSAGE_NEW)};
    ASSERT_NE(info.event, nullptr);

    struct Case {
        const char* what;
        std::string request;
        std::optional<std::string> answer;  // none: no answer at all
    };
    const std::vector<Case> cases = {
        {"same CSeq, new branch: a request sent twice",
         [&] {
             std::string copy = requestText("INFO", "rules-1", 5, from, "", tag);
             copy.replace(copy.find("5INFO"), 5, "5INFOcopy");
             return copy;
         }(),
         std::nullopt},
        {"lower CSeq", requestText("INFO", "rules-1", 4, from, "", tag),
         "SIP/2.0 500 Internal Server Error"},
        {"BYE", requestText("BYE", "rules-1", 6, from, "", tag), "SIP/2.0 200 OK"},
        {"second BYE after the dialog ended", requestText("BYE", "rules-1", 7, from, "", tag),
         "SIP/2.0 481 Call Leg/Transaction Does Not Exist"},
        {"INFO after the dialog ended", requestText("INFO", "rules-1", 8, from, "", tag),
         "SIP/2.0 481 Call Leg/Transaction Does Not Exist"},
        {"BYE without To tag", requestText("BYE", "rules-1", 9, from),
         "SIP/2.0 481 Call Leg/Transaction Does Not Exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A request sent twice must not be answered: its wait is short, the others'
        // answers come at once.
        const auto answer = exchange(c.request, c.answer ? 1s : 300ms);
        EXPECT_EQ(answer, c.answer);
        if (c.answer && c.answer->find(" 500 ") != std::string::npos) {
            EXPECT_EQ(headerOr(last_, "Retry-After"), "10");
        }
        if (c.answer && c.answer->find(" 200 ") != std::string::npos) {
            // The BYE is reported, then the call's close, in this order.
            sua_event* first = waitEvent(SUA_CALL_MESSAGE_NEW);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->request != nullptr ? std::string(first->request->method) : "", "BYE");
            sua_event_release(first);
            EventGuard closed{sua_event_fetch(0, 500)};
            ASSERT_NE(closed.event, nullptr);
            EXPECT_EQ(closed.event->type, SUA_CALL_CLOSED);
        }
    }
}

// Requests that name the call's Call-ID but not both of its tags, or another Call-ID,
// belong to no dialog: each gets 481 and reaches nobody; the call goes on as before, and
// its own BYE ends it.
TEST_F(SuaDialogRules, RequestsNamingNoDialogGet481AndChangeNothing) {
    const std::string tag = establishedCall("strange-1");
    ASSERT_FALSE(tag.empty());
    const std::string from = peer_.hostPort();
    struct Wrong {
        const char* what;
        std::string callId;
        std::string peerTag;
        std::string localTag;
    };
    const Wrong wrongs[] = {
        {"wrong remote tag", "strange-1", "stranger", tag},
        {"wrong local tag", "strange-1", "peer", tag + "x"},
        {"wrong Call-ID", "strange-2", "peer", tag},
    };
    int cseq = 2;
    for (const Wrong& wrong : wrongs) {
        for (const std::string method : {"BYE", "INFO", "INVITE", "UPDATE", "REFER"}) {
            SCOPED_TRACE(std::string(wrong.what) + ", " + method);
            const std::string extra = method == "REFER" ? "Refer-To: <sip:1004@127.0.0.2>\n" : "";
            const std::string request =
                withFromTag(requestText(method, wrong.callId, cseq++, from, extra, wrong.localTag),
                            wrong.peerTag);
            EXPECT_EQ(exchange(request), "SIP/2.0 481 Call Leg/Transaction Does Not Exist");
        }
    }
    std::vector<int> reported;
    while (sua_event* event = sua_event_fetch(0, 100)) {
        reported.push_back(event->type);
        sua_event_release(event);
    }
    EXPECT_EQ(reported, std::vector<int>{});
    EXPECT_EQ(exchange(requestText("BYE", "strange-1", cseq, from, "", tag)), "SIP/2.0 200 OK");
    EventGuard bye{waitEvent(SUA_CALL_MESSAGE_NEW)};
    EventGuard closed{waitEvent(SUA_CALL_CLOSED)};
    EXPECT_NE(closed.event, nullptr);
}

// Two calls whose dialogs share a Call-ID (the second INVITE has the first one's and
// another From tag): each request reaches the dialog of its peer's tag, one with the tag
// of neither gets 481; once both calls are released, a request of either finds no dialog.
TEST_F(SuaDialogRules, DialogsSharingACallIdAndDialogsReleased) {
    int firstCid = 0;
    int secondCid = 0;
    const std::string first = establishedCall("shared-1", "peer", &firstCid);
    const std::string second = establishedCall("shared-1", "other", &secondCid);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_NE(firstCid, secondCid);
    const std::string from = peer_.hostPort();
    const std::string gone = "SIP/2.0 481 Call Leg/Transaction Does Not Exist";
    EXPECT_EQ(exchange(withFromTag(requestText("INFO", "shared-1", 2, from, "", first), "third")),
              gone);
    auto byeEnds = [&](const std::string& peerTag, const std::string& tag, int cseq, int cid) {
        SCOPED_TRACE(peerTag);
        EXPECT_EQ(
            exchange(withFromTag(requestText("BYE", "shared-1", cseq, from, "", tag), peerTag)),
            "SIP/2.0 200 OK");
        EventGuard bye{waitEvent(SUA_CALL_MESSAGE_NEW)};
        EventGuard closed{waitEvent(SUA_CALL_CLOSED)};
        ASSERT_NE(closed.event, nullptr);
        EXPECT_EQ(closed.event->cid, cid);
    };
    byeEnds("other", second, 3, secondCid);
    byeEnds("peer", first, 4, firstCid);
    int released = 0;
    for (int step = 0; step < 80 && released < 2; ++step) {
        sua_test::advanceSeconds(1);
        EventGuard event{waitEvent(SUA_CALL_RELEASED, 20ms)};
        if (event.event != nullptr) ++released;
    }
    ASSERT_EQ(released, 2);
    {
        Locked lock;
        EXPECT_EQ(sua.calls, nullptr);
    }
    EXPECT_EQ(exchange(requestText("BYE", "shared-1", 5, from, "", first)), gone);
    EXPECT_EQ(exchange(withFromTag(requestText("BYE", "shared-1", 6, from, "", second), "other")),
              gone);
}

// A BYE in an early dialog (the layer's call, answered 182 with a tag) is answered 200
// and the dialog stays; any other request in it is then refused with 481.
TEST_F(SuaDialogRules, ByeInAnEarlyDialogThenOtherRequestsGet481) {
    const std::string invite = sua_exchange::callPeer(layer_, peer_);
    ASSERT_FALSE(invite.empty());
    const std::string contact = "Contact: <sip:peer@" + peer_.hostPort() + ">\n";
    peer_.send(answerTo(invite, "182 Queued", contact, "early"), layer_.port());
    EventGuard ringing{waitEvent(SUA_CALL_RINGING)};
    ASSERT_NE(ringing.event, nullptr);
    // The peer's requests in that dialog: From carries its tag, To the layer's.
    const std::string callId = headerOr(invite, "Call-ID");
    const std::string fromTag = [&] {
        const std::string f = headerOr(invite, "From");
        return f.substr(f.find("tag=") + 4);
    }();
    auto inEarlyDialog = [&](const std::string& method, int cseq) {
        return method + " sip:unit@127.0.0.2 SIP/2.0\nVia: SIP/2.0/UDP " + peer_.hostPort() +
               ";branch=z9hG4bKearly" + std::to_string(cseq) + "\nFrom: <sip:peer@" +
               peer_.hostPort() + ">;tag=early\nTo: <sip:unit@127.0.0.2>;tag=" + fromTag +
               "\nCall-ID: " + callId + "\nCSeq: " + std::to_string(cseq) + " " + method + "\n" +
               contact + "Content-Length: 0\n\n";
    };
    EXPECT_EQ(exchange(inEarlyDialog("BYE", 1)), "SIP/2.0 200 OK");
    EventGuard reported{waitEvent(SUA_CALL_MESSAGE_NEW)};
    EXPECT_NE(reported.event, nullptr);
    EXPECT_EQ(exchange(inEarlyDialog("INFO", 2)),
              "SIP/2.0 481 Call Leg/Transaction Does Not Exist");
}

// CANCEL: of a ringing INVITE (200, and 487 to the INVITE, and the event), of one already
// answered (481), of none (481).
TEST_F(SuaDialogRules, CancelOfAnInviteInProgressAnsweredOrUnknown) {
    const std::string from = peer_.hostPort();
    auto cancelOf = [&](const std::string& callId) {
        std::string cancel = requestText("CANCEL", callId, 1, from);
        // The INVITE's branch: requestText names the method in it.
        const std::string branch = "z9hG4bK" + callId + "1";
        cancel.replace(cancel.find(branch + "CANCEL"), branch.size() + 6, branch + "INVITE");
        return cancel;
    };
    peer_.send(requestText("INVITE", "cancel-1", 1, from), layer_.port());
    EventGuard invited{waitEvent(SUA_CALL_INVITE)};
    ASSERT_NE(invited.event, nullptr);
    EXPECT_EQ(exchange(cancelOf("cancel-1")), "SIP/2.0 200 OK");
    const auto terminated = peer_.receiveStarting("SIP/2.0 487");
    ASSERT_TRUE(terminated);
    EXPECT_EQ(headerOr(*terminated, "CSeq"), "1 INVITE");
    EventGuard cancelled{waitEvent(SUA_CALL_CANCELLED)};
    EXPECT_NE(cancelled.event, nullptr);

    establishedCall("cancel-2");
    EXPECT_EQ(exchange(cancelOf("cancel-2")), "SIP/2.0 481 Call Leg/Transaction Does Not Exist");
    EXPECT_EQ(exchange(cancelOf("cancel-none")), "SIP/2.0 481 Call Leg/Transaction Does Not Exist");
}

}  // namespace
