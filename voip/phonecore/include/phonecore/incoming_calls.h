// Incoming calls: finding the line and session of an event, admitting a new INVITE
// (busy, forwarding, do-not-disturb, caller ID and ring) and the caller-ID rewriting.
#pragma once

#include "phonecore/line_core.h"

struct sua_event;

// Finds the call of the event among the call slots of every line or, for a new INVITE or
// an out-of-dialog request, chooses line and session. 0 with *chid and *ssid set, or -1.
int tessivo_process_call(TessivoCore* ports, int* chid, int* ssid, sua_event* event);
// The line a request is for, or -1; may answer the request itself.
int GetChannelFromRequest(TessivoCore* ports, sua_event* event);
// Admits the new INVITE of the event on session `ssid`; every outcome is answered from
// inside. 0.
int tessivo_inc_new_call(TessivoCore* lc, int ssid, sua_event* event);
// 1 when do-not-disturb is in force on the line now, else 0.
int tessivo_dnd_active(int chid);
// Rewrites the caller-ID number buffer by the replacement table.
void replace_caller_id(void);
