// The DSP records of a call slot's media as the voice library receives them, and the
// start, stop and restart of its RTP session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callmgr/config_file.h"
#include "callmgr/line_state_layout.h"
#include "callmgr/line_state_share.h"

#include <filesystem>
#include <fstream>
#include "media_fixture.h"
#include "phonecore/conference_entry.h"
#include "phonecore/local_profile.h"
#include "phonecore/media.h"
#include "voiceapi.h"

namespace {

using phonecore::testing::MediaTest;
using phonecore::testing::TestLine;
using Lines = std::vector<std::string>;

class MediaRecords : public MediaTest {
  protected:
    void TearDown() override {
        app_config_clear();
        MediaTest::TearDown();
    }

    // The records of the slot's call, built without the voice library.
    struct Records {
        vnh_rtp_config_t rtp;
        vnh_rtcp_config_t rtcp;
        vnh_t38_udp_config_t t38Udp;
        vnh_payload_config_t payload;
        vnh_t38_payload_config_t t38Payload;
        // What GetRtpCfgFromSession returned: 0 on success, -1 for a remote address it cannot use.
        int result;
    };
    Records build(TestLine& line, int slot = 0) {
        // Zeroed first, so a field that the function leaves alone reads as 0 and not as leftover
        // stack contents.
        Records r{};
        r.result = GetRtpCfgFromSession(&r.rtp, &r.rtcp, &r.t38Udp, &r.payload, &r.t38Payload,
                                        &line.lc, slot);
        return r;
    }

