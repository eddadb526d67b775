// The REGISTER interface: the periods asked for, refreshes refused while a REGISTER runs,
// and how 401 and 423 answers shape the next REGISTER of the same binding.
#include <gtest/gtest.h>

#include <string>

#include "sipcore/message.h"
#include "sipua/sua.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_events.h"
#include "sipua/sua_records.h"
#include "sipua/sua_register_api.h"
#include "sua_exchange.h"
#include "sua_test_support.h"

namespace {

using sua_exchange::answerTo;
using sua_exchange::headerOr;
using sua_test::EventGuard;
using sua_test::format;
using sua_test::Layer;
using sua_test::Locked;
using sua_test::Peer;
using sua_test::waitEvent;

// Each test drives a listening layer against a raw UDP peer that plays the registrar. The usual
// round is registerWith(), which makes and posts a REGISTER, then answerNext(), which replies to
// it from the peer and waits for the layer's event, after which the binding can take its next
// REGISTER. The layer lock is not recursive, so the helpers, which take it or wait for the layer,
// are called with it released.
class SuaRegisterApi : public ::testing::Test {
  protected:
    SuaRegisterApi() : layer_(true) { layer_.listen(); }

    std::string registrar() const { return "sip:" + registrar_.hostPort(); }

    // A new registration posted with its first REGISTER; the registration id.
    int registerWith(int expires) {
        Locked lock;
        sipc_message_record* reg = nullptr;
        const int rid = sua_register_make_first("<sip:1001@example.com>", registrar().c_str(), "",
                                                expires, "", &reg, layer_.socket());
        EXPECT_GT(rid, 0);
        EXPECT_EQ(sua_register_post(rid, reg), 0);
        return rid;
    }

    // The registrar's next REGISTER, answered with the status and extra lines.
    std::string answerNext(const std::string& status, const std::string& extra = "") {
        const auto received = registrar_.receiveStarting("REGISTER ");
        EXPECT_TRUE(received);
        if (!received) return {};
        // The wait for the matching event makes sure the layer has taken in the answer before the
        // test goes on. Only a status text beginning with 200 expects the success event, so "423
        // Interval Too Brief" waits for the failure one.
        registrar_.send(answerTo(*received, status, extra), layer_.port());
        EventGuard event{waitEvent(status.rfind("200", 0) == 0 ? SUA_REGISTRATION_SUCCESS
                                                               : SUA_REGISTRATION_FAILURE)};
        EXPECT_NE(event.event, nullptr) << status;
        return *received;
    }

    int period(int rid) {
        Locked lock;
        const sua_reg_rec* reg = sua_register_lookup(rid);
        // 0 is a real period, that of an ended binding, so a missing registration is told apart by
        // -100, which no test expects.
        return reg != nullptr ? reg->period : -100;
    }

