// Requests inside a call (re-INVITE, UPDATE, INFO, REFER), service NOTIFYs and requests
// outside a call.
#pragma once

#include "phonecore/line_core.h"

struct sua_event;

void tessivo_core_handle_reinvite(TessivoCore* lc, int chid, int ssid, sua_event* event);
void tessivo_core_handle_update(TessivoCore* lc, int chid, int ssid, sua_event* event);
void qlx_tessivo_process_sipinfo(TessivoCore* lc, int ssid, sua_event* event);
void qlx_tessivo_process_refer(TessivoCore* lc, int ssid, sua_event* event);
// NOTIFY of the service subscription and outside a call (`ssid` is not read).
void qlx_tessivo_notify_rec(TessivoCore* lc, int ssid, sua_event* event);
// Any request outside a call.
void qlx_process_other_request(TessivoCore* lc, int ssid, sua_event* event);
// Switches the line's message-waiting lamp on (1) or off.
void tessivo_set_vmwi(int chid, int on);
// A new text: `text` lower-cased and without spaces (sipc_mem_release).
char* tessivo_dtmf_relay_normalize(const char* text);
