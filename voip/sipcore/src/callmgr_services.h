// What the protocol core uses of the call manager: its log writer, its debug word and
// the flag word of its configuration copy.
#pragma once

#include "callmgr/debug_mask.h"
#include "callmgr/flash_config.h"
#include "callmgr/log_writer.h"
