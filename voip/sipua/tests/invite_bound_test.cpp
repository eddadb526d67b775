// The bound on what new INVITEs may create: beyond it they get a stateless 503 with
// Retry-After, no call and no event; INVITEs inside dialogs and other requests pass.
#include "sipua/sua_invite_bound.h"

#include <gtest/gtest.h>

#include <string>

#include "sipcore/context.h"
#include "sipcore/list.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_records.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace {

using namespace sua_test;
using sua_exchange::requestText;

int callCount() {
    Locked lock;
    int count = 0;
    for (const sua_call_rec* call = sua.calls; call != nullptr; call = call->next) ++count;
    return count;
}

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class InviteBound : public ::testing::Test {
  protected:
    InviteBound() : layer(true) { layer.listen(); }
    ~InviteBound() override { sua_testing::setInviteBound(0, 0); }

    // A new INVITE from the peer; true when the layer made a call of it.
    bool inviteMakesCall(const std::string& callId) {
        peer.send(requestText("INVITE", callId, 1, peer.hostPort()), layer.port());
        sua_event* event = waitEvent(SUA_CALL_INVITE, std::chrono::milliseconds(500));
        if (event == nullptr) return false;
        sua_event_release(event);
        return true;
    }

    Layer layer;
    Peer peer;
};

TEST_F(InviteBound, InvitesBeyondTheCallBoundGet503WithRetryAfterAndNoCall) {
    sua_testing::setInviteBound(2, 0);
    ASSERT_TRUE(inviteMakesCall("bound-1"));
    ASSERT_TRUE(inviteMakesCall("bound-2"));
    ASSERT_EQ(callCount(), 2);

    // The third and a resend of it are refused alike: nothing is kept between them.
    for (int round = 0; round < 2; ++round) {
        peer.send(requestText("INVITE", "bound-3", 1, peer.hostPort()), layer.port());
        const std::optional<std::string> refusal = peer.receiveStarting("SIP/2.0 503");
        ASSERT_TRUE(refusal.has_value()) << "round " << round;
        EXPECT_EQ(header(*refusal, "Retry-After"), std::to_string(SUA_BUSY_RETRY_AFTER));
        EXPECT_EQ(header(*refusal, "Call-ID"), "bound-3");
        EXPECT_EQ(header(*refusal, "CSeq"), "1 INVITE");
        EXPECT_NE(header(*refusal, "Via")->find("branch=z9hG4bKbound-31INVITE"), std::string::npos);
    }
    EXPECT_EQ(waitEvent(SUA_CALL_INVITE, std::chrono::milliseconds(300)), nullptr);
    EXPECT_EQ(callCount(), 2);

    // An INVITE inside a dialog is no new call: the bound leaves it to the dialog rules.
    peer.send(requestText("INVITE", "bound-3", 2, peer.hostPort(), "", "unit"), layer.port());
    const std::optional<std::string> answer = peer.receive(std::chrono::seconds(2));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(firstLine(*answer).rfind("SIP/2.0 481", 0), 0u) << *answer;
}

TEST_F(InviteBound, CallsAlreadyRefusedLeaveRoomForNewOnes) {
    // Callers at busy lines: each call is refused (486) and kept until its transaction
    // ends, yet the next caller still gets a call and its own answer, not a 503.
    sua_testing::setInviteBound(1, 0);
    for (int i = 0; i < 3; ++i) {
        const std::string callId = "busy-" + std::to_string(i);
        peer.send(requestText("INVITE", callId, 1, peer.hostPort()), layer.port());
        EventGuard invited{waitEvent(SUA_CALL_INVITE, std::chrono::milliseconds(500))};
        ASSERT_NE(invited.event, nullptr) << callId;
        {
            Locked lock;
            ASSERT_EQ(sua_call_post_answer(invited.event->tid, 486, nullptr), 0);
        }
        ASSERT_TRUE(peer.receiveStarting("SIP/2.0 486").has_value()) << callId;
    }
    EXPECT_EQ(callCount(), 3);

    // A call not yet answered still fills the bound.
    ASSERT_TRUE(inviteMakesCall("ringing"));
    peer.send(requestText("INVITE", "over", 1, peer.hostPort()), layer.port());
    EXPECT_TRUE(peer.receiveStarting("SIP/2.0 503").has_value());
}

TEST_F(InviteBound, ServerTransactionsCountTowardsTheBound) {
    sua_testing::setInviteBound(0, 3);
    // Requests outside calls wait for the phone core's answer, holding their transactions.
    for (int i = 0; i < 3; ++i)
        peer.send(requestText("OPTIONS", "held-" + std::to_string(i), 1, peer.hostPort()),
                  layer.port());
    ASSERT_TRUE(sua_exchange::eventually([] {
        Locked lock;
        return sipc_list_count(&sua.sipc->nist_list) == 3;
    }));
    peer.send(requestText("INVITE", "over", 1, peer.hostPort()), layer.port());
    ASSERT_TRUE(peer.receiveStarting("SIP/2.0 503").has_value());
    EXPECT_EQ(callCount(), 0);
}

TEST_F(InviteBound, RefusalsAreTracedAtMostOnceASecond) {
    sua_testing::setInviteBound(1, 0);
    ASSERT_TRUE(inviteMakesCall("first"));
    for (int i = 0; i < 3; ++i) {
        peer.send(requestText("INVITE", "burst-" + std::to_string(i), 1, peer.hostPort()),
                  layer.port());
        ASSERT_TRUE(peer.receiveStarting("SIP/2.0 503").has_value());
    }
    advanceSeconds(1.5);
    peer.send(requestText("INVITE", "later", 1, peer.hostPort()), layer.port());
    ASSERT_TRUE(peer.receiveStarting("SIP/2.0 503").has_value());
    const std::string log = layer.log();
    EXPECT_EQ(countOf(log, "new INVITE(s) refused with 503"), 2) << log;
    EXPECT_NE(log.find("sua: 1 new INVITE(s) refused"), std::string::npos);
    EXPECT_NE(log.find("sua: 3 new INVITE(s) refused"), std::string::npos);
}

}  // namespace
