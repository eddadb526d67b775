// Fax and modem detection during a call: the re-INVITEs that move the call to fax or modem
// transport and back to voice.
#include <gmock/gmock.h>

#include "callmgr/fax_events.h"
#include "line_fixture.h"

namespace {

using linefake::callControl;
using linetest::LineTest;
using testing::ElementsAre;
using testing::IsEmpty;

class FaxEventsTest : public LineTest {
  protected:
    void check(int chid = 0) { CheckFaxOnCall(&ports[chid]); }
};

TEST_F(FaxEventsTest, FaxToneSwitchesToFaxAndItsEndBackToVoice) {
    connected(0, 0);
    check();
    EXPECT_THAT(callControl().calls, IsEmpty());
    voice("fax 0 1 0x10001e");
    check();
    EXPECT_THAT(callControl().calls, ElementsAre("fax 0 6"));
    EXPECT_EQ(calls[0][0].fax_state, FAX_RUN2);
    // The fax goes on until the DSP reports its end.
    check();
    voice("faxend 0");
    check();
    EXPECT_THAT(callControl().calls, ElementsAre("fax 0 6", "voice 0"));
    EXPECT_EQ(calls[0][0].fax_state, FAX_IDLE);
    const auto reads = journal("vnh_GetFaxModemEvent");
    EXPECT_EQ(reads.back(), "\"chid\":0,\"clear\":1");
}

TEST_F(FaxEventsTest, ModemFirstThenFaxWithT38) {
    connected(0, 0);
    voice("fax 0 3");
    check();
    EXPECT_EQ(calls[0][0].fax_state, MODEM_RUN);
    voice("fax 0 5");
    check();
    EXPECT_THAT(callControl().calls, ElementsAre("fax 0 7", "fax 0 6"));
    EXPECT_EQ(calls[0][0].fax_state, FAX_RUN2);
}

TEST_F(FaxEventsTest, WithoutT38AFaxNeverGoesBackToVoiceHereNorLeavesModem) {
    ports[0].t38_enabled = 0;
    connected(0, 0);
    voice("fax 0 3");
    check();
    voice("fax 0 5");
    check();
    EXPECT_EQ(calls[0][0].fax_state, MODEM_RUN);
    calls[0][0].fax_state = FAX_RUN2;
    voice("faxend 0");
    check();
    EXPECT_EQ(calls[0][0].fax_state, FAX_RUN2);
    EXPECT_THAT(callControl().calls, ElementsAre("fax 0 7"));
}

TEST_F(FaxEventsTest, OnlyTheConnectedCallThatOwnsTheVoicePathAndCarriesNoVoiceBandData) {
    // The second call has the voice path: the fax is its own.
    connected(0, 1);
    giveCall(0, 0, LCStateHeld, SS_STATE_CALLOUT_TALK);
    voice("fax 0 2");
    check();
    EXPECT_THAT(callControl().calls, ElementsAre("fax 1 6"));
    EXPECT_EQ(calls[0][0].fax_state, FAX_IDLE);

    // Voice-band data keeps the media; other states and calls not connected do nothing.
    callControl().calls.clear();
    calls[0][1].fax_state = FAX_IDLE;
    calls[0][1].audio.vbd_enabled = 1;
    voice("fax 0 1");
    check();
    calls[0][1].audio.vbd_enabled = 0;
    calls[0][1].state = LCStateHoldPending;
    voice("fax 0 1");
    check();
    calls[0][1].state = LCStateConnected;
    SetSysStateLedOnly(0, SYS_STATE_TWO_CALLS);
    voice("fax 0 1");
    check();
    EXPECT_THAT(callControl().calls, IsEmpty());
}

TEST_F(FaxEventsTest, NoActiveSessionIsOnlyLogged) {
    SetSysStateLedOnly(0, SYS_STATE_CONNECT);
    qlx_debug_mask = 4;
    check();
    EXPECT_THAT(warnings(), ElementsAre("CheckFaxOnCall: no active session!?\\n\""));
}

}  // namespace