    // The journal line of `call` among `lines`, or "".
    static std::string entry(const Lines& lines, const std::string& call) {
        // The name is matched with its quotes, so a longer name that starts the same is not taken
        // for it. The first match wins.
        for (const std::string& line : lines) {
            if (line.find("\"call\":\"" + call + "\"") != std::string::npos) return line;
        }
        return "";
    }
};

TEST_F(MediaRecords, StartAndStopOfSessionZeroAsTheVoiceLibrarySeesThem) {
    // Both settings reappear in the journal below: 102 as the two fax/modem types and 1 as the
    // echo canceller's enable.
    configure({"line0.fax_rfc2833_pt=102", "line0.g168_echo_canceller=1"});
    TestLine line({0});
    line.lc.rtcp_interval = 5;
    line.lc.rtcp_arg = 3;
    // Seven different values, so that two swapped fields would show in the payload record.
    line.lc.pt_cfg_a = 1;
    line.lc.pt_cfg_b = 2;
    line.lc.pt_cfg_c = 3;
    line.lc.pt_cfg_d = 4;
    line.lc.pt_cfg_e = 5;
    line.lc.pt_cfg_f = 6;
    line.lc.pt_cfg_g = 7;
    line.lc.max_strict_delay = 1000;
    readyAudio(line);

    ASSERT_EQ(tessivo_core_start_media(&line.lc, 0, nullptr), 0);
    EXPECT_EQ(line.lc.stream_running[0], 1);
    EXPECT_EQ(line.call.state, LCStateConnected);
    // The order counts as well: resource check, echo canceller, the three records, and the session
    // state last. RTCP uses the port above RTP on both sides, 4001 and 7001, and the interval of 5
    // becomes 5000 ms.
    EXPECT_EQ(
        journal(),
        (Lines{
            R"({"call":"vnh_VoipResourceCheck","chid":0,"media":0,"result":1})",
            R"({"call":"vnh_SetG168Lec","chid":0,"enable":1})",
            R"({"call":"vnh_SetRtpConfig","record":{"chid":0,"sid":0,"ipv6":0,"remIp":"198.51.100.7","extIp":"192.0.2.1","remPort":4000,"extPort":7000,"rfc2833_local_pt":101,"rfc2833_remote_pt":101,"faxmodem_local_pt":102,"faxmodem_remote_pt":102,"red_local_pt":0,"red_remote_pt":0,"red_audio_depth":0,"red_rfc2833_depth":0,"dsp_initial_values":1,"init_seqno":0,"init_ssrc":0,"init_timestamp":0}})",
            R"({"call":"vnh_SetRtcpConfig","record":{"chid":0,"sid":0,"ipv6":0,"remIp":"198.51.100.7","extIp":"192.0.2.1","remPort":4001,"extPort":7001,"interval_ms":5000,"arg":3}})",
            R"({"call":"vnh_SetRtpPayloadType","record":{"chid":0,"sid":0,"codec_key":0,"codec_key2":0,"local_pt":0,"remote_pt":0,"vbd_codec":-1,"vbd_local_pt":-1,"vbd_remote_pt":-1,"cfg_a":1,"cfg_b":2,"cfg_c":3,"cfg_d":4,"cfg_e":5,"cfg_f":6,"cfg_g":7,"frames_per_packet":1,"frames_per_packet2":1,"max_strict_delay":1000,"wb_option":0,"enable":1}})",
            R"({"call":"vnh_SetRtpSessionState","chid":0,"sid":0,"state":3})",
        }));

    media_stream_stop_with_dsp(&line.lc, 0);
    EXPECT_EQ(journal(),
              (Lines{R"({"call":"vnh_SetRtpSessionState","chid":0,"sid":0,"state":0})"}));
    // A second stop finds nothing running and calls nothing.
    media_stream_stop_with_dsp(&line.lc, 0);
    EXPECT_EQ(journal(), Lines{});
}

TEST_F(MediaRecords, EachSlotRunsOnItsDspSessionForStartAndStop) {
    // A line has two DSP sessions, and slot 2 shares session 0 with slot 0. The local port follows
    // the session and not the slot: 7000 + 2 x 1 = 7002 for slot 1, but 7000 again for slot 2.
    const struct {
        int slot;
        int sid;
        int extPort;
    } cases[] = {{0, 0, 7000}, {1, 1, 7002}, {2, 0, 7000}};
    for (const auto& c : cases) {
        TestLine line({0}, 0, c.slot);
        readyAudio(line, c.slot);
        ASSERT_EQ(tessivo_core_start_media(&line.lc, c.slot, nullptr), 0) << c.slot;
        const Lines started = journal();
        const std::string rtp = entry(started, "vnh_SetRtpConfig");
        // The comma in the searched text ends the number, so session 1 would not match a 10.
        EXPECT_NE(rtp.find("\"sid\":" + std::to_string(c.sid) + ","), std::string::npos) << rtp;
        EXPECT_NE(rtp.find("\"extPort\":" + std::to_string(c.extPort) + ","), std::string::npos)
            << rtp;
        const std::string session =
            "{\"call\":\"vnh_SetRtpSessionState\",\"chid\":0,\"sid\":" + std::to_string(c.sid) +
            ",\"state\":";
        // The session is switched on after its records have been set, so this must be the last
        // line.
        EXPECT_EQ(started.back(), session + "3}");
        media_stream_stop_with_dsp(&line.lc, c.slot);
        EXPECT_EQ(journal(), Lines{session + "0}"}) << c.slot;
    }
}

TEST_F(MediaRecords, InitialRtpValuesFromTheConfigurationFile) {
    TestLine line({0}, 1, 1);
    readyAudio(line, 1);
    // With rtp_init set, the start values come from g_app_config and dsp_initial_values turns 0;
    // in the start test above it is 1.
    g_app_config.rtp_init = 1;
    g_app_config.seqno = 100;
    g_app_config.ssrc = 5000;
    g_app_config.timestamp = 7;
    const Records r = build(line, 1);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.rtp.dsp_initial_values, 0);
    EXPECT_EQ(r.rtp.init_seqno, 100);
    EXPECT_EQ(r.rtp.init_ssrc, 5003u);  // + 2 x line + session
    EXPECT_EQ(r.rtp.init_timestamp, 7u);
}

