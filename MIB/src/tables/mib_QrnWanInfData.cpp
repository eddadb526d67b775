// WAN interface data ME (class 507): the list of available WAN interfaces; registers the
// table and traces requests, the framework keeps the values.
#include <cstddef>
#include <cstdint>

#include "mib_dump.h"
#include "mib_records.h"
#include "mib_trace.h"
#include "omci/mib_contract.h"

extern "C" {

// Publishes a two-attribute, read-only table whose rows this code never changes: mibTable_init
// fills the records and registers two handlers, the driver handler only passes the operation on
// for tracing, and the dump handler prints a row it is given.
typedef struct {
    MIB_BE16_T EntityId;                // 0
    MIB_BE16_T availableInterfaceList;  // 2
} MIB_TABLE_QRNWANINFDATA_T;

MIB_PLUGIN_EXPORT MIB_TABLE_DESC_T gMibQrnWanInfDataTableInfo;
MIB_PLUGIN_EXPORT MIB_ATTR_DESC_T gMibQrnWanInfDataAttrInfo[2];
MIB_PLUGIN_EXPORT MIB_TABLE_QRNWANINFDATA_T gMibQrnWanInfDataDefRow;
MIB_PLUGIN_EXPORT MIB_TABLE_HANDLERS_T gMibQrnWanInfDataOper;

MIB_PLUGIN_EXPORT int QrnWanInfDataDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                          MIB_ATTR_MASK_T attrSet);
MIB_PLUGIN_EXPORT int QrnWanInfDataDumpMib(void* row);

}  // extern "C"

using Row = MIB_TABLE_QRNWANINFDATA_T;
// Two 16-bit fields fill the row exactly, 2 + 2 = 4 bytes.
static_assert(sizeof(Row) == 4);
static_assert(offsetof(Row, availableInterfaceList) == 2);

namespace {

using namespace omci_plugin;

constexpr const char* kMeName = "QrnWanInfData";

constexpr TableSpec kTable{kMeName, nullptr, "Quorvan WAN Interface Data", 507, 0, 1, 0x10000300};

constexpr AttrSpec kAttrs[2]{
    {"EntityId", "Entity ID", U16, 2, R, 0, HEX},
    {"availableInterfaceList", "Available Interface List", U16, 2, R, 0, DEC},
};

}  // namespace

int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(gMibQrnWanInfDataTableInfo, gMibQrnWanInfDataAttrInfo, kTable, kAttrs,
                &gMibQrnWanInfDataDefRow);
    // A new row starts with an interface list of 0.
    gMibQrnWanInfDataDefRow = Row{};
    gMibQrnWanInfDataOper = MIB_TABLE_HANDLERS_T{};
    gMibQrnWanInfDataOper.drvCfg = QrnWanInfDataDrvCfg;
    gMibQrnWanInfDataOper.dump = QrnWanInfDataDumpMib;
    return registerTable(tableIndex, MIB_TABLE_QRNWANINFDATA_INDEX, gMibQrnWanInfDataTableInfo,
                         gMibQrnWanInfDataOper, nullptr);
}

// The row pointers and the mask are unnamed because nothing reads them; the helper's result goes
// back unchanged.
int QrnWanInfDataDrvCfg(void*, void*, MIB_DRV_OP_T operation, MIB_ATTR_MASK_T) {
    return traceOnlyDriver(__func__, kMeName, operation);
}

int QrnWanInfDataDumpMib(void* data) {
    const Row& row = *static_cast<const Row*>(data);
    dumpLine("%s", kMeName);
    dumpLine("EntityId: 0x%02x", static_cast<unsigned>(row.EntityId));
    // Printed in hexadecimal with at least two digits, unlike the DEC format in kAttrs: 5 shows as
    // 0x05 and 4660 as 0x1234.
    dumpLine("availableInterfaceList: 0x%02x", static_cast<unsigned>(row.availableInterfaceList));
    return GOS_OK;
}
