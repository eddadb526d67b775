// What the call-control tests add to the whole-line fixture: a line that offers PCMU and
// PCMA, the settings of a registrar block, sipp as the far party, and looks into the voice
// journal and the line-state share.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "callmgr/debug_mask.h"
#include "callmgr/line_state.h"
#include "onu/testing/file_text.h"
#include "onu/testing/temp_root.h"
#include "phonecore/calls.h"
#include "phonecore/proxies.h"
#include "phonecore_testing/sip_peers.h"
#include "phonecore_testing/whole_line.h"
#include "sipua/sua_events.h"

namespace call_test {

using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;

// The sipp peers' address.
inline constexpr const char* kPeerAddress = "127.0.1.30";

// Line 0 offers PCMU, then PCMA, and no other codec of the DSP, with telephone events on
// 101, from RTP port 7000.
inline std::vector<std::string> codecSettings() {
    std::vector<std::string> settings{"line0.codec_order[0]=0", "line0.codec_order[1]=1",
                                      "line0.rtp_port=7000", "line0.rfc2833_pt=101"};
    for (int index = 2; index < 23; ++index)
        settings.push_back("line0.codec_order[" + std::to_string(index) + "]=23");
    return settings;
}

// Line 0's main proxy block with the registrar at `host`:`port` and user 1001.
inline std::vector<std::string> proxySettings(const std::string& host, int port) {
    return {"line0.proxy0.enable=1", "line0.proxy0.host=" + host,
            "line0.proxy0.port=" + std::to_string(port), "line0.proxy0.user=1001"};
}

// A whole line (its events go through the phone core's dispatcher).
inline std::unique_ptr<WholeLine> callLine(std::vector<std::string> settings = {}) {
    std::vector<std::string> all = codecSettings();
    all.insert(all.end(), settings.begin(), settings.end());
    WholeLineOptions options;
    options.settings = all;
    auto line = std::make_unique<WholeLine>(options);
    // Messages to the log file, where the tests read them.
    std::filesystem::create_directories(line->path("/var/log"));
    qlx_debug_mask = 7;
    // The line and session states live for the process: start from idle.
    ResetLineState(0);
    return line;
}

// Frees the calls still in the line's slots: the line's release leaves the current calls
// alone (the call manager ends them first).
inline void freeCalls(WholeLine& line) {
    TessivoCore& lc = line.line(0);
    for (tessivo_call*& call : lc.call) {
        tessivo_call_free(call);
        call = nullptr;
    }
}

// Makes the line's main proxy its default proxy (as a registration would).
inline void useMainProxy(WholeLine& line) {
    tessivo_core_set_default_proxy(&line.line(0), line.line(0).main_proxy);
}

using phonecore::testing::journalHas;

// The value of an item of line 0's line-state share by its name; -1 when it is not shown.
inline long long shareValue(const WholeLine& line, const std::string& name) {
    std::istringstream lines(line.lineShare(0));
    for (std::string code, item, value; lines >> code >> item;) {
        std::getline(lines, value);
        if (item == name) return std::stoll(value);
    }
    return -1;
}

// sipp as the far party of one call, with its report of unexpected messages and failed
// checks kept for the test's failure message.
class Peer {
  public:
    explicit Peer(const std::string& scenario)
        : errors_(scratch_.str() + "/errors.log"),
          sipp_(scenario, kPeerAddress, 1, {"-trace_err", "-error_file", errors_}) {}
    int port() const { return sipp_.port(); }
    // A URI of the peer for the line to call.
    std::string uri(const std::string& user = "peer") const {
        return "sip:" + user + "@" + sipp_.hostPort();
    }
    // Waits for sipp's end: 0 when the scenario passed.
    int finish() { return sipp_.finish(); }
    std::string errors() const { return onu::testing::readFile(errors_); }

  private:
    onu::testing::TempDir scratch_;
    std::string errors_;
    phonecore::testing::SippPeer sipp_;
};

}  // namespace call_test
