// Call transfer by REFER and redirection by 302.
#pragma once

#include <stddef.h>

#include <string>

#include "phonecore/line_core.h"

// The Refer-To value "<target?Replaces=...>" that replaces the dialog of the call in slot
// `ssid` (RFC 3891): the target is the dialog's remote target, else the call-log "to"
// text. Empty when session 0 or 1 has no call, the dialog is gone or no target can be
// named.
std::string tessivo_refer_to_replacing(TessivoCore* lc, int ssid);
// The same for session 1's (or session 0's) call, written into `buffer` of `size` bytes;
// 0, or -1 when there is no value or it does not fit (the buffer is then unchanged).
int qlx_tessivo_build_refer_to_ssid1(TessivoCore* lc, char* buffer, size_t size);
int qlx_tessivo_build_refer_to_ssid0(TessivoCore* lc, char* buffer, size_t size);
// Sends a REFER with `refer_to` in the dialog of the session's call; nothing without one.
void qlx_tessivo_send_refer(TessivoCore* lc, int ssid, const char* refer_to);
// Answers the session's pending INVITE with 302 and `contact`; nothing without a call.
void qlx_tessivo_redirect_call(TessivoCore* lc, int ssid, const char* contact, int unused);
