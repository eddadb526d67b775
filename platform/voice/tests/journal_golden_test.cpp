// A scripted line of events against a caller that polls like the call manager: the
// journal it leaves, events and decoded records, is compared with a golden file. Runs on
// the virtual clock, so every time stamp is exact.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "simulator_fixture.h"
#include "voiceapi.h"
#include "voicesim/testing.h"

namespace {

namespace fs = std::filesystem;
using voicesim::testing::readText;

// Drives the voice API through one fixed sequence and compares the resulting journal byte for byte
// with a stored file. The test first polls through 2.5 s of scripted events, then sends media,
// conference, tone, caller ID and message records through the helpers. Time moves only by the
// usleep calls, so adding, removing or reordering a call or a sleep can change the journal and
// then needs a new golden file.
const fs::path kData = VOICE_TEST_DATA;

uint32_t ipv4(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    uint32_t value = 0;
    std::memcpy(&value, &address, sizeof value);
    return value;
}

// Stores the word most significant byte first whatever the host's order: 400 (0x190) becomes 00 00
// 01 90.
void putWord(vnh_tone_record_t& record, int index, uint32_t value) {
    record.word[index][0] = static_cast<uint8_t>(value >> 24);
    record.word[index][1] = static_cast<uint8_t>(value >> 16);
    record.word[index][2] = static_cast<uint8_t>(value >> 8);
    record.word[index][3] = static_cast<uint8_t>(value);
}

// Every poll of one pass of the call manager's loop for line 0, and the FXO poll of line 1.
void pollPass() {
    int hook = 0;
    uint32_t event = 0;
    uint32_t payload = 0;
    for (int sid = 0; sid < 2; ++sid) {
        vnh_GetRfc2833RxEvent(0, sid, &event);
        vnh_GetDspEvent(0, sid, &event, &payload);
    }
    vnh_GetFxsEvent(0, &hook);
    vnh_GetFxoEvent(1, &hook);
    uint32_t detection = 0;
    vnh_GetFaxModemEvent(0, &detection, &event, 0);
    uint32_t ended = 0;
    vnh_GetFaxEndDetect(0, &ended);
    // The second fax call is made only in a pass that reports an end, and passes null because no
    // event is wanted from it.
    if (ended) vnh_GetFaxModemEvent(0, &detection, nullptr, 1);
}

// Records start zeroed, so fields not set here reach the library as 0. Remote and external
// addresses and ports differ, which makes a swapped pair visible in the journal. The addresses
// come from the ranges reserved for documentation.
void configureMedia() {
    vnh_rtp_config_t rtp{};
    rtp.chid = 0;
    rtp.sid = 1;
    rtp.remIp = ipv4("192.0.2.10");
    rtp.remPort = 40000;
    rtp.extIp = ipv4("198.51.100.7");
    rtp.extPort = 50000;
    rtp.rfc2833_local_pt = 101;
    rtp.rfc2833_remote_pt = 101;
    rtp.faxmodem_local_pt = 102;
    rtp.faxmodem_remote_pt = 102;
    rtp.init_seqno = 100;
    rtp.init_ssrc = 5003;
    rtp.init_timestamp = 7;
    vnh_SetRtpConfig(&rtp);

    vnh_rtcp_config_t rtcp{};
    rtcp.sid = 1;
    rtcp.ipv6 = 1;
    inet_pton(AF_INET6, "2001:db8::10", rtcp.remIp6);
    inet_pton(AF_INET6, "2001:db8::7", rtcp.extIp6);
    rtcp.remPort = 40001;
    rtcp.extPort = 50001;
    rtcp.interval_ms = 5000;
    rtcp.arg = 1;
    vnh_SetRtcpConfig(&rtcp);

    vnh_payload_config_t payload{};
    payload.sid = 1;
    payload.codec_key = payload.codec_key2 = 18;
    payload.local_pt = payload.remote_pt = 18;
    payload.vbd_codec = payload.vbd_local_pt = payload.vbd_remote_pt = -1;
    payload.frames_per_packet = payload.frames_per_packet2 = 2;
    payload.cfg_g = 13;
    payload.max_strict_delay = 1000;
    payload.enable = 1;
    vnh_SetRtpPayloadType(&payload);

    vnh_t38_udp_config_t t38{};
    t38.chid = 1;
    t38.remIp = ipv4("192.0.2.11");
    t38.remPort = 40010;
    t38.extIp = ipv4("198.51.100.7");
    t38.extPort = 50010;
    vnh_SetT38UdpConfig(&t38);

    vnh_t38_payload_config_t t38payload{};
    t38payload.chid = 1;
    // The settings run from 1 to 9, so each value shows its position and a shifted or missing
    // entry stands out.
    for (uint32_t i = 0; i < 9; ++i) t38payload.setting[i] = i + 1;
    t38payload.version = 2;
    vnh_SetT38PayloadType(&t38payload);
    vnh_SetRtpSessionState(0, 1, 3);
}

void startConference() {
    vnh_conference_t conf{};
    conf.chid = 0;
    conf.on = 1;
    for (int sid = 0; sid < 2; ++sid) {
        vnh_conference_entry_t& e = conf.entry[sid];
        e.chid = 0;
        e.sid = static_cast<uint8_t>(sid);
        e.remIp = ipv4(sid == 0 ? "192.0.2.20" : "192.0.2.21");
        e.extIp = ipv4("198.51.100.7");
        // Session 0 gets ports 41000 and 51000 with codec 0, session 1 gets 41001 and 51001 with
        // codec 8, so the two entries can't be confused.
        e.remPort = static_cast<uint16_t>(41000 + sid);
        e.extPort = static_cast<uint16_t>(51000 + sid);
        e.rfc2833_local_pt = e.rfc2833_remote_pt = 101;
        e.local_pt = e.remote_pt = sid == 0 ? 0 : 8;
        e.frames_per_packet = 2;
        e.codec_key = sid == 0 ? 0 : 8;
    }
    vnh_SetConference(&conf);
    // Ending the conference: a record that holds only the channel.
    vnh_conference_t end{};
    vnh_SetConference(&end);
}

void loadTone() {
    // India's ringback: modulated, 400/200 400/2000, 400 Hz modulated by 25 Hz.
    vnh_tone_record_t tone{};
    // Eighteen words, stored by index: their order is the record's layout, so a value can't be
    // moved or left out without shifting those behind it.
    const uint32_t words[] = {1, 2, 400, 200, 400, 2000, 0, 0, 0, 0, 0, 2, 400, 25, 0, 0, 7, 7};
    for (int i = 0; i < static_cast<int>(std::size(words)); ++i) putWord(tone, i, words[i]);
    vnh_SetCountryTone(13);
    vnh_SetUpdateTone(13, VNH_TONE_RINGBACK, &tone);
}

void callerIdAndMessageWaiting() {
    vnh_GenCidAndFxsRing(0, 1, "1001", "12241530", "Alice \"A\"", 0, 0);
    int state = -1;
    int polls = 0;
    // The state is read before each sleep: it is nonzero at 0, 50, 100 and 150 ms and 0 at 200 ms,
    // which makes four polls. The limit of 100 ends the loop if the state never clears.
    while (vnh_GetFskCidState(0, &state) == 0 && state != 0 && polls < 100) {
        ++polls;
        usleep(50000);
    }
    EXPECT_EQ(state, 0);
    EXPECT_EQ(polls, 4);  // 200 ms of sending at 50 ms a poll
    pollPass();           // the DSP reports the end of the FSK caller ID

    vnh_vmwi_t vmwi{};
    vmwi.chid = 0;
    vmwi.item[0].param = 11;
    vmwi.item[0].text[0] = 1;
    vnh_GenFskVmwi(0, &vmwi, 1);
}

TEST_F(Simulator, ScriptedLineGivesTheGoldenJournal) {
    const fs::path journal = dir_ / "journal.jsonl";
    start({{"VOICE_SCRIPT", (kData / "scripted_line.script").string()},
           {"VOICE_JOURNAL", journal.string()},
           {"VOICE_CLOCK", "virtual"}});

    vnh_GetVoIPFeature();
    for (int chid = 0; chid < 2; ++chid) vnh_InitDsp(chid);
    long hookState = -1;
    for (int pass = 0; pass < 50; ++pass) {  // 2.5 s, a pass every 50 ms
        pollPass();
        // Passes start at 0, 50, 100 and 150 ms, so pass 3 is the first after the one that falls
        // on the lift itself.
        if (pass == 3) {  // the handset was lifted at 100 ms
            ASSERT_EQ(vnh_GetPhoneState(0, &hookState), 0);
            EXPECT_EQ(hookState, 1);
            vnh_SetLedDisplay(0, 0, 2);
            vnh_SetPlayTone(0, 0, VNH_TONE_DIAL, 1, 0);
        }
        usleep(50000);
    }
    ASSERT_EQ(vnh_GetPhoneState(0, &hookState), 0);
    // By 2.5 s the script has put the handset back; the busy resource and the failed off-hook
    // below are scripted answers too.
    EXPECT_EQ(hookState, 0);
    EXPECT_EQ(vnh_VoipResourceCheck(0, 0), 0);
    EXPECT_EQ(vnh_DaaOffHook(1), VNH_DAA_FAILURE);

    configureMedia();
    startConference();
    loadTone();
    callerIdAndMessageWaiting();
    vnh_SetPcmLoopMode(0, 1, 0, 1);
    // Quotes, a newline and a byte that isn't valid UTF-8 exercise the journal's escaping.
    vnh_Print(0, "SIP", "<misc:12> bad \"x\"\n\xff");

    const fs::path golden = kData / "scripted_line.jsonl";
    // Setting the variable to anything, even an empty value, rewrites the golden file first, so
    // the comparison below then checks the journal against itself.
    if (std::getenv("ONU_UPDATE_GOLDEN")) {
        voicesim::testing::writeText(golden, readText(journal));
    }
    EXPECT_EQ(readText(journal), readText(golden));
}

}  // namespace
