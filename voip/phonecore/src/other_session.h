// The session that shares the line with a call slot.
#pragma once

namespace phonecore {

// Session 1 for session 0 and for the conference-server slot 2 (which rides on session
// 0's voice path), session 0 for session 1.
constexpr int otherSession(int ssid) {
    return ssid == 1 ? 0 : 1;
}

}  // namespace phonecore
