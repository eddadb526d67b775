// The call interface against a raw UDP peer: session timers agreed on a 200, answers
// posted once, hangups (CANCEL, 486), requests refused while an INVITE proceeds,
// redirections, Replaces, PRACK and the transfer NOTIFY.
#include <gtest/gtest.h>

#include <string>

#include "sipcore/dialog.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_records.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace {

using sua_exchange::answerTo;
using sua_exchange::eventually;
using sua_exchange::headerOr;
using sua_exchange::requestText;
using sua_test::EventGuard;
using sua_test::format;
using sua_test::Layer;
using sua_test::Locked;
using sua_test::Peer;
using sua_test::waitEvent;

// The transaction, dialog and call ids of one event, as the call interface takes them. They
// default to 0, which is what `incoming` returns when no event arrived.
struct Ids {
    int tid = 0, did = 0, cid = 0;
};

class SuaCallApi : public ::testing::Test {
  protected:
    // Listening starts in the constructor body, when both members exist. `peer_` is declared last
    // and is therefore destroyed first.
    SuaCallApi() : layer_(true) { layer_.listen(); }

    // An INVITE of the peer; the ids of its SUA_CALL_INVITE event.
    Ids incoming(const std::string& callId, const std::string& extra = "") {
        // The Call-ID has to differ between calls within a test, as it is what tells the peer's
        // INVITEs apart.
        peer_.send(requestText("INVITE", callId, 1, peer_.hostPort(), extra), layer_.port());
        EventGuard invited{waitEvent(SUA_CALL_INVITE)};
        EXPECT_NE(invited.event, nullptr);
        // The check before it is non-fatal because the function returns a value, so a missing
        // event needs its own way out before the ids are read.
        if (invited.event == nullptr) return {};
        return {invited.event->tid, invited.event->did, invited.event->cid};
    }

    // A call of the layer to the peer; the INVITE the peer received.
    std::string outgoing() {
        std::string invite = sua_exchange::callPeer(layer_, peer_);
        EXPECT_FALSE(invite.empty());
        return invite;
    }

    // Answers the peer's INVITE with 200 (built, then posted); the 200 text as sent.
    std::string answer200(const Ids& call, const std::string& extra = "") {
        {
            // The inner block ends the lock before the wait for the 200 below, leaving the layer
            // free to run while the test waits.
            Locked lock;
            sipc_message_record* ok = nullptr;
            EXPECT_EQ(sua_call_make_answer(call.tid, 200, &ok), 0);
            // Splits `extra` into header lines: in `Supported: timer` the colon is at 9, so the
            // name is the first 9 characters and the value starts at 11, past the space. Each line
            // must end in a newline; without one `find` gives npos, and npos + 1 is 0, which would
            // start over from the beginning.
            for (std::size_t at = 0; at < extra.size();) {
                const std::size_t end = extra.find('\n', at);
                const std::string line = extra.substr(at, end - at);
                const std::size_t colon = line.find(':');
                sipc_message_add_header(ok, line.substr(0, colon).c_str(),
                                        line.substr(colon + 2).c_str());
                at = end + 1;
            }
            // The message is handed over here and the test does not destroy it afterwards, unlike
            // the messages it only builds.
            EXPECT_EQ(sua_call_post_answer(call.tid, 200, ok), 0);
        }
        const auto sent = peer_.receiveStarting("SIP/2.0 200");
        EXPECT_TRUE(sent);
        return sent ? *sent : std::string();
    }

    // Gives null when the lookup finds nothing. Call it with the context locked and use the
    // pointer only under that lock, since the record belongs to the layer.
    sua_dialog_rec* dialog(int did) {
        sua_call_rec* call = nullptr;
        sua_dialog_rec* found = nullptr;
        sua_call_dialog_lookup(did, &call, &found);
        return found;
    }

    Layer layer_;
    Peer peer_;
};

