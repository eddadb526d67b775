// Call operations on one session of a line, as the line logic, the text command
// interpreter and the dispatcher invoke them: place, answer and end a call, send a DTMF
// key, hold and resume.
#pragma once

#include "phonecore/line_core.h"

// Places a call on session `ssid` to a SIP URI, a number (through the default proxy) or an
// ENUM number. The user-agent layer's call id (0 or more), or a negative code; -1 for a
// target that cannot be turned into a URI.
int tessivo_core_invite(TessivoCore* lc, int ssid, const char* target);
// Calls FXS port `remote_chid` of the unit itself; the fourth argument is ignored. Result
// as tessivo_core_invite.
int qlx_tessivo_dial_local(TessivoCore* lc, int ssid, int remote_chid, int unused);
// Answers the session's ringing call with 200 OK; 0, or -1 without a call.
int tessivo_core_accept_dialog(TessivoCore* lc, int ssid, int unused);
// Ends the session's call (CANCEL or BYE), stops its media, keeps it as the previous call
// and sets the session idle; 0.
int tessivo_core_terminate_session(TessivoCore* lc, int ssid, int unused);
// Sends one key during a call: 1-9 digits, 10 '0', 11 '*', 12 '#', 19 flash (INFO only).
void tessivo_core_send_dtmf(TessivoCore* lc, int ssid, int key);
// The hold and the resume request of a session; 0 or -1.
int tessivo_core_onhood_event(TessivoCore* lc, int ssid);
int tessivo_core_offhood_event(TessivoCore* lc, int ssid);

// Cuts an attended-transfer hint "?Replaces=..." off `text` (in place) and hands out its
// unescaped value in *replaces (a new text, or null); 1 when there was one, else 0.
int tessivo_split_replaces(char* text, char** replaces);
