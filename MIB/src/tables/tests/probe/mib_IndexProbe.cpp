// Test plug-in: reads other MEs' table index variables when it is called, as the plug-ins
// that reach other tables do, and fetches a row through one of them.
#include <cstdio>

#include "mib_records.h"
#include "omci/mib_contract.h"

extern "C" {

typedef struct {
    MIB_BE16_T EntityId;
} PROBE_ROW_T;

MIB_PLUGIN_EXPORT int IndexProbeDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                       MIB_ATTR_MASK_T attrSet);
}

namespace {

using namespace omci_plugin;

// The UPS system row: 80 bytes, a 16-character serial number at byte 2.
constexpr unsigned kUpsRowSize = 80;
constexpr unsigned kUpsSerialOffset = 2;

constexpr TableSpec kTable{"IndexProbe", nullptr, "Index probe", 65000, 0, 1, 0x300};
constexpr AttrSpec kAttrs[1]{{"EntityId", "Entity ID", U16, 2, R, 0, HEX}};

MIB_TABLE_DESC_T table;
MIB_ATTR_DESC_T attrs[1];
PROBE_ROW_T defaultRow;
MIB_TABLE_HANDLERS_T oper;
int ownIndex = -1;

}  // namespace

int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(table, attrs, kTable, kAttrs, &defaultRow);
    oper = MIB_TABLE_HANDLERS_T{};
    oper.drvCfg = IndexProbeDrvCfg;
    return registerTable(tableIndex, ownIndex, table, oper, nullptr);
}

int IndexProbeDrvCfg(void*, void*, MIB_DRV_OP_T, MIB_ATTR_MASK_T) {
    std::printf("probe: MIB_TABLE_QRNUPSSYSTEM_INDEX %d, MIB_TABLE_VOIPVOICECTP_INDEX %d\n",
                MIB_TABLE_QRNUPSSYSTEM_INDEX, MIB_TABLE_VOIPVOICECTP_INDEX);
    unsigned char ups[kUpsRowSize] = {0, 1};
    if (MIB_Get(MIB_TABLE_QRNUPSSYSTEM_INDEX, ups, sizeof ups) == GOS_OK) {
        std::printf("probe: UPS serial %.16s\n", reinterpret_cast<char*>(ups + kUpsSerialOffset));
    }
    return GOS_OK;
}
