// A line core built from the configuration: its DSP set-up in the voice journal, the
// settings it copies, and the NAT address and Contact that name the port the line listens
// on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "callmgr/line_state.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/proxy_config.h"
#include "phonecore/sdp_context.h"
#include "phonecore_testing/whole_line.h"
#include "sipua/sua_events.h"

namespace {

using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;
using phonecore::testing::withSettings;
using testing::HasSubstr;
using namespace std::chrono_literals;

// The journal entries of a call, from the call's name on ("\"call\":\"vnh_X\",...").
std::vector<std::string> entries(const WholeLine& line, const std::string& call) {
    // Whatever the journal puts before the call's name is cut off and the brace put back, so the
    // expected texts hold only the call and its arguments.
    std::vector<std::string> found;
    for (const std::string& entry : line.voiceCalls(call))
        found.push_back("{" + entry.substr(entry.find("\"call\"")));
    return found;
}

// The whole list is compared, so a repeated or additional call fails too, and an empty list means
// that the call must not be made at all.
struct DspCase {
    const char* name;
    std::vector<std::string> settings;
    const char* call;
    // The entries of that call, in order.
    std::vector<std::string> expected;
};

// GoogleTest finds this overload by argument type and prints the case's name in its messages
// instead of the raw members.
void PrintTo(const DspCase& c, std::ostream* os) {
    *os << c.name;
}

class DspSetUp : public testing::TestWithParam<DspCase> {};

TEST_P(DspSetUp, CallsTheVoiceLibraryAsTheLineRecordSays) {
    const DspCase& c = GetParam();
    // Building the line runs the DSP set-up with these settings, so the journal is complete
    // afterwards and nothing else has to be triggered.
    WholeLine line(withSettings(c.settings));
    EXPECT_EQ(entries(line, c.call), c.expected);
}

// Beginning shared by the two DTMF caller ID cases below; each adds its own digits.
const std::string kCid = "{\"call\":\"vnh_SetDtmfCidParam\",\"chid\":0,";

// Cases worth tracing: flags 0x000C are 0x0004 plus 0x0008, and the second bit changes the digits
// from 13, 14, 11 to 12, 12, 15. Cadence 2 takes 400 and 200 from the tables, while 8 and the
// out-of-range 40 both give 2000 and 4000. With vad_arg4_set=0 the configured 9 is replaced by 1,
// but vad_arg7 passes as -3, once for each sid. The last argument builds the test names, so case
// names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    LineRecord, DspSetUp,
    testing::Values(
        DspCase{"DtmfCallerIdWithEndDigitBit",
                {"line0.caller_id_flags=0x000C"},
                "vnh_SetDtmfCidParam",
                {kCid + "\"start_digit\":12,\"end_digit\":12,\"alert\":15,\"on_ms\":80,"
                        "\"off_ms\":80,\"before_ms\":300,\"after_ms\":300}"}},
        DspCase{"DtmfCallerIdDigits",
                {"line0.caller_id_flags=0x0004", "line0.caller_id_digits=9"},
                "vnh_SetDtmfCidParam",
                {kCid + "\"start_digit\":13,\"end_digit\":14,\"alert\":11,\"on_ms\":80,"
                        "\"off_ms\":80,\"before_ms\":300,\"after_ms\":300}"}},
        DspCase{"FskCallerIdArea",
                {"line0.caller_id_flags=0x0001"},
                "vnh_SetFskArea",
                {"{\"call\":\"vnh_SetFskArea\",\"chid\":0,\"area\":257}"}},
        DspCase{
            "BuiltInCadence",
            {"ring_cadence=8"},
            "vnh_SetSlicRingCadence",
            {"{\"call\":\"vnh_SetSlicRingCadence\",\"chid\":0,\"on_ms\":2000,\"off_ms\":4000}"}},
        DspCase{"CadenceFromTheTables",
                {"ring_cadence=2", "ring_on_ms[2]=400", "ring_off_ms[2]=200"},
                "vnh_SetSlicRingCadence",
                {"{\"call\":\"vnh_SetSlicRingCadence\",\"chid\":0,\"on_ms\":400,\"off_ms\":200}"}},
        DspCase{
            "CadenceIndexPastTheTables",
            {"ring_cadence=40"},
            "vnh_SetSlicRingCadence",
            {"{\"call\":\"vnh_SetSlicRingCadence\",\"chid\":0,\"on_ms\":2000,\"off_ms\":4000}"}},
        DspCase{"VadArgument4ForcedWhenNotSet",
                {"line0.vad_arg4_set=0", "line0.vad_arg4=9", "line0.vad_arg7=-3"},
                "vnh_SetThresholdVadCng",
                {"{\"call\":\"vnh_SetThresholdVadCng\",\"chid\":0,\"sid\":0,\"vad_arg3\":0,"
                 "\"vad_arg4\":1,\"vad_arg5\":0,\"vad_arg6\":0,\"vad_arg7\":-3}",
                 "{\"call\":\"vnh_SetThresholdVadCng\",\"chid\":0,\"sid\":1,\"vad_arg3\":0,"
                 "\"vad_arg4\":1,\"vad_arg5\":0,\"vad_arg6\":0,\"vad_arg7\":-3}"}},
        DspCase{"EchoTailMode1",
                {"line0.echo_tail_mode=1", "line0.echo_tail_length=64"},
                "vnh_SetEchoTail",
                {"{\"call\":\"vnh_SetEchoTail\",\"chid\":0,\"tail_ms\":64,\"nlp\":1,"
                 "\"nlp_attack\":5,\"nlp_release\":5,\"reserved\":0}"}},
        DspCase{"EchoTailOtherModeSetsNothing", {"line0.echo_tail_mode=2"}, "vnh_SetEchoTail", {}}),
    [](const testing::TestParamInfo<DspCase>& info) { return std::string(info.param.name); });

