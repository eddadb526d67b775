// Line and session state: per line the system state, the state of its two SIP sessions
// and the session that owns the DSP channel's voice path, with the line LED and the line
// state published to the line-state share; and the small helpers of the line logic.
//
// The tables are indexed by the line number; they start at 0 and are read and written on
// the main thread only, without a lock.
#pragma once

#include "phonecore/line_core.h"

// System states of a line.
enum sys_state {
    SYS_STATE_IDLE = 0,
    SYS_STATE_DIAL = 2,
    SYS_STATE_DIAL_ERROR = 3,
    SYS_STATE_RINGING = 4,
    SYS_STATE_CONNECT = 5,
    SYS_STATE_FXO_RING_IN_CALL = 6,
    SYS_STATE_CONNECT_EDIT = 7,
    SYS_STATE_CONNECT_EDIT_ERROR = 8,
    SYS_STATE_FXO_RINGING = 9,
    SYS_STATE_FXO_CONNECT = 10,
    SYS_STATE_FLASH_DIAL = 11,
    SYS_STATE_FLASH_DIAL_ERROR = 12,
    SYS_STATE_TWO_CALLS = 13,
    SYS_STATE_TWO_CALLS_2 = 14,
    SYS_STATE_IN3WAY = 15,
    SYS_STATE_SERVER_CONF_HOLD = 16,
    SYS_STATE_SERVER_CONF_INVITE = 17,
    SYS_STATE_SERVER_CONF_REFER1 = 18,
    SYS_STATE_SERVER_CONF_REFER2 = 19,
    SYS_STATE_TRANSFERRING = 20,
    SYS_STATE_ATT_TRANSFER_TALK = 23,
    SYS_STATE_ATT_TRANSFR_ONHOOK = 24,
    SYS_STATE_TRANSFERRING_NOTIFIED = 25,  // the transfer's progress NOTIFY came
    SYS_STATE_BLIND_TRANSFER_DIAL = 26,
    SYS_STATE_ATT_TRANSFER_DIAL = 27,
};
// System states 0 to 27.
constexpr int SYS_STATE_COUNT = 28;

// The name of a system state for logs ("SYS_STATE_CONNECT"); "unknown" for others.
const char* sys_state_name(int state);

// Session states.
enum session_state {
    SS_STATE_IDLE = 0,
    SS_STATE_CALLOUT = 1,       // INVITE sent, no answer yet
    SS_STATE_CALLOUT_TALK = 2,  // outgoing call answered
    SS_STATE_CALLIN = 3,        // incoming call ringing or waiting
    SS_STATE_CALLIN_TALK = 4,   // incoming call answered
};

int GetSysState(int chid);
// Stores the state, updates the LED and publishes the line state.
void SetSysState(int chid, int state);
// Stores the state and updates the LED, without publishing.
void SetSysStateLedOnly(int chid, int state);
// Publishes line-state code 2: 0 for idle, 1 for connect, 2 for a conference; other
// states publish nothing.
void UpdateOmciLineState(int chid, int state);
// The line LED: blinking while busy, else on when the default proxy is registered.
void UpdateLed(TessivoCore* lc);
// Publishes line-state code 1 (the OMCI voice-server status).
void UpdateOmciVoiceServerStatus(int chid, int status);

void SetSessionState(int chid, int ssid, int state);
int GetSessionState(int chid, int ssid);
// 0 when session 0 is idle, else 1 when session 1 is, else -1.
int GetIdleSession(int chid);
// Stores `state` into a call's state field; chid and ssid name it in the log.
void SetCallState(int chid, int ssid, int* state_field, int state);

// Mode 1 gives `ssid` the voice path, mode 0 takes it, any other mode frees the channel.
void SetActiveSession(int chid, int ssid, int mode);
// Frees the channel's voice path.
void ReleaseChannel(int chid);
// 0 or 1 for the session that owns the voice path, -1 when none does.
int GetActiveSession(int chid);

// Sets the system state, both session states and both active-session flags to 0.
void ResetLineState(int chid);
// Empties the line's dial buffers and the pending-dial flag.
void ResetDialData(TessivoCore* lc);
// The hook status (1 off hook, 0 on hook), also in *status; or the voice library's error
// (*status unchanged).
int GetHookStatus(int chid, long* status);
// The dial tone to play on the line (voice-library tone number).
int get_dialtone_type(TessivoCore* lc);
