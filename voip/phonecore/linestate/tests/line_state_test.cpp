// Line and session state: the LED by system state, the line state published to the OMCI
// side, the voice path of the two sessions and the dial tone to play.
#include "callmgr/line_state.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "callmgr/flash_config.h"
#include "callmgr/line_cores.h"
#include "callmgr/line_state_layout.h"
#include "callmgr/line_state_share.h"
#include "onu/testing/child_process.h"
#include "onu/testing/temp_root.h"
#include "phonecore/proxy_config.h"
#include "voiceapi.h"
#include "voicesim.h"

namespace {

namespace layout = callmgr::line_state;

// Each test gets its own root directory, an empty voice journal and idle lines. The voice library
// is simulated and writes its calls as JSON lines to the file named in VOICE_JOURNAL, which lets a
// test check which calls the line code made and in which order.
class LineState : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(root_.path() / "bin");
        std::ofstream(root_.path() / "bin/VoIP_pelagon") << "";
        setenv("VOICE_JOURNAL", journal_.c_str(), 1);
        voicesim_reset();
        for (int chid = 0; chid < MAX_VOIP_PORTS; ++chid) {
            // A fresh core loses its line number, so chid is set again right after; UpdateLed
            // finds both the state and the LED by it. ResetLineState is needed too, since the
            // state tables are process-wide and outlive a test.
            ports[chid] = TessivoCore{};
            ports[chid].chid = chid;
            ResetLineState(chid);
        }
    }
    void TearDown() override {
        voip_line_state_share_stop();
        unsetenv("VOICE_JOURNAL");
        voicesim_reset();
    }

    // The journal's lines since the last call.
    std::vector<std::string> journal() {
        std::vector<std::string> lines;
        std::ifstream in(journal_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Removing the file makes the next call return only newer lines; a missing file simply
        // reads as no lines.
        unlink(journal_.c_str());
        voicesim_reset();
        return lines;
    }

    onu::testing::TempRoot root_;
    // Built from root_, so it has to stay declared after it: members are initialised in
    // declaration order.
    std::string journal_ = (root_.path() / "voice.jsonl").string();
};

TEST_F(LineState, LedBlinksInBusyStatesElseShowsTheRegistration) {
    // A separate copy of the busy list, so that a change to the table in the line code shows up
    // here. States not listed must show the registration, 0 or 1, unchanged.
    const std::set<int> busy = {2, 4, 5, 6, 7, 9, 10, 11, 13, 14, 15, 20, 21, 22, 23};
    tessivo_proxy_config proxy{};
    for (int registered : {0, 1}) {
        proxy.registered = registered;
        ports[0].default_proxy = &proxy;
        for (int state = 0; state < SYS_STATE_COUNT; ++state) {
            SetSysStateLedOnly(0, state);
            const int mode = busy.count(state) ? 2 : registered;
            EXPECT_EQ(
                journal(),
                std::vector<std::string>{R"({"call":"vnh_SetLedDisplay","chid":0,"led":0,"mode":)" +
                                         std::to_string(mode) + "}"})
                << "state " << state;
        }
    }
    // Without a default proxy the LED is off in idle; this also drops the pointer to the local
    // proxy before it goes out of scope.
    ports[0].default_proxy = nullptr;
    SetSysStateLedOnly(0, SYS_STATE_IDLE);
    EXPECT_EQ(journal().back(), R"({"call":"vnh_SetLedDisplay","chid":0,"led":0,"mode":0})");
}

TEST_F(LineState, SystemStatesPublishTheirOmciLineState) {
    ASSERT_EQ(voip_line_state_share_init(), 0);
    unsigned char* share = nullptr;
    ASSERT_EQ(voip_line_state_share_get(&share), 0);
    const size_t at = layout::itemOffset(layout::kItems[VOIP_LS_LINE_STATE], 0);
    // The order matters, since the byte keeps its value between cases: dial still shows the 1 of
    // connect, ringing the 2 of the conference and transferring the 0 of idle.
    const struct {
        int state;
        int published;  // the line-state byte afterwards
    } cases[] = {{SYS_STATE_CONNECT, 1}, {SYS_STATE_DIAL, 1}, {SYS_STATE_IN3WAY, 2},
                 {SYS_STATE_RINGING, 2}, {SYS_STATE_IDLE, 0}, {SYS_STATE_TRANSFERRING, 0}};
    for (const auto& c : cases) {
        SetSysState(0, c.state);
        EXPECT_EQ(GetSysState(0), c.state);
        EXPECT_EQ(share[at], c.published) << "state " << c.state;
    }
    SetSysStateLedOnly(0, SYS_STATE_CONNECT);
    EXPECT_EQ(share[at], 0) << "the LED-only form publishes nothing";

    UpdateOmciVoiceServerStatus(0, 0x101);
    EXPECT_EQ(share[layout::itemOffset(layout::kItems[VOIP_LS_VOICE_SERVER_STATUS], 0)], 1);
}