// A timer is agreed only if the 200 itself says `Supported: timer`; the last row leaves that out
// and ends with interval 0 and refresher -1. Refresher 0 goes with `uas`, the answering side, and
// 1 with `uac`. In the first row the header repeats 60 while the dialog keeps 90.
TEST_F(SuaCallApi, SessionTimerIsAgreedOnThe200) {
    const struct {
        const char* invite;   // extra lines of the INVITE
        const char* answer;   // extra lines of the 200 before the layer completes it
        const char* expires;  // Session-Expires of the 200 ("" none)
        bool require;
        int interval, refresher;
    } rows[] = {
        {"Session-Expires: 60\nSupported: timer\n", "Supported: timer\n", "60;refresher=uas", true,
         90, 0},
        {"Session-Expires: 1800;refresher=uac\n", "Supported: timer\n", "1800;refresher=uac", false,
         1800, 1},
        {"Session-Expires: 1800\nSupported: timer\n", "", "", false, 0, -1},
    };
    int n = 0;
    for (const auto& row : rows) {
        // The counter gives each row its own Call-ID, so every INVITE opens a new call and no row
        // sees the timer of an earlier one.
        const Ids call = incoming("timer-" + std::to_string(++n), row.invite);
        const std::string ok = answer200(call, row.answer);
        EXPECT_EQ(headerOr(ok, "Session-Expires"), row.expires) << row.invite;
        // Require appears only in the row where the peer supports timers and a timer is agreed.
        // The second row names a refresher but no support, so its 200 must not require the
        // extension.
        EXPECT_EQ(headerOr(ok, "Require") == "timer", row.require) << row.invite;
        if (row.expires[0] != '\0') {  // the first extension header
            EXPECT_LT(ok.find("Session-Expires:"), ok.find("User-Agent:")) << ok;
        }
        // Taken after `answer200` has returned, so that the wait in there ran without the lock.
        Locked lock;
        const sua_dialog_rec* d = dialog(call.did);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->session_interval, row.interval) << row.invite;
        EXPECT_EQ(d->refresher, row.refresher) << row.invite;
    }
}

TEST_F(SuaCallApi, AnswersArePostedOnceAndAnIncomingCallHungUpGets486) {
    const Ids call = incoming("answers-1");
    Locked lock;
    EXPECT_EQ(sua_call_post_answer(call.tid, 200, nullptr), -2);  // a 2xx must be given
    EXPECT_EQ(sua_call_post_answer(call.tid, 700, nullptr), -2);
    EXPECT_EQ(sua_call_post_answer(0, 180, nullptr), -6);
    // A null message is fine for a provisional answer: the layer builds it. Provisional answers
    // leave the transaction open, which is why a second one is accepted and a hangup can still
    // send a 486.
    EXPECT_EQ(sua_call_post_answer(call.tid, 180, nullptr), 0);
    EXPECT_EQ(sua_call_post_answer(call.tid, 183, nullptr), 0);  // a second provisional
    EXPECT_EQ(sua_call_hangup(call.cid, call.did), 0);           // the 486's result
    // The missing message is noticed before the state of the transaction, so this is still -2
    // after the 486. A 603 needs no message, gets past that check and shows -3.
    EXPECT_EQ(sua_call_post_answer(call.tid, 200, nullptr), -2);
    EXPECT_EQ(sua_call_post_answer(call.tid, 603, nullptr), -3);  // already answered
    // Released by hand so that the layer can work while the test waits for the peer. It is taken
    // again afterwards because the guard gives it up at the end of the scope.
    sua_unlock_context();
    EXPECT_TRUE(peer_.receiveStarting("SIP/2.0 486"));
    sua_lock_context();
}

TEST_F(SuaCallApi, RequestsWaitForTheInviteAndAHangupAfter180Cancels) {
    const std::string invite = outgoing();
    // The 180 carries a Contact and leads to the ringing event, whose ids the requests below use.
    // The INVITE still has no final answer.
    peer_.send(answerTo(invite, "180 Ringing", "Contact: <sip:peer@" + peer_.hostPort() + ">\n"),
               layer_.port());
    EventGuard ringing{waitEvent(SUA_CALL_RINGING)};
    ASSERT_NE(ringing.event, nullptr);
    Locked lock;
    sipc_message_record* request = nullptr;
    // The refusals are checked before the hangup, while the INVITE is still open. They differ by
    // cause: -3 for a call whose INVITE is pending, -2 for the dialog id 0, -6 for an id that
    // belongs to no dialog.
    EXPECT_EQ(sua_call_build_reinvite(ringing.event->did, &request), -3);
    EXPECT_EQ(sua_call_build_request(0, "INFO", &request), -2);
    EXPECT_EQ(sua_call_build_request(ringing.event->did + 1000, "INFO", &request), -6);
    // The result tells the two kinds of hangup apart: 1 for a CANCEL of an outgoing call, 0 when
    // an incoming one is refused with a 486.
    EXPECT_EQ(sua_call_hangup(ringing.event->cid, ringing.event->did), 1);  // a CANCEL
    sua_unlock_context();
    EXPECT_TRUE(peer_.receiveStarting("CANCEL "));
    sua_lock_context();
}

