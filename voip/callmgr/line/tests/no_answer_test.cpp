// Forwarding on no answer, also of the calls the unit's FXO port hands to a line, and how
// those calls are known.
#include <gmock/gmock.h>

#include "callmgr/fxo_calls.h"
#include "line_fixture.h"
#include "sua_dialog.h"

namespace {

using linefake::callControl;
using linetest::LineTest;
using linetest::SuaDialog;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::chrono_literals;
namespace flash = callmgr::flash;

class NoAnswerTest : public LineTest {
  protected:
    void SetUp() override {
        LineTest::SetUp();
        std::snprintf(ports[0].bound_voip_ipaddress, sizeof ports[0].bound_voip_ipaddress,
                      "192.0.2.1");
    }
    // A unit of one FXS line and `fxo` FXO ports after it.
    void withFxoPorts(int fxo) {
        // The counts must be in the environment before the reset and the feature read that follow.
        setenv("VOICE_FXS", "1", 1);
        setenv("VOICE_FXO", std::to_string(fxo).c_str(), 1);
        voicesim_reset();
        vnh_GetVoIPFeature();
    }
    void check(int chid = 0) { qlx_tessivo_NoAnswerCheck(&ports[chid], chid); }
    // System state, session state and the port's ringing flag are set together, as the check is to
    // find them on a ringing line. The default `did` of -1 belongs to no dialog made here, so such
    // a call counts as the line's own.
    tessivo_call* ringing(int ssid, int did = -1) {
        SetSysState(0, SYS_STATE_RINGING);
        tessivo_call* call = giveCall(0, ssid, LCStateRinging, SS_STATE_CALLIN);
        call->did = did;
        ports[0].ringing[ssid] = 1;
        return call;
    }
};

TEST_F(NoAnswerTest, ForwardsOnceTheLineRangLongerThanItsTime) {
    flash::write(flash::cfna_enable, 1, 0);
    flash::writeText(flash::cfna_number, "0301234", 0);
    flash::write(flash::cfna_time, 20, 0);
    ringing(0);
    // The time is in seconds and must be exceeded: at exactly 20000 ms nothing happens, at 20001
    // ms the call is redirected.
    advance(20000ms);
    check();
    EXPECT_THAT(callControl().calls, IsEmpty());
    advance(1ms);
    check();
    EXPECT_THAT(callControl().calls, ElementsAre("redirect 0 sip:0301234@registrar.example"));
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_IDLE);
    EXPECT_EQ(ports[0].ringing[0], 0);
    EXPECT_EQ(GetSysState(0), SYS_STATE_IDLE);
    EXPECT_THAT(journal("vnh_StopCid"), ElementsAre("\"chid\":0,\"mode\":2"));
    // Once forwarded, the call is not looked at again.
    check();
    EXPECT_EQ(callControl().calls.size(), 1u);
}

TEST_F(NoAnswerTest, AWaitingCallIsForwardedAndTheLineStaysInItsCall) {
    flash::write(flash::cfna_enable, 1, 0);
    flash::writeText(flash::cfna_number, "2000", 0);
    // Session 0 talks while session 1 rings. No time is written here, and 1 ms of ringing is
    // already enough.
    connected(0, 0);
    giveCall(0, 1, LCStateRinging, SS_STATE_CALLIN);
    advance(1ms);
    check();
    EXPECT_THAT(callControl().calls, ElementsAre("redirect 1 sip:2000@registrar.example"));
    EXPECT_EQ(GetSysState(0), SYS_STATE_CONNECT);
}

TEST_F(NoAnswerTest, NothingWithoutForwardingOrANumber) {
    ringing(0);
    advance(60000ms);
    // The first check runs with forwarding off, the second with it on but no number stored; after
    // 60 s of ringing both leave the call alone.
    check();
    flash::write(flash::cfna_enable, 1, 0);
    check();
    EXPECT_THAT(callControl().calls, IsEmpty());
    EXPECT_EQ(GetSysState(0), SYS_STATE_RINGING);
}

