// Release passes on the virtual clock: ended registrations, outgoing subscriptions and the
// layer's kept transactions.
#include <gtest/gtest.h>

#include <vector>

#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_release.h"
#include "sipua/sua_services.h"
#include "sua_test_support.h"

namespace {

using sua_test::Layer;

// A non-INVITE client transaction of the layer's core for a request of that method,
// born `age` seconds ago, with a last response of that status (0: none).
sipc_transaction_record* clientTransaction(const char* method, int age, int status,
                                           const char* expires = nullptr) {
    std::string text = std::string(method) +
                       " sip:registrar.example SIP/2.0\n"
                       "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bKrel\n"
                       "From: <sip:1001@voip.example>;tag=a\nTo: <sip:1001@voip.example>\n"
                       "Call-ID: release-1\nCSeq: 1 " +
                       method + "\n" + (expires ? std::string("Expires: ") + expires + "\n" : "") +
                       "\n";
    // The request is handed to the transaction below and is not destroyed here.
    sipc_message_record* request = sua_test::parse(text);
    sipc_transaction_record* transaction = nullptr;
    EXPECT_EQ(sua_transaction_create(&transaction, SIPC_KIND_NICT, sua.sipc, request), 0);
    transaction->request = request;
    // The transaction is set by hand to have ended at the moment it was created, so `age` counts
    // both from its start and from its end. A caller that wants it still running changes the state
    // afterwards.
    transaction->state = NICT_TERMINATED;
    transaction->created_at = sipc_clock_seconds() - age;
    transaction->ended_at = transaction->created_at;
    // With status 0 no response is attached, which is how the rows and tests below express an
    // unanswered request.
    if (status != 0)
        transaction->last_response =
            sua_test::parse("SIP/2.0 " + std::to_string(status) + " X\nCall-ID: release-1\n\n");
    return transaction;
}

// A period of 0 marks an ended registration. Unanswered, it is kept at 74 s and gone at 76 s; a
// 200 releases it already at 10 s, while a 403 of the same age does not. The last row shows that a
// registration with a period of 3600 stays, though its REGISTER is 500 s old.
TEST(SuaRelease, EndedRegistrationsGoAfter75SecondsOrOnTheir2xx) {
    Layer layer(true);
    const struct {
        int period, age, status;
        bool released;
    } rows[] = {{0, 76, 0, true},
                {0, 74, 0, false},
                {0, 10, 200, true},
                {0, 10, 403, false},
                {3600, 500, 0, false}};
    for (const auto& row : rows) {
        sua_test::Locked lock;
        sua_reg_rec* registration = nullptr;
        ASSERT_EQ(sua_reg_init(&registration, "a", "b", nullptr, nullptr, -1), 0);
        registration->period = row.period;
        registration->last_transaction = clientTransaction("REGISTER", row.age, row.status);
        sua_list_push_front(&sua.registrations, registration);
        sua_release_finished_registrations();
        // The list holds just this row's registration, so an empty list means it was released. The
        // local pointer can't be asked, since it dangles once the pass has freed the record.
        EXPECT_EQ(sua.registrations == nullptr, row.released)
            << row.period << " " << row.age << " " << row.status;
        // A registration the pass kept is unlinked and freed here, so that the next row starts
        // from an empty list again.
        if (sua.registrations != nullptr) {
            sua_list_unlink(&sua.registrations, registration);
            sua_reg_free(registration);
        }
    }
}

// Both subscriptions are equally due, with a SUBSCRIBE that ended 65 s ago, yet one pass removes a
// single one. Clearing n of them therefore takes n passes.
TEST(SuaRelease, OutgoingSubscriptionsOnePerPass) {
    Layer layer(true);
    sua_test::Locked lock;
    for (int i = 0; i < 2; ++i) {
        sua_out_subscription* subscription = nullptr;
        ASSERT_EQ(sua_out_subscription_new(&subscription), 0);
        subscription->subscribe_client = clientTransaction("SUBSCRIBE", 65, 0);
        sua_list_push_front(&sua.out_subscriptions, subscription);
    }
    sua_release_finished_subscriptions();
    // This has to be an assertion that stops the test, because the next line reads through the
    // pointer.
    ASSERT_NE(sua.out_subscriptions, nullptr);
    EXPECT_EQ(sua.out_subscriptions->next, nullptr);
    sua_release_finished_subscriptions();
    EXPECT_EQ(sua.out_subscriptions, nullptr);
}

// The layer's kept transactions: found by id, and freed on the pass at which they are
// done (at once when ended unanswered, more than 4 s after an answered end, more than
// 180 s after the start when still running), also after the list was changed by hand.
TEST(SuaRelease, KeptTransactionsAreFoundAndFreedWhenDone) {
    Layer layer(true);
    sua_test::Locked lock;
    sipc_transaction_record* unanswered = clientTransaction("OPTIONS", 0, 0);
    sipc_transaction_record* answered = clientTransaction("OPTIONS", 0, 200);
    // Born 100 s ago, this one reaches the limit of 180 s after 80 more seconds, which the clock
    // steps below add up to: 4 + 1 + 75.
    sipc_transaction_record* running = clientTransaction("OPTIONS", 100, 0);
    running->state = NICT_TRYING;
    sipc_transaction_record* byHand = clientTransaction("OPTIONS", 0, 0);
    byHand->state = NICT_TRYING;
    // The ids are copied now because the passes free the records, after which their fields can't
    // be read.
    const int ids[] = {unanswered->transactionid, answered->transactionid, running->transactionid,
                       byHand->transactionid};
    for (sipc_transaction_record* t : {unanswered, answered, running, byHand})
        sua_transaction_to_layer(t);
    // Gives one flag per id, in the order unanswered, answered, running, byHand. `found` is reset
    // for each id, so a hit left from the one before can't count.
    const auto kept = [&] {
        std::vector<bool> out;
        for (int id : ids) {
            sipc_transaction_record* found = nullptr;
            out.push_back(sua_transaction_find(id, &found) == 0 && found != nullptr &&
                          found->transactionid == id);
        }
        return out;
    };
    EXPECT_EQ(kept(), (std::vector<bool>{true, true, true, true}));
    // The transaction added last stands at position 0, so deleting that position removes byHand.
    ASSERT_EQ(sipc_list_element_at(&sua.transactions, 0), byHand);
    // The entry is taken out with the plain list call rather than by a release pass. The lookup
    // must notice this and not return the record discarded on the next line.
    sipc_list_delete_at(&sua.transactions, 0);
    sipc_transaction_discard(byHand);
    EXPECT_EQ(kept(), (std::vector<bool>{true, true, true, false}));
    // The unanswered transaction goes on this first pass, without the clock having moved.
    sua_release_terminated_calls();
    EXPECT_EQ(kept(), (std::vector<bool>{false, true, true, false}));
    // Exactly 4 s after its end the answered one is still kept, since the limit must be exceeded;
    // the next second, the fifth, frees it.
    sua_test::advanceSeconds(4);
    sua_release_terminated_calls();
    EXPECT_EQ(kept(), (std::vector<bool>{false, true, true, false}));
    sua_test::advanceSeconds(1);
    sua_release_terminated_calls();
    EXPECT_EQ(kept(), (std::vector<bool>{false, false, true, false}));
    sua_test::advanceSeconds(75);  // 180 s since the start
    sua_release_terminated_calls();
    EXPECT_EQ(kept(), (std::vector<bool>{false, false, true, false}));
    // At 181 s the running transaction is past its limit and is freed although it never reached an
    // end.
    sua_test::advanceSeconds(1);
    sua_release_terminated_calls();
    EXPECT_EQ(kept(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(sua.transactions.count, 0);
}

}  // namespace
