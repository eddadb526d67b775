// Keys of a dialling line: the dial buffers, the inter-digit timer, the number or feature
// code written as the line's command, the second call and the codes after the in-call
// flash code.
#include <gmock/gmock.h>

#include "line_fixture.h"

namespace {

using linefake::callControl;
using linetest::LineTest;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::chrono_literals;
namespace flash = callmgr::flash;

// A line's digit map as units are given one: four-digit numbers, numbers with a leading 0
// ended by '#', feature codes with a number, and the internal "**N*".
constexpr const char* kMap = "[1-4]xxx|0[1-9]x.#|00x.#|*xx#x.#|#xx#|**x*";

class DigitEditTest : public LineTest {
  protected:
    // Line 0 off hook with dial tone, dialling its first call.
    void offHook() {
        HookAction(&ports[0], HOOK_ACTION_OFF_HOOK, command[0]);
        ASSERT_EQ(GetSysState(0), SYS_STATE_DIAL);
    }
    // Line 0 after the in-call flash code: the call of session 0 held, dial tone on
    // session 1, which has the voice path.
    void afterFlashCode() {
        giveCall(0, 0, LCStateHeld, SS_STATE_CALLOUT_TALK);
        SetActiveSession(0, 1, 1);
        SetSysStateLedOnly(0, SYS_STATE_FLASH_DIAL);
    }
};

TEST_F(DigitEditTest, DialBuffersTakeDigitsStarAndHash) {
    const struct {
        const char* keys;
        const char* data;
        const char* code;
    } cases[] = {
        {"0123456789", "0123456789", "0123456789"},
        {"*21*5#", "*21*5#", ".21.5"},
        {"#", "#", ""},
        // Keys that write no character count in neither buffer.
        {"1FT2", "12", "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ResetDialData(&ports[0]);
        for (const char k : std::string(c.keys)) edit_invite_digit(&ports[0], keyCode(k));
        EXPECT_STREQ(ports[0].dial_data, c.data);
        EXPECT_STREQ(ports[0].dial_code, c.code);
        EXPECT_EQ(ports[0].dial_data_index, static_cast<int>(std::strlen(c.data)));
        EXPECT_EQ(ports[0].dial_code_len, static_cast<int>(std::strlen(c.code)));
    }
}

TEST_F(DigitEditTest, AFullDialBufferTakesTheKeyOverItsLastCharacter) {
    for (int i = 0; i < 99; ++i) edit_invite_digit(&ports[0], 1);
    edit_invite_digit(&ports[0], 7);
    EXPECT_EQ(ports[0].dial_data_index, 99);
    EXPECT_EQ(ports[0].dial_code_len, 99);
    EXPECT_EQ(std::string(ports[0].dial_data), std::string(98, '1') + "7");
    EXPECT_EQ(std::string(ports[0].dial_code), std::string(98, '1') + "7");
}

TEST_F(DigitEditTest, InterDigitTimerDialsWhatWasCollected) {
    // dial_timer 0x13: a 3 s inter-digit timer, and '#' is an ordinary digit. Without a
    // digit map every key passes and only the timer ends the number.
    flash::write(flash::dial_timer, 0x13);
    offHook();
    keys("12#3");
    EXPECT_STREQ(command[0], "");
    EXPECT_STREQ(ports[0].dial_data, "12#3");
    advance(2900ms);
    EXPECT_STREQ(command[0], "");
    advance(100ms);
    EXPECT_STREQ(command[0], "call 12#3");
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_CALLOUT);
    EXPECT_EQ(*line_logic_session(), 0);
}

TEST_F(DigitEditTest, ZeroSecondInterDigitTimerDialsOnTheNextRun) {
    flash::write(flash::dial_timer, 0x10);
    offHook();
    key(5);
    advance(0ms);
    EXPECT_STREQ(command[0], "call 5");
}

TEST_F(DigitEditTest, DigitMapCompletesTheNumber) {
    plan(0, "xxxx|9x.");
    offHook();
    keys("123");
    EXPECT_STREQ(command[0], "");
    EXPECT_THAT(tones(0, 0), ElementsAre("0:12", "0:12", "0:12"));
    EXPECT_FALSE(running(ports[0].offhook_dialtimeout));
    key(4);
    EXPECT_STREQ(command[0], "call 1234");
    EXPECT_EQ(ports[0].dial_data_index, 0);
}

TEST_F(DigitEditTest, ANumberNoRuleCanMatchGivesBusyTone) {
    plan(0, "xxxx");
    offHook();
    keys("1234");  // dialled; the session is now outgoing
    ResetLineState(0);
    command[0][0] = '\0';
    offHook();
    plan(0, "9xxx");
    key(1);
    EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL_ERROR);
    EXPECT_EQ(tones(0, 1).back(), "0:17");
    EXPECT_STREQ(command[0], "");
}