TEST_F(NoAnswerTest, FxoPortOfAUri) {
    withFxoPorts(2);
    const struct {
        const char* uri;
        int port;
    } cases[] = {
        {"<sip:fxo1_to_fxs@192.0.2.1>", 1},   {"sip:fxo0_to_fxs@192.0.2.1:5060", 0},
        {"<sip:fxo1_to_fxs@192.0.2.9>", -1},  // not the unit's address
        {"<sip:fxo2_to_fxs@192.0.2.1>", -1},  // the unit has two FXO ports
        {"<sip:fxo99_to_fxs@192.0.2.1>", -1}, {"<sip:fxo4294967297_to_fxs@192.0.2.1>", -1},
        {"<sip:fxo-1_to_fxs@192.0.2.1>", -1}, {"<sip:fxo_to_fxs@192.0.2.1>", -1},
        {"<sip:fxo1_to_fxsx@192.0.2.1>", -1}, {"<sip:1000@192.0.2.1>", -1},
    };
    for (const auto& c : cases) {
        sipc_name_addr* uri = nullptr;
        ASSERT_EQ(sipc_name_addr_create(&uri), 0);
        ASSERT_EQ(sipc_name_addr_parse_text(uri, c.uri), 0) << c.uri;
        EXPECT_EQ(qlx_fxo_to_fxs_port_from_uri(uri), c.port) << c.uri;
        sipc_name_addr_destroy(uri);
    }
    EXPECT_EQ(qlx_fxo_to_fxs_port_from_uri(nullptr), -1);
}

TEST_F(NoAnswerTest, FxoPortOfACallByItsDialog) {
    withFxoPorts(1);
    // The dialog is found by its id only while this object lives; ids 0 and 18 match nothing, and
    // 17 leads to the local URI with fxo0.
    SuaDialog dialog(17, "<sip:fxo0_to_fxs@192.0.2.1>", "<sip:100@192.0.2.1>");
    tessivo_call call{};
    EXPECT_EQ(qlx_call_fxo_to_fxs_port(nullptr), -1);
    call.did = 0;
    EXPECT_EQ(qlx_call_fxo_to_fxs_port(&call), -1);
    call.did = 18;
    EXPECT_EQ(qlx_call_fxo_to_fxs_port(&call), -1);
    call.did = 17;
    EXPECT_EQ(qlx_call_fxo_to_fxs_port(&call), 0);
}

TEST_F(NoAnswerTest, CallsFromTheFxoPortFollowThePortsOwnRecord) {
    withFxoPorts(1);
    g_app_config.fxo_redial = 1;
    SuaDialog dialog(21, "<sip:fxo0_to_fxs@192.0.2.1>", "<sip:100@192.0.2.1>");
    // The FXS line forwards after 5 s; the FXO port's record (record 1) after 10 s.
    flash::write(flash::cfna_enable, 1, 0);
    flash::writeText(flash::cfna_number, "2000", 0);
    flash::write(flash::cfna_time, 5, 0);
    flash::write(flash::cfna_enable, 1, 1);
    flash::write(flash::cfna_time, 10, 1);
    ringing(0, 21);
    // At 6 s the line's 5 s are over but the port's 10 s are not; the next step makes it 11 s.
    advance(6000ms);
    check();
    EXPECT_THAT(callControl().calls, IsEmpty());
    advance(5000ms);
    check();
    EXPECT_THAT(callControl().calls, ElementsAre("redirect 0 sip:fxo_redial@127.0.0.1"));

    // Another value of the port's switch forwards to the port's own number.
    callControl().calls.clear();
    // The port's 10 s still stand, hence the 11 s wait.
    flash::write(flash::cfna_enable, 2, 1);
    flash::writeText(flash::cfna_number, "0700", 1);
    ringing(0, 21);
    advance(11000ms);
    check();
    EXPECT_THAT(callControl().calls, ElementsAre("redirect 0 sip:0700@registrar.example"));

    // With the switch off the call is the line's own.
    callControl().calls.clear();
    g_app_config.fxo_redial = 0;
    ringing(0, 21);
    // 6 s now suffice, since the line's 5 s and its number 2000 apply again.
    advance(6000ms);
    check();
    EXPECT_THAT(callControl().calls, ElementsAre("redirect 0 sip:2000@registrar.example"));
}

}  // namespace
