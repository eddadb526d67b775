// Dialogs: what each side builds from the messages, matching of in-dialog requests,
// updates, and recognising an INVITE that arrives again after its 2xx ended the server
// transaction.
#include "sipcore/dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "alloc_probe.h"
#include "parse_support.h"
#include "sipcore/name_addr.h"
#include "tx_harness.h"

namespace {

using namespace sipc_test;

// Checks dialogs of both sides against messages parsed from text. The helpers build one INVITE and
// its 200, so the caller's and the callee's view can be derived from the same exchange and
// compared. A create function hands back a raw pointer that Dialog takes over, and the deleter
// destroys the record when the scope ends. Later tests feed further messages to such a dialog and
// check which ones match, update it or are recognised as repeats. A result of 0 means yes or
// success, a negative one no or a fault.
struct DialogDeleter {
    void operator()(sipc_dialog_record* d) const { sipc_dialog_destroy(d); }
};
using Dialog = std::unique_ptr<sipc_dialog_record, DialogDeleter>;

Message msg(const MessageText& text) {
    return Message(parsed(text.text()));
}

// Joins the route hosts in list order, so one string comparison checks both the members of the
// route set and their order.
std::string routes(const sipc_dialog_record& d) {
    std::string out;
    for (const sipc_list_node* n = d.route_set.first; n != nullptr; n = n->next)
        out += std::string(out.empty() ? "" : ",") +
               static_cast<sipc_name_addr*>(n->element)->url.host;
    return out;
}

// The line argument is pasted into the request URI, as in ";line=1", and may be empty. Contact has
// to stay the last header, because okWithContact replaces the last one.
MessageText inviteToLine(const char* line) {
    MessageText invite = requestText("INVITE");
    invite.start = std::string("INVITE sip:bob@192.0.2.4") + line + " SIP/2.0";
    invite.cseq = "7 INVITE";
    invite.headers = {"Record-Route: <sip:a.example;lr>", "Record-Route: <sip:b.example;lr>",
                      "Contact: <sip:alice@192.0.2.1:5062>"};
    return invite;
}

// Repeats the INVITE's Record-Route headers and swaps its last header for the callee's Contact.
// The header list must therefore not be empty.
MessageText okWithContact(const MessageText& invite) {
    MessageText ok = invite.response(200, "b7");
    ok.headers = invite.headers;
    ok.headers.back() = "Contact: <sip:bob@192.0.2.4:5070>";
    return ok;
}

class Dialogs : public ::testing::Test {
  protected:
    void SetUp() override { sipc_header_table_init(); }
    QuietTraces quiet;
};

TEST_F(Dialogs, EachSideBuildsItsViewOfOneAnsweredInvite) {
    const MessageText invite = inviteToLine(";line=1");
    Message request = msg(invite);
    Message ok = msg(okWithContact(invite));
    sipc_dialog_record* raw = nullptr;
    // The caller's view comes from the 200 alone, while the callee's needs the INVITE as well. The
    // same raw pointer can serve both calls since each record is handed to a Dialog before the
    // next call.
    ASSERT_EQ(sipc_dialog_new_as_caller(&raw, ok.get()), 0);
    Dialog caller(raw);
    ASSERT_EQ(sipc_dialog_new_as_callee(&raw, request.get(), ok.get()), 0);
    Dialog callee(raw);

    // The two Record-Route headers name a.example, then b.example. The callee keeps that order and
    // the caller reverses it, so each side has the hop nearest to itself first.
    EXPECT_EQ(routes(*caller), "b.example,a.example");
    EXPECT_EQ(routes(*callee), "a.example,b.example");
    EXPECT_STREQ(caller->call_id, "c1@192.0.2.1");
    EXPECT_STREQ(caller->local_tag, "a1");
    EXPECT_STREQ(caller->remote_tag, "b7");
    EXPECT_STREQ(callee->local_tag, "b7");
    EXPECT_STREQ(callee->remote_tag, "a1");
    // The line value is taken from the INVITE's request URI, which the caller's dialog is not
    // given.
    EXPECT_EQ(caller->line, nullptr);
    EXPECT_STREQ(callee->line, "1");
    EXPECT_EQ(caller->local_cseq, 7);
    // No request from the peer has been seen yet, which the caller's dialog shows as -1. The
    // callee has taken 7 from the INVITE.
    EXPECT_EQ(caller->remote_cseq, -1);
    EXPECT_EQ(callee->local_cseq, 7);
    EXPECT_EQ(callee->remote_cseq, 7);
    EXPECT_EQ(caller->side, SIPC_DIALOG_CALLER);
    EXPECT_EQ(callee->side, SIPC_DIALOG_CALLEE);
    EXPECT_EQ(caller->state, DIALOG_CONFIRMED);
    EXPECT_EQ(caller->secure, -1);
    // Each side's target is the other side's Contact: port 5070 comes from the 200 and port 5062
    // from the INVITE.
    EXPECT_EQ(caller->remote_target->url.port, 5070);
    EXPECT_EQ(callee->remote_target->url.port, 5062);

    // A NOTIFY for our SUBSCRIBE makes us the caller side of the new dialog.
    MessageText notify = requestText("NOTIFY");
    notify.from = "<sip:bob@192.0.2.4>;tag=n1";
    notify.to = "<sip:alice@192.0.2.1>;tag=s1";
    notify.cseq = "4 NOTIFY";
    Message notifyMessage = msg(notify);
    // In a received request the peer is in From and we are in To, so the tags swap roles compared
    // with a response. The 3 passed in becomes the local CSeq, and the NOTIFY's 4 the remote one.
    ASSERT_EQ(sipc_dialog_new_as_caller_from_request(&raw, notifyMessage.get(), 3), 0);
    Dialog subscription(raw);
    EXPECT_STREQ(subscription->local_tag, "s1");
    EXPECT_STREQ(subscription->remote_tag, "n1");
    EXPECT_EQ(subscription->local_cseq, 3);
    EXPECT_EQ(subscription->remote_cseq, 4);
    EXPECT_EQ(subscription->side, SIPC_DIALOG_CALLER);
    EXPECT_EQ(subscription->state, DIALOG_CONFIRMED);
}

TEST_F(Dialogs, OwnTagIsRequiredPeerContactAndTagAreNot) {
    // The warnings are part of what is checked here, so they must reach the standard output that
    // the test captures.
    tracesToStdout();
    // Counting starts here. The inner block ends the life of the messages and the dialog before
    // the balance is read, so 0 shows that neither the refused nor the successful attempt kept a
    // block.
    AllocProbe probe;
    {
        MessageText ringing = requestText("INVITE").response(180);
        ringing.from = "<sip:alice@192.0.2.1>";  // our From without tag
        Message noOwnTag = msg(ringing);
        // A pointer that is not null on entry makes the later null check meaningful: it shows that
        // the failed call itself cleared the output.
        sipc_dialog_record* raw = reinterpret_cast<sipc_dialog_record*>(1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(sipc_dialog_new_as_caller(&raw, noOwnTag.get()), -1);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Could not establish dialog!"),
                  std::string::npos);
        EXPECT_EQ(raw, nullptr);

        // A 180 without To tag and without Contact still makes an early dialog.
        Message early = msg(requestText("INVITE").response(180));
        testing::internal::CaptureStdout();
        ASSERT_EQ(sipc_dialog_new_as_caller(&raw, early.get()), 0);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(
                      "Remote UA is not compliant: missing a contact in remote message!"),
                  std::string::npos);
        Dialog dialog(raw);
        EXPECT_EQ(dialog->remote_target, nullptr);
        EXPECT_EQ(dialog->remote_tag, nullptr);
        EXPECT_EQ(dialog->state, DIALOG_EARLY);

        // The 200 brings the peer's tag, once.
        Message ok = msg(requestText("INVITE").response(200, "b9"));
        EXPECT_EQ(sipc_dialog_take_remote_tag(dialog.get(), ok.get()), 0);
        EXPECT_STREQ(dialog->remote_tag, "b9");
        // The tag is set by now, so a second attempt is turned down with -3 even though it brings
        // the same value.
        EXPECT_EQ(sipc_dialog_take_remote_tag(dialog.get(), ok.get()), -3);
    }
    EXPECT_EQ(probe.outstanding(), 0);
}

