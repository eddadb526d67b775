// The key tables of the configuration file.
#pragma once

#include "callmgr/config_file.h"

namespace callmgr {

struct ConfigTable {
    const app_config_entry* entries;
    int count;
};

// The one row "debug=" into qlx_debug_mask.
ConfigTable debugConfigTable();
// The 31 keys of a full reading, in table order, with the SIP layer's bound targets.
ConfigTable mainConfigTable();

}  // namespace callmgr
