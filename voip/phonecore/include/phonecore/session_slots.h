// The call slots of a line and how they pair up: sessions 0 and 1 are each other's other
// session; the conference-server slot 2 counts session 1 as its other session (the
// consultation call), never the out-of-range "1 - 2".
#pragma once

#include "phonecore/line_core.h"

// The other session of call slot `ssid`.
constexpr int tessivo_other_session(int ssid) {
    return ssid == 0 ? 1 : (ssid == 1 ? 0 : 1);
}

// True for a call slot of a line (0, 1 or the conference slot 2).
constexpr bool tessivo_valid_slot(int ssid) {
    return ssid >= 0 && ssid < TESSIVO_CALL_SLOTS;
}
