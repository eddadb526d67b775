// UPS system ME: the status of the unit's uninterruptible power supply. The one plug-in
// with alarms: it keeps its instance's entry in the framework's alarm table, folds new alarms
// into it, and drops alarm and attribute-value-change reports while the circuit pack
// suppresses notifications. It configures nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "mib_avc.h"
#include "mib_dump.h"
#include "mib_records.h"
#include "mib_text.h"
#include "mib_trace.h"
#include "omci/mib_contract.h"

extern "C" {

// Two kinds of call reach this code once mibTable_init has filled the global records and
// registered them: row operations and notifications. QrnUpsSystemDrvCfg ties an alarm table entry
// to the life of the row, adding it on ADD and deleting it on DEL, while SET and GET are only
// traced. QrnUps_alarm_handler then reads that entry, updates a local copy and writes it back, so
// the row has to be added before alarms can be recorded. Suppression is looked at after the store,
// which means it silences the report and not the record.
typedef struct {
    MIB_BE16_T EntityId;                  // 0
    char CuSn[17];                        // 2
    char BatSn[17];                       // 19
    char SpSn[17];                        // 36
    MIB_BE32_T ccuSrcStatus;              // 53
    std::uint8_t depthofDischarge;        // 57
    std::uint8_t dcOutputPwrSrc;          // 58
    std::uint8_t chargingCurrent;         // 59
    MIB_BE16_T runTimeOnBattery;          // 60
    MIB_BE16_T timeRemainInBattery;       // 62
    MIB_BE32_T outputPower;               // 64
    MIB_BE32_T inputPower;                // 68
    MIB_BE16_T batteryLevel;              // 72
    MIB_BE16_T batTimeLowandOverLoadCur;  // 74
    MIB_BE16_T operatingMode;             // 76
    std::uint8_t adminState;              // 78
    std::uint8_t opState;                 // 79
} MIB_TABLE_QRNUPSSYSTEM_T;

MIB_PLUGIN_EXPORT MIB_TABLE_DESC_T gMibQrnUpsSystemTableInfo;
MIB_PLUGIN_EXPORT MIB_ATTR_DESC_T gMibQrnUpsSystemAttrInfo[17];
MIB_PLUGIN_EXPORT MIB_TABLE_QRNUPSSYSTEM_T gMibQrnUpsSystemDefRow;
MIB_PLUGIN_EXPORT MIB_TABLE_HANDLERS_T gMibQrnUpsSystemOper;

MIB_PLUGIN_EXPORT int QrnUpsSystemDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                         MIB_ATTR_MASK_T attrSet);
MIB_PLUGIN_EXPORT int QrnUpsSystemDumpMib(void* row);

}  // extern "C"

using Row = MIB_TABLE_QRNUPSSYSTEM_T;
// The offsets hold only while the MIB_BE types have byte alignment. Three texts of 17 bytes after
// a 2-byte id end at 2 + 3 * 17 = 53, so ccuSrcStatus starts at an odd address; a naturally
// aligned 32-bit field would move to 56 and shift everything behind it.
static_assert(sizeof(Row) == 80);
static_assert(offsetof(Row, CuSn) == 2);
static_assert(offsetof(Row, BatSn) == 19);
static_assert(offsetof(Row, SpSn) == 36);
static_assert(offsetof(Row, ccuSrcStatus) == 53);
static_assert(offsetof(Row, depthofDischarge) == 57);
static_assert(offsetof(Row, dcOutputPwrSrc) == 58);
static_assert(offsetof(Row, chargingCurrent) == 59);
static_assert(offsetof(Row, runTimeOnBattery) == 60);
static_assert(offsetof(Row, timeRemainInBattery) == 62);
static_assert(offsetof(Row, outputPower) == 64);
static_assert(offsetof(Row, inputPower) == 68);
static_assert(offsetof(Row, batteryLevel) == 72);
static_assert(offsetof(Row, batTimeLowandOverLoadCur) == 74);
static_assert(offsetof(Row, operatingMode) == 76);
static_assert(offsetof(Row, adminState) == 78);
static_assert(offsetof(Row, opState) == 79);

