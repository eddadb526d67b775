// Feature codes and the internal phone book: which keys make which command, which act on
// the line at once, and which call another line of the unit.
#include <string>

#include "callmgr/dialplan_help.h"
#include "line_fixture.h"
#include "phonecore/proxy_config.h"
#include "sipcore/list.h"

namespace {

using dialplantest::LineFixture;
namespace flash = callmgr::flash;

class FeatureCodesTest : public LineFixture {};

TEST_F(FeatureCodesTest, KeysMatchTheirRowAndMakeTheCommand) {
    struct Case {
        const char* keys;
        int key;  // the key that triggered the check (20: the timer expired)
        int result;
        const char* command;  // "" when none
        int flags;            // one-shot bits afterwards
        int callWaiting;
    };
    const Case cases[] = {
        {"*21*12345#", 11, 1, "call *21*12345#", 0, 0},
        {"#21#", 11, 1, "call #21#", 0, 0},
        {"*31#0123#", 11, 1, "call *31#0123", FXS_ONE_SHOT_CID_DISPLAY, 0},
        {"*31*0123#", 11, 1, "call *31*0123", FXS_ONE_SHOT_CID_HIDDEN, 0},
        {"*43#", 11, 0, "", 0, 1},
        {"#43#", 11, 0, "", 0, 0},
        {"*33#", 11, 0, "", FXS_MCID_REQUESTED, 0},
        {"*52*0301234#", 11, 1, "call *52*0301234", 0, 0},
        {"*#21#", 11, 1, "call *#21#", 0, 0},
        // Without '#' only when the inter-digit timer expires.
        {"*21*123", 3, 0, "", 0, 0},
        {"*21*123", 20, 1, "call *21*123", 0, 0},
        {"*55*0730", 0, 0, "", 0, 0},
        {"*55*0730", 20, 1, "call *55*0730", 0, 0},
        {"*55*0730#", 11, 1, "call *55*0730", 0, 0},
        {"*55*07300#", 11, 0, "", 0, 0},  // longer than the row allows
        // Rows in order: "*31#" comes before "**"; "**5" can only be "**".
        {"**5", 5, 0, "", 0, 0},
        {"**5", 20, 1, "call **5", 0, 0},
        {"*31#", 11, 0, "", 0, 0},
        {"*", 10, 0, "", 0, 0},
        {"123#", 11, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " key " + std::to_string(c.key));
        ResetLineState(0);
        TessivoCore* lc = dial(0, c.keys);
        lc->fxsfeatureFlags = 0;
        lc->call_waiting = c.keys == std::string("#43#") ? 1 : 0;
        char command[DIALPLAN_COMMAND_SIZE] = "";
        testing::internal::CaptureStdout();
        EXPECT_EQ(MatchFeatureCode(lc, c.key, 1, command), c.result);
        testing::internal::GetCapturedStdout();
        EXPECT_STREQ(command, c.command);
        EXPECT_EQ(lc->fxsfeatureFlags, c.flags);
        EXPECT_EQ(lc->call_waiting, c.callWaiting);
        EXPECT_EQ(GetSessionState(0, 1), c.result == 1 ? SS_STATE_CALLOUT : SS_STATE_IDLE);
    }
}

TEST_F(FeatureCodesTest, TheTableHasItsRowsInScanOrder) {
    int count = 0;
    const qlx_numbering_plan* table = qlx_numbering_plan_table(&count);
    ASSERT_EQ(count, 27);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(table[i].prefix);
        EXPECT_EQ(table[i].prefix_length, std::strlen(table[i].prefix));
        EXPECT_GE(table[i].max_length, table[i].prefix_length);
    }
    EXPECT_STREQ(table[19].prefix, "**");
    EXPECT_STREQ(table[26].description, "Disable Interception service");
}

TEST_F(FeatureCodesTest, CallsToTheOtherLineOfTheUnit) {
    // The keys ** N * address line N - 1, never the line they are dialled on.
    EXPECT_EQ(qlx_checkInternalPhoneBook(dial(0, "**2*")), 1);
    EXPECT_EQ(qlx_checkInternalPhoneBook(dial(0, "**1*")), 0);
    EXPECT_EQ(qlx_checkInternalPhoneBook(dial(1, "**1*")), 1);
    EXPECT_EQ(qlx_checkInternalPhoneBook(dial(0, "**2")), 0);
    EXPECT_EQ(qlx_checkInternalPhoneBook(dial(0, "**3*")), 0);

    // With the lookup switched on, the number of another line's account calls that line,
    // rewritten to the form the command interpreter takes.
    flash::writeText(flash::user, "1002", 1, 0);
    flash::writeText(flash::user, "", 1, 1);
    flash::writeText(flash::auth_id, "auth1002b", 1, 1);
    tessivo_proxy_config mainConfig{};
    mainConfig.index = 0;
    tessivo_proxy_config backupConfig{};
    backupConfig.index = 1;
    sipc_list_insert_at(&ports[1].proxies, &mainConfig, -1);
    sipc_list_insert_at(&ports[1].proxies, &backupConfig, -1);

    EXPECT_EQ(qlx_checkInternalPhoneBook(dial(0, "1002")), 0);  // lookup off
    flash::write(flash::rfc_flags, 0x40);
    TessivoCore* lc = dial(0, "1002");
    EXPECT_EQ(qlx_checkInternalPhoneBook(lc), 1);
    EXPECT_STREQ(lc->dial_code, "..2.");
    EXPECT_EQ(lc->dial_code_len, 4);
    lc = dial(0, "auth1002b");
    EXPECT_EQ(qlx_checkInternalPhoneBook(lc), 1);
    EXPECT_STREQ(lc->dial_code, "..2.");
    EXPECT_EQ(qlx_checkInternalPhoneBook(dial(0, "1003")), 0);
    EXPECT_EQ(qlx_checkInternalPhoneBook(dial(1, "1002")), 0);  // its own account
    sipc_list_clear_with(&ports[1].proxies, nullptr);
}

}  // namespace