TEST_F(DigitEditTest, HashEndsDialling) {
    plan(0, kMap);
    offHook();
    keys("0123");
    EXPECT_STREQ(command[0], "");
    key(SIGN_SHARP);
    EXPECT_STREQ(command[0], "call 0123#");
}

// Without a digit map the '#' that ends dialling is not part of the number (it went out as
// sip:1002#@...); a number with stars is still an address written with stars.
TEST_F(DigitEditTest, HashEndsDiallingWithoutADigitMapAndIsNotDialled) {
    flash::write(flash::digitmap_enable, 0, 0);
    const struct {
        const char* keys;
        const char* command;
    } rows[] = {{"1002#", "call 1002"}, {"12*34#", "call sip:12.34"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        ResetLineState(0);
        command[0][0] = '\0';
        offHook();
        keys(row.keys);
        EXPECT_STREQ(command[0], row.command);
    }
}

TEST_F(DigitEditTest, HashFirstIsAShortCodeAndFeatureCodesActOrDial) {
    offHook();
    key(SIGN_SHARP);
    EXPECT_THAT(tones(0, 0), ElementsAre("0:12"));
    EXPECT_STREQ(ports[0].dial_data, "#");
    EXPECT_STREQ(ports[0].dial_code, "");

    plan(0, kMap);
    // "*43#" switches call waiting on and dials nothing.
    ResetLineState(0);
    ResetDialData(&ports[0]);
    offHook();
    keys("*43#");
    EXPECT_STREQ(command[0], "");
    EXPECT_EQ(ports[0].call_waiting, 1);
    EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL);

    // "*31#0123#" calls 0123 with the caller ID shown.
    ResetLineState(0);
    ResetDialData(&ports[0]);
    offHook();
    keys("*31#0123#");
    EXPECT_STREQ(command[0], "call *31#0123");
    EXPECT_TRUE(ports[0].fxsfeatureFlags & FXS_ONE_SHOT_CID_DISPLAY);
}

// A code the unit acts on itself is never dialled, even when the digit map would take its
// keys as a number: the confirmation tone, empty dial buffers, and no inter-digit timer
// left to dial them later.
TEST_F(DigitEditTest, ALocalFeatureCodeIsNotDialledWhateverTheMap) {
    const struct {
        const char* map;
        const char* keys;
        int callWaiting;
    } cases[] = {
        {"*xx#|[1-4]xxx", "*43#", 1},
        {"#xx#|[1-4]xxx", "#43#", 0},
        {"*x.#|[1-4]xxx", "*43#", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys + std::string(" with ") + c.map);
        plan(0, c.map);
        ResetLineState(0);
        ResetDialData(&ports[0]);
        command[0][0] = '\0';
        ports[0].call_waiting = 1 - c.callWaiting;
        offHook();
        const std::size_t from = journalSize();
        keys(c.keys);
        EXPECT_STREQ(command[0], "");
        EXPECT_EQ(ports[0].call_waiting, c.callWaiting);
        EXPECT_EQ(ports[0].dial_data_index, 0);
        EXPECT_FALSE(running(ports[0].dial_interval_timeout));
        EXPECT_THAT(tones(0, 1, from), ElementsAre("0:0"));
        // A number may follow; its first key ends the confirmation tone.
        const std::size_t next = journalSize();
        keys("1234");
        EXPECT_STREQ(command[0], "call 1234");
        EXPECT_THAT(tones(0, 0, next), testing::Contains("0:0"));
    }
}

TEST_F(DigitEditTest, TheFirstKeyStopsTheStutterDialTone) {
    g_app_config.stutter_tone = 1;  // the line's proxy is not registered
    plan(0, kMap);
    offHook();
    EXPECT_THAT(tones(0, 1), ElementsAre("0:18"));
    key(1);
    EXPECT_THAT(tones(0, 0), testing::Contains("0:18"));
    g_app_config.stutter_tone = 0;
}

TEST_F(DigitEditTest, TheOtherLineOfTheUnitIsCalledLocally) {
    plan(0, kMap);
    offHook();
    keys("**2*");
    EXPECT_STREQ(command[0], "localcall ..2.");
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_CALLOUT);
}

