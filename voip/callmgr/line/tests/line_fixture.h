// Test support for the line logic: a unit of two FXS lines with its configuration copy
// (made by the configuration server stand-in, then written by the test), the voice library
// stand-in with a journal, the line-state share, the line cores with the line logic's
// timers on a clock the test moves, dial plans, and the recording stand-in of the phone
// core's call operations (fakes/). Each CTest case runs in a process of its own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "callmgr/config_file.h"
#include "callmgr/debug_mask.h"
#include "callmgr/dialplan.h"
#include "callmgr/dialplan_hooks.h"
#include "callmgr/digit_edit.h"
#include "callmgr/flash_config.h"
#include "callmgr/hook_events.h"
#include "callmgr/line_cores.h"
#include "callmgr/line_hooks.h"
#include "callmgr/line_state.h"
#include "callmgr/line_state_layout.h"
#include "callmgr/line_state_share.h"
#include "callmgr/line_timers.h"
#include "callmgr/timer_table.h"
#include "callmgr/voip_ports.h"
#include "config_segment.h"
#include "fakes/call_control_fake.h"
#include "onu/testing/temp_root.h"
#include "phonecore/call.h"
#include "phonecore/proxy_config.h"
#include "sipua/sua.h"
#include "voiceapi.h"
#include "voicesim.h"

namespace linetest {

namespace flash = callmgr::flash;

// The test's clock of the timer table, moved by LineTest::advance().
inline timespec& testNow() {
    static timespec now{1000, 0};
    return now;
}
inline timespec testClock() {
    return testNow();
}

inline void recordRefer(TessivoCore*, int ssid, const char* uri) {
    linefake::callControl().calls.push_back("refer " + std::to_string(ssid) + " " + uri);
}

class LineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(root.path() / "bin");
        std::filesystem::create_directories(root.path() / "var/log");
        std::ofstream(root.path() / "bin/VoIP_pelagon") << "";
        testing::internal::CaptureStderr();
        segment = std::make_unique<phonecore::testing::ConfigSegment>(
            root.path(), std::vector<std::string>{}, 2);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(segment->ready());
        testing::internal::CaptureStdout();
        const int shared = voip_line_state_share_init();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(shared, 0);

        for (const char* name : {"VOICE_SCRIPT", "VOICE_CONTROL", "VOICE_CLOCK", "VOICE_FXO",
                                 "VOICE_FIRST_FXS", "VOICE_FEATURE_FLAGS", "VOICE_RTP"})
            unsetenv(name);
        setenv("VOICE_JOURNAL", journalPath().c_str(), 1);
        setenv("VOICE_FXS", "2", 1);
        voicesim_reset();
        vnh_GetVoIPFeature();
        g_MaxVoIPPorts = 2;
        // Warnings and errors reach the journal (vnh_Print), information is not logged.
        qlx_debug_mask = 3;

        g_app_config = app_config_values{};
        sua.ivr_transfer = 0;
        sua.ivr_blind_transfer[0] = '\0';
        sua.ivr_attended_transfer[0] = '\0';
        linefake::callControl() = linefake::CallControl{};
        const dialplan_hooks hooks{recordRefer};
        dialplan_install_hooks(&hooks);
        line_logic_install_hooks(nullptr);