TEST_F(MediaRecords, RedundancyDepthsAndTheirAbsenceForT38) {
    TestLine line({0});
    readyAudio(line);
    line.call.audio.red_enabled = 1;
    line.call.audio.red_local_pt = 121;
    line.call.audio.red_remote_pt = 122;
    Records r = build(line);
    EXPECT_EQ(r.rtp.red_local_pt, 121);
    EXPECT_EQ(r.rtp.red_remote_pt, 122);
    // Without red_demo the depths are 2 for audio and 5 for telephone events; with it, the two
    // values of g_app_config replace them.
    EXPECT_EQ(r.rtp.red_audio_depth, 2);
    EXPECT_EQ(r.rtp.red_rfc2833_depth, 5);

    g_app_config.red_demo = 1;
    g_app_config.red_audio = 3;
    g_app_config.red_rfc2833 = 4;
    r = build(line);
    EXPECT_EQ(r.rtp.red_audio_depth, 3);
    EXPECT_EQ(r.rtp.red_rfc2833_depth, 4);

    // The stream still has redundancy enabled and red_demo is still set, but the T.38 codec key
    // overrides both and the fields go back to 0.
    line.call.audio.codec_key = CODEC_KEY_T38;
    r = build(line);
    EXPECT_EQ(r.rtp.red_local_pt, 0);
    EXPECT_EQ(r.rtp.red_audio_depth, 0);
}

TEST_F(MediaRecords, FaxModemEventTypesByTheLinesMode) {
    const struct {
        std::vector<std::string> settings;
        int remoteEvent;  // the stream's remote telephone-event type
        int local, remote, faxLocal, faxRemote;
    } cases[] = {
        {{"line0.fax_rfc2833_mode=0", "line0.fax_rfc2833_pt=102"}, 101, 101, 101, 102, 102},
        {{"line0.fax_rfc2833_mode=1", "line0.fax_rfc2833_pt=102"}, 96, 101, 96, 101, 96},
        // No remote type: the DSP expects the local one; the fax/modem field keeps the 0.
        {{"line0.fax_rfc2833_mode=1"}, 0, 101, 101, 101, 0},
    };
    for (const auto& c : cases) {
        // The old segment has to go before configure() runs, because the assignment there would
        // build the new one while the old still exists.
        segment_.reset();
        configure(c.settings);
        TestLine line({0});
        readyAudio(line);
        // Set after readyAudio, which puts 101 here.
        line.call.audio.dtmf_remote_pt = c.remoteEvent;
        const Records r = build(line);
        EXPECT_EQ(r.rtp.rfc2833_local_pt, c.local);
        EXPECT_EQ(r.rtp.rfc2833_remote_pt, c.remote);
        EXPECT_EQ(r.rtp.faxmodem_local_pt, c.faxLocal);
        EXPECT_EQ(r.rtp.faxmodem_remote_pt, c.faxRemote);
    }
}

TEST_F(MediaRecords, ModemKeepsOrStopsTheEchoCancellerAndFaxUsesIt) {
    configure({"line0.g168_echo_canceller=1"});
    // In a modem call modem_lec decides: 1 leaves the canceller alone without a library call, 0
    // switches it off. A fax call ignores modem_lec and follows the line's setting, which is 1
    // here.
    const struct {
        int faxState;
        int modemLec;
        const char* echo;  // the SetG168Lec line, or "" for none
    } cases[] = {
        {MODEM_RUN, 1, ""},
        {MODEM_RUN, 0, R"({"call":"vnh_SetG168Lec","chid":0,"enable":0})"},
        {FAX_RUN2, 0, R"({"call":"vnh_SetG168Lec","chid":0,"enable":1})"},
    };
    for (const auto& c : cases) {
        TestLine line({0});
        readyAudio(line);
        line.call.fax_state = c.faxState;
        g_app_config.modem_lec = static_cast<uint8_t>(c.modemLec);
        ASSERT_EQ(tessivo_core_start_media(&line.lc, 0, nullptr), 0);
        const Lines lines = journal();
        EXPECT_EQ(entry(lines, "vnh_SetG168Lec"), c.echo);
        // The line's own pt_cfg_g is 0 in this test, so the 13 comes from the fax or modem state.
        // A plain call passes the line's value through, as the 7 in the start test shows.
        EXPECT_NE(entry(lines, "vnh_SetRtpPayloadType").find("\"cfg_g\":13,"), std::string::npos);
    }
}

