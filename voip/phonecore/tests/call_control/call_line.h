// A whole line in the test's process for the call-control tests: the configuration copy
// from the configuration server stand-in, the voice library stand-in with its journal, the
// line-state share, the user-agent layer listening on 127.0.0.2, the timer table, and line
// 0's core with its codecs; and a pump that hands the layer's events to the phone core's
// handlers of outgoing calls and runs the due timers.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "callmgr/debug_mask.h"
#include "callmgr/line_cores.h"
#include "callmgr/line_state.h"
#include "callmgr/line_state_share.h"
#include "callmgr/timer_table.h"
#include "callmgr/voip_ports.h"
#include "config_segment.h"
#include "onu/rooted_path.h"
#include "onu/testing/temp_root.h"
#include "outgoing_events.h"
#include "phonecore/call.h"
#include "phonecore/calls.h"
#include "phonecore/codec_table.h"
#include "phonecore/line_core.h"
#include "phonecore/proxy_config.h"
#include "sipcore/list.h"
#include "sipua/sua.h"
#include "sipua/sua_events.h"
#include "sipua/sua_services.h"
#include "sipua/sua_tl.h"
#include "voicesim.h"

namespace call_test {

using namespace std::chrono_literals;

// The address the line listens on.
inline constexpr const char* kUnitAddress = "127.0.0.2";

inline int noTimer(int) {
    return 0;
}

class CallLine {
  public:
    // `settings` go to the configuration segment ("rfc_flags=0x10", ...).
    explicit CallLine(const std::vector<std::string>& settings = {},
                      std::initializer_list<int> codecs = {0, 8})
        : config_(root_.path(), settings) {
        journal_ = root_ / "voice.jsonl";
        setenv("VOICE_JOURNAL", journal_.c_str(), 1);
        voicesim_reset();
        qlx_debug_mask = 7;
        std::filesystem::create_directories(onu::rootedPath("/var/log"));
        voip_line_state_share_init();
        if (sua_init() != 0) throw std::runtime_error("sua_init failed");
        sua_set_itf_count(1);
        socket_ = sua_open_listener(17, kUnitAddress, 0, 2, 0, 0);
        if (socket_ < 0) throw std::runtime_error("no listener");
        sua_option_set(8, const_cast<char*>(kUnitAddress), 0);
        sua_set_public_contact(kUnitAddress, sua_tl_udp.port, 0);
        qlx_timer_subsystem_init();
        g_MaxVoIPPorts = 1;
        ResetLineState(0);

        tessivo_rtp_profile_teardown();
        tessivo_rtp_profile_setup();
        for (payload_desc* payload : av_profile.payload)
            if (payload) payload->flags = 0;
        dynamic_pt_reset();
        lc = &ports[0];
        memset(lc, 0, sizeof *lc);
        lc->ports = ports;
        lc->chid = 0;
        lc->bandwidth = 10000000;
        lc->rtp_base_port = 7000;
        lc->dtmf_mode = 0;
        lc->dtmf_pt = 101;
        lc->vbd_codec = -1;
        lc->red_primary_pt = -1;
        lc->t38_port = 9000;
        lc->local_profile = &av_profile;
        lc->sip_socket = socket_;
        strcpy(lc->bound_voip_ipaddress, kUnitAddress);
        strcpy(lc->current_voip_interface, "lo");
        for (int* timer :
             {&lc->offhook_dialtimeout, &lc->timeout_playbusytone, &lc->dial_interval_timeout,
              &lc->fxs_flashkeytimeout, &lc->stop_alltone, &lc->no_answer_timer})
            *timer = qlx_timerCreate(noTimer, 0);
        for (int pt : codecs) {
            payload_desc* payload = av_profile.payload[pt];
            payload->flags |= PAYLOAD_FLAG_ENABLED | PAYLOAD_FLAG_FITS_BANDWIDTH;
            sipc_list_insert_at(&lc->payloads, payload, -1);
        }
    }
    ~CallLine() {
        sua_quit();
        for (int slot = 0; slot < TESSIVO_CALL_SLOTS; ++slot) {
            tessivo_call_free(lc->call[slot]);
            tessivo_call_free(lc->previous_call[slot]);
        }
        sipc_list_reset(&lc->payloads);
        voip_line_state_share_stop();
        sua_set_itf_count(0);
        unsetenv("VOICE_JOURNAL");
        voicesim_reset();
    }
    CallLine(const CallLine&) = delete;
    CallLine& operator=(const CallLine&) = delete;

    bool ready() const { return config_.ready(); }

    // Makes the line call through a default proxy with that registrar URI and identity
    // (block 0, no contact of its own, no outbound proxy).
    tessivo_proxy_config* useProxy(const std::string& registrar, const std::string& identity) {
        proxy_ = std::make_unique<tessivo_proxy_config>();
        memset(proxy_.get(), 0, sizeof *proxy_);
        proxyTexts_ = {registrar, identity};
        proxy_->lc = lc;
        proxy_->reg_proxy = proxyTexts_[0].data();
        proxy_->reg_identity = proxyTexts_[1].data();
        proxy_->rid = -1;
        lc->default_proxy = proxy_.get();
        return proxy_.get();
    }
    int port() const { return sua_tl_udp.port; }
    std::string hostPort() const {
        return std::string(kUnitAddress) + ":" + std::to_string(port());
    }

    // Hands the layer's events to the phone core and runs the due timers until the
    // condition holds or the time is over; whether it held.
    bool pumpUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (condition()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            pumpOnce(20);
        }
    }
    void pumpFor(std::chrono::milliseconds time) {
        pumpUntil([] { return false; }, time);
    }
    void pumpOnce(int waitMs) {
        if (sua_event* event = sua_event_fetch(0, waitMs)) {
            ++events_[event->type < SUA_EVENT_TYPES ? event->type : 0];
            outgoing_events::dispatch(lc, event);
            sua_event_release(event);
        }
        qlx_timerRun();
        sua_lock_context();
        sua_periodic_actions();
        sua_unlock_context();
    }
    int events(int type) const { return events_[type]; }

    // The voice library's journal lines naming `call`, in order.
    std::vector<std::string> journal(const std::string& call = "") const {
        std::vector<std::string> lines;
        std::ifstream in(journal_);
        for (std::string line; std::getline(in, line);)
            if (call.empty() || line.find("\"call\":\"" + call + "\"") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    // True when a journal line of `call` contains every piece.
    bool journalHas(const std::string& call, std::initializer_list<std::string> pieces) const {
        for (const std::string& line : journal(call)) {
            bool all = true;
            for (const std::string& piece : pieces)
                all = all && line.find(piece) != std::string::npos;
            if (all) return true;
        }
        return false;
    }
    std::string log() const {
        std::ifstream in(onu::rootedPath("/var/log/pelagon.log"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TessivoCore* lc = nullptr;

  private:
    onu::testing::TempRoot root_;
    phonecore::testing::ConfigSegment config_;
    std::filesystem::path journal_;
    int socket_ = -1;
    int events_[SUA_EVENT_TYPES] = {};
    std::unique_ptr<tessivo_proxy_config> proxy_;
    std::vector<std::string> proxyTexts_;
};

}  // namespace call_test