        testNow() = timespec{1000, 0};
        callmgr::processTimers().setClock(testClock);
        qlx_timer_subsystem_init();
        for (int chid = 0; chid < 2; ++chid) {
            TessivoCore& lc = ports[chid];
            std::memset(&lc, 0, sizeof lc);
            lc.ports = ports;
            lc.chid = chid;
            lc.offhook_dialtimeout = qlx_timerCreate(offhook_dialtimeout, chid);
            lc.dial_interval_timeout = qlx_timerCreate(dial_interval_timeout, chid);
            lc.fxs_flashkeytimeout = qlx_timerCreate(fxs_flashkeytimeout, chid);
            lc.timeout_playbusytone = qlx_timerCreate(timeout_playbusytone, chid);
            lc.stop_alltone = qlx_timerCreate(stop_alltone, chid);
            lc.hotline_timer = qlx_timerCreate(hotline, chid);
            lc.no_answer_timer = qlx_timerCreate(no_answer_timeout, chid);
            lc.hotline_timeout = TESSIVO_HOTLINE_TIMEOUT;
            lc.dial_short_timer = 4;
            lc.t38_enabled = 1;
            lc.command_text = command[chid];
            command[chid][0] = '\0';
            ResetLineState(chid);
            flash::writeText(flash::host, "registrar.example", chid, 0);
            flash::write(flash::port, 5060, chid, 0);
        }
        flash::write(flash::dial_tone_timeout, 10);
        flash::write(flash::busy_tone_time, 20);
        flash::write(flash::warning_tone_time, 30);
        flash::write(flash::country, 2);  // Europe
    }

    void TearDown() override {
        for (int chid = 0; chid < 2; ++chid) FreeChannelDialPlan(chid);
        dialplan_install_hooks(nullptr);
        line_logic_install_hooks(nullptr);
        callmgr::processTimers().setClock(nullptr);
        voip_line_state_share_stop();
        segment.reset();
        unsetenv("VOICE_JOURNAL");
        unsetenv("VOICE_FXS");
        unsetenv("VOICE_FXO");
        voicesim_reset();
    }

    // Builds line chid's dial plan from a digit map.
    void plan(int chid, const std::string& map) {
        flash::write(flash::digitmap_enable, 1, chid);
        flash::writeText(flash::digitmap, map, chid);
        mapText[chid] = map;
        const dialplan_config config{1, mapText[chid].c_str(), 0, "", "", ""};
        testing::internal::CaptureStdout();
        InitializeChannelDialPlan(chid, &config);
        testing::internal::GetCapturedStdout();
    }

    // The voice stand-in: a command as voicectl sends it ("hook 0 off").
    void voice(const std::string& line) {
        char error[200] = "";
        ASSERT_EQ(voicesim_command(line.c_str(), error, sizeof error), 0) << error;
    }
    // One poll of the line's events, as the main loop's pass does.
    void poll(int chid = 0) {
        testing::internal::CaptureStdout();
        GetLineEvent(&ports[chid], &session, command[chid]);
        testing::internal::GetCapturedStdout();
    }
    // One key straight into the key handler.
    void key(int k, int chid = 0) {
        testing::internal::CaptureStdout();
        CallDigitEdit(&ports[chid], &session, k, command[chid]);
        testing::internal::GetCapturedStdout();
    }
    // Keys of a text ("12*#"; 'F' the flash, 'T' the inter-digit timer's dial now).
    void keys(const std::string& text, int chid = 0) {
        for (const char c : text) key(keyCode(c), chid);
    }
    static int keyCode(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c == '*') return SIGN_STAR;
        if (c == '#') return SIGN_SHARP;
        if (c == 'F') return SIGN_FLASH;
        return SIGN_AUTODIAL;
    }
    // Moves the timers' clock on and runs the due timers.
    void advance(std::chrono::milliseconds by) {
        timespec& now = testNow();
        const long long ns = now.tv_nsec + (by.count() % 1000) * 1000000LL;
        now.tv_sec += static_cast<time_t>(by.count() / 1000 + ns / 1000000000LL);
        now.tv_nsec = static_cast<long>(ns % 1000000000LL);
        testing::internal::CaptureStdout();
        qlx_timerRun();
        testing::internal::GetCapturedStdout();
    }

    // A call in a session of a line, in the given call state.
    tessivo_call* giveCall(int chid, int ssid, int callState, int sessionState) {
        tessivo_call& call = calls[chid][ssid];
        call = tessivo_call{};
        call.lc = &ports[chid];
        call.state = callState;
        call.cid = call.did = call.tid = -1;
        call.from = fromText[chid][ssid];
        std::snprintf(fromText[chid][ssid], sizeof fromText[chid][ssid], "c%d%d", chid, ssid);
        qlx_timer_now(&call.setup_start);
        ports[chid].call[ssid] = &call;
        SetSessionState(chid, ssid, sessionState);
        return &call;
    }
    // A line in a call on session `ssid`, which owns the voice path.
    void connected(int chid, int ssid, int sessionState = SS_STATE_CALLOUT_TALK) {
        giveCall(chid, ssid, LCStateConnected, sessionState);
        SetActiveSession(chid, ssid, 1);
        SetSysState(chid, SYS_STATE_CONNECT);
    }

    // The journal's entries of one library call, each as its fields after the name
    // (`"chid":0,"sid":0,"tone":12,"play":1,"dir":0`), from entry `from` on.
    std::vector<std::string> journal(const std::string& call, std::size_t from = 0) const {
        std::vector<std::string> found;
        std::ifstream in(journalPath());
        const std::string key = "\"call\":\"" + call + "\",";
        std::size_t n = 0;
        for (std::string line; std::getline(in, line); ++n) {
            if (n < from) continue;
            const std::size_t at = line.find(key);
            if (at == std::string::npos) continue;
            found.push_back(line.substr(at + key.size(), line.size() - at - key.size() - 1));
        }
        return found;
    }
    std::size_t journalSize() const {
        std::ifstream in(journalPath());
        return static_cast<std::size_t>(
            std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    }
    // The tones started (play 1) or stopped (0) since entry `from`, as "sid:tone".
    std::vector<std::string> tones(int chid, int play, std::size_t from = 0) const {
        std::vector<std::string> found;
        const std::string line = "\"chid\":" + std::to_string(chid) + ",";
        for (const std::string& entry : journal("vnh_SetPlayTone", from)) {
            if (entry.rfind(line, 0) != 0) continue;
            if (entry.find("\"play\":" + std::to_string(play)) == std::string::npos) continue;
            const std::size_t sid = entry.find("\"sid\":") + 6;
            const std::size_t tone = entry.find("\"tone\":") + 7;
            found.push_back(entry.substr(sid, entry.find(',', sid) - sid) + ":" +
                            entry.substr(tone, entry.find(',', tone) - tone));
        }
        return found;
    }
    // The texts logged at warning or error level.
    std::vector<std::string> warnings() const {
        std::vector<std::string> found;
        for (const std::string& entry : journal("vnh_Print")) {
            const std::size_t at = entry.find("\"text\":\"");
            if (at != std::string::npos) found.push_back(entry.substr(at + 8));
        }
        return found;
    }
    // A number of the line-state share (line 0).
    static uint32_t share(unsigned code) {
        unsigned char* segment = nullptr;
        testing::internal::CaptureStdout();
        voip_line_state_share_get(&segment);
        testing::internal::GetCapturedStdout();
        const callmgr::line_state::Item& item = callmgr::line_state::kItems[code];
        uint32_t value = 0;
        for (int i = 0; i < item.width; ++i) value = (value << 8) | segment[item.offset + i];
        return value;
    }
    // Whether a timer of the table runs.
    static bool running(int id) { return callmgr::processTimers().slot(id).prev != id; }

    std::string journalPath() const { return (root.path() / "voice.jsonl").string(); }

    onu::testing::TempRoot root;
    std::unique_ptr<phonecore::testing::ConfigSegment> segment;
    std::string mapText[2];
    char command[2][TESSIVO_COMMAND_SIZE] = {};
    int session = 0;
    tessivo_call calls[2][TESSIVO_SESSIONS] = {};
    char fromText[2][TESSIVO_SESSIONS][8] = {};
};

}  // namespace linetest