TEST_F(SuaCallApi, RedirectionNeedsAReachableContactAndStopsAfterFive) {
    const std::string invite = outgoing();
    // The Contact asks for TCP while the call runs over UDP, so the redirection cannot be followed
    // even though the address is the peer's own.
    peer_.send(answerTo(invite, "302 Moved",
                        "Contact: <sip:moved@" + peer_.hostPort() + ";transport=tcp>\n"),
               layer_.port());
    EventGuard redirected{waitEvent(SUA_CALL_REDIRECTED)};
    ASSERT_NE(redirected.event, nullptr);
    Locked lock;
    sua_call_rec* call = nullptr;
    sua_dialog_rec* d = nullptr;
    sipc_transaction_record* transaction = nullptr;
    // Fetches the records that the retry works on. The check is fatal because all three pointers
    // are used below.
    ASSERT_EQ(sua_call_transaction_find(redirected.event->tid, &call, &d, &transaction), 0);
    EXPECT_EQ(sua_call_retry_request(call, d, transaction), -5);  // UDP cannot reach it
    // Sets the counter to its limit directly instead of going through that many redirections. The
    // Contact is still the unreachable one, so getting -1 and not -5 shows that the limit is
    // tested first.
    call->redirects = SUA_CALL_MAX_REDIRECTIONS;
    EXPECT_EQ(sua_call_retry_request(call, d, transaction), -1);
    EXPECT_EQ(sua_call_retry_request(nullptr, d, transaction), -2);
}

TEST_F(SuaCallApi, ReplacesNamesACallByItsDialog) {
    // One call is answered and the other is left ringing, so that the table can tell a confirmed
    // dialog from an early one.
    const Ids confirmed = incoming("replaces-1");
    answer200(confirmed);
    const Ids early = incoming("replaces-2");
    std::string local;
    {
        Locked lock;
        // Copied into a string under the lock, because the tag belongs to the dialog and is used
        // after the lock is released.
        local = dialog(confirmed.did)->dialog->local_tag;
    }
    // Written from this side's view as the called party: its own tag is the to-tag and the peer's
    // is the from-tag.
    const std::string byTags = "replaces-1;to-tag=" + local + ";from-tag=peer";
    const std::string earlyTags = "replaces-2;to-tag=" + std::string("x") + ";from-tag=peer";
    std::string earlyLocal;
    {
        Locked lock;
        earlyLocal = dialog(early.did)->dialog->local_tag;
    }
    // A match gives the call id, which is positive, and failures are negative: -3 when
    // `early-only` meets a confirmed dialog, -5 when a tag or the whole value is missing, -6 when
    // no dialog has that Call-ID and those tags.
    const struct {
        std::string value;
        int result;
    } rows[] = {
        {byTags, confirmed.cid},
        {"replaces-1;to-tag=peer;from-tag=" + local, confirmed.cid},  // either direction
        {byTags + ";early-only", -3},
        {"replaces-2;to-tag=" + earlyLocal + ";from-tag=peer", -2},  // early, this side callee
        {"replaces-1;to-tag=" + local, -5},
        {earlyTags, -6},
        {"replaces-9;to-tag=" + local + ";from-tag=peer", -6},
    };
    Locked lock;
    for (const auto& row : rows)
        EXPECT_EQ(sua_call_match_replaces(row.value.c_str()), row.result) << row.value;
    EXPECT_EQ(sua_call_match_replaces(nullptr), -5);
    char uri[256];
    // The opposite direction: from a dialog to a URI that carries a Replaces header, which another
    // party can call to take this call over.
    ASSERT_EQ(sua_call_get_replaces_uri(confirmed.did, uri, sizeof uri), 0);
    EXPECT_NE(std::string(uri).find("Replaces=replaces-1"), std::string::npos) << uri;
}

