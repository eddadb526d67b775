// Challenges answered with the proxy block's account: every realm of a response gets
// credentials (found by the stored user name, added only when missing), a challenge
// without realm is refused, and a call whose retry the user-agent layer refuses is told so.
#include "phonecore/authentication.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "phonecore/call.h"
#include "phonecore/credentials.h"
#include "phonecore/proxy_config.h"
#include "phonecore_testing/whole_line.h"
#include "sipcore/message.h"
#include "sipcore/parser.h"
#include "sipua/sua_events.h"

namespace {

using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;

WholeLineOptions account(const std::string& user, const std::string& authId) {
    WholeLineOptions options;
    options.settings = {"line0.proxy0.enable=1",          "line0.proxy0.host=127.0.1.40",
                        "line0.proxy0.port=5099",         "line0.proxy0.user=" + user,
                        "line0.proxy0.auth_id=" + authId, "line0.proxy0.password=pw"};
    return options;
}

sipc_message_record* answer(const std::string& challenges) {
    const std::string text =
        "SIP/2.0 401 Unauthorized\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK1\r\n"
        "From: <sip:1001@127.0.1.40>;tag=a\r\nTo: <sip:1001@127.0.1.40>;tag=b\r\n"
        "Call-ID: c1\r\nCSeq: 1 INVITE\r\n" +
        challenges + "Content-Length: 0\r\n\r\n";
    sipc_message_record* message = nullptr;
    sipc_message_create(&message);
    EXPECT_EQ(sipc_message_parse_text(message, text.data(), text.size()), 0);
    return message;
}

TEST(Authentication, EveryRealmGetsTheAccountOnce) {
    struct Row {
        const char* user;
        const char* authId;
        const char* challenges;
        int result;
        int added;  // entries added to the list by two answers
    };
    const Row rows[] = {
        // The entry stored with the configuration (no realm) serves any realm.
        {"1001", "1001",
         "WWW-Authenticate: Digest realm=\"a.test\", nonce=\"1\"\r\n"
         "Proxy-Authenticate: Digest realm=\"b.test\", nonce=\"2\"\r\n",
         1, 0},
        // An auth_id the user does not contain still finds the stored user.
        {"1001", "auth-7", "WWW-Authenticate: Digest realm=\"a.test\", nonce=\"1\"\r\n", 1, 0},
        {"1001", "1001", "Proxy-Authenticate: Digest nonce=\"2\"\r\n", 0, 0},
        {"1001", "1001", "", 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.challenges);
        WholeLine line(account(row.user, row.authId));
        TessivoCore& lc = line.line(0);
        const int before = tessivo_credential_count();
        sipc_message_record* response = answer(row.challenges);
        for (int twice = 0; twice < 2; ++twice)
            EXPECT_EQ(tessivo_process_authentication(&lc, nullptr, response, lc.main_proxy),
                      row.result);
        sipc_message_destroy(response);
        EXPECT_EQ(tessivo_credential_count() - before, row.added);
    }
}

TEST(Authentication, WithoutAStoredAccountTheRealmIsAddedOnce) {
    WholeLine line(account("1001", "1001"));
    TessivoCore& lc = line.line(0);
    // Without a configuration there is nothing to store.
    EXPECT_EQ(tessivo_core_update_auth_info(0, nullptr, "nobody", "x.test"), 0);
    const int before = tessivo_credential_count();
    EXPECT_EQ(tessivo_core_update_auth_info(0, lc.main_proxy, "nobody", "x.test"), 1);
    EXPECT_EQ(tessivo_core_update_auth_info(0, lc.main_proxy, "1001", "x.test"), 1);
    EXPECT_EQ(tessivo_credential_count(), before + 1);
}

TEST(Authentication, ARefusedRetryFailsTheCall) {
    WholeLine line(account("1001", "1001"));
    TessivoCore& lc = line.line(0);
    tessivo_call call{};
    call.lc = &lc;
    call.proxy = lc.main_proxy;
    sua_event* event = nullptr;
    sua_event_new(&event, SUA_CALL_REQUESTFAILURE);
    event->cid = 77;  // a call the layer does not know
    event->tid = 78;
    event->response = answer("WWW-Authenticate: Digest realm=\"a.test\", nonce=\"1\"\r\n");
    EXPECT_EQ(tessivo_call_authentication_required(&lc, &call, event), -1);
    EXPECT_EQ(call.auth_failed, 1);
    call.proxy = nullptr;
    EXPECT_EQ(tessivo_call_authentication_required(&lc, &call, event), -1);
    sua_event_release(event);
}

}  // namespace