TEST_F(LineState, TheVoicePathBelongsToAtMostOneSession) {
    EXPECT_EQ(GetActiveSession(0), -1);
    // The steps build on each other: the second moves the path from session 1 to 0 with a single
    // library call, and the third leaves no owner because session 1 lost its flag in the second.
    const struct {
        int ssid, mode;
        const char* call;  // the library's call
        int active;
    } steps[] = {
        {1, 1, R"("sid":1,"enable":1)", 1},
        {0, 1, R"("sid":0,"enable":1)", 0},
        // Mode 0 asks the library about the other session and frees this one.
        {0, 0, R"("sid":1,"enable":0)", -1},
        {2, 1, R"("sid":0,"enable":1)", 0},  // the conference-server call uses DSP session 0
        {-1, -1, R"("sid":255,"enable":0)", -1},
    };
    for (const auto& step : steps) {
        SetActiveSession(0, step.ssid, step.mode);
        EXPECT_EQ(journal(), std::vector<std::string>{
                                 std::string(R"({"call":"vnh_SetTranSessionID","chid":0,)") +
                                 step.call + "}"});
        EXPECT_EQ(GetActiveSession(0), step.active) << step.ssid << "/" << step.mode;
    }
}

TEST_F(LineState, SessionsAndTheFirstIdleOne) {
    EXPECT_EQ(GetIdleSession(1), 0);
    SetSessionState(1, 0, SS_STATE_CALLIN);
    EXPECT_EQ(GetIdleSession(1), 1);
    SetSessionState(1, 1, SS_STATE_CALLOUT);
    EXPECT_EQ(GetIdleSession(1), -1);
    EXPECT_EQ(GetSessionState(1, 0), SS_STATE_CALLIN);
    EXPECT_EQ(GetSessionState(0, 0), SS_STATE_IDLE);
    ResetLineState(1);
    EXPECT_EQ(GetIdleSession(1), 0);
    SetSessionState(5, 0, 1);  // no such line: nothing happens
    EXPECT_EQ(GetSessionState(5, 0), SS_STATE_IDLE);
}

TEST_F(LineState, DialToneByFeatureFlagsAndForwardingInCountrySix) {
    // No settings client is connected yet in this test, so the country does not read as 6 and the
    // flags decide. 0x88 sets both bits and gives the same tone as 0x80 alone, which has priority.
    const struct {
        int flags;
        int tone;
    } byFlags[] = {{0, 12}, {0x8, 50}, {0x80, 14}, {0x88, 14}};
    for (const auto& c : byFlags) {
        ports[0].fxsfeatureFlags = c.flags;
        EXPECT_EQ(get_dialtone_type(&ports[0]), c.tone) << c.flags;
    }

    for (const char* forwarding : {"", "0800123"}) {
        std::ofstream(root_.path() / "settings.txt")
            << "country=6\nline0.cfu_number=" << forwarding << "\n";
        onu::testing::ChildProcess server(
            {VOIP_CFGSERVER_PATH, "-f", (root_.path() / "settings.txt").string()});
        ASSERT_EQ(server.readLine(std::chrono::seconds(5)), "ready");
        uint8_t* copy = nullptr;
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(voip_flash_client_init(&copy, 1), 0);
        ::testing::internal::GetCapturedStdout();
        // This flag gives tone 14 elsewhere; getting 12 or 13 shows that in country 6 only the
        // forwarding number counts.
        ports[0].fxsfeatureFlags = 0x80;
        EXPECT_EQ(get_dialtone_type(&ports[0]), *forwarding ? 13 : 12);
        // Closed in each round, so that the next one reads the settings of its own server.
        voip_flash_client_close();
        server.finish();
    }
}

TEST_F(LineState, DialBuffersAndHookStatus) {
    TessivoCore& lc = ports[0];
    strcpy(lc.dial_code, "*21*");
    lc.dial_code_len = 4;
    strcpy(lc.dial_data, "12345");
    lc.dial_data_index = 5;
    lc.dial_state = 1;
    ResetDialData(&lc);
    EXPECT_STREQ(lc.dial_code, "");
    EXPECT_STREQ(lc.dial_data, "");
    EXPECT_EQ(lc.dial_code_len + lc.dial_data_index + lc.dial_state, 0);

    // Starts at a value that is no hook status, so that the 0 for on hook must have been written
    // by the call.
    long status = -1;
    EXPECT_EQ(GetHookStatus(0, &status), 0);
    EXPECT_EQ(status, 0);
    char error[128];
    ASSERT_EQ(voicesim_command("hook 0 off", error, sizeof error), 0) << error;
    int event = -1;
    ASSERT_EQ(vnh_GetFxsEvent(0, &event), 0);  // the line logic's poll takes the event
    EXPECT_EQ(GetHookStatus(0, &status), 1);
    EXPECT_EQ(status, 1);
}

// 25 shares its text with 20, 1 is a gap in the numbering and 28 is the first number past the
// table.
TEST(LineStateNames, NamesForLogs) {
    EXPECT_STREQ(sys_state_name(SYS_STATE_CONNECT), "SYS_STATE_CONNECT");
    EXPECT_STREQ(sys_state_name(25), "SYS_STATE_TRANSFERRING");
    EXPECT_STREQ(sys_state_name(1), "unknown");
    EXPECT_STREQ(sys_state_name(28), "unknown");
}

}  // namespace
