// What the protocol core uses of the call manager: its log writer and debug word (from
// the services library) and the flag word of its configuration copy.
#pragma once

#include <cstdint>

#include "callmgr/debug_mask.h"
#include "callmgr/log_writer.h"

// The call manager's feature-flag word (bit 0x400000: escape "#" in URI user parts).
std::uint32_t qlx_feature_flags();
