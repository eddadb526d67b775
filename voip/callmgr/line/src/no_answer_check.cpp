// The per-pass check of a line's unanswered incoming calls: forwarding on no answer by 302,
// also for the calls the unit's FXO port hands to the line.
#include <cstdio>
#include <string>

#include "callmgr/config_file.h"
#include "callmgr/dialplan_help.h"
#include "callmgr/flash_config.h"
#include "callmgr/fxo_calls.h"
#include "callmgr/hook_events.h"
#include "callmgr/line_state.h"
#include "callmgr/timer_table.h"
#include "line_actions.h"
#include "phonecore/call.h"
#include "phonecore/transfer.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace {

namespace line = callmgr::line;
namespace flash = callmgr::flash;

// Where a call from the FXO port goes when its record forwards with cfna_enable 1.
constexpr const char* kFxoRedialUri = "sip:fxo_redial@127.0.0.1";
constexpr int kUriSize = 256;

// The call has rung longer than `seconds` (monotonic clock, from its creation).
bool rangLongerThan(const tessivo_call* call, uint32_t seconds) {
    timeval now{};
    qlx_timer_now(&now);
    const long long ms = (static_cast<long long>(now.tv_sec) - call->setup_start.tv_sec) * 1000 +
                         (static_cast<long long>(now.tv_usec) - call->setup_start.tv_usec) / 1000;
    return ms > static_cast<long long>(seconds) * 1000;
}

// The forwarding target of line record `record` as a URI, or empty.
std::string forwardUri(TessivoCore* lc, int record) {
    const std::string number(flash::readText(flash::cfna_number, record));
    if (number.empty()) return {};
    char uri[kUriSize] = "";
    if (DialPlanNumberToUri(lc, number.c_str(), uri, sizeof uri, ".") != 0) return {};
    return uri;
}

// The URI the call is forwarded to now, or empty while it may ring on.
std::string forwardTarget(TessivoCore* lc, const tessivo_call* call) {
    const int chid = lc->chid;
    const int fxoPort = g_app_config.fxo_redial != 0 ? qlx_call_fxo_to_fxs_port(call) : -1;
    if (fxoPort < 0) {
        if (flash::read(flash::cfna_enable, chid) == 0) return {};
        if (!rangLongerThan(call, flash::read(flash::cfna_time, chid))) return {};
        return forwardUri(lc, chid);
    }
    // The FXO port's own line record, after the FXS ones, decides.
    const int record =
        static_cast<int>(VNH_VOIP_SLIC_NUM(g_VoIP_Feature) + VNH_VOIP_SLIC_FIRST(g_VoIP_Feature)) +
        fxoPort;
    const uint32_t enable = flash::read(flash::cfna_enable, record);
    if (enable == 0 || !rangLongerThan(call, flash::read(flash::cfna_time, record))) return {};
    if (enable == 1) return kFxoRedialUri;
    return forwardUri(lc, record);
}

void forwarded(TessivoCore* lc, int ssid) {
    const int chid = lc->chid;
    SetSessionState(chid, ssid, SS_STATE_IDLE);
    lc->ringing[ssid] = 0;
    vnh_StopCid(chid, 2);
    vnh_SetRingFxs(chid, 0);
    line::stopTone(chid, ssid, line::kToneHold);
    switch (GetSessionState(chid, ssid ^ 1)) {
        case SS_STATE_CALLOUT_TALK:
        case SS_STATE_CALLIN_TALK:
            SetSysState(chid, SYS_STATE_CONNECT);
            break;
        case SS_STATE_IDLE:
        case SS_STATE_CALLOUT:
            SetSysState(chid, SYS_STATE_IDLE);
            break;
        default:
            QLX_SIP_LOG(QLX_LOG_ERROR, "unknown state in checking no answer\n");
            break;
    }
}

}  // namespace

void qlx_tessivo_NoAnswerCheck(TessivoCore* lc, int chid) {
    if (lc == nullptr || chid != lc->chid) return;
    for (int ssid = 0; ssid < TESSIVO_SESSIONS; ++ssid) {
        const tessivo_call* call = lc->call[ssid];
        if (GetSessionState(chid, ssid) != SS_STATE_CALLIN || call == nullptr) continue;
        const std::string target = forwardTarget(lc, call);
        if (target.empty()) continue;
        qlx_tessivo_redirect_call(lc, ssid, target.c_str(), 0);
        forwarded(lc, ssid);
    }
}
