// Texts of a line record in the configuration copy as C strings.
#pragma once

#include "callmgr/flash_config.h"

namespace callmgr::dialplan::detail {

// Element `index` of a text field of line `chid` (proxy block 0): a pointer into the copy
// when the text ends inside its field, else a copy in `spare` (field size + 1 bytes); null
// when the text is empty or there is no copy.
const char* flashText(const flash::Field& field, int chid, int index, char* spare);

}  // namespace callmgr::dialplan::detail
