// The per-line tables of system state, session states and active session, with the LED
// and the line state published to the OMCI side.
#include "callmgr/line_state.h"

#include <stdint.h>

#include "callmgr/line_cores.h"
#include "callmgr/line_state_share.h"
#include "phonecore/proxy_config.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace {

// Value 0 is the idle state in both enums, so the zero-initialised tables start with each line and
// session idle before any reset.
int systemState[MAX_VOIP_PORTS];
int sessionState[MAX_VOIP_PORTS][TESSIVO_SESSIONS];
// One flag per DSP session. Setting one clears the other, so a line has at most one owner.
int activeSession[MAX_VOIP_PORTS][TESSIVO_SESSIONS];

// LED modes of vnh_SetLedDisplay.
enum { kLedOff = 0, kLedOn = 1, kLedBlink = 2 };
// The voice library's session number that frees the channel.
constexpr int kNoSession = 255;

// System states in which the line's LED blinks: the line is busy.
constexpr int kBusyStates[] = {2, 4, 5, 6, 7, 9, 10, 11, 13, 14, 15, 20, 21, 22, 23};

// Line-state codes published for system states; other states publish nothing.
struct PublishedState {
    int state;
    uint8_t code;
};
constexpr PublishedState kPublished[] = {
    {SYS_STATE_IDLE, 0},
    {SYS_STATE_CONNECT, 1},
    {SYS_STATE_IN3WAY, 2},
};

// clang-format off
constexpr const char* kStateNames[SYS_STATE_COUNT] = {
    "SYS_STATE_IDLE",               nullptr,
    "SYS_STATE_DIAL",               "SYS_STATE_DIAL_ERROR",
    "SYS_STATE_RINGING",            "SYS_STATE_CONNECT",
    "SYS_STATE_FXO_RING_IN_CALL",   "SYS_STATE_CONNECT_EDIT",
    "SYS_STATE_CONNECT_EDIT_ERROR", "SYS_STATE_FXO_RINGING",
    "SYS_STATE_FXO_CONNECT",        "SYS_STATE_FLASH_DIAL",
    "SYS_STATE_FLASH_DIAL_ERROR",   "SYS_STATE_TWO_CALLS",
    "SYS_STATE_TWO_CALLS_2",        "SYS_STATE_IN3WAY",
    "SYS_STATE_SERVER_CONF_HOLD",   "SYS_STATE_SERVER_CONF_INVITE",
    "SYS_STATE_SERVER_CONF_REFER1", "SYS_STATE_SERVER_CONF_REFER2",
    "SYS_STATE_TRANSFERRING",       nullptr,
    nullptr,                        "SYS_STATE_ATT_TRANSFER_TALK",
    "SYS_STATE_ATT_TRANSFR_ONHOOK", "SYS_STATE_TRANSFERRING",
    "SYS_STATE_BLIND_TRANSFER_DIAL", "SYS_STATE_ATT_TRANSFER_DIAL",
};
// clang-format on

bool validLine(int chid) {
    return chid >= 0 && chid < MAX_VOIP_PORTS;
}

bool validSession(int ssid) {
    return ssid >= 0 && ssid < TESSIVO_SESSIONS;
}

}  // namespace

const char* sys_state_name(int state) {
    // The range test comes first because it protects the table index; numbers in range without a
    // name, such as 1 or 21, hold a null pointer and also end up as unknown.
    if (state < 0 || state >= SYS_STATE_COUNT || !kStateNames[state]) return "unknown";
    return kStateNames[state];
}

int GetSysState(int chid) {
    return validLine(chid) ? systemState[chid] : SYS_STATE_IDLE;
}

// The state is stored before the LED is updated because UpdateLed reads it back through
// GetSysState, by the core's own chid. ports[chid].chid must therefore already equal chid.
void SetSysStateLedOnly(int chid, int state) {
    if (!validLine(chid)) return;
    systemState[chid] = state;
    UpdateLed(&ports[chid]);
}

void SetSysState(int chid, int state) {
    if (!validLine(chid)) return;
    SetSysStateLedOnly(chid, state);
    UpdateOmciLineState(chid, state);
}

