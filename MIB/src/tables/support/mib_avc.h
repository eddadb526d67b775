// The attribute-value-change callback that drops change reports while the circuit pack
// suppresses notifications (one code for every ME that registers it).
#pragma once

#include "omci/mib_contract.h"

namespace omci_plugin {

// For SET and ADD: empties `attrSet` while notifications are suppressed, so that no change
// is reported; other operations leave the set alone. GOS_ERR_PARAM when `row2` or `attrSet`
// is null, else GOS_OK.
int dropChangesWhileSuppressed(void* row2, MIB_ATTR_MASK_T* attrSet, MIB_DRV_OP_T operation);

}  // namespace omci_plugin
