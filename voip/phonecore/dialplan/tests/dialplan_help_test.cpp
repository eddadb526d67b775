// The dial-plan helpers: numbers prepared for dialling and turned into URIs, the call
// command, the dial plan's decision, the blind transfer, the star address and one-key and
// abbreviated dialling.
#include <cstring>
#include <string>

#include "callmgr/alarm_clock.h"
#include "callmgr/dial_address.h"
#include "callmgr/dialplan_help.h"
#include "line_fixture.h"
#include "phonecore/proxy_config.h"

namespace {

using dialplantest::LineFixture;
using dialplantest::refers;
namespace flash = callmgr::flash;

class DialPlanHelpTest : public LineFixture {};

TEST_F(DialPlanHelpTest, NumbersGetThePrefixTheReplaceRulesOrTheStarAddress) {
    struct Case {
        const char* map;
        const char* prefix;
        const char* number;
        const char* separator;
        const char* prepared;
    };
    const Case cases[] = {
        // Line prefix 9 and unset-prefix plan 0x.: 8123 takes the prefix, 0123 does not.
        {"<8:0571>xxx|x.", "9", "8123", "*", "98123"},
        {"<8:0571>xxx|x.", "9", "0123", "*", "0123"},
        {"<8:0571>xxx|x.", "", "8123", "*", "0571123"},
        {"1<2:34>x|x.", "", "125", "*", "1345"},
        // A number that is not all digits never gets the prefix.
        {"<8:0571>xxx|x.", "9", "12#", "*", "12#"},
        // The star address wins over a rule that would rewrite the number.
        {"<1:55>x.", "", "192*168*1*20", "*", "sip:192.168.1.20"},
        {"<1:55>x.", "", "192.168.1.20", ".", "sip:192.168.1.20"},
        {"<1:55>x.", "", "192*168", ".", "192*168"},
        {"<1:55>x.", "", "#1*2", "*", "#1*2"},
        {"x.", "9", "sip:alice@example.net", "*", "sip:alice@example.net"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " / " + c.number);
        plan(0, c.map, c.prefix, "0x.");
        char out[DIALPLAN_COMMAND_SIZE] = "";
        ASSERT_EQ(DialPlanPrepareNumber(0, c.number, out, sizeof out, c.separator), 0);
        EXPECT_STREQ(out, c.prepared);
    }
    // Too long for the caller's buffer: refused, not cut.
    char small[6] = "";
    EXPECT_EQ(DialPlanPrepareNumber(0, "0571123", small, sizeof small, "*"), -1);
    // The same buffer in and out still works (and is reported).
    plan(0, "x.", "9", "");
    char same[DIALPLAN_COMMAND_SIZE] = "123";
    testing::internal::CaptureStdout();
    EXPECT_EQ(DialPlanPrepareNumber(0, same, same, sizeof same, "*"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "UNEXPECTED: Src and dest are the same.\n");
    EXPECT_STREQ(same, "9123");
}

TEST_F(DialPlanHelpTest, UrisNameTheProxyInUse) {
    plan(0, "x.");
    flash::writeText(flash::host, "main.example", 0, 0);
    flash::write(flash::port, 5060, 0, 0);
    flash::writeText(flash::host, "backup.example", 0, 1);
    flash::write(flash::port, 5070, 0, 1);
    TessivoCore* lc = &ports[0];
    char uri[DIALPLAN_COMMAND_SIZE];
    ASSERT_EQ(DialPlanNumberToUri(lc, "1002", uri, sizeof uri, "."), 0);
    EXPECT_STREQ(uri, "sip:1002@main.example");
    lc->proxy_index = 1;
    ASSERT_EQ(DialPlanNumberToUri(lc, "1002", uri, sizeof uri, "."), 0);
    EXPECT_STREQ(uri, "sip:1002@backup.example:5070");
    tessivo_proxy_config main{};
    main.index = 0;
    lc->default_proxy = &main;  // the default configuration's block comes first
    ASSERT_EQ(DialPlanNumberToUri(lc, "1002", uri, sizeof uri, "."), 0);
    EXPECT_STREQ(uri, "sip:1002@main.example");
    ASSERT_EQ(DialPlanNumberToUri(lc, "sip:1003@elsewhere", uri, sizeof uri, "."), 0);
    EXPECT_STREQ(uri, "sip:1003@elsewhere");
    lc->default_proxy = nullptr;
    char tight[16] = "1002";
    EXPECT_EQ(DialPlanAddProxyToUri(lc, tight, sizeof tight), -1);
    EXPECT_STREQ(tight, "1002");
}

TEST_F(DialPlanHelpTest, TheCallCommandTakesTheFirstNumberAvailable) {
    plan(0, "x.|*x.");
    flash::writeText(flash::one_key_dial, "0301234", 0, 0, 3);
    flash::writeText(flash::speed_dial_key, "12", 0, 0, 1);
    flash::writeText(flash::speed_dial_number, "0123456", 0, 0, 1);
    flash::writeText(flash::speed_dial_key, "77", 0, 0, 2);  // no number: passed over
    struct Case {
        const char* keys;
        const char* number;
        const char* command;
    };
    const Case cases[] = {
        {"55", "sip:hot@line", "call sip:hot@line"},
        {"3", nullptr, "call 0301234"},
        {"12", nullptr, "call 0123456"},
        {"1", nullptr, "call 1"},
        {"123", nullptr, "call 123"},
        {"77", nullptr, "call 77"},
        {"192*168*1*20", nullptr, "call sip:192.168.1.20"},
        {"*12", nullptr, "call *12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ResetLineState(0);
        TessivoCore* lc = dial(0, c.keys);
        char command[DIALPLAN_COMMAND_SIZE] = "";
        ASSERT_EQ(DialPlanCallNumber(lc, 1, command, c.number), 1);
        EXPECT_STREQ(command, c.command);
        EXPECT_EQ(GetSessionState(0, 1), SS_STATE_CALLOUT);
        EXPECT_EQ(lc->dial_data_index, 0);  // the dial buffers are emptied
        EXPECT_STREQ(lc->dial_data, "");
    }
    EXPECT_STREQ(qlx_abbreviated_dial_lookup(0, "12"), "0123456");
    EXPECT_EQ(qlx_abbreviated_dial_lookup(0, "1"), nullptr);
    EXPECT_EQ(qlx_abbreviated_dial_lookup(0, "77"), nullptr);
    EXPECT_EQ(qlx_abbreviated_dial_lookup(1, "12"), nullptr);
}

TEST_F(DialPlanHelpTest, TheDialPlanDecidesToDialWaitOrRefuse) {
    struct Case {
        const char* map;
        uint32_t flags;
        const char* keys;
        int result;
        const char* command;  // null: the dial buffers stay
        bool timer;
    };
    const Case cases[] = {
        {"12|345", 0, "12", 1, "call 12", false},
        {"12|345", 0, "3", 2, nullptr, false},
        {"12|345", 0, "13", 0, nullptr, false},
        // Full match that could grow: the short timer, or at once with a dot-less rule.
        {"xx|xxx", 0, "12", 2, nullptr, true},
        {"xx|xxx", 0x800, "12", 1, "call 12", false},
        {"xx|x.", 0x800, "12", 1, "call 12", false},
        {"x.", 0x800, "12", 2, nullptr, true},
        // A map that does not compile lets everything through, unless dialling out is off.
        {"1q", 0, "12", 1, nullptr, false},
        {"1q", 0x800000, "12", 0, nullptr, false},
        {"<12:01234567890>x", 0x800000, "123", 0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " / " + c.keys);
        flash::write(flash::rfc_flags, c.flags);
        plan(0, c.map);
        qlx_timerCancel(ports[0].dial_interval_timeout);
        TessivoCore* lc = dial(0, c.keys);
        char command[DIALPLAN_COMMAND_SIZE] = "";
        testing::internal::CaptureStdout();
        EXPECT_EQ(DialPlanTryCallInvite(lc, 0, command), c.result);
        testing::internal::GetCapturedStdout();
        EXPECT_STREQ(command, c.command ? c.command : "");
        EXPECT_STREQ(lc->dial_data, c.command ? "" : c.keys);
        EXPECT_EQ(timerRuns(0), c.timer);
    }
    flash::write(flash::rfc_flags, 0);

    // The digit map switched off: everything may be dialled, nothing is made here.
    plan(0, "12");
    flash::write(flash::digitmap_enable, 0, 0);
    char command[DIALPLAN_COMMAND_SIZE] = "";
    EXPECT_EQ(DialPlanTryCallInvite(dial(0, "999"), 0, command), 1);
    EXPECT_STREQ(command, "");
    EXPECT_EQ(DoDialPlanCheck(dial(0, "999")), 1);
}

TEST_F(DialPlanHelpTest, TheCheckAcceptsFullMatchesOnly) {
    plan(0, "xx|xxx");
    EXPECT_EQ(DoDialPlanCheck(dial(0, "12")), 1);
    EXPECT_EQ(DoDialPlanCheck(dial(0, "123")), 1);
    EXPECT_EQ(DoDialPlanCheck(dial(0, "1")), 0);
    EXPECT_EQ(DoDialPlanCheck(dial(0, "1234")), 0);
    EXPECT_EQ(SecondDialtoneCheck(dial(0, "1")), 0);  // the table stays empty
    flash::write(flash::rfc_flags, 0x800000);
    plan(0, "1q");
    testing::internal::CaptureStdout();
    EXPECT_EQ(DoDialPlanCheck(dial(0, "12")), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "dial plan parsing error and SIP_DIGITMAP_ERROR_DIALOUT_DISABLE\n");
}

TEST_F(DialPlanHelpTest, ABlindTransferSendsTheReferWithTheDialledUri) {
    plan(1, "xxxx");
    flash::writeText(flash::host, "pbx.example", 1, 0);
    flash::write(flash::port, 5062, 1, 0);
    TessivoCore* lc = dial(1, "2001");
    EXPECT_EQ(DialPlanTryTransfer(lc, 0), 1);
    ASSERT_EQ(refers().size(), 1u);
    EXPECT_EQ(refers()[0].chid, 1);
    EXPECT_EQ(refers()[0].ssid, 0);
    EXPECT_EQ(refers()[0].uri, "sip:2001@pbx.example:5062");
    EXPECT_EQ(GetActiveSession(1), 0);  // the voice path goes back to the transferred call
    // No session state for a transfer.
    EXPECT_EQ(GetSessionState(1, 0), SS_STATE_IDLE);
    EXPECT_EQ(GetSessionState(1, 1), SS_STATE_IDLE);
    EXPECT_STREQ(lc->dial_data, "");

    // Without a sender installed the transfer is logged and dropped, nothing crashes.
    dialplan_install_hooks(nullptr);
    EXPECT_EQ(DialPlanTransferDialled(dial(1, "2002"), 1), 1);
    EXPECT_EQ(refers().size(), 1u);
}

TEST_F(DialPlanHelpTest, StarAddresses) {
    struct Case {
        const char* number;
        char separator;
        const char* uri;  // null: refused
    };
    const Case cases[] = {
        {"192*168*1*20", '*', "sip:192.168.1.20"},
        {"192*168*1*20**5062", '*', "sip:192.168.1.20:5062"},
        {"1234*", '*', "sip:1234"},
        {"100**192*168*1*20", '*', "sip:100@192.168.1.20"},
        {"100**192*168*1*20**5062", '*', "sip:100@192.168.1.20:5062"},
        {"192.168.1.20", '.', "sip:192.168.1.20"},
        {"*100", '*', nullptr},
        {"1***2", '*', nullptr},
        {"1**2**3**4", '*', nullptr},
        {"1**2**3*4", '*', nullptr},
        {"#12*3", '*', nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        std::string out(std::strlen(c.number) + 5, '?');  // the room the caller must give
        const int result = tessivoc_star_address_to_uri(c.number, out.data(), c.separator);
        if (c.uri) {
            ASSERT_EQ(result, 0);
            EXPECT_STREQ(out.c_str(), c.uri);
        } else {
            EXPECT_EQ(result, -1);
        }
    }
}

TEST_F(DialPlanHelpTest, OneKeyDialling) {
    flash::writeText(flash::one_key_dial, "0301234", 0, 0, 3);
    // An entry that fills its field to the last byte, without a terminator.
    uint8_t* copy = const_cast<uint8_t*>(flash::copy());
    std::memset(copy + flash::kLineOffset + flash::one_key_dial.offset + 8 * 72, '8', 72);
    char out[ONE_KEY_DIAL_SIZE] = "untouched";
    EXPECT_STREQ(tessivoc_one_key_dial(0, "3", out), "0301234");
    EXPECT_STREQ(out, "0301234");
    const char* full = tessivoc_one_key_dial(0, "8", nullptr);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(std::string(full), std::string(72, '8'));
    std::strcpy(out, "untouched");
    for (const char* text : {"33", "*", "#", "4", ""}) {
        EXPECT_EQ(tessivoc_one_key_dial(0, text, out), nullptr) << text;
    }
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(tessivoc_one_key_dial(1, "3", nullptr), nullptr);
}

}  // namespace
