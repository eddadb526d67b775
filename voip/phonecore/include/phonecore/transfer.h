// Call transfer by REFER and redirection by 302.
#pragma once

#include "phonecore/line_core.h"

// Writes into `buffer` the Refer-To value "<target?Replaces=...>" that replaces the dialog
// of session 1's (or session 0's) call; 0, or -1 when a session has no call, the dialog
// is gone or no target can be named (the buffer is then unchanged).
int qlx_tessivo_build_refer_to_ssid1(TessivoCore* lc, char* buffer);
int qlx_tessivo_build_refer_to_ssid0(TessivoCore* lc, char* buffer);
// Sends a REFER with `refer_to` in the dialog of the session's call; nothing without one.
void qlx_tessivo_send_refer(TessivoCore* lc, int ssid, const char* refer_to);
// Answers the session's pending INVITE with 302 and `contact`; nothing without a call.
void qlx_tessivo_redirect_call(TessivoCore* lc, int ssid, const char* contact, int unused);