TEST_F(MediaRecords, FramesPerPacketFromTheLinesPacketizationOfTheCodec) {
    // With no extra codecs the DSP offers PCMU and PCMA alone, at positions 0 and 1, and those
    // positions index the table below.
    g_VoIP_Feature[0] = 0;
    codec_cfg_index_init();
    const uint8_t ptime[CODEC_NUMBERS] = {3, 1};  // PCMU at position 0, PCMA at 1
    TestLine line({0});
    readyAudio(line);
    // The line keeps a pointer to the table, so the table must outlive its use. A new TestLine has
    // none, and packets then carry one frame.
    line.lc.codec_frames = ptime;
    // The table holds the number of frames less one: 3 gives 4 frames for PCMU, and 1 gives 2 for
    // PCMA.
    EXPECT_EQ(build(line).payload.frames_per_packet, 4u);
    line.call.audio.pt = 8;
    EXPECT_EQ(build(line).payload.frames_per_packet, 2u);
    // A codec without a position falls back to one frame and prints a message, which the capture
    // checks.
    line.call.audio.pt = 97;  // iLBC: not offered by the DSP
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(build(line).payload.frames_per_packet, 1u);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Unexpected codec in MINE-TYPE!"),
              std::string::npos);
}

TEST_F(MediaRecords, RemoteAddressesThatAreNotAddressesAreNotStarted) {
    // A host name, an IPv6 address on an IPv4 line and an empty text are each refused.
    for (const char* address : {"peer.example.net", "2001:db8::7", ""}) {
        TestLine line({0});
        readyAudio(line);
        strcpy(line.call.audio.remote_addr, address);
        EXPECT_EQ(build(line).result, -1) << address;
        EXPECT_EQ(tessivo_core_start_media(&line.lc, 0, nullptr), -1) << address;
        EXPECT_EQ(line.lc.stream_running[0], 0);
        // Only the RTP record is looked for, as the failure has to come before that record reaches
        // the library; other calls are not ruled out.
        EXPECT_EQ(entry(journal(), "vnh_SetRtpConfig"), "") << address;
    }
}

TEST_F(MediaRecords, Ipv6LineFillsTheIpv6Fields) {
    TestLine line({0});
    // Must be set before readyAudio, which picks IPv4 or IPv6 addresses by it.
    line.lc.ipv6 = 1;
    readyAudio(line);
    ASSERT_EQ(tessivo_core_start_media(&line.lc, 0, nullptr), 0);
    const std::string rtp = entry(journal(), "vnh_SetRtpConfig");
    // The fields are searched as one run of text, which also shows that no IPv4 address stands
    // between them.
    EXPECT_NE(rtp.find(R"("ipv6":1,"remIp6":"2001:db8::7","extIp6":"2001:db8::1")"),
              std::string::npos)
        << rtp;
}

TEST_F(MediaRecords, T38StartsTheFaxRecordsOnly) {
    configure({"line0.g168_echo_canceller=1"});
    TestLine line({0});
    // The audio stream is ready too, yet the ready image stream wins: the journal below has no
    // RTP, RTCP or RTP payload record and no session state call.
    readyAudio(line);
    // Settings 1, 2 and 9 arrive at indexes 0, 1 and 8 of the record, with the rest 0. The 70000
    // would not survive a 16-bit field.
    line.lc.t38_setting1 = 70000;
    line.lc.t38_setting2 = 400;
    line.lc.t38_setting9 = 9;
    tessivo_stream_params& image = line.call.image;
    image.ready = 1;
    image.local_port = 9000;
    image.remote_port = 5000;
    strcpy(image.remote_addr, "198.51.100.9");
    image.pt = image.remote_pt = image.codec_key = CODEC_KEY_T38;
    ASSERT_EQ(tessivo_core_start_media(&line.lc, 0, nullptr), 0);
    EXPECT_EQ(
        journal(),
        (Lines{
            R"({"call":"vnh_VoipResourceCheck","chid":0,"media":110,"result":1})",
            R"({"call":"vnh_SetG168Lec","chid":0,"enable":1})",
            R"({"call":"vnh_SetT38UdpConfig","record":{"chid":0,"sid":0,"ipv6":0,"remIp":"198.51.100.9","extIp":"192.0.2.1","remPort":5000,"extPort":9000}})",
            R"({"call":"vnh_SetT38PayloadType","record":{"chid":0,"sid":0,"setting":[70000,400,0,0,0,0,0,0,9],"version":2}})",
        }));
}