TEST_F(Dialogs, RouteSetFollowsResponsesOnlyWhileEarly) {
    MessageText ringing = inviteToLine("").response(180, "b7");
    ringing.headers = {"Record-Route: <sip:a.example;lr>", "Contact: <sip:bob@192.0.2.4>"};
    Message early = msg(ringing);
    sipc_dialog_record* raw = nullptr;
    ASSERT_EQ(sipc_dialog_new_as_caller(&raw, early.get()), 0);
    Dialog dialog(raw);
    EXPECT_EQ(routes(*dialog), "a.example");

    MessageText ok = ringing;
    ok.start = "SIP/2.0 200 OK";
    ok.headers = {"Record-Route: <sip:c.example;lr>", "Record-Route: <sip:d.example;lr>",
                  "Contact: <sip:bob@192.0.2.44>"};
    Message confirmed = msg(ok);
    // The 200 replaces the early route set instead of adding to it: c.example, d.example arrive
    // and are stored reversed. The same call confirms the dialog and moves the target to the new
    // Contact.
    EXPECT_EQ(sipc_dialog_refresh_from_response(dialog.get(), confirmed.get()), 0);
    EXPECT_EQ(routes(*dialog), "d.example,c.example");
    EXPECT_EQ(dialog->state, DIALOG_CONFIRMED);
    EXPECT_STREQ(dialog->remote_target->url.host, "192.0.2.44");

    // A late 180 still names a.example. The call reports success but must leave the confirmed
    // route set alone.
    Message later = msg(ringing);
    EXPECT_EQ(sipc_dialog_refresh_from_response(dialog.get(), later.get()), 0);
    EXPECT_EQ(routes(*dialog), "d.example,c.example") << "frozen once confirmed";
}

