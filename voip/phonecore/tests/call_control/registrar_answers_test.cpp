// What the line does with its registrar's answers other than plain success, silence, 401
// then 200, 403 and 423 (those are the sipp cases of the host tests): a challenge that
// cannot be answered, 405, 404, 503 with and without reason phrase, Service-Route; and a
// registrar that answers REGISTER but never the OPTIONS keep-alive, in normal and in
// failover mode. A raw peer plays the registrar, so every answer is written exactly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "callmgr/timer_table.h"
#include "phonecore/proxies.h"
#include "raw_peer.h"

namespace {

using namespace std::chrono_literals;
using call_test::RawPeer;
using call_test::WholeLine;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

bool timerRunning() {
    timeval expiry{};
    return qlx_timerNextExpiry(&expiry) == 0;
}

// A registrar's answer with its contact echoed and the period the REGISTER asked for.
std::string okExtras(const std::string& reg) {
    return "Contact: " + call_test::headerOr(reg, "Contact") + "\nExpires: 600\n";
}

// Line 0 with its main block at the raw peer (and `more` settings).
std::unique_ptr<WholeLine> registeringLine(RawPeer& registrar, std::vector<std::string> more = {}) {
    std::vector<std::string> settings =
        call_test::proxySettings(call_test::kRawPeerAddress, registrar.port());
    settings.insert(settings.end(),
                    {"line0.proxy0.password=s3cret", "line0.proxy0.auth_id=1001",
                     "line0.proxy0.reg_expires=600", "line0.proxy0.reg_retry_interval=120"});
    settings.insert(settings.end(), more.begin(), more.end());
    auto line = call_test::callLine(settings);
    registrar.attach(*line);
    return line;
}

struct AnswerRow {
    const char* name;
    const char* status;  // the status line after "SIP/2.0 "
    const char* extra;   // header lines
    bool everyTime;      // the answer to every REGISTER (a challenge), not only the first
    const char* statusFile;
    const char* alarm;  // the OMCI journal's one entry; null: none
    int serverStatus;   // the share's voice_server_status
    int sendRegister;   // the configuration still registers
    bool retry;         // the retry timer runs
    int failures;       // the share's registration_failures
};

// Test names show the row's name, not its bytes.
void PrintTo(const AnswerRow& row, std::ostream* out) {
    *out << row.name;
}

class RegistrarAnswers : public testing::TestWithParam<AnswerRow> {};

TEST_P(RegistrarAnswers, PublishAndRetryAsTheAnswerAsks) {
    const AnswerRow& row = GetParam();
    RawPeer registrar;
    auto line = registeringLine(registrar);
    line->registerLines();
    for (int round = 0; round < 8; ++round) {
        const auto reg = registrar.receive("REGISTER ", round == 0 ? 5000ms : 500ms);
        if (!reg) break;
        std::string extra = row.extra;
        if (std::string(row.status).rfind("200", 0) == 0) extra += okExtras(*reg);
        registrar.answer(*reg, row.status, extra);
        if (!row.everyTime) break;
    }
    const int outcome = std::string(row.status).rfind("200", 0) == 0 ? SUA_REGISTRATION_SUCCESS
                                                                     : SUA_REGISTRATION_FAILURE;
    ASSERT_TRUE(line->pumpUntil([&] { return line->eventCount(outcome) >= 1; }));
    // A challenge keeps failing: the layer gives up after its own retries.
    if (row.everyTime) {
        ASSERT_TRUE(line->pumpUntil([&] { return line->line(0).main_proxy->auth_failed != 0; }));
    }
    line->pumpFor(100ms);
    const tessivo_proxy_config* cfg = line->line(0).main_proxy;
    EXPECT_EQ(line->statusFile(), row.statusFile);
    if (row.alarm) {
        EXPECT_THAT(line->omciJournal(), ElementsAre(HasSubstr(row.alarm)));
    } else {
        EXPECT_THAT(line->omciJournal(), IsEmpty());
    }
    EXPECT_EQ(call_test::shareValue(*line, "voice_server_status"), row.serverStatus);
    EXPECT_EQ(call_test::shareValue(*line, "registration_failures"), row.failures);
    EXPECT_EQ(cfg->reg_sendregister, row.sendRegister);
    EXPECT_EQ(timerRunning(), row.retry);
    EXPECT_EQ(cfg->registered, outcome == SUA_REGISTRATION_SUCCESS ? 1 : 0);
}

constexpr const char* kChallenge =
    "WWW-Authenticate: Digest realm=\"line.test\", nonce=\"6b8b4567327b23c6\", algorithm=MD5\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, RegistrarAnswers,
    testing::Values(
        // Credentials the registrar never takes: alarm 2 and OMCI status 5, then the line
        // stops and tries again after reg_retry_interval.
        AnswerRow{"ChallengeThatCannotBeAnswered", "401 Unauthorized", kChallenge, true, "3000",
                  "\"state\":1,\"alarm\":2,", 5, 0, true, 0},
        // Registering is not allowed there: stop for good, count the failure.
        AnswerRow{"MethodNotAllowed", "405 Method Not Allowed", "", false, "3000",
                  "\"state\":1,\"alarm\":2,", 7, 0, false, 1},
        // A refusal with a reason: alarm 2, OMCI status 7, left to the layer's refresh.
        AnswerRow{"NotFound", "404 Not Found", "", false, "3000", "\"state\":1,\"alarm\":2,", 7, 1,
                  false, 0},
        AnswerRow{"ServiceUnavailable", "503 Service Unavailable", "", false, "3000",
                  "\"state\":1,\"alarm\":2,", 7, 1, false, 0},
        // Without a reason phrase the refusal counts as silence: alarm 1, OMCI status 6,
        // and the retry timer.
        AnswerRow{"ServiceUnavailableWithoutReason", "503 ", "", false, "3000",
                  "\"state\":1,\"alarm\":1,", 6, 0, true, 0},
        // Success with a Service-Route (the route itself: the test below).
        AnswerRow{"SuccessWithServiceRoute", "200 OK", "Service-Route: <sip:edge.test;lr>\n", false,
                  "1000", nullptr, 1, 1, false, 0}),
    [](const testing::TestParamInfo<AnswerRow>& info) { return info.param.name; });