namespace {

using namespace omci_plugin;

constexpr const char* kMeName = "QrnUpsSystem";

// The ME has one instance.
constexpr std::uint16_t kUpsInstance = 1;

constexpr int kAllCircuitPacks = 255;

constexpr TableSpec kTable{kMeName, nullptr, "Quorvan Ups System", 0, 0, 16, 0x40300};

// Entries follow the order of the row's fields, so a field added to the row needs its entry at the
// same place here. A text is declared with 16 bytes while its array in the row has 17. The OLT can
// write only batTimeLowandOverLoadCur, operatingMode and adminState.
constexpr AttrSpec kAttrs[17]{
    {"EntityId", "Entity ID", U16, 2, R, 0, HEX},
    {"CuSn", "Control Charge Unit Serial Number", TEXT, 16, R, 0, STR},
    {"BatSn", "Battery Serial Number", TEXT, 16, R, 0, STR},
    {"SpSn", "Solar Panel Serial Number", TEXT, 16, R, 0, STR},
    {"ccuSrcStatus", "CCU Source Status", U32, 4, R, 1, DEC},
    {"depthofDischarge", "Depth of Discharge", U8, 1, R, 0, DEC},
    {"dcOutputPwrSrc", "DC output power source", U8, 1, R, 0, DEC},
    {"chargingCurrent", "Charging Current", U8, 1, R, 0, DEC},
    {"runTimeOnBattery", "Run Time On Battery", U16, 2, R, 0, DEC},
    {"timeRemainInBattery", "Time Remain In Battery", U16, 2, R, 0, DEC},
    {"outputPower", "Output Power", U32, 4, R, 0, DEC},
    {"inputPower", "Input Power", U32, 4, R, 0, DEC},
    {"batteryLevel", "Battery Level", U16, 2, R, 0, DEC},
    {"batTimeLowandOverLoadCur", "Battery time low and over load current", U16, 2, RW, 0, DEC},
    {"operatingMode", "Operating Mode", U16, 2, RW, 0, DEC},
    {"adminState", "Admin State", U8, 1, RW, 0, DEC},
    {"opState", "Operation State", U8, 1, R, 1, DEC},
};

void fillDefaultRow(Row& row) {
    // Zeroes every field first, so it has to stay ahead of the assignments below; whatever they do
    // not name defaults to 0.
    row = Row{};
    row.EntityId = 1;
    setText(row.CuSn, "QRNH");
    setText(row.BatSn, "QRNH");
    setText(row.SpSn, "QRNH");
    row.opState = 1;
}

// The old row and the table index play no part in the decision. The attribute set goes on as a
// pointer, which lets the helper take changes out of the caller's own set.
int qrn_ups_avc_cb(MIB_TABLE_INDEX, void*, void* row2, MIB_ATTR_MASK_T* attrSet,
                   MIB_DRV_OP_T operation) {
    return dropChangesWhileSuppressed(row2, attrSet, operation);
}

// Folds one alarm into the alarm table of the ME's instance. The alarm number comes from
// the framework's alarm word and is checked against the table's range before the table is
// touched; the instance is always the ME's single instance.
int QrnUps_alarm_handler(MIB_TABLE_INDEX tableIndex, MIB_ALARM_WORD_T alarmWord,
                         std::uint16_t* instance, int* updated) {
    // Both outputs are checked before either is written. From here on each return leaves them
    // defined: the instance is 1, and the update flag is 0 until the alarm table has changed.
    if (instance == nullptr || updated == nullptr) return GOS_ERR_PARAM;
    *updated = 0;
    *instance = kUpsInstance;
    // Alarm numbers count from 0, so a number equal to MIB_ALARM_NUMBER_COUNT is already out of
    // range.
    if (MIB_ALARM_NUMBER(alarmWord) >= MIB_ALARM_NUMBER_COUNT) {
        trace(kTraceDetail, "Alarm number out of range: %s, %u", MIB_GetTableName(tableIndex),
              MIB_ALARM_NUMBER(alarmWord));
        return GOS_FAIL;
    }
    // The update works on this local copy. If the entry cannot be read, the function stops before
    // anything is stored and the caller sees no update.
    MIB_ALARM_TABLE_T table{};
    if (mib_alarm_table_get(tableIndex, kUpsInstance, &table) != GOS_OK) {
        trace(kTraceDetail, "Get alarm table fail: %s, 0x%x", MIB_GetTableName(tableIndex),
              static_cast<unsigned>(*instance));
        return GOS_FAIL;
    }
    // Sets the flag through the caller's pointer when the alarm alters the copy. An alarm that
    // changes nothing leaves it at 0, which skips both the store and the suppression query.
    mib_alarm_table_update(&table, &alarmWord, updated);
    if (*updated == 0) return GOS_OK;
    if (mib_alarm_table_set(tableIndex, kUpsInstance, &table) != GOS_OK) {
        trace(kTraceDetail, "Set alarm table fail: %s, 0x%x", MIB_GetTableName(tableIndex),
              static_cast<unsigned>(*instance));
        return GOS_FAIL;
    }
    // Asked only once the table is stored, so a suppressed alarm is still on record and only its
    // update flag is cleared. Starting from 0 means that a query that leaves the variable alone
    // counts as not suppressed.
    int suppressed = 0;
    omci_is_notify_suppressed_by_circuitpack(kAllCircuitPacks, &suppressed);
    if (suppressed != 0) *updated = 0;
    return GOS_OK;
}

}  // namespace

