// Compiling and releasing the expressions of a line's plan, within its text budget.
#pragma once

#include <regex.h>

#include <cstddef>
#include <string>

#include "callmgr/dialplan.h"

namespace callmgr::dialplan::detail {

// Compiles `text` (extended syntax); false after printing the compiler's complaint as
// "<label>: pattern '<text>'".
bool compile(regex_t* expression, const std::string& text, const char* label);
// 1 when the expression matches the text.
bool matches(const regex_t* expression, const char* text);

// The replace rules of a digit map (at most `budget` bytes of pattern text); the bytes
// used, and ctx->bUseReplaceRule the number of rules (0 when any piece was refused).
std::size_t buildReplaceRules(dialplan_ctx* ctx, const char* digitmap, std::size_t budget);
void releaseReplaceRules(dialplan_ctx* ctx);

}  // namespace callmgr::dialplan::detail

namespace callmgr::dialplan::detail {

// True for a line of the unit; otherwise prints "Invalid chid for dial plan
// initialization!", the answer of every dial-plan operation to a line out of range.
bool validLine(int chid);

}  // namespace callmgr::dialplan::detail
