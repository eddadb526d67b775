// The context finds a received message's transaction without walking its lists: with
// many live transactions, after removals, after changes made around it and after failed
// additions, it must find exactly what a walk of the list finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_probe.h"
#include "sipcore/list.h"
#include "tx_harness.h"

namespace {

using namespace sipc_test;

MessageText request(const std::string& method, const std::string& branch,
                    const std::string& call_id, int cseq = 1) {
    MessageText m = requestText(method, branch);
    m.call_id = call_id;
    m.cseq = std::to_string(cseq) + " " + method;
    return m;
}

MessageText withVia(MessageText m, const std::string& via) {
    m.via = via;
    return m;
}

MessageText ackOf(const MessageText& invite) {
    MessageText ack = invite;
    ack.start = "ACK sip:bob@192.0.2.4 SIP/2.0";
    ack.cseq = ack.cseq.substr(0, ack.cseq.find(' ')) + " ACK";
    return ack;
}

bool isMethod(const MessageText& m, const char* method) {
    return m.cseq.substr(m.cseq.find(' ') + 1) == method;
}

// A population of transactions in the four lists, and the messages that probe them.
class Lookup : public ::testing::Test {
  protected:
    sipc_transaction_record* add(int kind, const MessageText& text) {
        sipc_message_record* message = parsed(text.text());
        sipc_transaction_record* tr = nullptr;
        EXPECT_EQ(sipc_transaction_new(&tr, kind, h.context, message), 0) << text.text();
        sipc_message_destroy(message);
        if (tr != nullptr) {
            (kind == SIPC_KIND_IST || kind == SIPC_KIND_NIST ? requests : sent)
                .push_back({text, kind});
        }
        return tr;
    }

    void populate() {
        for (int i = 0; i < 300; ++i) {
            // Branches that share long prefixes and lengths; Call-IDs shared by ten.
            const std::string call = "o" + std::to_string(i / 10) + "@192.0.2.1";
            add(SIPC_KIND_NIST, request("OPTIONS", "z9hG4bKopt" + std::to_string(i), call, i));
        }
        for (int i = 0; i < 40; ++i)
            add(SIPC_KIND_IST, request("INVITE", "z9hG4bKinv" + std::to_string(i),
                                       "i" + std::to_string(i) + "@192.0.2.1"));
        // A branch used again by another method, and a CANCEL with its INVITE's branch.
        add(SIPC_KIND_NIST, request("MESSAGE", "z9hG4bKopt7", "o0@192.0.2.1", 7));
        add(SIPC_KIND_NIST, request("CANCEL", "z9hG4bKinv3", "i3@192.0.2.1"));
        // Two transactions the same request matches: the one listed first takes it.
        add(SIPC_KIND_NIST, request("OPTIONS", "z9hG4bKopt9", "o0@192.0.2.1", 9));
        // Peers without the cookie, with a branch of the same length as cookie ones and
        // without branch, on Call-IDs that cookie transactions use too.
        add(SIPC_KIND_NIST, request("OPTIONS", "abcdefghijklm", "o1@192.0.2.1", 900));
        add(SIPC_KIND_NIST,
            withVia(request("OPTIONS", "", "o2@192.0.2.1", 901), "SIP/2.0/UDP 192.0.2.1:5060"));
        add(SIPC_KIND_IST,
            withVia(request("INVITE", "", "i5@192.0.2.1", 2), "SIP/2.0/UDP 192.0.2.1:5060"));
        for (int i = 0; i < 30; ++i) {
            add(SIPC_KIND_NICT, request("BYE", "z9hG4bKbye" + std::to_string(i), "b@192.0.2.1", i));
            add(SIPC_KIND_ICT, request("INVITE", "z9hG4bKout" + std::to_string(i), "b@192.0.2.1"));
        }
    }