TEST_F(DigitEditTest, TheSixtyFourthDigitIsNotStoredButDialsTheNumber) {
    plan(0, "x.");
    offHook();
    flash::write(flash::digitmap_enable, 0, 0);  // every digit passes, nothing is dialled
    for (int i = 0; i < 63; ++i) key(i % 10);
    EXPECT_EQ(ports[0].dial_data_index, 63);
    EXPECT_STREQ(command[0], "");
    key(9);
    EXPECT_EQ(std::string(command[0]).size(), 5u + 63u);
}

TEST_F(DigitEditTest, KeysWhileTheFirstInviteIsUnansweredAreIgnored) {
    plan(0, "x.");
    offHook();
    SetSessionState(0, 0, SS_STATE_CALLOUT);
    ports[0].dial_data_index = 1;
    keys("5F#");
    EXPECT_STREQ(command[0], "");
    EXPECT_THAT(callControl().calls, IsEmpty());
    EXPECT_EQ(ports[0].dial_data_index, 0);
}

TEST_F(DigitEditTest, FlashWhileDiallingStartsAgainAndAfterAFailureGivesDialTone) {
    offHook();
    giveCall(0, 0, LCStateRinging, SS_STATE_CALLOUT_TALK);
    keys("12");
    advance(5000ms);
    key(SIGN_FLASH);
    EXPECT_THAT(callControl().calls, ElementsAre("end 0"));
    EXPECT_EQ(ports[0].dial_data_index, 0);
    EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL);
    EXPECT_TRUE(running(ports[0].offhook_dialtimeout));

    SetSysStateLedOnly(0, SYS_STATE_DIAL_ERROR);
    const std::size_t from = journalSize();
    key(3);
    EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL_ERROR);
    key(SIGN_FLASH);
    EXPECT_EQ(GetSysState(0), SYS_STATE_DIAL);
    EXPECT_THAT(tones(0, 1, from), ElementsAre("0:12"));
}

