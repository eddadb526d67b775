// Records: the shared id counter and its wrap, registration ids and line keys, dialogs
// that lose their protocol dialog, subscription intervals and expiry, and the lookups of
// transactions inside a call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sipcore/dialog.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"
#include "sua_test_support.h"

namespace {

using sua_test::Layer;

// Numbers one new call and frees it again; the id it got.
int numberOneCall() {
    sua_call_rec* call = nullptr;
    EXPECT_EQ(sua_call_new(&call), 0);
    // Ids are handed out by sua_update_ids to the calls it finds in the layer's list, so the call
    // must be linked first. It is unlinked before being freed, which keeps a dangling pointer out
    // of the list.
    sua_list_push_front(&sua.calls, call);
    sua_update_ids();
    const int id = call->id;
    sua_list_unlink(&sua.calls, call);
    sua_call_free(call);
    return id;
}

TEST(SuaIds, CallsAreNumberedFromOneAndWrapAfter32767) {
    Layer layer;
    sua_call_rec* call = nullptr;
    ASSERT_EQ(sua_call_new(&call), 0);
    EXPECT_EQ(call->id, -1);
    sua_call_rec* found = nullptr;
    // A new call holds -1 until it is numbered, and looking up -1 is refused, so an unnumbered
    // call cannot be found by its id.
    EXPECT_EQ(sua_call_lookup(-1, &found), -2);
    sua_call_free(call);
    // The counter lives as long as the process, so it is taken where earlier tests left
    // it: each new call takes the next number, up to 32766.
    int id = numberOneCall();
    ASSERT_GE(id, 1);
    // Walks the counter up one call at a time and checks that no number is skipped. Starting from
    // 1, that is 32765 further calls.
    while (id < 32766) {
        const int next = numberOneCall();
        ASSERT_EQ(next, id + 1);
        id = next;
    }
    EXPECT_EQ(numberOneCall(), 1);  // the counter stood at 32767: it restarts first
    // Counting goes on normally after the restart. Unlike registrations, calls never get 32767
    // itself.
    EXPECT_EQ(numberOneCall(), 2);
}

TEST(SuaIds, RegistrationsHaveTheirOwnCounterAndDistinctLineKeys) {
    Layer layer;
    layer.listen();
    sua_reg_rec* first = nullptr;
    sua_reg_rec* second = nullptr;
    // Null and empty strings are both accepted for the two optional arguments. The id is assigned
    // within sua_reg_init, with no sua_update_ids, and neither record is put in a list, so each
    // can simply be freed.
    ASSERT_EQ(sua_reg_init(&first, "sip:1001@voip.example", "sip:voip.example", nullptr, nullptr,
                           layer.socket()),
              0);
    ASSERT_EQ(
        sua_reg_init(&second, "sip:1001@voip.example", "sip:voip.example", "", "", layer.socket()),
        0);
    // The registration counter is the process's: the second takes the next number.
    EXPECT_GE(first->id, 1);
    // 32767 is a valid registration id and the next one after it is 1; otherwise 5 is followed by
    // 6.
    EXPECT_EQ(second->id, first->id == 32767 ? 1 : first->id + 1);
    EXPECT_EQ(first->period, 3600);
    EXPECT_EQ(std::strlen(first->line), 15u);
    // The line keys differ although both registrations have the same address and registrar.
    EXPECT_STRNE(first->line, second->line);
    sua_reg_free(first);
    sua_reg_free(second);
    sua_reg_rec* none = nullptr;
    // A missing registrar is refused and the output pointer stays null, so there is nothing to
    // free.
    EXPECT_EQ(sua_reg_init(&none, "sip:1001@voip.example", nullptr, nullptr, nullptr, -1), -4);
    EXPECT_EQ(none, nullptr);
    // Uses up numbers until 32767 has been given, wherever the counter stood at the start;
    // beginning at 0 makes sure at least one registration is made. The next one must then wrap to
    // 1.
    for (int id = 0; id != 32767;) {
        sua_reg_rec* made = nullptr;
        ASSERT_EQ(sua_reg_init(&made, "a", "b", nullptr, nullptr, -1), 0);
        id = made->id;
        sua_reg_free(made);
    }
    sua_reg_rec* wrapped = nullptr;
    ASSERT_EQ(sua_reg_init(&wrapped, "a", "b", nullptr, nullptr, -1), 0);
    EXPECT_EQ(wrapped->id, 1);
    sua_reg_free(wrapped);
}

const char* const kInvite =
    "INVITE sip:unit@127.0.0.2 SIP/2.0\n"
    "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bKabc\n"
    "From: <sip:peer@127.0.0.1>;tag=peer1\n"
    "To: <sip:unit@127.0.0.2>\n"
    "Call-ID: records-1\n"
    "CSeq: 7 INVITE\n"
    "Contact: <sip:peer@127.0.0.1:5070>\n\n";
// Answers kInvite with the same branch, Call-ID and CSeq. The To tag appears here alone, so the
// callee's side of the dialog gets its tag from this answer and the peer's tag from either
// message.
const char* const kAnswer =
    "SIP/2.0 200 OK\n"
    "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bKabc\n"
    "From: <sip:peer@127.0.0.1>;tag=peer1\n"
    "To: <sip:unit@127.0.0.2>;tag=unit1\n"
    "Call-ID: records-1\n"
    "CSeq: 7 INVITE\n"
    "Contact: <sip:unit@127.0.0.2>\n\n";

TEST(SuaDialogs, CalleeStartsAtCSeqOneAndARemovedDialogLosesItsId) {
    Layer layer;
    sipc_message_record* invite = sua_test::parse(kInvite);
    sipc_message_record* answer = sua_test::parse(kAnswer);
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    ASSERT_EQ(sua_call_new(&call), 0);
    ASSERT_EQ(sua_dialog_new_as_callee(&dialog, invite, answer), 0);
    // The callee's own numbering does not continue from the 7 in the peer's INVITE.
    EXPECT_EQ(dialog->dialog->local_cseq, 1);
    EXPECT_EQ(dialog->refresher, -1);
    // The dialog must hang on the call and the call on the layer's list before sua_update_ids
    // runs, as it reaches both from there.
    sua_list_push_front(&call->dialogs, dialog);
    sua_list_push_front(&sua.calls, call);
    sua_update_ids();
    const int did = dialog->id;
    // Calls and dialogs draw on one counter and the call is numbered before its dialog: call 3
    // would give dialog 4.
    EXPECT_GT(did, call->id);
    sua_call_rec* foundCall = nullptr;
    sua_dialog_rec* foundDialog = nullptr;
    EXPECT_EQ(sua_call_dialog_lookup(did, &foundCall, &foundDialog), 0);
    sipc_dialog_destroy(dialog->dialog);
    // The pointer is cleared along with the destroyed dialog, since a null there is what tells
    // sua_update_ids to take the id back.
    dialog->dialog = nullptr;
    sua_update_ids();
    EXPECT_EQ(dialog->id, -1);
    EXPECT_EQ(sua_call_dialog_lookup(did, &foundCall, &foundDialog), -6);
    // The first lookup had filled this pointer, so the failed one must have reset it.
    EXPECT_EQ(foundCall, nullptr);
    sipc_message_destroy(invite);
    sipc_message_destroy(answer);
}

TEST(SuaDialogs, LookupsInsideACall) {
    Layer layer;
    sua_call_rec* call = nullptr;
    ASSERT_EQ(sua_call_new(&call), 0);
    sua_dialog_rec* dialog = nullptr;
    sipc_message_record* invite = sua_test::parse(kInvite);
    sipc_message_record* answer = sua_test::parse(kAnswer);
    ASSERT_EQ(sua_dialog_new_as_callee(&dialog, invite, answer), 0);
    sua_list_push_front(&call->dialogs, dialog);
    // These records live on the stack and point at literals; the casts only satisfy the char*
    // fields. They must never be handed to anything that frees them.
    sipc_cseq_record infoMethod{const_cast<char*>("INFO"), const_cast<char*>("2")};
    sipc_cseq_record inviteMethod{const_cast<char*>("INVITE"), const_cast<char*>("3")};
    sipc_transaction_record received{}, sent{}, reinvite{};
    received.cseq = &infoMethod;
    sent.cseq = &infoMethod;
    reinvite.cseq = &inviteMethod;
    received.created_at = sent.created_at = 100;  // born in the same second
    reinvite.created_at = 90;
    sipc_list_insert_at(&dialog->server_transactions, &received, 0);
    sipc_list_insert_at(&dialog->client_transactions, &reinvite, 0);
    // Inserted at the front, so the client list reads sent, then reinvite. The INVITE search below
    // has to pass over the INFO to find its match.
    sipc_list_insert_at(&dialog->client_transactions, &sent, 0);
    // Methods are compared without regard to case, and an empty method matches nothing.
    EXPECT_EQ(sua_find_last_server_transaction(call, dialog, "info"), &received);
    EXPECT_EQ(sua_find_last_server_transaction(call, dialog, ""), nullptr);
    EXPECT_EQ(sua_find_last_transaction(call, dialog, "INFO"), &sent);  // the client on a tie
    EXPECT_EQ(sua_find_last_client_invite(call, dialog), &reinvite);
    EXPECT_EQ(sua_find_last_server_invite(call, dialog), nullptr);
    sipc_transaction_record other{};
    EXPECT_EQ(sua_call_remove_transaction(&other, call), -6);
    // Removal takes the transaction out of the dialog's list without freeing it; one that is in no
    // list gives -6.
    EXPECT_EQ(sua_call_remove_transaction(&sent, call), 0);
    EXPECT_EQ(sua_find_last_client_transaction(call, dialog, "INFO"), nullptr);
    // The null callback empties the lists without freeing their elements. This comes before
    // sua_call_free so that it meets none of the stack records.
    sipc_list_clear_with(&dialog->server_transactions, nullptr);
    sipc_list_clear_with(&dialog->client_transactions, nullptr);
    sua_call_free(call);
    sipc_message_destroy(invite);
    sipc_message_destroy(answer);
}

TEST(SuaSubscriptions, IntervalsAndExpiry) {
    Layer layer(true);
    sua_out_subscription* out = nullptr;
    ASSERT_EQ(sua_out_subscription_new(&out), 0);
    out->period = 3600;
    const struct {
        const char* expires;
        int want;
    } rows[] = {{"3590", 3600}, {"600", 600}, {"590", 600}, {"0", 0}};
    for (const auto& row : rows) {
        sipc_message_record* answer = sua_test::parse(std::string("SIP/2.0 200 OK\nExpires: ") +
                                                      row.expires + "\nCall-ID: s\n\n");
        EXPECT_EQ(sua_out_subscription_update_interval(out, answer), 0);
        EXPECT_EQ(out->period, row.want) << row.expires;
        sipc_message_destroy(answer);
    }
    sua_out_subscription_free(out);

    sipc_message_record* subscribe = sua_test::parse(
        "SUBSCRIBE sip:unit@127.0.0.2 SIP/2.0\nContact: <sip:peer@127.0.0.1>\nCall-ID: s\n\n");
    sua_in_subscription* in = nullptr;
    ASSERT_EQ(sua_in_subscription_new(&in, subscribe), 0);
    ASSERT_EQ(sua_in_subscription_set_expiry(in, subscribe), 0);
    // The SUBSCRIBE has no Expires header, so the default of 600 s applies.
    EXPECT_EQ(in->expires_at, sipc_clock_seconds() + 600);
    sua_test::advanceSeconds(601);
    sipc_message_record* notify = sua_test::parse("NOTIFY sip:p@127.0.0.1 SIP/2.0\nCall-ID: s\n\n");
    ASSERT_EQ(sua_in_subscription_add_expires(in, notify), 0);
    // One second past the expiry the time left is 600 - 601 = -1, which is written as 0 rather
    // than as a negative number.
    EXPECT_EQ(sua_test::header(sua_test::format(notify), "Expires"), "0");
    sua_in_subscription_free(in);
    sipc_message_destroy(notify);
    sipc_message_record* noContact =
        sua_test::parse("SUBSCRIBE sip:unit@127.0.0.2 SIP/2.0\nCall-ID: s\n\n");
    // A SUBSCRIBE without a Contact is refused.
    EXPECT_EQ(sua_in_subscription_new(&in, noContact), -1);
    sipc_message_destroy(noContact);
    sipc_message_destroy(subscribe);
}

}  // namespace
