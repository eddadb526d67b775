// Software version ME (class 254): the version text of the unit's software. Registers the
// table and an attribute-value-change callback that drops change reports while the circuit
// pack suppresses notifications; the framework keeps the values.
#include <cstddef>
#include <cstdint>

#include "mib_avc.h"
#include "mib_dump.h"
#include "mib_records.h"
#include "mib_text.h"
#include "mib_trace.h"
#include "omci/mib_contract.h"

extern "C" {

// Not packed: the version ends at byte 16, bytes 17 to 23 are a gap.
typedef struct {
    // Version has room for 14 characters and a terminating zero, matching the 14 bytes declared
    // for the attribute in kAttrs.
    MIB_BE16_T EntityId;  // 0
    char Version[15];     // 2
    char gap[7];          // 17
} MIB_TABLE_QRNSOFTVERSION_T;

MIB_PLUGIN_EXPORT MIB_TABLE_DESC_T gMibQrnSoftVersionTableInfo;
MIB_PLUGIN_EXPORT MIB_ATTR_DESC_T gMibQrnSoftVersionAttrInfo[2];
MIB_PLUGIN_EXPORT MIB_TABLE_QRNSOFTVERSION_T gMibQrnSoftVersionDefRow;
MIB_PLUGIN_EXPORT MIB_TABLE_HANDLERS_T gMibQrnSoftVersionOper;

MIB_PLUGIN_EXPORT int QrnSoftVersionDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                           MIB_ATTR_MASK_T attrSet);
MIB_PLUGIN_EXPORT int QrnSoftVersionDumpMib(void* row);

}  // extern "C"

using Row = MIB_TABLE_QRNSOFTVERSION_T;
// 2+15+7 bytes make 24. The gap is spelled out as a field so that its position can be asserted as
// well.
static_assert(sizeof(Row) == 24);
static_assert(offsetof(Row, Version) == 2);
static_assert(offsetof(Row, gap) == 17);

namespace {

using namespace omci_plugin;

constexpr const char* kMeName = "QrnSoftVersion";

constexpr TableSpec kTable{kMeName, nullptr, "Quorvan Software Version", 254, 0, 1, 0x300};

constexpr AttrSpec kAttrs[2]{
    {"EntityId", "Entity ID", U16, 2, R, 0, HEX},
    {"Version", "Software Version", TEXT, 14, R, 0, STR},
};

// Passes on the new row, the mask and the operation. The mask travels as a pointer, so the helper
// can drop changes from the caller's own mask.
int qrn_software_image_avc_cb(MIB_TABLE_INDEX, void*, void* row2, MIB_ATTR_MASK_T* attrSet,
                              MIB_DRV_OP_T operation) {
    return dropChangesWhileSuppressed(row2, attrSet, operation);
}

}  // namespace

int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(gMibQrnSoftVersionTableInfo, gMibQrnSoftVersionAttrInfo, kTable, kAttrs,
                &gMibQrnSoftVersionDefRow);
    gMibQrnSoftVersionDefRow = Row{};
    // Exactly 14 characters, the most the attribute carries; a longer default would not fit.
    // EntityId stays 0 from the line above.
    setText(gMibQrnSoftVersionDefRow.Version, "QuorvanDefault");
    gMibQrnSoftVersionOper = MIB_TABLE_HANDLERS_T{};
    gMibQrnSoftVersionOper.drvCfg = QrnSoftVersionDrvCfg;
    gMibQrnSoftVersionOper.dump = omci_mib_oper_dump_default_handler;
    // The last argument hooks in the change callback, after descriptors, default row and handlers
    // have been filled.
    return registerTable(tableIndex, MIB_TABLE_QRNSOFTVERSION_INDEX, gMibQrnSoftVersionTableInfo,
                         gMibQrnSoftVersionOper, qrn_software_image_avc_cb);
}

// Applies nothing to the device: the rows and the mask are unnamed, and the result is that of
// traceOnlyDriver().
int QrnSoftVersionDrvCfg(void*, void*, MIB_DRV_OP_T operation, MIB_ATTR_MASK_T) {
    return traceOnlyDriver(__func__, kMeName, operation);
}

int QrnSoftVersionDumpMib(void* data) {
    const Row& row = *static_cast<const Row*>(data);
    dumpLine("%s", kMeName);
    dumpLine("EntityId: 0x%02x", static_cast<unsigned>(row.EntityId));
    // Printed with an explicit length, so output does not depend on a terminating zero in the
    // field.
    dumpLine("Version: %.*s", MIB_TEXT_ARG(row.Version));
    return GOS_OK;
}