TEST(CoreInit, RedundancyNeedsAPrimaryAndADynamicType) {
    struct Row {
        int red, primary;
        int redPt, primaryPt;
    };
    // Redundancy types 96 to 127 are accepted with a primary, 0 included; 95 and 128 lie just
    // outside, and a primary of 0xFF counts as none. A refusal resets both fields, the primary to
    // -1 because 0 is a valid primary, as the first row shows.
    for (const Row& row : {Row{127, 0, 127, 0}, Row{100, 0xFF, 0, -1}, Row{95, 8, 0, -1},
                           Row{128, 8, 0, -1}, Row{96, 8, 96, 8}}) {
        WholeLine line(withSettings({"line0.red_pt=" + std::to_string(row.red),
                                     "line0.red_primary_pt=" + std::to_string(row.primary)}));
        EXPECT_EQ(line.line(0).red_pt, row.redPt) << row.red << "/" << row.primary;
        EXPECT_EQ(line.line(0).red_primary_pt, row.primaryPt) << row.red << "/" << row.primary;
    }
}

TEST(CoreInit, ContactNamesTheAddressAndPortTheLineListensOn) {
    WholeLine line(withSettings({"line0.proxy0.enable=1", "line0.proxy0.host=192.0.2.9",
                                 "line0.proxy0.port=5060", "line0.proxy0.user=1001",
                                 "line0.proxy0.display_name=Desk"}));
    // The proxy's port is 5060, so a line listening there too could not show whether the Contact
    // names its own port or the proxy's.
    ASSERT_NE(line.sipPort(), 5060);
    EXPECT_EQ(line.line(0).nat_port, line.sipPort());
    // Checked with ASSERT because the next step reads through the pointer.
    ASSERT_NE(line.line(0).main_proxy, nullptr);
    EXPECT_EQ(std::string(line.line(0).main_proxy->contact),
              "\"Desk\" <sip:1001@127.0.0.1:" + std::to_string(line.sipPort()) + ">");
}

TEST(CoreInit, NatAddressStaysOnlyWithStun) {
    for (const bool stun : {false, true}) {
        WholeLine line(withSettings(
            {stun ? "line0.stun_enable=1" : "line0.stun_enable=0", "line0.stun_option=1"}));
        TessivoCore& lc = line.line(0);
        // With or without STUN the line starts with an address; it is the call below that drops it
        // when STUN is off, leaving null, so code running after it must allow for a missing
        // address.
        ASSERT_NE(lc.nat_address, nullptr);
        EXPECT_EQ(std::string(lc.nat_address), "127.0.0.1");
        EXPECT_EQ(tessivo_core_set_use_info_for_stun(&lc), 0);
        EXPECT_EQ(lc.nat_address != nullptr, stun);
        EXPECT_EQ(lc.use_nat_address, stun ? 1 : 0);
    }
}

TEST(CoreInit, CopiesTheLineSettings) {
    // Two settings are packed: of rfc2833_pt=0x1165 only the low byte 0x65, which is 101, becomes
    // the payload type, and dial_timer=0x35 gives a short timer of 5, its last hex digit.
    WholeLine line(withSettings(
        {"line0.dtmf_mode=1", "line0.rfc2833_pt=0x1165", "line0.vbd_enable=1", "line0.vbd_pt=99",
         "line0.vbd_codec=8", "line0.call_waiting=1", "line0.t38_enable=1", "line0.t38_port=4000",
         "rfc_flags=0x2000000", "no_answer_time=25", "dial_timer=0x35"}));
    const TessivoCore& lc = line.line(0);
    EXPECT_EQ(lc.dtmf_mode, 1);
    EXPECT_EQ(lc.dtmf_pt, 0x65);
    EXPECT_EQ(lc.vbd_pt, 99);
    EXPECT_EQ(lc.vbd_codec, 8);
    EXPECT_EQ(lc.call_waiting, 1);
    EXPECT_EQ(lc.t38_enabled, 1);
    EXPECT_EQ(lc.t38_port, 4000);
    EXPECT_EQ(lc.ipv6, 1);
    EXPECT_EQ(lc.no_answer_time, 25);
    EXPECT_EQ(lc.dial_short_timer, 5);
    // Neither this limit nor the hotline timeout is among the settings above; 15 is the number of
    // entries the call log keeps.
    EXPECT_EQ(lc.max_call_logs, 15);
    EXPECT_EQ(lc.hotline_timeout, 5);
}

