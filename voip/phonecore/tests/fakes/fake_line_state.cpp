// Stand-ins for the line and session state operations the phone core calls.
#include "callmgr/line_state.h"
#include "callmgr/line_state_share.h"
#include "phonecore/proxy_config.h"
#include "voiceapi.h"

__attribute__((weak)) void UpdateLed(TessivoCore* lc) {
    const bool on = lc->default_proxy != nullptr && lc->default_proxy->registered != 0;
    vnh_SetLedDisplay(lc->chid, 0, on ? 1 : 0);
}

// The share receives a single byte, so a status of 256 would arrive as 0.
__attribute__((weak)) void UpdateOmciVoiceServerStatus(int chid, int status) {
    const unsigned char value = static_cast<unsigned char>(status);
    voip_line_state_share_id_set(chid, VOIP_LS_VOICE_SERVER_STATUS, &value);
}

__attribute__((weak)) void SetCallState(int, int, int* state_field, int state) {
    *state_field = state;
}

__attribute__((weak)) int GetSysState(int) {
    return SYS_STATE_IDLE;
}
