// 802.11 PHY FHSS DSSS IR tables ME (class 97), one instance per SSID: the OLT sets the
// radio's channel width and its channel (or automatic channel choice). What is configured
// is mirrored into the framework's copy of the PHY settings of that radio.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "mib_config.h"
#include "mib_dump.h"
#include "mib_records.h"
#include "mib_trace.h"
#include "omci/mib_contract.h"
#include "wireless_keys.h"

// The row type is the framework's (omci/mib_framework_rows.h): it keeps one per radio.
extern "C" {

MIB_PLUGIN_EXPORT MIB_TABLE_DESC_T gMibQrn80211PhyFhssDsssIrTablesTableInfo;
// One entry for each of the 16 fields of the framework's row type, in the same order as kAttrs.
MIB_PLUGIN_EXPORT MIB_ATTR_DESC_T gMibQrn80211PhyFhssDsssIrTablesAttrInfo[16];
MIB_PLUGIN_EXPORT MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T gMibQrn80211PhyFhssDsssIrTablesDefRow;
MIB_PLUGIN_EXPORT MIB_TABLE_HANDLERS_T gMibQrn80211PhyFhssDsssIrTablesOper;

MIB_PLUGIN_EXPORT int Qrn80211PhyFhssDsssIrTablesDrvCfg(void* oldRow, void* newRow,
                                                        MIB_DRV_OP_T operation,
                                                        MIB_ATTR_MASK_T attrSet);
MIB_PLUGIN_EXPORT int Qrn80211PhyFhssDsssIrTablesDumpMib(void* row);

}  // extern "C"

using Row = MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T;