// The routes the registrar named are kept, in order, and the next call carries them (it
// used to crash the process reading them). The line's outbound proxy, the registrar here,
// takes the call on.
TEST(RegistrarServiceRoute, TheNextCallCarriesTheRoutes) {
    RawPeer registrar;
    auto line = registeringLine(
        registrar, {"line0.proxy0.outbound_enable=1",
                    std::string("line0.proxy0.outbound_host=") + call_test::kRawPeerAddress,
                    "line0.proxy0.outbound_port=" + std::to_string(registrar.port())});
    line->registerLines();
    const auto reg = registrar.receive("REGISTER ");
    ASSERT_TRUE(reg);
    registrar.answer(
        *reg, "200 OK",
        "Service-Route: <sip:edge.test;lr>\nService-Route: <sip:core.test;lr>\n" + okExtras(*reg));
    ASSERT_TRUE(line->pumpUntil([&] { return line->statusFile() == "1000"; }));
    const sipc_list_head& routes = line->line(0).main_proxy->service_routes;
    ASSERT_EQ(sipc_list_count(&routes), 2);
    call_test::useMainProxy(*line);
    SetSysState(0, SYS_STATE_DIAL);
    ASSERT_GT(tessivo_core_invite(&line->line(0), 0, "2001"), 0);
    const auto invite = registrar.receive("INVITE ");
    ASSERT_TRUE(invite);
    EXPECT_STREQ(static_cast<const char*>(sipc_list_element_at(&routes, 0)), "<sip:edge.test;lr>");
    EXPECT_STREQ(static_cast<const char*>(sipc_list_element_at(&routes, 1)), "<sip:core.test;lr>");
    // Both routes reach the wire, in order: the outbound proxy the call goes to needs the
    // first to route it on (it was left out as if it named that proxy itself).
    const std::size_t edge = invite->find("Route: <sip:edge.test;lr>\r\n");
    const std::size_t core = invite->find("Route: <sip:core.test;lr>\r\n");
    ASSERT_NE(edge, std::string::npos) << *invite;
    ASSERT_NE(core, std::string::npos) << *invite;
    EXPECT_LT(edge, core) << *invite;
    call_test::freeCalls(*line);
}

// A registration the registrar challenges first is no failed call: the share's other
// failures stay 0 (every challenge or refusal of a request other than INVITE counted one).
TEST(RegistrarChallenge, AnsweredChallengeCountsNoFailedCall) {
    RawPeer registrar;
    auto line = registeringLine(registrar);
    line->registerLines();
    auto reg = registrar.receive("REGISTER ");
    ASSERT_TRUE(reg);
    registrar.answer(*reg, "401 Unauthorized", kChallenge);
    reg = registrar.receive("REGISTER ");
    ASSERT_TRUE(reg) << "the challenge was not answered";
    EXPECT_THAT(call_test::headerOr(*reg, "Authorization"), HasSubstr("Digest "));
    registrar.answer(*reg, "200 OK", okExtras(*reg));
    ASSERT_TRUE(line->pumpUntil([&] { return line->statusFile() == "1000"; }));
    EXPECT_EQ(call_test::shareValue(*line, "calls_failed_other"), 0);
}

