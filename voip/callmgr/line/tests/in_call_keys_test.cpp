// Keys of a line in a call: the flash and the flash-key window for call waiting, a second
// call, the three-way conference and transfer, the in-call flash code, DTMF, and the
// switch between the two sessions that these share.
#include <gmock/gmock.h>

#include "callmgr/flash_features.h"
#include "line_fixture.h"

namespace {

using linefake::callControl;
using linetest::LineTest;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::chrono_literals;
namespace flash = callmgr::flash;

// Tests write this bit to `flash::rfc_flags` so that a flash acts at once instead of opening the
// key window. `write()` is given the whole word, so a test that writes 0x2 there runs without this
// bit.
constexpr uint32_t kFlashTypeUs = 0x20000000;

// The tests build the call records and line state directly, send keys straight to the key handler,
// then compare the recorded call operations ("hold 0" is the hold of session 0) with the line
// state. The recorded list grows until a test clears it, so tests with several parts clear it
// before each part.
class InCallKeysTest : public LineTest {
  protected:
    // Line 0 talking on session 0 with a second call waiting on session 1.
    void waitingCall() {
        // `connected()` makes session 0 the active one and sets the line state. `giveCall()`
        // touches neither, so the ringing call leaves the line in `SYS_STATE_CONNECT`.
        connected(0, 0);
        giveCall(0, 1, LCStateRinging, SS_STATE_CALLIN);
    }
    // Line 0 with an answered call on each session, session `active` talking.
    void twoCalls(int active = 1) {
        // `connected()` sets `SYS_STATE_CONNECT`, so the two-call state has to be written after
        // it. The held call takes the other session: `active` 1 gives 1 ^ 1 = 0. With the default,
        // "1" in the expected calls is therefore the talking call and "0" the held one.
        connected(0, active);
        giveCall(0, active ^ 1, LCStateHeld, SS_STATE_CALLOUT_TALK);
        SetSysStateLedOnly(0, SYS_STATE_TWO_CALLS);
    }
};

TEST_F(InCallKeysTest, FlashHoldsTheCallForASecondOne) {
    connected(0, 0);
    key(SIGN_FLASH);
    EXPECT_THAT(callControl().calls, ElementsAre("hold 0"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT_EDIT);
    EXPECT_TRUE(running(ports[0].offhook_dialtimeout));
    // A hold or resume still under way refuses the switch.
    callControl().calls.clear();
    ResetLineState(0);
    connected(0, 0);
    // This must follow `connected()`, which rebuilds the record with `LCStateConnected`.
    calls[0][0].state = LCStateHeldByRemote;
    key(SIGN_FLASH);
    EXPECT_THAT(callControl().calls, IsEmpty());
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
}

TEST_F(InCallKeysTest, CallWaitingEuropeFlashOpensTheWindowAndTheKeyChooses) {
    const struct {
        int key;
        std::vector<std::string> calls;
        int state;
    } cases[] = {
        // 2: hold the talking call and answer the waiting one.
        {2, {"hold 0", "answer 1"}, SYS_STATE_CONNECT},
        // 1: end the talking call and answer the waiting one.
        {1, {"end 0", "answer 1"}, SYS_STATE_IDLE},
        // 0: refuse the waiting call.
        {0, {"end 1"}, SYS_STATE_CONNECT},
        // Other keys only close the window.
        {7, {}, SYS_STATE_CONNECT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        callControl().calls.clear();
        ResetLineState(0);
        // The row for key 2 leaves `FXS_CALLS_JOINED` set, and the row for key 1 expects it clear,
        // so the flags start from zero in each row.
        ports[0].fxsfeatureFlags = 0;
        waitingCall();
        // The voice journal keeps the entries of earlier rows. Counting from here limits the tone
        // check to what this row's flash starts.
        const std::size_t from = journalSize();
        key(SIGN_FLASH);
        EXPECT_THAT(callControl().calls, IsEmpty());
        EXPECT_TRUE(ports[0].fxsfeatureFlags & FXS_FLASH_KEY_WINDOW);
        EXPECT_THAT(tones(0, 1, from), ElementsAre("0:12"));
        EXPECT_TRUE(running(ports[0].fxs_flashkeytimeout));
        key(c.key);
        EXPECT_EQ(callControl().calls, c.calls);
        EXPECT_EQ(GetSysState(0), c.state);
        EXPECT_FALSE(ports[0].fxsfeatureFlags & FXS_FLASH_KEY_WINDOW);
        EXPECT_FALSE(running(ports[0].fxs_flashkeytimeout));
        // Key 2 alone keeps both calls up with both answered. Keys 1 and 0 end one of them, and
        // key 7 leaves the second still ringing.
        EXPECT_EQ((ports[0].fxsfeatureFlags & FXS_CALLS_JOINED) != 0, c.key == 2);
    }
}

TEST_F(InCallKeysTest, AKeyAfterTheWindowClosedGoesToTheFarEnd) {
    flash::write(flash::country, 6);
    waitingCall();
    key(SIGN_FLASH);
    // Taken after the flash, so the only stopped tone counted is the one that the window's expiry
    // ends.
    const std::size_t from = journalSize();
    advance(10000ms);
    EXPECT_FALSE(ports[0].fxsfeatureFlags & FXS_FLASH_KEY_WINDOW);
    EXPECT_THAT(tones(0, 0, from), ElementsAre("0:13"));
    // Inside the window 2 would answer the waiting call and 0 would refuse it. Now they are plain
    // DTMF, where digit 0 is sent as 10, star as 11 and hash as 12.
    keys("20*#");
    EXPECT_THAT(callControl().calls,
                ElementsAre("dtmf 0 2", "dtmf 0 10", "dtmf 0 11", "dtmf 0 12"));
}

TEST_F(InCallKeysTest, CallWaitingUsFlashSwitchesAtOnce) {
    flash::write(flash::rfc_flags, kFlashTypeUs);
    waitingCall();
    key(SIGN_FLASH);
    // No second key is needed: the flash alone does what key 2 does in the European window.
    EXPECT_THAT(callControl().calls, ElementsAre("hold 0", "answer 1"));
    EXPECT_TRUE(ports[0].fxsfeatureFlags & FXS_CALLS_JOINED);
}

TEST_F(InCallKeysTest, FlashRelayedAsDtmfWhenTheLineSaysSo) {
    flash::write(flash::rfc_flags, 0x2);
    connected(0, 0);
    key(SIGN_FLASH);
    EXPECT_THAT(callControl().calls, ElementsAre("dtmf 0 19"));
    // The relayed flash must not be stored among the typed digits, which are what the flash code
    // is compared with.
    EXPECT_EQ(ports[0].dial_data_index, 0);
}

TEST_F(InCallKeysTest, TheFlashCodeTypedFirstHoldsTheCall) {
    flash::writeText(flash::flash_code, "55");
    connected(0, 0);
    keys("55");
    // Each key is relayed before the code is compared, so the far end receives the code's digits
    // too. The hold comes after the last one.
    EXPECT_THAT(callControl().calls, ElementsAre("dtmf 0 5", "dtmf 0 5", "hold 0"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_FLASH_DIAL);
    // The code's digits are dropped on a match, so that they do not become the start of the number
    // dialled next.
    EXPECT_EQ(ports[0].dial_data_index, 0);
    EXPECT_TRUE(running(ports[0].offhook_dialtimeout));

    // Anything typed before it makes the code no match.
    callControl().calls.clear();
    ResetLineState(0);
    ResetDialData(&ports[0]);
    connected(0, 0);
    keys("155");
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    // Three DTMF entries and no hold. The comparison covers all that was typed, "155", and not
    // just its tail "55"; a match would have added a fourth entry.
    EXPECT_EQ(callControl().calls.size(), 3u);
}

TEST_F(InCallKeysTest, AFlashCodeWithStarOrHashHoldsTheCall) {
    for (const char* code : {"*5", "#"}) {
        SCOPED_TRACE(code);
        flash::writeText(flash::flash_code, code);
        callControl().calls.clear();
        ResetLineState(0);
        ResetDialData(&ports[0]);
        connected(0, 0);
        keys(code);
        EXPECT_EQ(GetSysState(0), SYS_STATE_FLASH_DIAL);
        // The two codes differ in length, so the number of DTMF entries before the hold differs as
        // well, and only the last entry is compared.
        EXPECT_EQ(callControl().calls.back(), "hold 0");
    }
    flash::writeText(flash::flash_code, "");
}

TEST_F(InCallKeysTest, NoFlashCodeMatchesNothing) {
    connected(0, 0);
    // With no code configured, a single key must not count as a complete match, so the hash goes
    // to the far end like any other key.
    keys("#");
    flash::write(flash::rfc_flags, 0x2);
    key(SIGN_FLASH);
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
    EXPECT_THAT(callControl().calls, ElementsAre("dtmf 0 12", "dtmf 0 19"));
}

TEST_F(InCallKeysTest, TwoCallsFlashKeys) {
    const struct {
        int key;
        // Written to the port's `fxsport_flag` before the keys. 0x8 turns off the conference on
        // key 3 and 0x4 the transfer on key 4; the window still closes, but the calls stay as they
        // are.
        uint32_t portFlags;
        std::vector<std::string> calls;
        int state;
    } cases[] = {
        {0, 0, {"end 0"}, SYS_STATE_CONNECT},
        {1, 0, {"end 1", "resume 0"}, SYS_STATE_CONNECT},
        // The held call is resumed once the hold is confirmed.
        {2, 0, {"hold 1"}, SYS_STATE_TWO_CALLS},
        // The DSP conference resumes the held call as its focus.
        {3, 0, {"resume 0"}, SYS_STATE_IN3WAY},
        {3, 0x8, {}, SYS_STATE_TWO_CALLS},
        {4, 0, {"refer 0 " + callControl().referTo}, SYS_STATE_ATT_TRANSFR_ONHOOK},
        {4, 0x4, {}, SYS_STATE_TWO_CALLS},
        {9, 0, {}, SYS_STATE_TWO_CALLS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " flags " + std::to_string(c.portFlags));
        callControl().calls.clear();
        ResetLineState(0);
        ports[0].fxsfeatureFlags = 0;
        flash::write(flash::fxsport_flag, c.portFlags, 0);
        twoCalls();
        key(SIGN_FLASH);
        // If the window did not open, the next key would not be taken as a choice and the rest of
        // the row would mean nothing, so the test stops here.
        ASSERT_TRUE(ports[0].fxsfeatureFlags & FXS_FLASH_KEY_WINDOW);
        key(c.key);
        EXPECT_EQ(callControl().calls, c.calls);
        EXPECT_EQ(GetSysState(0), c.state);
        EXPECT_FALSE(ports[0].fxsfeatureFlags & FXS_FLASH_KEY_WINDOW);
        EXPECT_FALSE(running(ports[0].fxs_flashkeytimeout));
    }
    EXPECT_EQ(calls[0][0].conf_focus, 0);
}

TEST_F(InCallKeysTest, ConferenceResumesTheHeldCallAsFocusWhenTheDspHasRoom) {
    twoCalls();
    // The event is sent directly, without flash or window, to see its return value: 0 when the
    // conference starts, -1 when it is refused.
    EXPECT_EQ(session_2_session_event(&ports[0], SESSION_CONFERENCE), 0);
    EXPECT_EQ(calls[0][0].conf_focus, 1);
    EXPECT_EQ(share(VOIP_LS_LINE_STATE), 2u);
    const auto checks = journal("vnh_VoipResourceCheck");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "\"chid\":0,\"media\":8,\"result\":1");

    callControl().calls.clear();
    ResetLineState(0);
    twoCalls();
    voice("resources 0 busy");
    EXPECT_EQ(session_2_session_event(&ports[0], SESSION_CONFERENCE), -1);
    EXPECT_EQ(session_2_session_event(&ports[0], SESSION_RESOURCE_CHECK), -1);
    EXPECT_THAT(callControl().calls, IsEmpty());
}

TEST_F(InCallKeysTest, NetworkConferenceHoldsTheCallForTheServer) {
    flash::write(flash::fxsport_flag, 0x10, 0);
    flash::write(flash::rfc_flags, kFlashTypeUs);
    twoCalls();
    key(SIGN_FLASH);
    EXPECT_THAT(callControl().calls, ElementsAre("hold 1"));
    // Without port flag 0x10 the same flash would join the calls locally in `SYS_STATE_IN3WAY`.
    EXPECT_EQ(GetSysState(0), SYS_STATE_SERVER_CONF_HOLD);
}

TEST_F(InCallKeysTest, UsFlashWithTwoCalls) {
    flash::write(flash::rfc_flags, kFlashTypeUs);
    twoCalls();
    key(SIGN_FLASH);
    EXPECT_EQ(GetSysState(0), SYS_STATE_IN3WAY);
    EXPECT_TRUE(ports[0].fxsfeatureFlags & FXS_CALLS_JOINED);

    // The next flash leaves the conference and drops the second party.
    callControl().calls.clear();
    key(SIGN_FLASH);
    EXPECT_THAT(callControl().calls, ElementsAre("end 0"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);

    // State 14 only switches.
    callControl().calls.clear();
    ResetLineState(0);
    twoCalls();
    // Must come after `twoCalls()`, which writes `SYS_STATE_TWO_CALLS`.
    SetSysStateLedOnly(0, SYS_STATE_TWO_CALLS_2);
    key(SIGN_FLASH);
    EXPECT_THAT(callControl().calls, ElementsAre("hold 1"));
    // The held call is not resumed yet: only the hold of session 1 has gone out, and session 0 is
    // marked with this state meanwhile.
    EXPECT_EQ(calls[0][0].state, LCStateRemoteUpdate);
}

TEST_F(InCallKeysTest, ThreeWayFlashKeys) {
    const struct {
        int key;
        std::vector<std::string> calls;
        int state;
    } cases[] = {
        {1, {"end 1", "resume 0"}, SYS_STATE_CONNECT},
        {2, {"hold 1"}, SYS_STATE_TWO_CALLS},
        {0, {"end 0"}, SYS_STATE_CONNECT},
        {5, {}, SYS_STATE_IN3WAY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        callControl().calls.clear();
        ResetLineState(0);
        twoCalls();
        // `twoCalls()` leaves session 0 held, but in a three-way call both parties are connected.
        calls[0][0].state = LCStateConnected;
        SetSysState(0, SYS_STATE_IN3WAY);
        key(SIGN_FLASH);
        key(c.key);
        EXPECT_EQ(callControl().calls, c.calls);
        EXPECT_EQ(GetSysState(0), c.state);
    }
    // No switch by type 1 while the three-way call lasts.
    EXPECT_EQ(session_2_session_event(&ports[0], SESSION_SWITCH_1), -1);
}

TEST_F(InCallKeysTest, FlashWhileTheFxoLineRingsTakesTheFxoCall) {
    connected(1, 0);
    SetSysStateLedOnly(1, SYS_STATE_FXO_RING_IN_CALL);
    // While the FXO line only rings, digits still belong to the call in progress. This is checked
    // before the flash, which changes the line state.
    key(3, 1);
    EXPECT_THAT(callControl().calls, ElementsAre("dtmf 0 3"));
    key(SIGN_FLASH, 1);
    EXPECT_EQ(GetSysState(1), SYS_STATE_FXO_CONNECT);
    // Taking the FXO call leaves the state of session 0 as `connected()` set it.
    EXPECT_EQ(GetSessionState(1, 0), SS_STATE_CALLOUT_TALK);
    EXPECT_THAT(journal("vnh_DaaOffHook"), ElementsAre("\"chid\":1,\"result\":0"));
}

}  // namespace