TEST_F(DigitEditTest, SecondCallDialledOnTheIdleSessionAndTheFlashGoesBack) {
    plan(0, "xxx");
    giveCall(0, 0, LCStateHeld, SS_STATE_CALLOUT_TALK);
    SetActiveSession(0, 1, 1);
    SetSysStateLedOnly(0, SYS_STATE_CONNECT_EDIT);
    keys("20");
    EXPECT_STREQ(command[0], "");
    key(1);
    EXPECT_STREQ(command[0], "call 201");
    EXPECT_EQ(session, 1);
    EXPECT_EQ(GetSessionState(0, 1), SS_STATE_CALLOUT);

    // The flash ends the unanswered second call and takes the held one back.
    key(SIGN_FLASH);
    EXPECT_THAT(callControl().calls, ElementsAre("end 1", "resume 0"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    EXPECT_EQ(share(VOIP_LS_LINE_STATE), 1u);
}

TEST_F(DigitEditTest, SecondCallWithHashAsADigitDialsTheCollectedCode) {
    flash::write(flash::dial_timer, 0x10);
    plan(0, "x.");
    giveCall(0, 0, LCStateHeld, SS_STATE_CALLOUT_TALK);
    SetActiveSession(0, 1, 1);
    SetSysStateLedOnly(0, SYS_STATE_CONNECT_EDIT);
    flash::write(flash::digitmap_enable, 0, 0);
    keys("44");
    key(SIGN_SHARP);
    EXPECT_STREQ(command[0], "call 44");
    EXPECT_EQ(session, 1);
}

TEST_F(DigitEditTest, ALocalFeatureCodeDuringASecondCallGoesBackToTheHeldCall) {
    flash::write(flash::dial_timer, 0x10);  // '#' is a digit: the feature codes are checked
    plan(0, "*xx#|x.");
    ports[0].call_waiting = 0;
    giveCall(0, 0, LCStateHeld, SS_STATE_CALLOUT_TALK);
    SetActiveSession(0, 1, 1);
    SetSysStateLedOnly(0, SYS_STATE_CONNECT_EDIT);
    keys("*43#");
    EXPECT_STREQ(command[0], "");
    EXPECT_EQ(ports[0].call_waiting, 1);
    EXPECT_THAT(callControl().calls, ElementsAre("resume 0"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    // Back in the call with nothing left over: the flash code typed now holds it again.
    flash::writeText(flash::flash_code, "#");
    keys("#");
    EXPECT_EQ(GetSysState(0), SYS_STATE_FLASH_DIAL);
    flash::writeText(flash::flash_code, "");
}

TEST_F(DigitEditTest, TheConferenceCodeAfterTheFlashCodeGivesDialToneForTheSecondCall) {
    plan(0, "x.");
    // Codes with '*' and '#' as configured ("*99#") match the keys as dialled.
    for (const char* code : {"99", "*99#", "*9*"}) {
        SCOPED_TRACE(code);
        std::snprintf(g_app_config.ivr_conference, sizeof g_app_config.ivr_conference, "%s", code);
        ResetLineState(0);
        ResetDialData(&ports[0]);
        afterFlashCode();
        keys(code[std::strlen(code) - 1] == '#' ? code : code + std::string("#"));
        EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT_EDIT);
        EXPECT_THAT(tones(0, 1).back(), "1:12");
        EXPECT_EQ(ports[0].dial_data_index, 0);
        EXPECT_STREQ(command[0], "");
        EXPECT_TRUE(running(ports[0].offhook_dialtimeout));
    }
    g_app_config.ivr_conference[0] = '\0';
}

TEST_F(DigitEditTest, AfterTheFlashCodeANumberIsCalledOnTheIdleSession) {
    plan(0, "x.");
    afterFlashCode();
    keys("123#");
    EXPECT_STREQ(command[0], "call 123");
    EXPECT_EQ(session, 1);
}

TEST_F(DigitEditTest, FlashAfterTheFlashCodeTakesTheHeldCallBack) {
    // Nothing dialled yet: the held call is resumed at once.
    afterFlashCode();
    key(SIGN_FLASH);
    EXPECT_THAT(callControl().calls, ElementsAre("resume 0"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);

    // A second call still ringing at its far end ends first.
    callControl().calls.clear();
    afterFlashCode();
    giveCall(0, 1, LCStateRinging, SS_STATE_CALLOUT);
    key(SIGN_FLASH);
    EXPECT_THAT(callControl().calls, ElementsAre("end 1", "resume 0"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
}

TEST_F(DigitEditTest, BlindTransferCodeThenTheTargetGoesOutAsRefer) {
    plan(0, "xxxx");
    sua.ivr_transfer = 1;
    std::snprintf(sua.ivr_blind_transfer, sizeof sua.ivr_blind_transfer, "98");
    afterFlashCode();
    keys("98#");
    EXPECT_EQ(GetSysState(0), SYS_STATE_BLIND_TRANSFER_DIAL);
    // Keys the dial plan waits on leave the held call alone.
    keys("200");
    EXPECT_THAT(callControl().calls, IsEmpty());
    key(1);
    EXPECT_THAT(callControl().calls, ElementsAre("refer 0 sip:2001@registrar.example", "end 0"));
    EXPECT_EQ(session, 0);
    EXPECT_EQ(tones(0, 1).back(), "0:17");
}

TEST_F(DigitEditTest, BlindTransferWithoutADialPlanWaitsForTheEndOfTheNumber) {
    sua.ivr_transfer = 1;
    std::snprintf(sua.ivr_attended_transfer, sizeof sua.ivr_attended_transfer, "97");
    std::snprintf(sua.ivr_blind_transfer, sizeof sua.ivr_blind_transfer, "98");
    afterFlashCode();
    keys("97#");
    EXPECT_EQ(GetSysState(0), SYS_STATE_ATT_TRANSFER_DIAL);
    SetSysStateLedOnly(0, SYS_STATE_BLIND_TRANSFER_DIAL);
    keys("2001");
    EXPECT_THAT(callControl().calls, IsEmpty());
    key(SIGN_SHARP);
    EXPECT_THAT(callControl().calls, ElementsAre("refer 0 sip:2001@registrar.example", "end 0"));
}

TEST_F(DigitEditTest, KeysOfOtherStatesAndUnknownKeysAreIgnored) {
    for (const int state :
         {SYS_STATE_IDLE, SYS_STATE_FXO_CONNECT, SYS_STATE_RINGING, SYS_STATE_ATT_TRANSFR_ONHOOK}) {
        SetSysStateLedOnly(0, state);
        keys("12F#T");
        EXPECT_EQ(GetSysState(0), state);
    }
    SetSysStateLedOnly(0, SYS_STATE_DIAL);
    key(15);
    key(-3);
    EXPECT_EQ(ports[0].dial_data_index, 0);
    EXPECT_STREQ(command[0], "");
    EXPECT_THAT(callControl().calls, IsEmpty());
}

}  // namespace
