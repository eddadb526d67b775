// Test stand-in for the line-state accessors the dial plan calls, recording what it was
// asked; the real tables belong to the line state library.
#pragma once

#include <string>
#include <vector>

namespace fakes {

struct LineStateRecord {
    int sysState[2] = {0, 0};
    int sessionState[2][2] = {{0, 0}, {0, 0}};
    std::vector<std::string> calls;  // "SetActiveSession 0 1 1", "ResetDialData 0", ...
};

LineStateRecord& lineState();

}  // namespace fakes
