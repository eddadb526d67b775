// Test stand-in for the line-state accessors the dial plan calls.
#include "fakes/line_state_fake.h"

#include <cstring>
#include <string>

#include "callmgr/line_state.h"

namespace fakes {

// One record, built on first use, is shared by every caller in the process; nothing here resets
// it, so state and logged calls carry over between tests.
LineStateRecord& lineState() {
    static LineStateRecord record;
    return record;
}

}  // namespace fakes

using fakes::lineState;

__attribute__((weak)) int GetSysState(int chid) {
    return lineState().sysState[chid & 1];
}

__attribute__((weak)) void SetSessionState(int chid, int ssid, int state) {
    lineState().sessionState[chid & 1][ssid & 1] = state;
    // The log keeps the numbers as passed, before masking.
    lineState().calls.push_back("SetSessionState " + std::to_string(chid) + " " +
                                std::to_string(ssid) + " " + std::to_string(state));
}

// Only logged: no active session is stored.
__attribute__((weak)) void SetActiveSession(int chid, int ssid, int mode) {
    lineState().calls.push_back("SetActiveSession " + std::to_string(chid) + " " +
                                std::to_string(ssid) + " " + std::to_string(mode));
}

__attribute__((weak)) void ResetDialData(TessivoCore* lc) {
    std::memset(lc->dial_code, 0, sizeof lc->dial_code);
    std::memset(lc->dial_data, 0, sizeof lc->dial_data);
    lc->dial_code_len = 0;
    lc->dial_data_index = 0;
    lc->dial_state = 0;
    lineState().calls.push_back("ResetDialData " + std::to_string(lc->chid));
}
