// Stand-ins for the line and session state operations the phone core calls.
#include "callmgr/line_state.h"
#include "callmgr/line_state_share.h"
#include "phonecore/proxy_config.h"
#include "voiceapi.h"

__attribute__((weak)) void UpdateLed(TessivoCore* lc) {
    const bool on = lc->default_proxy != nullptr && lc->default_proxy->registered != 0;
    vnh_SetLedDisplay(lc->chid, 0, on ? 1 : 0);
}

__attribute__((weak)) void UpdateOmciVoiceServerStatus(int chid, int status) {
    const unsigned char value = static_cast<unsigned char>(status);
    voip_line_state_share_id_set(chid, VOIP_LS_VOICE_SERVER_STATUS, &value);
}

__attribute__((weak)) void SetCallState(int, int, int* state_field, int state) {
    *state_field = state;
}

// A plain table of line and session states, as the line-state library keeps them.
namespace {
struct LineStates {
    int sys = 0;
    int session[TESSIVO_CALL_SLOTS] = {};
    int active = -1;
};
LineStates g_states[MAX_VOIP_PORTS];
LineStates* states(int chid) {
    return chid >= 0 && chid < MAX_VOIP_PORTS ? &g_states[chid] : nullptr;
}
}  // namespace

__attribute__((weak)) int GetSysState(int chid) {
    LineStates* s = states(chid);
    return s != nullptr ? s->sys : SYS_STATE_IDLE;
}
__attribute__((weak)) void SetSysState(int chid, int state) {
    if (LineStates* s = states(chid)) s->sys = state;
}
__attribute__((weak)) void SetSessionState(int chid, int ssid, int state) {
    LineStates* s = states(chid);
    if (s != nullptr && ssid >= 0 && ssid < TESSIVO_CALL_SLOTS) s->session[ssid] = state;
}
__attribute__((weak)) int GetSessionState(int chid, int ssid) {
    LineStates* s = states(chid);
    return s != nullptr && ssid >= 0 && ssid < TESSIVO_CALL_SLOTS ? s->session[ssid] : 0;
}
__attribute__((weak)) int GetIdleSession(int chid) {
    if (GetSessionState(chid, 0) == SS_STATE_IDLE) return 0;
    return GetSessionState(chid, 1) == SS_STATE_IDLE ? 1 : -1;
}
__attribute__((weak)) void SetActiveSession(int chid, int ssid, int mode) {
    if (LineStates* s = states(chid)) s->active = mode == 1 ? ssid : -1;
}
__attribute__((weak)) int GetActiveSession(int chid) {
    LineStates* s = states(chid);
    return s != nullptr ? s->active : -1;
}
__attribute__((weak)) void ResetDialData(TessivoCore* lc) {
    lc->dial_data_index = 0;
    lc->dial_code_len = 0;
    lc->dial_state = 0;
}