// The callee's dialog against requests from the peer.
TEST_F(Dialogs, MatchingInDialogRequests) {
    const MessageText invite = inviteToLine(";line=1");
    Message request = msg(invite);
    Message ok = msg(okWithContact(invite));
    sipc_dialog_record* raw = nullptr;
    ASSERT_EQ(sipc_dialog_new_as_callee(&raw, request.get(), ok.get()), 0);
    Dialog dialog(raw);

    // Starts from a BYE that matches the dialog in line, tags and Call-ID, then lets the edit
    // change one thing, so each case fails or passes for that one reason.
    auto bye = [](auto edit) {
        MessageText m = requestText("BYE");
        m.start = "BYE sip:bob@192.0.2.4;line=1 SIP/2.0";
        m.to += ";tag=b7";
        edit(m);
        return m;
    };
    // A differing value gives -1, but a From without a tag is an error of its own, -5. A request
    // URI without a line parameter still matches; only a different line is turned down.
    struct Case {
        const char* name;
        MessageText request;
        int expected;
    } cases[] = {
        {"same dialog", bye([](MessageText&) {}), 0},
        {"other To tag, same From tag", bye([](MessageText& m) { m.to = "<sip:bob@h>;tag=zz"; }),
         -1},
        {"To without tag", bye([](MessageText& m) { m.to = "<sip:bob@192.0.2.4>"; }), -1},
        {"other From tag", bye([](MessageText& m) { m.from = "<sip:alice@192.0.2.1>;tag=a2"; }),
         -1},
        {"From without tag", bye([](MessageText& m) { m.from = "<sip:alice@192.0.2.1>"; }), -5},
        {"other Call-ID", bye([](MessageText& m) { m.call_id = "other@h"; }), -1},
        {"other line",
         bye([](MessageText& m) { m.start = "BYE sip:bob@192.0.2.4;line=2 SIP/2.0"; }), -1},
        {"no line", bye([](MessageText& m) { m.start = "BYE sip:bob@192.0.2.4 SIP/2.0"; }), 0},
    };
    for (const Case& c : cases) {
        Message m = msg(c.request);
        EXPECT_EQ(sipc_dialog_matches_request(dialog.get(), m.get()), c.expected) << c.name;
    }
    EXPECT_EQ(sipc_dialog_matches_request(nullptr, request.get()), -2);
}

// The INVITE server transaction ends when its 2xx goes out, so an INVITE arriving again
// (the 2xx was lost) matches no transaction. The dialog recognises it, so that the
// owner answers with the 2xx again instead of taking it for a second call.
TEST_F(Dialogs, InviteAgainAfterTheAnswerIsNotANewCall) {
    LineState lines;
    VirtualClock clock;
    TxHarness h;
    const MessageText invite = inviteToLine("");
    sipc_transaction_record* ist = h.receive(invite);
    ASSERT_NE(ist, nullptr);
    h.pump();
    Message ok = msg(okWithContact(invite));
    sipc_dialog_record* raw = nullptr;
    // The dialog is built while the transaction exists, because it reads the request the
    // transaction holds. The 200 sent below ends that transaction.
    ASSERT_EQ(sipc_dialog_new_as_callee(&raw, ist->request, ok.get()), 0);
    Dialog dialog(raw);
    h.respond(ist, invite, 200, "b7");
    h.pump();
    ASSERT_EQ(h.killed.size(), 1u) << "the 2xx ends the server transaction";

    const std::string again = invite.text();
    sipc_event_record* event = sipc_event_from_text(again.data(), again.size());
    // The event is not taken, so it stays with the test, which reads its message on the next line
    // and then destroys it.
    EXPECT_EQ(sipc_context_route_event(h.context, event), -1) << "no transaction takes it";
    EXPECT_EQ(sipc_dialog_is_invite_retransmission(dialog.get(), event->sip), 0);
    sipc_event_destroy(event);

    MessageText reinvite = invite;
    reinvite.cseq = "8 INVITE";
    reinvite.to += ";tag=b7";
    reinvite.via = "SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bKre";
    MessageText otherCall = invite;
    otherCall.call_id = "c2@192.0.2.1";
    MessageText bye = reinvite;
    bye.start = "BYE sip:bob@192.0.2.4 SIP/2.0";
    bye.cseq = "8 BYE";
    // Each message differs from the answered INVITE in its own way: a higher CSeq with a To tag
    // and a new branch, another Call-ID under the same CSeq 7, and another method.
    for (const MessageText& other : {reinvite, otherCall, bye}) {
        Message m = msg(other);
        EXPECT_EQ(sipc_dialog_is_invite_retransmission(dialog.get(), m.get()), -1) << other.text();
    }
    // After the re-INVITE is taken, it is the one recognised when it comes again.
    Message taken = msg(reinvite);
    // Moves the dialog's remote CSeq from 7 to 8, and the repeat check follows it: the same
    // re-INVITE that gave -1 above now gives 0.
    EXPECT_EQ(sipc_dialog_take_remote_cseq(dialog.get(), taken.get()), 0);
    EXPECT_EQ(sipc_dialog_is_invite_retransmission(dialog.get(), taken.get()), 0);
}

}  // namespace