namespace {

using namespace omci_plugin;

constexpr const char* kMeName = "Qrn80211PhyFhssDsssIrTables";

constexpr TableSpec kTable{kMeName, nullptr, "Quorvan 802.11 PHY FHSS DSSS IR Tables", 97, 0,
                           1,       0x300};

// The position in this list decides the attribute number, so moving an entry would also break
// kAttrChannelNumber and kAttrChannelWidth, which set() uses to test the attribute set.
constexpr AttrSpec kAttrs[16]{
    {"EntityID", "Entity ID", U16, 2, R, 0, HEX},
    {"dot11hopTime", "dot11 hop Time in micro seconds", U8, 1, R, 0, DEC},
    {"dot11CurrentChannelNumber", "dot11 Current Channel Number of RF synthesizer", U8, 1, RW, 0,
     DEC},
    {"dot11MaxDwellTime", "dot11 Maximum time in TU Transmitter operation on single channel", U16,
     2, R, 0, DEC},
    {"dot11CurDwellTime", "dot11 Time in TU Transmitter operate on a single channel", U16, 2, RW, 0,
     DEC},
    {"dot11CurSet", "dot11 Set of patterns used by PHY LME determine hop sequence", U8, 1, RW, 0,
     DEC},
    {"dot11CurPattern", "dot11 pattern used by PHY LME determine hop sequence", U8, 1, RW, 0, DEC},
    {"dot11CurIndex", "dot11 Index value used by PHY LME determine the current channel number", U8,
     1, RW, 0, DEC},
    {"dot11CurChannel", "dot11 operating frequency channel to be used by the DSSS PHY", U8, 1, RW,
     0, DEC},
    {"dot11CCAModeSupported", "dot11 CCA Mode supported by PHY", U8, 1, R, 0, DEC},
    {"dot11CurrentCCAMode", "dot11 Current CCA Mode used by PHY", U8, 1, RW, 0, DEC},
    {"dot11EdThreshold", "dot11 Energy Dettection Threshold", U32, 4, RW, 0, DEC},
    {"dot11CcaWdTimerMax", "dot11 CCA Wathcdog Timer Max", U32, 4, RW, 0, DEC},
    {"dot11CcaWdCountMax", "dot11 CCA Wathcdog Count Max", U32, 4, RW, 0, DEC},
    {"dot11CcaWdTimerMin", "dot11 CCA Wathcdog Timer Minimum", U32, 4, RW, 0, DEC},
    {"dot11CcaWdCountMin", "dot11 CCA Wathcdog Count Minimum", U32, 4, RW, 0, DEC},
};

// Attribute numbers the SET looks at.
constexpr int kAttrChannelNumber = 3;
// Attribute 9 is dot11CurChannel. Despite its name and description, set() reads it as the channel
// width in MHz.
constexpr int kAttrChannelWidth = 9;

// Keys of the two radios.
struct RadioKeys {
    // Names of the configuration values that set() writes: the width code, the automatic choice
    // flag (1 or 0) and the fixed channel number.
    const char* channelWidth;
    const char* autoChannel;
    const char* channel;
};

// Indexed by the radio number from radioOf(), the same index that selects the entry of
// g_mibQrn80211PhyFhssDsssIrTables, so both arrays must keep the same radio order.
constexpr RadioKeys kRadioKeys[2]{
    {"WLAN_CHANNELWIDTH", "AUTO_CHANNEL", "CHANNEL"},
    {"WLAN1_CHANNELWIDTH", "WLAN1_AUTO_CHANNEL", "WLAN1_CHANNEL"},
};

// Apart from the entity id and the dwell time the row is zero. For set(), channel 0 means
// automatic choice and width 0 means that no width is requested.
void fillDefaultRow(Row& row) {
    row = Row{};
    row.EntityID = 1;
    row.dot11CurDwellTime = 19;
}

// 0 for 20 MHz, 1 for 40 MHz, 2 for any other width.
int channelWidthCode(std::uint8_t width) {
    // 80 gives 2, for example. Zero would too, but set() drops a zero width before it gets here.
    return width == 20 ? 0 : width == 40 ? 1 : 2;
}

// Applies the width and the channel independently: each needs its bit in the attribute set and a
// value that differs from the old row. Configuration and the framework's copy are updated
// together, and one commit at the end covers both. Every path answers GOS_OK, also when nothing
// was applied.
int set(const Row& oldRow, const Row& newRow, MIB_ATTR_MASK_T attrSet) {
    // Leaving here, before takePendingWifiRestart(), means that a refused request neither takes a
    // pending restart nor writes a setting.
    if (remoteConfigurationRefused(kMeName, kTraceAny)) return GOS_OK;
    // Empty when the entity id leads to no radio. The key writes and the array accesses below
    // depend on this check, since the value is used as an index.
    const std::optional<int> radio = radioOf(ssidIndex(newRow.EntityID));
    // If a restart was already pending, this request commits even when neither attribute changed.
    bool commitDue = takePendingWifiRestart();
    // Example for radio 0: the old row has 20 and the new one 40, so WLAN_CHANNELWIDTH becomes 1
    // and the framework's copy gets 1. A new value of 0 is ignored.
    if (MIB_IsInAttrSet(&attrSet, kAttrChannelWidth) && newRow.dot11CurChannel != 0 &&
        newRow.dot11CurChannel != oldRow.dot11CurChannel) {
        const int width = channelWidthCode(newRow.dot11CurChannel);
        if (radio) {
            mibSetNumber(kRadioKeys[*radio].channelWidth, width);
            // The copy receives the code, not the MHz value, so it cannot be compared with a row's
            // dot11CurChannel; the change test above uses the old row instead.
            g_mibQrn80211PhyFhssDsssIrTables[*radio].dot11CurChannel =
                static_cast<std::uint8_t>(width);
        }
        // Set outside the radio check, so a changed value leads to a commit even when no radio was
        // found and nothing was stored.
        commitDue = true;
    }
    // Unlike the width, zero is accepted here because it asks for automatic channel choice.
    if (MIB_IsInAttrSet(&attrSet, kAttrChannelNumber) &&
        newRow.dot11CurrentChannelNumber != oldRow.dot11CurrentChannelNumber) {
        const std::uint8_t channel = newRow.dot11CurrentChannelNumber;
        if (radio) {
            // Channel 6 writes flag 0 and channel 6. Channel 0 writes flag 1 and leaves the stored
            // channel number as it was, while the framework's copy does become 0.
            mibSetNumber(kRadioKeys[*radio].autoChannel, channel == 0 ? 1 : 0);
            if (channel != 0) mibSetNumber(kRadioKeys[*radio].channel, channel);
            g_mibQrn80211PhyFhssDsssIrTables[*radio].dot11CurrentChannelNumber = channel;
        }
        commitDue = true;
    }
    // Committing after both blocks means that a request changing width and channel is committed
    // once, with both values already written.
    if (commitDue) commitWifiChange();
    return GOS_OK;
}

}  // namespace

