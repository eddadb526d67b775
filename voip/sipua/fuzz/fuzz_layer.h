// What every fuzz target of the layer sets up once: its own root with the call manager's
// marker file, no log file, the line-state share, a virtual clock the target moves, and a
// transport that sends nothing (no packet and no name lookup leaves).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "callmgr/debug_mask.h"
#include "callmgr/line_state_share.h"
#include "callmgr/log_writer.h"
#include "sipcore/clock.h"
#include "sipua/sua_tl.h"

namespace sua_fuzz {

// The virtual clock's time in microseconds.
inline long long now_us = 1000000000LL;

inline void virtualClock(sipc_timeval* now) {
    now->sec = static_cast<int32_t>(now_us / 1000000);
    now->usec = static_cast<int32_t>(now_us % 1000000);
}

inline int sendNothing(sipc_transaction_record*, sipc_message_record*, const char*, int, int) {
    return 0;
}

inline void stopShare() {
    voip_line_state_share_stop();
}

// Prepares the process for a target named `stem`.
inline void setUp(const std::string& stem) {
    const std::string root =
        std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(root + "/bin");
    std::ofstream(root + "/bin/VoIP_pelagon").put('\n');
    setenv("ONU_ROOT", root.c_str(), 1);
    setenv("QLX_LOG_ONOFF", "0", 1);
    callmgr::processLog().applyEnvironment();
    qlx_debug_mask = 7;
    voip_line_state_share_init();
    std::atexit(stopShare);
    sipc_clock_set(virtualClock);
    sua_tl_udp.send_message = sendNothing;
}

}  // namespace sua_fuzz