// Registration comes last because it hands over the descriptor and the handlers, which must be
// complete by then. Its result is the result of the whole initialisation.
int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(gMibQrnUpsSystemTableInfo, gMibQrnUpsSystemAttrInfo, kTable, kAttrs,
                &gMibQrnUpsSystemDefRow);
    fillDefaultRow(gMibQrnUpsSystemDefRow);
    // Clearing the record first leaves each handler that is not assigned below as null.
    gMibQrnUpsSystemOper = MIB_TABLE_HANDLERS_T{};
    gMibQrnUpsSystemOper.drvCfg = QrnUpsSystemDrvCfg;
    gMibQrnUpsSystemOper.dump = QrnUpsSystemDumpMib;
    gMibQrnUpsSystemOper.alarmHandler = QrnUps_alarm_handler;
    return registerTable(tableIndex, MIB_TABLE_QRNUPSSYSTEM_INDEX, gMibQrnUpsSystemTableInfo,
                         gMibQrnUpsSystemOper, qrn_ups_avc_cb);
}

// ADD works from the new row and DEL from the old one, as those are the rows that begin and cease
// to exist. The attribute mask is ignored, since no attribute leads to a device setting.
int QrnUpsSystemDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation, MIB_ATTR_MASK_T) {
    trace(kTraceDetail, "\n\n\nStart %s...operationType:%d\n\n\n", __func__,
          static_cast<int>(operation));
    traceStart(__func__);
    switch (operation) {
        case MIB_OP_ADD:
            traceOperation(kMeName, operation);
            // Creates the entry that QrnUps_alarm_handler later fetches with mib_alarm_table_get.
            mib_alarm_table_add(MIB_TABLE_QRNUPSSYSTEM_INDEX, newRow);
            return GOS_OK;
        case MIB_OP_DEL:
            traceOperation(kMeName, operation);
            mib_alarm_table_del(MIB_TABLE_QRNUPSSYSTEM_INDEX, oldRow);
            return GOS_OK;
        case MIB_OP_SET:
        case MIB_OP_GET:
            traceOperation(kMeName, operation);
            return GOS_OK;
    }
    // Reached only for an operation outside the four cases above.
    return GOS_FAIL;
}

int QrnUpsSystemDumpMib(void* data) {
    const Row& row = *static_cast<const Row*>(data);
    dumpLine("%s", kMeName);
    dumpLine("EntityId: 0x%02x", static_cast<unsigned>(row.EntityId));
    // The %.*s format takes a length and a pointer, and MIB_TEXT_ARG supplies both, so printing is
    // bounded by the length and does not rely on a terminator.
    dumpLine("CuSn: %.*s", MIB_TEXT_ARG(row.CuSn));
    dumpLine("BatSn: %.*s", MIB_TEXT_ARG(row.BatSn));
    dumpLine("SpSn: %.*s", MIB_TEXT_ARG(row.SpSn));
    // The inner cast turns the stored big-endian field into a host number, the outer one fits it
    // to %d. Values from 2147483648 up therefore print as negative: 0xFFFFFFFF shows as -1.
    dumpLine("ccuSrcStatus: %d", static_cast<int>(static_cast<std::uint32_t>(row.ccuSrcStatus)));
    dumpLine("depthofDischarge: %d", row.depthofDischarge);
    dumpLine("dcOutputPwrSrc: %d", row.dcOutputPwrSrc);
    dumpLine("chargingCurrent: %d", row.chargingCurrent);
    dumpLine("runTimeOnBattery: %d", static_cast<int>(row.runTimeOnBattery));
    dumpLine("timeRemainInBattery: %d", static_cast<int>(row.timeRemainInBattery));
    dumpLine("outputPower: %d", static_cast<int>(static_cast<std::uint32_t>(row.outputPower)));
    dumpLine("inputPower: %d", static_cast<int>(static_cast<std::uint32_t>(row.inputPower)));
    dumpLine("batteryLevel: %d", static_cast<int>(row.batteryLevel));
    dumpLine("batTimeLowandOverLoadCur: %d", static_cast<int>(row.batTimeLowandOverLoadCur));
    dumpLine("operatingMode: %d", static_cast<int>(row.operatingMode));
    dumpLine("adminState: %d", row.adminState);
    dumpLine("opState: %d", row.opState);
    return GOS_OK;
}