int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(gMibQrn80211PhyFhssDsssIrTablesTableInfo, gMibQrn80211PhyFhssDsssIrTablesAttrInfo,
                kTable, kAttrs, &gMibQrn80211PhyFhssDsssIrTablesDefRow);
    // The default row must be complete before registerTable() below makes the table known to the
    // framework.
    fillDefaultRow(gMibQrn80211PhyFhssDsssIrTablesDefRow);
    gMibQrn80211PhyFhssDsssIrTablesOper = MIB_TABLE_HANDLERS_T{};
    gMibQrn80211PhyFhssDsssIrTablesOper.drvCfg = Qrn80211PhyFhssDsssIrTablesDrvCfg;
    gMibQrn80211PhyFhssDsssIrTablesOper.dump = Qrn80211PhyFhssDsssIrTablesDumpMib;
    return registerTable(tableIndex, MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_INDEX,
                         gMibQrn80211PhyFhssDsssIrTablesTableInfo,
                         gMibQrn80211PhyFhssDsssIrTablesOper, nullptr);
}

// Traces the request, then passes on a Set alone; other operations end with the answer of
// traceOnlyDriver().
int Qrn80211PhyFhssDsssIrTablesDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                      MIB_ATTR_MASK_T attrSet) {
    const int traced = traceOnlyDriver(__func__, kMeName, operation);
    if (traced != GOS_OK || operation != MIB_OP_SET) return traced;
    // Both rows are dereferenced here, so a Set needs two valid row pointers, while other
    // operations never touch them in this function.
    return set(*static_cast<const Row*>(oldRow), *static_cast<const Row*>(newRow), attrSet);
}

int Qrn80211PhyFhssDsssIrTablesDumpMib(void* data) {
    const Row& row = *static_cast<const Row*>(data);
    // Converts from board order and then to int for %d, so values above 2147483647 print as
    // negative: 0xFFFFFFFF shows as -1.
    const auto word = [](MIB_BE32_T value) {
        return static_cast<int>(static_cast<std::uint32_t>(value));
    };
    dumpLine("%s", kMeName);
    dumpLine("EntityID: 0x%02x", static_cast<unsigned>(row.EntityID));
    dumpLine("dot11hopTime: %d", row.dot11hopTime);
    dumpLine("dot11CurrentChannelNumber: %d", row.dot11CurrentChannelNumber);
    // A 16-bit number always fits an int, so the dwell times print as 0 to 65535 without a sign.
    dumpLine("dot11MaxDwellTime: %d", static_cast<int>(row.dot11MaxDwellTime));
    dumpLine("dot11CurDwellTime: %d", static_cast<int>(row.dot11CurDwellTime));
    dumpLine("dot11CurSet: %d", row.dot11CurSet);
    dumpLine("dot11CurPattern: %d", row.dot11CurPattern);
    dumpLine("dot11CurIndex: %d", row.dot11CurIndex);
    // Prints the byte of the row given, so a width set as 40 shows as 40, although the framework's
    // copy holds code 1 for it.
    dumpLine("dot11CurChannel: %d", row.dot11CurChannel);
    dumpLine("dot11CCAModeSupported: %d", row.dot11CCAModeSupported);
    dumpLine("dot11CurrentCCAMode: %d", row.dot11CurrentCCAMode);
    dumpLine("dot11EdThreshold: %d", word(row.dot11EdThreshold));
    dumpLine("dot11CcaWdTimerMax: %d", word(row.dot11CcaWdTimerMax));
    dumpLine("dot11CcaWdCountMax: %d", word(row.dot11CcaWdCountMax));
    dumpLine("dot11CcaWdTimerMin: %d", word(row.dot11CcaWdTimerMin));
    dumpLine("dot11CcaWdCountMin: %d", word(row.dot11CcaWdCountMin));
    return GOS_OK;
}