    // Every listed request again, its ACK, and neighbours that differ in one point; the
    // responses to every client request, and some to no request.
    std::vector<MessageText> probes() const {
        std::vector<MessageText> out;
        for (const auto& [m, kind] : requests) {
            out.push_back(m);
            out.push_back(withVia(m, m.via + "x"));
            MessageText port = m;
            port.via.replace(port.via.find(":5060"), 5, ":5070");
            out.push_back(port);
            MessageText call = m;
            call.call_id = "x" + call.call_id;
            out.push_back(call);
            MessageText other = m;
            other.start = "INFO sip:bob@192.0.2.4 SIP/2.0";
            other.cseq = other.cseq.substr(0, other.cseq.find(' ')) + " INFO";
            out.push_back(other);
            if (isMethod(m, "INVITE")) {
                out.push_back(ackOf(m));
                out.push_back(ackOf(withVia(m, "SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bKnew")));
            }
            if (m.via.find("branch=z9hG4bK") != std::string::npos) {
                // The older rules for a request without the cookie on a listed Call-ID.
                MessageText old = m;
                old.via = "SIP/2.0/UDP 192.0.2.1:5060;branch=" +
                          std::string(m.via.size() - m.via.find("branch=") - 7, 'q');
                out.push_back(old);
                out.push_back(withVia(m, "SIP/2.0/UDP 192.0.2.1:5060"));
            }
        }
        for (const auto& [m, kind] : sent) {
            out.push_back(m.response(100));
            out.push_back(m.response(486, "t1"));
            MessageText other = m.response(200);
            other.cseq = other.cseq.substr(0, other.cseq.find(' ')) + " OPTIONS";
            out.push_back(other);
        }
        out.push_back(request("INVITE", "z9hG4bKout99", "b@192.0.2.1").response(200));
        out.push_back(
            withVia(request("BYE", "", "b@192.0.2.1").response(200), "SIP/2.0/UDP 192.0.2.1:5060"));
        return out;
    }

    // The list a walk would search for the message: the same rule the context uses.
    sipc_list_head* listFor(const sipc_message_record* message) {
        const std::string method = message->cseq->method;
        if (message->status != 0)
            return method == "INVITE" ? &h.context->ict_list : &h.context->nict_list;
        return method == "INVITE" || method == "ACK" ? &h.context->ist_list : &h.context->nist_list;
    }

    // Each probe finds the transaction a walk of its list finds; the number found.
    int expectAgreement(const char* phase) {
        int found = 0;
        for (const MessageText& probe : probes()) {
            const std::string text = probe.text();
            sipc_event_record* event = sipc_event_from_text(text.data(), text.size());
            EXPECT_NE(event, nullptr) << text;
            if (event == nullptr) continue;
            sipc_transaction_record* walked =
                sipc_transaction_find_in_list(listFor(event->sip), event);
            sipc_transaction_record* looked = sipc_context_find_transaction(h.context, event, 0);
            EXPECT_EQ(looked, walked) << phase << "\n" << text;
            found += looked != nullptr;
            sipc_event_destroy(event);
        }
        return found;
    }

    sipc_transaction_record* find(const MessageText& m) {
        const std::string text = m.text();
        sipc_event_record* event = sipc_event_from_text(text.data(), text.size());
        EXPECT_NE(event, nullptr) << text;
        sipc_transaction_record* tr = sipc_context_find_transaction(h.context, event, 0);
        sipc_event_destroy(event);
        return tr;
    }

    static std::vector<sipc_transaction_record*> listed(const sipc_list_head& list) {
        std::vector<sipc_transaction_record*> out;
        for (const sipc_list_node* node = list.first; node != nullptr; node = node->next)
            out.push_back(static_cast<sipc_transaction_record*>(node->element));
        return out;
    }

