// 802.11 general purpose object ME (class 94): registers the table and traces requests;
// the framework alone keeps the attribute values.
#include <cstddef>
#include <cstdint>

#include "mib_dump.h"
#include "mib_records.h"
#include "mib_text.h"
#include "mib_trace.h"
#include "omci/mib_contract.h"

extern "C" {

// The row the framework stores for each instance, 30 bytes without padding. A change to a field
// has to be carried into kAttrs, the offset checks and the dump, which describe the same layout
// separately.
typedef struct {
    MIB_BE16_T EntityID;                // 0
    std::uint8_t objectType;            // 2
    MIB_BE16_T PPTP80211Ptr;            // 3
    // Six address bytes and one extra byte, which is why kAttrs gives length 6 and the dump passes
    // sizeof - 1.
    char wepKeyMapAddr[7];              // 5
    std::uint8_t WEPKeyMapWEPOn;        // 12
    char WEPKeyMapValue[6];             // 13
    char macAddress[7];                 // 19
    std::uint8_t regionSupport;         // 26
    std::uint8_t supportedTxAntenna;    // 27
    std::uint8_t supportedRxAntenna;    // 28
    std::uint8_t diversitySelectionRx;  // 29
} MIB_TABLE_QRN80211GENPURPOSEOBJ_T;

// These records are empty until mibTable_init() fills them. They have static storage because
// registration hands the framework pointers to them.
MIB_PLUGIN_EXPORT MIB_TABLE_DESC_T gMibQrn80211GenPurposeObjTableInfo;
MIB_PLUGIN_EXPORT MIB_ATTR_DESC_T gMibQrn80211GenPurposeObjAttrInfo[11];
MIB_PLUGIN_EXPORT MIB_TABLE_QRN80211GENPURPOSEOBJ_T gMibQrn80211GenPurposeObjDefRow;
MIB_PLUGIN_EXPORT MIB_TABLE_HANDLERS_T gMibQrn80211GenPurposeObjOper;

MIB_PLUGIN_EXPORT int Qrn80211GenPurposeObjDrvCfg(void* oldRow, void* newRow,
                                                  MIB_DRV_OP_T operation, MIB_ATTR_MASK_T attrSet);
MIB_PLUGIN_EXPORT int Qrn80211GenPurposeObjDumpMib(void* row);

}  // extern "C"

using Row = MIB_TABLE_QRN80211GENPURPOSEOBJ_T;
static_assert(sizeof(Row) == 30);
static_assert(offsetof(Row, objectType) == 2);
static_assert(offsetof(Row, PPTP80211Ptr) == 3);
static_assert(offsetof(Row, wepKeyMapAddr) == 5);
static_assert(offsetof(Row, WEPKeyMapWEPOn) == 12);
static_assert(offsetof(Row, WEPKeyMapValue) == 13);
static_assert(offsetof(Row, macAddress) == 19);
static_assert(offsetof(Row, regionSupport) == 26);
static_assert(offsetof(Row, supportedTxAntenna) == 27);
static_assert(offsetof(Row, supportedRxAntenna) == 28);
static_assert(offsetof(Row, diversitySelectionRx) == 29);

