// Targets of the transfers the line logic starts by REFER.
#pragma once

#include <cstddef>
#include <string>

#include "phonecore/line_core.h"

namespace callmgr::line {

// Room for a Refer-To value with its Replaces header.
inline constexpr std::size_t kReferToSize = 1024;

// The URI of the party the session's call goes to: the remote URI of its dialog, else its
// dialled user on the line's proxy; empty without a call or a target.
std::string callTargetUri(TessivoCore* lc, int ssid);

}  // namespace callmgr::line
