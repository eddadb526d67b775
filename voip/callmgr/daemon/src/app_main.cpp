// The daemon's start-up: command line, pid file, line count, configuration segment,
// line-state share, signals, watchdog, DSP, codecs, the first initialisation and the main
// loop; then the orderly stop.
#include "callmgr/app_main.h"

#include <cstdio>
#include <string>

#include "callmgr/config_file.h"
#include "callmgr/daemon_state.h"
#include "callmgr/debug_mask.h"
#include "callmgr/flash_config.h"
#include "callmgr/line_cores.h"
#include "callmgr/line_state_share.h"
#include "callmgr/pid_file.h"
#include "callmgr/stop_signals.h"
#include "callmgr/timer_table.h"
#include "callmgr/voip_ports.h"
#include "phonecore/local_profile.h"
#include "sipua/sua.h"
#include "voiceapi.h"

namespace {

constexpr uint32_t kDebugFlag = 0x400;
constexpr int kExitFailure = 1;
// If this value becomes the process's exit status, a parent sees 255, because only the low eight
// bits survive.
constexpr int kExitBadUnit = -1;

// The table is static, so the pointer handed to the configuration code stays valid after this
// function returns.
void bindSipLayer() {
    static const app_config_sip_targets targets{&sua.ivr_transfer, sua.ivr_blind_transfer,
                                                sua.ivr_attended_transfer, sua_store_user_agent};
    app_config_bind_sip_layer(&targets);
}

}  // namespace

int solar_main(int argc, char** argv) {
    callmgr::WatchdogOptions watchdogOptions;
    std::string error;
    // A bad command line ends here with 2, before the pid file or the configuration segment is
    // touched.
    if (!callmgr::parseWatchdogOptions(argc, argv, watchdogOptions, error)) {
        std::fprintf(stderr, "solar: %s\n%s", error.c_str(), callmgr::watchdogUsage());
        return 2;
    }
    bindSipLayer();
    app_read_config_file(1);
    if (callmgr::qlx_pid_file_setup() < 0) {
        std::printf("create pid file fail \n");
        return kExitFailure;
    }
    vnh_GetVoIPFeature();
    // The count is taken from g_VoIP_Feature only after vnh_GetVoIPFeature has run. Values other
    // than 1 and 2 stop the start-up, since the loops over lines take this number as their bound.
    const int lines = static_cast<int>(VNH_VOIP_PORT_NUM(g_VoIP_Feature));
    if (lines != 1 && lines != 2) {
        std::fprintf(stderr, "Incorrect g_MaxVoIPPorts=%d, MAX_VOIP_PORTS=%d !?\n", lines,
                     MAX_VOIP_PORTS);
        return kExitBadUnit;
    }
    g_MaxVoIPPorts = lines;
    uint8_t* copy = nullptr;
    if (voip_flash_client_init(&copy, lines) != 0) {
        std::fprintf(stderr, "voip_flash_client_init failed.\n");
        return kExitBadUnit;
    }
    unsigned char* share = nullptr;
    voip_line_state_share_init();
    voip_line_state_share_get(&share);
    if ((callmgr::flash::rfcFlags() & kDebugFlag) != 0) {
        std::printf("\n[VOIP enable DEBUG]");
        // 15 is binary 1111 and 7 is 0111, so the configuration flag adds just bit 3 to the mask.
        qlx_debug_mask = 15;
    } else {
        std::printf("\n[VOIP disable DEBUG]");
        qlx_debug_mask = 7;
    }
    // The message above ends without a newline, so buffered output could hold it back for a long
    // time without this flush.
    std::fflush(stdout);
    callmgr::installStopSignals();
    callmgr::DaemonState& state = callmgr::daemonState();
    if (!callmgr::openWatchdog(watchdogOptions, state.watchdog)) {
        // From here on the configuration segment is open, so a failed start has to close it as the
        // normal stop does.
        voip_flash_client_close();
        return kExitFailure;
    }
    for (int line = 0; line < lines; ++line) vnh_InitDsp(line);
    codec_cfg_index_init();
    app_init(ports);
    // A period of 0 leaves the watchdog timer unlaunched.
    if (state.watchdog.period > 0)
        qlx_timerLaunch(state.watchdogTimer, callmgr::watchdogIntervalMs(state.watchdog.period));
    qlx_voipstatus_reset();
    const int loop = app_run();
    // The phone side is stopped while the configuration segment is still open; the segment is
    // closed last.
    app_uninit(ports);
    voip_flash_client_close();
    return loop == 0 ? 0 : kExitFailure;
}
