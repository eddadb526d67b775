// In-call flash features: switching between two calls, the three-way conference.
#pragma once

#include "phonecore/line_core.h"

// Types of session_2_session_event.
enum session_switch {
    SESSION_SWITCH_1 = 1,
    SESSION_SWITCH_2 = 2,
    SESSION_CONFERENCE = 3,
    SESSION_RESOURCE_CHECK = 4,
};
// 0, or -1 when it failed; other types return 0.
int session_2_session_event(TessivoCore* lc, int type);
