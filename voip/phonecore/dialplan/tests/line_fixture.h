// Test support for the dial-plan helpers: a unit of two lines with its configuration copy
// (made by the configuration server stand-in, then written by the test), their line cores
// and dial plans, the line state, and a recording stand-in of the REFER sender.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "callmgr/debug_mask.h"
#include "callmgr/dialplan.h"
#include "callmgr/dialplan_hooks.h"
#include "callmgr/flash_config.h"
#include "callmgr/line_cores.h"
#include "callmgr/line_state.h"
#include "callmgr/timer_table.h"
#include "callmgr/voip_ports.h"
#include "onu/testing/child_process.h"
#include "onu/testing/temp_root.h"
#include "voiceapi.h"

namespace dialplantest {

namespace flash = callmgr::flash;

// One REFER handed to the recorder; the URI is copied into a string, so it stays readable after
// the sender's buffer is reused.
struct Refer {
    int chid;
    int ssid;
    std::string uri;
};
// The list is a static inside an inline function, so test files linked into one program share it
// and it outlives a single test. SetUp therefore empties it.
inline std::vector<Refer>& refers() {
    static std::vector<Refer> sent;
    return sent;
}
inline void recordRefer(TessivoCore* lc, int ssid, const char* uri) {
    refers().push_back({lc->chid, ssid, uri});
}

class LineFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        using namespace std::chrono_literals;
        std::filesystem::create_directories(root.path() / "bin");
        std::ofstream(root.path() / "bin/VoIP_pelagon") << "";
        std::ofstream(root.path() / "settings.txt") << "";
        server = std::make_unique<onu::testing::ChildProcess>(std::vector<std::string>{
            VOIP_CFGSERVER_PATH, "-l", "2", "-f", (root.path() / "settings.txt").string()});
        // The client connects only after the server reports ready, waiting up to five seconds. A
        // failed assertion here skips the test body, but TearDown still runs.
        ASSERT_EQ(server->readLine(5s), "ready");
        uint8_t* copy = nullptr;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The result is kept and asserted only after both captures have ended, so a failure
        // message is not swallowed with the client's output.
        const int made = voip_flash_client_init(&copy, 2);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(made, 0);

        g_MaxVoIPPorts = 2;
        g_VoIP_Feature[1] = 2u << 4;  // two FXS lines from channel 0
        qlx_debug_mask = 0;
        refers().clear();
        const dialplan_hooks hooks{recordRefer};
        dialplan_install_hooks(&hooks);
        qlx_timer_subsystem_init();
        for (int chid = 0; chid < 2; ++chid) {
            // Clearing comes first because it also wipes the back pointer, the channel number and
            // the timer id, which the next lines set again.
            std::memset(&ports[chid], 0, sizeof ports[chid]);
            ports[chid].ports = ports;
            ports[chid].chid = chid;
            ResetLineState(chid);
            ports[chid].dial_short_timer = 4;
            ports[chid].dial_interval_timeout = qlx_timerCreate(noTimer, chid);
            flash::writeText(flash::host, "registrar.example", chid, 0);
            flash::write(flash::port, 5060, chid, 0);
        }
    }
    void TearDown() override {
        // The plans are freed while the configuration client is still open, and the client closes
        // before its server is stopped.
        for (int chid = 0; chid < 2; ++chid) FreeChannelDialPlan(chid);
        dialplan_install_hooks(nullptr);
        voip_flash_client_close();
        server->finish();
    }

    // Builds line chid's plan from its line record (digit map on).
    void plan(int chid, const std::string& map, const std::string& prefix = "",
              const std::string& prefixRule = "") {
        flash::write(flash::digitmap_enable, 1, chid);
        flash::writeText(flash::digitmap, map, chid);
        flash::writeText(flash::dial_prefix, prefix, chid);
        flash::writeText(flash::prefix_rule, prefixRule, chid);
        // The configuration below holds bare pointers, so the texts are kept in members that
        // outlive this call. The next call, for either line, replaces them.
        mapText = map;
        prefixText = prefix;
        ruleText = prefixRule;
        const dialplan_config config{1,  mapText.c_str(),    0,
                                     "", prefixText.c_str(), ruleText.c_str()};
        // GoogleTest allows one stdout capture at a time, so a test must not call this inside a
        // capture of its own.
        testing::internal::CaptureStdout();
        InitializeChannelDialPlan(chid, &config);
        testing::internal::GetCapturedStdout();
    }
    // Puts keys into line chid's dial buffers as the line logic does: dial_data as dialled,
    // dial_code with '.' for '*' and without '#'.
    TessivoCore* dial(int chid, const std::string& keys) {
        TessivoCore* lc = &ports[chid];
        std::snprintf(lc->dial_data, sizeof lc->dial_data, "%s", keys.c_str());
        // Both lengths count the uncut text while snprintf may shorten it, so the keys must fit
        // the buffers. For "*21*12345#" the index is 10 and dial_code is ".21.12345" with length
        // 9.
        lc->dial_data_index = static_cast<int>(keys.size());
        std::string code;
        for (const char key : keys) {
            if (key != '#') code += key == '*' ? '.' : key;
        }
        std::snprintf(lc->dial_code, sizeof lc->dial_code, "%s", code.c_str());
        lc->dial_code_len = static_cast<int>(code.size());
        return lc;
    }
    // Whether the line's inter-digit timer runs.
    static bool timerRuns(int chid) {
        return qlx_timer_slot_running(ports[chid].dial_interval_timeout);
    }
    static bool qlx_timer_slot_running(int id) {
        timeval expiry{};
        // The query takes no id, so the answer speaks for this line only while no other timer is
        // pending. A negative id counts as not running.
        return id >= 0 && qlx_timerNextExpiry(&expiry) == 0;
    }
    static int noTimer(int) { return 0; }

    // Declared before the server, so the directory is destroyed after it.
    onu::testing::TempRoot root;
    std::unique_ptr<onu::testing::ChildProcess> server;
    std::string mapText;
    std::string prefixText;
    std::string ruleText;
};

}  // namespace dialplantest