TEST_F(MediaRecords, NoDspResourcesLeavesTheSlotStopped) {
    TestLine line({0});
    readyAudio(line);
    char error[128];
    ASSERT_EQ(voicesim_command("resources 0 busy", error, sizeof error), 0) << error;
    EXPECT_EQ(tessivo_core_start_media(&line.lc, 0, nullptr), -1);
    EXPECT_EQ(line.lc.stream_running[0], 0);
    // A successful start moves the call to LCStateConnected; a refused one must leave its state as
    // it was.
    EXPECT_EQ(line.call.state, LCStateInit);
}

TEST_F(MediaRecords, ConferenceEntryCarriesTheSlotsMedia) {
    TestLine line({0}, 0, 1);
    readyAudio(line, 1);
    // Left uninitialised, so every value checked below must have been written by the call.
    vnh_conference_entry_t entry;
    ASSERT_EQ(GetConfCfgFromSession(&entry, &line.lc, 1), 0);
    EXPECT_EQ(entry.chid, 0);
    EXPECT_EQ(entry.sid, 1);
    EXPECT_EQ(entry.remPort, 4000);
    // Slot 1 runs on session 1, hence 7000 + 2 x 1.
    EXPECT_EQ(entry.extPort, 7002);
    EXPECT_EQ(entry.rfc2833_remote_pt, 101);
    EXPECT_EQ(entry.codec_key, 0u);
    EXPECT_EQ(GetConfCfgFromSession(&entry, &line.lc, 0), -1);  // no call in session 0
}

TEST_F(MediaRecords, TheSharesMediaItemsFollowStartAndStop) {
    namespace layout = callmgr::line_state;
    std::filesystem::create_directories(root_.path() / "bin");
    std::ofstream(root_.path() / "bin/VoIP_pelagon") << "";
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(voip_line_state_share_init(), 0);
    ::testing::internal::GetCapturedStdout();
    unsigned char* share = nullptr;
    ASSERT_EQ(voip_line_state_share_get(&share), 0);
    // The pointers lead straight into the share, so later reads see what start and stop wrote
    // without fetching it again. Index 0 holds the values although the call is in slot 1, so the
    // items do not go by slot.
    const unsigned char* period = share + layout::itemOffset(layout::kItems[4], 0);
    const char* remote =
        reinterpret_cast<const char*>(share) + layout::itemOffset(layout::kItems[6], 0);

    g_VoIP_Feature[0] = 0;
    codec_cfg_index_init();
    const uint8_t ptime[CODEC_NUMBERS] = {1};  // PCMU: 2 frames of 10 ms
    TestLine line({0}, 0, 1);
    line.lc.codec_frames = ptime;
    readyAudio(line, 1);
    ASSERT_EQ(tessivo_core_start_media(&line.lc, 1, nullptr), 0);
    // The period is two bytes with the high one first: 0 and 20 for two frames of 10 ms.
    EXPECT_EQ(period[0] << 8 | period[1], 20);
    // At most 25 bytes are read, so the check does not rely on a terminator in the share.
    EXPECT_EQ(std::string(remote, strnlen(remote, 25)), "198.51.100.7");
    media_stream_stop_with_dsp(&line.lc, 1);
    // Stopping clears both items, so a reader of the share sees no period or address of an ended
    // stream.
    EXPECT_EQ(period[0] << 8 | period[1], 0);
    EXPECT_EQ(std::string(remote, strnlen(remote, 25)), "");
    voip_line_state_share_stop();
}

}  // namespace