TEST_F(SuaCallApi, PrackAcknowledgesTheReliableProvisionalAnswer) {
    const std::string invite = outgoing();
    const std::string contact = "Contact: <sip:peer@" + peer_.hostPort() + ">\n";
    // `Require: 100rel` together with an RSeq makes this provisional answer a reliable one, which
    // the caller has to acknowledge.
    peer_.send(answerTo(invite, "183 Session Progress", contact + "Require: 100rel\nRSeq: 7\n"),
               layer_.port());
    EventGuard progress{waitEvent(SUA_CALL_RINGING)};  // 180 to 199 ring
    ASSERT_NE(progress.event, nullptr);
    {
        Locked lock;
        sipc_message_record* prack = nullptr;
        ASSERT_EQ(sua_call_make_prack(progress.event->tid, &prack), 0);
        // RAck joins the RSeq of the answer, 7, with the CSeq of the INVITE it belongs to, `20
        // INVITE`.
        EXPECT_EQ(headerOr(format(prack), "RAck"), "7 20 INVITE");
        EXPECT_EQ(sua_call_post_prack(progress.event->tid, prack), 0);
    }
    EXPECT_TRUE(peer_.receiveStarting("PRACK "));
    // A second answer to the same INVITE, this time without RSeq. A PRACK can still be built for
    // it, but there is no number to acknowledge.
    peer_.send(answerTo(invite, "180 Ringing", contact), layer_.port());
    EventGuard ringing{waitEvent(SUA_CALL_RINGING)};
    ASSERT_NE(ringing.event, nullptr);
    Locked lock;
    sipc_message_record* prack = nullptr;
    ASSERT_EQ(sua_call_make_prack(ringing.event->tid, &prack), 0);
    EXPECT_EQ(headerOr(format(prack), "RAck"), "");  // no RSeq, no RAck
    // This one is never posted, so the test has to destroy it; the first was passed on to
    // `sua_call_post_prack`.
    sipc_message_destroy(prack);
    EXPECT_EQ(sua_call_make_prack(-1, &prack), -2);
}

TEST_F(SuaCallApi, TransferNotifyCarriesTheStateOfItsKind) {
    const Ids call = incoming("transfer-1");
    answer200(call);
    // Completes the handshake after the 200, before any request is sent inside the dialog.
    peer_.send(requestText("ACK", "transfer-1", 1, peer_.hostPort(), "", "x"), layer_.port());
    const struct {
        int kind;
        // The Subscription-State expected for each kind. 7 is not a known kind: the NOTIFY is
        // still built, but without a state.
        const char* state;
    } rows[] = {{1, "pending"}, {2, "active"}, {3, "terminated;reason=completed"}, {7, ""}};
    Locked lock;
    // Building does not send, so each message is destroyed here and the peer has seen no NOTIFY
    // before the one sent below.
    for (const auto& row : rows) {
        sipc_message_record* notify = nullptr;
        ASSERT_EQ(sua_call_build_transfer_notify(call.did, row.kind, &notify), 0);
        EXPECT_EQ(headerOr(format(notify), "Subscription-State"), row.state) << row.kind;
        sipc_message_destroy(notify);
    }
    // The sender adds the refer event and the body, and sends it in the dialog.
    EXPECT_EQ(sua_call_send_transfer_notify(call.did, 3, "SIP/2.0 200 OK\r\n"), 0);
    sua_unlock_context();
    const auto notify = peer_.receiveStarting("NOTIFY ");
    // Locked again before the fatal check, which leaves the test at once when it fails; the guard
    // must hold the lock by then.
    sua_lock_context();
    ASSERT_TRUE(notify);
    EXPECT_EQ(headerOr(*notify, "Event"), "refer");
    EXPECT_EQ(headerOr(*notify, "Content-Type"), "message/sipfrag");
    EXPECT_NE(headerOr(*notify, "Allow").find("SUBSCRIBE,"), std::string::npos);
    EXPECT_NE(notify->find("\r\n\r\nSIP/2.0 200 OK"), std::string::npos);
}

}  // namespace
