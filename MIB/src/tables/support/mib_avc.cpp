// Attribute-value-change suppression by the circuit pack.
#include "mib_avc.h"

namespace omci_plugin {

namespace {
constexpr int kAllCircuitPacks = 255;
}

int dropChangesWhileSuppressed(void* row2, MIB_ATTR_MASK_T* attrSet, MIB_DRV_OP_T operation) {
    // Only SET (0) and ADD (4) report changes.
    if ((static_cast<std::uint32_t>(operation) & ~static_cast<std::uint32_t>(MIB_OP_ADD)) != 0) {
        return GOS_OK;
    }
    if (row2 == nullptr || attrSet == nullptr) return GOS_ERR_PARAM;
    int suppressed = 0;
    omci_is_notify_suppressed_by_circuitpack(kAllCircuitPacks, &suppressed);
    if (suppressed != 0) MIB_ClearAttrSet(attrSet);
    return GOS_OK;
}

}  // namespace omci_plugin