    Layer layer_;
    Peer registrar_;
};

// At creation a positive period below 30 is raised to 30, a negative one becomes 0, and 7200
// stays. A refresh also has an upper limit, so there 7200 becomes 3600.
TEST_F(SuaRegisterApi, PeriodsAskedForAtCreationAndOnRefresh) {
    const struct {
        int expires, period;
    } first[] = {{10, 30}, {7200, 7200}, {-1, 0}, {0, 0}, {30, 30}};
    for (const auto& row : first) {
        Locked lock;
        sipc_message_record* reg = nullptr;
        const int rid = sua_register_make_first("<sip:1001@example.com>", registrar().c_str(), "",
                                                row.expires, "", &reg, layer_.socket());
        ASSERT_GT(rid, 0);
        EXPECT_EQ(sua_register_lookup(rid)->period, row.period) << row.expires;
        EXPECT_EQ(headerOr(format(reg), "Expires"), std::to_string(row.period)) << row.expires;
        // This REGISTER is never posted, so the test still owns it and destroys it itself.
        sipc_message_destroy(reg);
        EXPECT_EQ(sua_register_delete(rid), 0);
    }
    const int rid = registerWith(3600);
    answerNext("200 OK");
    const struct {
        int expires, period;
    } refresh[] = {{7200, 3600}, {10, 30}, {600, 600}, {0, 0}};  // 0 last: it ends the binding
    for (const auto& row : refresh) {
        {
            // The lock covers only making and posting; it has to be gone before period() takes it
            // again.
            Locked lock;
            sipc_message_record* reg = nullptr;
            ASSERT_EQ(sua_register_make_refresh(rid, row.expires, &reg, 0), 0) << row.expires;
            EXPECT_EQ(headerOr(format(reg), "Expires"), std::to_string(row.period));
            ASSERT_EQ(sua_register_post(rid, reg), 0);
        }
        EXPECT_EQ(period(rid), row.period) << row.expires;
        answerNext("200 OK");
    }
}

TEST_F(SuaRegisterApi, RefreshWhileTheRegisterRunsIsRefusedButKeepsThePeriod) {
    const int rid = registerWith(3600);
    Locked lock;
    sipc_message_record* reg = nullptr;
    // The refusal comes after the new period is stored: -3 is returned and no message is made, yet
    // the record now says 600 instead of 3600.
    EXPECT_EQ(sua_register_make_refresh(rid, 600, &reg, 0), -3);
    EXPECT_EQ(reg, nullptr);
    EXPECT_EQ(sua_register_lookup(rid)->period, 600);
    // Three refusals are kept apart: -3 while a REGISTER runs, -2 for an id that is not positive,
    // such as 0, and -6 for an id no registration has.
    EXPECT_EQ(sua_register_post(rid, nullptr), -3);
    EXPECT_EQ(sua_register_post(0, nullptr), -2);
    EXPECT_EQ(sua_register_post(rid + 100, nullptr), -6);
    EXPECT_EQ(sua_register_delete(0), -2);
    EXPECT_EQ(sua_register_delete(rid + 100), -6);
    // Unlike a refresh, a delete is accepted while the REGISTER is still unanswered.
    EXPECT_EQ(sua_register_delete(rid), 0);
    EXPECT_EQ(sua_register_lookup(rid), nullptr);
}

TEST_F(SuaRegisterApi, ChallengeAndIntervalAnswersShapeTheNextRegister) {
    {
        Locked lock;
        // The credentials are stored under the realm that the 401 below names, and before it
        // arrives, so that the second REGISTER can carry a digest response.
        ASSERT_EQ(sua_add_authentication_info("1001", "1001", "pw", "", "example.com"), 0);
    }
    const int rid = registerWith(600);
    const std::string first = answerNext(
        "401 Unauthorized", "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"n1\"\n");
    {
        Locked lock;
        // With no message given, the post builds the next REGISTER itself from the last one and
        // its answer: here with credentials, after the 423 with the longer period.
        ASSERT_EQ(sua_register_post(rid, nullptr), 0);
    }
    const std::string second = answerNext("423 Interval Too Brief", "Min-Expires: 1800\n");
    EXPECT_EQ(headerOr(second, "Call-ID"), headerOr(first, "Call-ID"));
    EXPECT_EQ(headerOr(second, "CSeq"), "2 REGISTER");
    EXPECT_NE(headerOr(second, "Via"), headerOr(first, "Via"));  // a new branch
    EXPECT_NE(headerOr(second, "Authorization").find("response="), std::string::npos);
    {
        Locked lock;
        ASSERT_EQ(sua_register_post(rid, nullptr), 0);
    }
    // This answers the REGISTER that already asks for 1800, so the 1800 comes from the previous
    // 423 and not from this one.
    const std::string third = answerNext("423 Interval Too Brief", "Min-Expires: -5\n");
    EXPECT_EQ(headerOr(third, "Expires"), "1800");
    EXPECT_EQ(headerOr(third, "CSeq"), "3 REGISTER");
    EXPECT_EQ(period(rid), 1800);
    // A Min-Expires that is not a positive number is no interval to ask for.
    Locked lock;
    // The unusable interval makes the post fail, and the period learned earlier is left as it was.
    EXPECT_EQ(sua_register_post(rid, nullptr), -5);
    EXPECT_EQ(sua_register_lookup(rid)->period, 1800);
}

}  // namespace