    struct Made {
        MessageText text;
        int kind;
    };
    QuietTraces quiet;
    TxHarness h;
    std::vector<Made> requests;  // that made server transactions
    std::vector<Made> sent;      // that made client transactions
};

TEST_F(Lookup, FindsWhatAWalkFindsAmongManyLiveTransactions) {
    populate();
    EXPECT_GT(expectAgreement("populated"), 400);

    // The cases where the rules, not the branch alone, decide.
    const MessageText invite3 = request("INVITE", "z9hG4bKinv3", "i3@192.0.2.1");
    sipc_transaction_record* cancel = find(request("CANCEL", "z9hG4bKinv3", "i3@192.0.2.1"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_STREQ(cancel->cseq->method, "CANCEL") << "a CANCEL finds its own, not the INVITE's";
    sipc_transaction_record* ist = find(invite3);
    ASSERT_NE(ist, nullptr);
    EXPECT_EQ(find(ackOf(invite3)), ist) << "the ACK for a non-2xx finds the INVITE's";
    sipc_transaction_record* message = find(request("MESSAGE", "z9hG4bKopt7", "o0@192.0.2.1", 7));
    sipc_transaction_record* options = find(request("OPTIONS", "z9hG4bKopt7", "o0@192.0.2.1", 7));
    ASSERT_NE(message, nullptr);
    ASSERT_NE(options, nullptr);
    EXPECT_NE(message, options) << "one branch, two methods, two transactions";
    EXPECT_NE(
        find(withVia(request("OPTIONS", "", "o2@192.0.2.1", 901), "SIP/2.0/UDP 192.0.2.1:5060")),
        nullptr)
        << "a request without branch by the older rules";
}

TEST_F(Lookup, RemovalsKeepTheListOrderAndTheFindings) {
    populate();
    // Take out the first, the last and every third of each list, as the kill handlers do.
    for (sipc_list_head* list : {&h.context->ict_list, &h.context->ist_list, &h.context->nict_list,
                                 &h.context->nist_list}) {
        std::vector<sipc_transaction_record*> kept;
        const std::vector<sipc_transaction_record*> before = listed(*list);
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (i == 0 || i + 1 == before.size() || i % 3 == 1) {
                EXPECT_EQ(sipc_context_unlink_transaction(h.context, before[i]), 0);
                EXPECT_EQ(sipc_context_unlink_transaction(h.context, before[i]), -1);
                sipc_transaction_release(before[i]);
            } else {
                kept.push_back(before[i]);
            }
        }
        EXPECT_EQ(listed(*list), kept);
        EXPECT_EQ(list->count, static_cast<int>(kept.size()));
    }
    EXPECT_GT(expectAgreement("after removals"), 200);

    // Appending after removals goes to the end; the newcomers are found.
    sipc_transaction_record* last = add(SIPC_KIND_NIST, request("OPTIONS", "z9hG4bKopt0", "n@x"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(listed(h.context->nist_list).back(), last);
    EXPECT_EQ(find(request("OPTIONS", "z9hG4bKopt0", "n@x")), last);
    expectAgreement("after an addition");

    // Emptied lists start again.
    for (sipc_list_head* list : {&h.context->ict_list, &h.context->nict_list})
        for (sipc_transaction_record* tr : listed(*list)) sipc_transaction_discard(tr);
    EXPECT_EQ(h.context->ict_list.first, nullptr);
    sipc_transaction_record* again =
        add(SIPC_KIND_ICT, request("INVITE", "z9hG4bKout5", "b@192.0.2.1"));
    EXPECT_EQ(listed(h.context->ict_list), std::vector<sipc_transaction_record*>{again});
    expectAgreement("after emptying");
}

TEST_F(Lookup, ListsChangedAroundTheContextAreFollowed) {
    populate();
    // An owner takes nodes off a list itself (as the layer does when it quits)...
    for (int i = 0; i < 5; ++i) {
        auto* tr =
            static_cast<sipc_transaction_record*>(sipc_list_element_at(&h.context->nist_list, 0));
        sipc_list_delete_at(&h.context->nist_list, 0);
        sipc_transaction_release(tr);
    }
    expectAgreement("after nodes were taken off directly");
    // ...or lists one transaction twice: removal takes the first listing only.
    auto* twice =
        static_cast<sipc_transaction_record*>(sipc_list_element_at(&h.context->ist_list, 2));
    ASSERT_EQ(sipc_context_add_ist(h.context, twice), 0);
    expectAgreement("with a transaction listed twice");
    EXPECT_EQ(sipc_context_remove_ist(h.context, twice), 0);
    EXPECT_EQ(listed(h.context->ist_list).back(), twice);
    EXPECT_EQ(sipc_context_remove_ist(h.context, twice), 0);
    EXPECT_EQ(sipc_context_remove_ist(h.context, twice), -1);
    sipc_transaction_release(twice);
    expectAgreement("after both listings went");
}

TEST_F(Lookup, FailedAdditionsLeaveTheListsAsTheyWere) {
    populate();
    const auto before = listed(h.context->nist_list);
    const MessageText text = request("OPTIONS", "z9hG4bKfresh", "o0@192.0.2.1", 77);
    sipc_message_record* message = parsed(text.text());
    for (long fail_at = 0;; ++fail_at) {
        sipc_transaction_record* tr = nullptr;
        int status;
        {
            AllocProbe probe(fail_at);
            status = sipc_transaction_new(&tr, SIPC_KIND_NIST, h.context, message);
        }
        if (status == 0) {
            EXPECT_EQ(listed(h.context->nist_list).back(), tr);
            EXPECT_EQ(find(text), tr);
            sipc_transaction_discard(tr);
            break;
        }
        ASSERT_EQ(status, -4) << fail_at;
        ASSERT_EQ(listed(h.context->nist_list), before) << fail_at;
    }
    sipc_message_destroy(message);
    expectAgreement("after failed additions");
}

}  // namespace
