// The voice library's conference entry of a session, built from the session's media
// records (for the DSP conference and its resource check).
#pragma once

#include "phonecore/line_core.h"
#include "voiceapi.h"

// Fills `entry` (cleared first) for call slot `ssid`; 0, or -1 when the slot's media
// records cannot be built.
int GetConfCfgFromSession(vnh_conference_entry_t* entry, TessivoCore* lc, int ssid);