// A registrar that answers REGISTER but never OPTIONS. Normal mode registers again; failover
// mode moves to the backup, whose silence in turn brings the main back after 5 s.
TEST(SilentKeepAlive, NormalModeRegistersAgain) {
    RawPeer registrar;
    auto line =
        registeringLine(registrar, {"line0.proxy0.enable=9", "line0.proxy0.options_interval=30",
                                    "line0.proxy0.options_first=1"});
    line->registerLines();
    auto reg = registrar.receive("REGISTER ");
    ASSERT_TRUE(reg);
    const std::string callId = call_test::headerOr(*reg, "Call-ID");
    registrar.answer(*reg, "200 OK", okExtras(*reg));
    ASSERT_TRUE(registrar.receive("OPTIONS ")) << "no keep-alive";
    // Unanswered when the timer comes (options_first x 4 s): the line registers again,
    // refreshing its one registration.
    line->advance(5s);
    reg = registrar.receive("REGISTER ");
    ASSERT_TRUE(reg) << "no new REGISTER after the unanswered keep-alive";
    EXPECT_EQ(call_test::headerOr(*reg, "Call-ID"), callId);
    EXPECT_THAT(line->logText(), HasSubstr("OPTION send fail, proxy no response ,register again!"));
    registrar.answer(*reg, "200 OK", okExtras(*reg));
    ASSERT_TRUE(line->pumpUntil([&] { return line->eventCount(SUA_REGISTRATION_SUCCESS) == 2; }));
    EXPECT_EQ(line->statusFile(), "1000");
    EXPECT_THAT(line->omciJournal(), IsEmpty());
}

TEST(SilentKeepAlive, FailoverModeMovesToTheBackupAndBackToTheMain) {
    RawPeer registrar;
    RawPeer backup;
    auto line = registeringLine(
        registrar, {"rfc_flags=0x20", "line0.proxy0.enable=9", "line0.proxy0.options_interval=30",
                    "line0.proxy0.options_first=1", "line0.proxy1.enable=9",
                    std::string("line0.proxy1.host=") + call_test::kRawPeerAddress,
                    "line0.proxy1.port=" + std::to_string(backup.port()), "line0.proxy1.user=1001",
                    "line0.proxy1.options_interval=30", "line0.proxy1.options_first=1"});
    backup.attach(*line);
    TessivoCore& lc = line->line(0);
    line->registerLines();
    auto reg = registrar.receive("REGISTER ");
    ASSERT_TRUE(reg);
    registrar.answer(*reg, "200 OK", okExtras(*reg));
    ASSERT_TRUE(registrar.receive("OPTIONS "));
    ASSERT_TRUE(line->pumpUntil([&] { return line->statusFile() == "1000"; }));

    // The main's keep-alive goes unanswered: the backup becomes the default proxy and
    // registers.
    line->advance(5s);
    reg = backup.receive("REGISTER ");
    ASSERT_TRUE(reg) << "the backup did not register";
    EXPECT_EQ(lc.default_proxy, lc.backup_proxy);
    backup.answer(*reg, "200 OK", okExtras(*reg));
    ASSERT_TRUE(line->pumpUntil([&] { return line->statusFile() == "1100"; }));
    ASSERT_TRUE(backup.receive("OPTIONS ")) << "the backup gets no keep-alive";

    // The backup is silent too: the main is tried again 5 s after the backup's ping timer,
    // although its registration still stands.
    line->advance(5s);
    EXPECT_THAT(line->logText(), HasSubstr("retry main proxy after 5s"));
    line->advance(6s);
    reg = registrar.receive("REGISTER ");
    ASSERT_TRUE(reg) << "the main was not tried again";
    registrar.answer(*reg, "200 OK", okExtras(*reg));
    // Registered with the main again, the line lets the backup's registration go.
    const auto unregister = backup.receive("REGISTER ");
    ASSERT_TRUE(unregister);
    EXPECT_EQ(call_test::headerOr(*unregister, "Expires"), "0");
    backup.answer(*unregister, "200 OK",
                  "Contact: " + call_test::headerOr(*unregister, "Contact") + "\nExpires: 0\n");
    ASSERT_TRUE(line->pumpUntil([&] { return line->statusFile() == "1000"; }));
    EXPECT_EQ(lc.default_proxy, lc.main_proxy);
    EXPECT_THAT(line->omciJournal(), IsEmpty());
}

}  // namespace