namespace {

using namespace omci_plugin;

constexpr const char* kMeName = "Qrn80211GenPurposeObj";

// The mask 0x300 has bits 8 and 9 set, which are Set and Get among the OMCI message types; Create
// (4) and Delete (6) are not offered to the OLT.
constexpr TableSpec kTable{kMeName, nullptr, "Quorvan 802.11 General Purpose", 94, 0, 1, 0x300};

// Entries follow the field order of the row, and an entry's position plus one is its attribute
// number. A text's length is one less than its field: WEPKeyMapValue has 5 here and 6 bytes in the
// row.
constexpr AttrSpec kAttrs[11]{
    {"EntityID", "Entity ID", U16, 2, R, 0, HEX},
    {"objectType", "Object Type", U8, 1, RW, 0, DEC},
    {"PPTP80211Ptr", "PPTP80211Ptr", U16, 2, RW, 0, HEX},
    {"wepKeyMapAddr", "WEP Key Mapping Address", TEXT, 6, RW, 0, HEX},
    {"WEPKeyMapWEPOn", "WEP Key Mapping WEP On", U8, 1, RW, 0, DEC},
    {"WEPKeyMapValue", "WEP Key Mapping Value", TEXT, 5, RW, 1, HEX},
    {"macAddress", "MAC Address", TEXT, 6, RW, 1, HEX},
    {"regionSupport", "Region Support", U8, 1, R, 0, HEX},
    {"supportedTxAntenna", "Supported Tx Antenna", U8, 1, R, 0, DEC},
    {"supportedRxAntenna", "Supported Rx Antenna", U8, 1, R, 0, DEC},
    {"diversitySelectionRx", "Diversity Selection Rx", U8, 1, RW, 0, DEC},
};

void fillDefaultRow(Row& row) {
    // Clearing the whole row first gives zero to the fields not named below, such as objectType
    // and diversitySelectionRx.
    row = Row{};
    row.EntityID = 1;
    // The default text is the character "0", not a number zero or an empty text.
    setText(row.wepKeyMapAddr, "0");
    setText(row.WEPKeyMapValue, "0");
    setText(row.macAddress, "0");
    row.regionSupport = 16;
    row.supportedTxAntenna = 2;
    row.supportedRxAntenna = 2;
}

}  // namespace

// Registration comes last because the framework may use the records from then on. fillRecords() is
// given just the address of the default row, so the row's contents can follow it.
int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(gMibQrn80211GenPurposeObjTableInfo, gMibQrn80211GenPurposeObjAttrInfo, kTable,
                kAttrs, &gMibQrn80211GenPurposeObjDefRow);
    fillDefaultRow(gMibQrn80211GenPurposeObjDefRow);
    // Clearing all 17 slots leaves the alarm handler and the unused slots null; a caller must test
    // a slot before calling through it.
    gMibQrn80211GenPurposeObjOper = MIB_TABLE_HANDLERS_T{};
    gMibQrn80211GenPurposeObjOper.drvCfg = Qrn80211GenPurposeObjDrvCfg;
    gMibQrn80211GenPurposeObjOper.dump = Qrn80211GenPurposeObjDumpMib;
    // The null last argument means that this ME has no AVC callback.
    return registerTable(tableIndex, MIB_TABLE_QRN80211GENPURPOSEOBJ_INDEX,
                         gMibQrn80211GenPurposeObjTableInfo, gMibQrn80211GenPurposeObjOper,
                         nullptr);
}

// The rows and the attribute set are left unnamed because the answer depends on the operation code
// alone.
int Qrn80211GenPurposeObjDrvCfg(void*, void*, MIB_DRV_OP_T operation, MIB_ATTR_MASK_T) {
    return traceOnlyDriver(__func__, kMeName, operation);
}

// `data` must point at a complete 30-byte row; it is read without a null check.
int Qrn80211GenPurposeObjDumpMib(void* data) {
    const Row& row = *static_cast<const Row*>(data);
    dumpLine("%s", kMeName);
    // The cast turns the big-endian field, a class type, into the plain number that the format
    // expects. The 02 is a minimum width: 1 prints as 0x01 and 0x0101 as 0x101.
    dumpLine("EntityID: 0x%02x", static_cast<unsigned>(row.EntityID));
    dumpLine("objectType: %d", row.objectType);
    dumpLine("PPTP80211Ptr: 0x%02x", static_cast<unsigned>(row.PPTP80211Ptr));
    dumpBytes("wepKeyMapAddr: ", row.wepKeyMapAddr, sizeof(row.wepKeyMapAddr) - 1);
    dumpLine("WEPKeyMapWEPOn: %d", row.WEPKeyMapWEPOn);
    // Only the label is passed, so the key bytes of the row cannot reach the dump from here.
    dumpSecret("WEPKeyMapValue: ");
    dumpBytes("macAddress: ", row.macAddress, sizeof(row.macAddress) - 1);
    dumpLine("regionSupport: 0x%02x", row.regionSupport);
    dumpLine("supportedTxAntenna: %d", row.supportedTxAntenna);
    dumpLine("supportedRxAntenna: %d", row.supportedRxAntenna);
    dumpLine("diversitySelectionRx: %d", row.diversitySelectionRx);
    return GOS_OK;
}