// The telephone-event payload type the line offers: a dynamic one as set, else the usual 101
// (0 and static types clash with codecs: 0 is PCMU).
TEST(CoreInit, TelephoneEventsTakeADynamicPayloadType) {
    // Both ends of the dynamic range are tried: 96 and 127 are kept, while 128, the static 8, 0
    // and a missing setting all give 101.
    const struct {
        const char* setting;  // null: not set
        int expected;
    } rows[] = {{nullptr, 101},
                {"line0.rfc2833_pt=0", 101},
                {"line0.rfc2833_pt=8", 101},
                {"line0.rfc2833_pt=96", 96},
                {"line0.rfc2833_pt=127", 127},
                {"line0.rfc2833_pt=128", 101}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setting != nullptr ? row.setting : "unset");
        // A null setting must become an empty list and not an empty string, so that the line sees
        // no setting at all.
        WholeLine line(withSettings(row.setting != nullptr ? std::vector<std::string>{row.setting}
                                                           : std::vector<std::string>{}));
        EXPECT_EQ(line.line(0).dtmf_pt, row.expected);
    }
}

// A call between the unit's own lines with T.38 on and no telephone-event payload type set:
// the offer named telephone events on payload type 0, PCMU's ("m=audio 7000 RTP/AVP 0 8 0"),
// and now names them on 101, and the far line takes the call.
TEST(CoreInit, ACallBetweenTheLinesWithoutAnEventPayloadTypeOffersEventsOn101) {
    WholeLineOptions options;
    options.lines = 2;
    for (const std::string name : {"line0", "line1"}) {
        // The two lines run side by side in one unit, so each needs an RTP port of its own; 7000
        // is also the port the offer is checked for.
        options.settings.push_back(name + ".rtp_port=" + (name == "line0" ? "7000" : "7100"));
        options.settings.push_back(name + ".t38_enable=1");
        // PCMU and PCMA; the other codecs the DSP offers off.
        for (int codec = 0; codec < 23; ++codec)
            options.settings.push_back(name + ".codec_order[" + std::to_string(codec) +
                                       "]=" + std::to_string(codec < 2 ? codec : 23));
    }
    // The settings are read while the line is built, so the options have to be complete by now.
    WholeLine line(options);
    TessivoCore& caller = line.line(0);
    TessivoCore& callee = line.line(1);
    // No phone is dialled here, so the dialling state and the active session are set by hand
    // before the invite.
    SetSysState(0, SYS_STATE_DIAL);
    SetActiveSession(0, 0, 1);
    ASSERT_GT(tessivo_core_invite(&caller, 0, line.uri("fxs2").c_str()), 0);
    // Copied before any event is pumped, so the checks see the offer as it was sent, whatever
    // becomes of the call later.
    const std::string offer = caller.call[0]->sdpctx->local_offer_text;
    // Codecs 0 and 1 keep their places and the others are set to 23, which leaves payload types 0
    // and 8, followed by 101 for the events.
    EXPECT_THAT(offer, HasSubstr("m=audio 7000 RTP/AVP 0 8 101\r\n"));
    EXPECT_THAT(offer, HasSubstr("a=rtpmap:101 telephone-event/8000\r\n"));
    // Either outcome ends the wait, so a refusal is reported at once by the check below instead of
    // after a timeout.
    ASSERT_TRUE(line.pumpUntil(
        [&] { return callee.call[0] != nullptr || line.eventCount(SUA_CALL_REQUESTFAILURE) > 0; }));
    ASSERT_NE(callee.call[0], nullptr) << "the far line refused the call";
    ASSERT_EQ(tessivo_core_accept_dialog(&callee, 0, 0), 0);
    // The far line's answer reaches the caller only while events are pumped. The slot is tested
    // for null each time because the call may end during the wait.
    EXPECT_TRUE(line.pumpUntil(
        [&] { return caller.call[0] != nullptr && caller.call[0]->state == LCStateConnected; }));
    // Hanging up is followed by up to two seconds of pumping so that the far line can drop its
    // call before the lines are destroyed. The result is not checked, as this is clean-up and not
    // part of the test.
    tessivo_core_terminate_session(&caller, 0, 0);
    line.pumpUntil([&] { return callee.call[0] == nullptr; }, 2s);
}

}  // namespace