// A state without an entry leaves the last code in the share: connect followed by dial still shows
// 1, until idle, connect or a conference writes a new one.
void UpdateOmciLineState(int chid, int state) {
    for (const PublishedState& entry : kPublished) {
        if (entry.state == state)
            voip_line_state_share_id_set(chid, VOIP_LS_LINE_STATE, &entry.code);
    }
}

void UpdateLed(TessivoCore* lc) {
    const int state = GetSysState(lc->chid);
    // Registration gives the steady mode and a busy state then overrides it: a registered line in
    // state 3 is lit, in state 5 it blinks.
    int mode = lc->default_proxy && lc->default_proxy->registered ? kLedOn : kLedOff;
    for (int busy : kBusyStates) {
        if (busy == state) mode = kLedBlink;
    }
    vnh_SetLedDisplay(lc->chid, 0, mode);
}

void UpdateOmciVoiceServerStatus(int chid, int status) {
    QLX_SIP_LOG(QLX_LOG_INFO, "omci_voice_server_status:%d", status);
    // Only the low eight bits are published: 0x101 becomes 1.
    const uint8_t value = static_cast<uint8_t>(status);
    voip_line_state_share_id_set(chid, VOIP_LS_VOICE_SERVER_STATUS, &value);
}

void SetSessionState(int chid, int ssid, int state) {
    if (validLine(chid) && validSession(ssid)) sessionState[chid][ssid] = state;
}

int GetSessionState(int chid, int ssid) {
    return validLine(chid) && validSession(ssid) ? sessionState[chid][ssid] : SS_STATE_IDLE;
}

// Session 0 is preferred when both are idle. A line out of range also gives 0, because
// GetSessionState reports idle for it.
int GetIdleSession(int chid) {
    for (int ssid = 0; ssid < TESSIVO_SESSIONS; ++ssid) {
        if (GetSessionState(chid, ssid) == SS_STATE_IDLE) return ssid;
    }
    return -1;
}

void SetCallState(int chid, int ssid, int* state_field, int state) {
    // Logged before the store so that the old value is still there; a null field shows as -1.
    QLX_SIP_LOG(QLX_LOG_INFO, "call state chid[%d] ssid[%d]: %d -> %d\n", chid, ssid,
                state_field ? *state_field : -1, state);
    if (state_field) *state_field = state;
}

void SetActiveSession(int chid, int ssid, int mode) {
    if (!validLine(chid)) return;
    // Tested before ssid, so a caller can free the channel without naming a session, for example
    // with ssid -1 and mode -1.
    if (mode != 0 && mode != 1) {
        ReleaseChannel(chid);
        return;
    }
    // The conference-server call shares DSP session 0.
    const int session = tessivo_dsp_session(ssid);
    if (ssid < 0) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "SetActiveSession: no session %d on line %d\n", ssid, chid);
        return;
    }
    const int other = session ^ 1;
    if (mode == 1) {
        vnh_SetTranSessionID(chid, session, 1);
        activeSession[chid][session] = 1;
        activeSession[chid][other] = 0;
    } else {
        // The library call names the other session, while only this session's flag is cleared. If
        // the other one owned the path, it stays the owner in the table.
        vnh_SetTranSessionID(chid, other, 0);
        activeSession[chid][session] = 0;
    }
}

void ReleaseChannel(int chid) {
    if (!validLine(chid)) return;
    vnh_SetTranSessionID(chid, kNoSession, 0);
    activeSession[chid][0] = activeSession[chid][1] = 0;
}

int GetActiveSession(int chid) {
    if (!validLine(chid)) return -1;
    if (activeSession[chid][0]) return 0;
    if (activeSession[chid][1]) return 1;
    return -1;
}

// Only the tables change: the LED, the published line state and the voice library's channel stay
// as they were until another call updates them.
void ResetLineState(int chid) {
    if (!validLine(chid)) return;
    systemState[chid] = SYS_STATE_IDLE;
    for (int ssid = 0; ssid < TESSIVO_SESSIONS; ++ssid) {
        sessionState[chid][ssid] = SS_STATE_IDLE;
        activeSession[chid][ssid] = 0;
    }
}
