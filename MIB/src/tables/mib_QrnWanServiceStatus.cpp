// WAN service status ME (class 504): the read-only status of a WAN service. The WAN
// configuration ME creates and resets its rows; a GET finds the service's interface in the
// device configuration, reads its state from the WAN daemons' marker files and its uptime
// from the framework, and stores the row.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "address_text.h"
#include "config_rows.h"
#include "mib_dump.h"
#include "mib_records.h"
#include "mib_text.h"
#include "mib_trace.h"
#include "number_text.h"
#include "omci/mib_contract.h"
#include "onu/rooted_path.h"

extern "C" {

MIB_PLUGIN_EXPORT MIB_TABLE_DESC_T gMibQrnWanServiceStatusTableInfo;
MIB_PLUGIN_EXPORT MIB_ATTR_DESC_T gMibQrnWanServiceStatusAttrInfo[17];
MIB_PLUGIN_EXPORT MIB_TABLE_QRNWANSERVICESTATUS_T gMibQrnWanServiceStatusDefRow;
MIB_PLUGIN_EXPORT MIB_TABLE_HANDLERS_T gMibQrnWanServiceStatusOper;

// The marker of a known gateway: "<MER_GWINFO_B>.<interface>" exists.
MIB_PLUGIN_EXPORT extern const char MER_GWINFO_B[];

MIB_PLUGIN_EXPORT int QrnWanServiceStatusDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                                MIB_ATTR_MASK_T attrSet);
MIB_PLUGIN_EXPORT int QrnWanServiceStatusDumpMib(void* row);

// Refreshes the connection status and uptime text of a row from the marker files of its
// interface; returns the interface's up value, or whether a gateway is known.
MIB_PLUGIN_EXPORT int QrnGeWanStatus(MIB_TABLE_QRNWANSERVICESTATUS_T* row);

}  // extern "C"

using Row = MIB_TABLE_QRNWANSERVICESTATUS_T;

const char MER_GWINFO_B[] = "/tmp/MERgw";

namespace {

using namespace omci_plugin;

constexpr const char* kMeName = "QrnWanServiceStatus";

constexpr TableSpec kTable{kMeName, nullptr, "Quorvan WAN Service status", 504, 0, 1, 0x300};

constexpr AttrSpec kAttrs[17]{
    {"EntityID", "Entity ID", U16, 2, R, 0, HEX},
    {"connectionType", "Connection Type", TEXT, 24, R, 0, STR},
    {"interfaceName", "Interface Name", TEXT, 24, R, 0, STR},
    {"addressingTypeProtocol", "Addressing Type Protocol", U8, 1, R, 0, DEC},
    {"connectionStatus", "Connection Status", U8, 1, R, 0, DEC},
    {"vlanId", "VLAN ID used in WAN", U16, 2, R, 0, DEC},
    {"priority", "Priority VLAN", U8, 1, R, 0, DEC},
    {"wanCreationMode", "WAN Creation Mode", U8, 1, R, 0, DEC},
    {"lanWlanGroup", "Lan WLAN Grouping", U16, 2, R, 0, DEC},
    {"ipAddress", "IP Address", U32, 4, R, 0, DEC},
    {"subnetMask", "Subnet MASK", U32, 4, R, 0, DEC},
    {"gateWay", "Gate Way", U32, 4, R, 0, DEC},
    {"primaryDns", "Primary DNS", U32, 4, R, 0, DEC},
    {"secondaryDns", "Secondary DNS", U32, 4, R, 0, DEC},
    {"errorCode", "ErrorCode", U32, 4, R, 0, DEC},
    {"srviceUptime", "Service Uptime", TEXT, 24, R, 0, STR},
    {"lanConfig", "LAN Configuration", U8, 1, R, 0, DEC},
};

// Connection status values.
constexpr std::uint8_t kStatusUp = 2;
constexpr std::uint8_t kStatusDownWithGateway = 3;

// Addressing types whose interface file tells whether the interface is up; the bridged
// type is always up; the PPP types name their interface "ppp<n>".
constexpr std::uint8_t kTypesWithInterfaceFile[]{3, 4, 7, 9, 11, 13};
constexpr std::uint8_t kBridged = 5;
constexpr std::uint8_t kPppTypes[]{1, 6, 8};

// The device's WAN connection entries, and the offset between an entry's OMCI interface id
// and the entity id of its status row.
constexpr int kWanEntries = 4;
constexpr int kOmciIfIdOffset = 2;

template <std::size_t N>
bool oneOf(std::uint8_t value, const std::uint8_t (&values)[N]) {
    for (std::uint8_t v : values) {
        if (v == value) return true;
    }
    return false;
}

// Bytes of a marker file that are read: enough for its number.
constexpr std::size_t kMarkerReadSize = 64;

// The first decimal number of a file; 0 when the file is missing or holds none.
std::int64_t fileNumber(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char text[kMarkerReadSize] = {};
    in.read(text, sizeof text);
    return leadingDecimal(std::string_view(text, static_cast<std::size_t>(in.gcount())));
}

bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The value of a device configuration key as a number; false when it cannot be read.
bool configNumber(const std::string& key, std::int32_t& number) {
    char value[256] = {};
    if (omci_get_boa_mib_value_by_name(key.c_str(), value) != GOS_OK) return false;
    number = leadingCNumber(std::string_view(value, strnlen(value, sizeof value)));
    return true;
}

// Looks for this service's interface among the device's WAN connections.
void findInterface(Row& row) {
    const int entity = static_cast<std::uint16_t>(row.EntityID);
    for (int n = 0; n < kWanEntries; ++n) {
        const std::string entry = "ATM_VC_TBL." + decimalText(n) + ".";
        std::int32_t omciIndex = 0;
        if (!configNumber(entry + "omci_if_id", omciIndex)) continue;
        std::printf("QrnWanServiceStatus :: rcvOmciIndex %d\n", omciIndex);
        if (omciIndex != entity + kOmciIfIdOffset) continue;
        std::int32_t ifIndex = 0;
        if (!configNumber(entry + "ifIndex", ifIndex)) return;
        const auto bits = static_cast<std::uint32_t>(ifIndex);
        const std::string name = oneOf(row.addressingTypeProtocol, kPppTypes)
                                     ? "ppp" + decimalText(bits >> 8 & 0xFFu)
                                     : "nas0_" + decimalText(bits & 0xFFu);
        setText(row.interfaceName, name.c_str());
        trace(kTraceDetail, "QrnWanServiceStatus :: interfaceName %s\n", name.c_str());
        std::printf("QrnWanServiceStatus :: interfaceName %s\n", name.c_str());
        return;
    }
}

void dumpAddress(const char* label, MIB_BE32_T value) {
    const std::uint32_t address = value;
    dumpLine("%s%d", label, static_cast<int>(address));
    dumpLine("%s%s", label, dottedAddress(address).c_str());
}

}  // namespace

int QrnGeWanStatus(Row* row) {
    setText(row->srviceUptime, "0");
    const std::string interfaceName(textOf(row->interfaceName));
    std::int64_t up = 0;
    if (oneOf(row->addressingTypeProtocol, kTypesWithInterfaceFile)) {
        up = fileNumber(onu::rootedPath("/tmp/if_" + interfaceName));
    }
    if (up != 0 || row->addressingTypeProtocol == kBridged) {
        row->connectionStatus = kStatusUp;
        setText(row->srviceUptime, "up ");
        return static_cast<int>(up);
    }
    const bool gateway =
        fileExists(onu::rootedPath(std::string(MER_GWINFO_B) + "." + interfaceName));
    if (gateway) row->connectionStatus = kStatusDownWithGateway;
    setText(row->srviceUptime, "down ");
    return gateway ? 1 : 0;
}

int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(gMibQrnWanServiceStatusTableInfo, gMibQrnWanServiceStatusAttrInfo, kTable, kAttrs,
                &gMibQrnWanServiceStatusDefRow);
    gMibQrnWanServiceStatusDefRow = Row{};
    gMibQrnWanServiceStatusOper = MIB_TABLE_HANDLERS_T{};
    gMibQrnWanServiceStatusOper.drvCfg = QrnWanServiceStatusDrvCfg;
    gMibQrnWanServiceStatusOper.dump = QrnWanServiceStatusDumpMib;
    return registerTable(tableIndex, MIB_TABLE_QRNWANSERVICESTATUS_INDEX,
                         gMibQrnWanServiceStatusTableInfo, gMibQrnWanServiceStatusOper, nullptr);
}

int QrnWanServiceStatusDrvCfg(void*, void* newRow, MIB_DRV_OP_T operation, MIB_ATTR_MASK_T) {
    const int traced = traceOnlyDriver(__func__, kMeName, operation);
    if (traced != GOS_OK || operation != MIB_OP_GET) return traced;
    Row& row = *static_cast<Row*>(newRow);
    if (textOf(row.interfaceName).empty() && row.wanCreationMode == 1) findInterface(row);
    QrnGeWanStatus(&row);
    QrnGetPppoeWanUptime(&row);
    MIB_Set(MIB_TABLE_QRNWANSERVICESTATUS_INDEX, &row, sizeof row);
    return GOS_OK;
}

// The status is refreshed on a copy: a dump shows the live state and leaves the stored row,
// whose changes the framework reports to the OLT, as it was.
int QrnWanServiceStatusDumpMib(void* data) {
    Row row = *static_cast<const Row*>(data);
    QrnGeWanStatus(&row);
    QrnGetPppoeWanUptime(&row);
    dumpLine("%s", kMeName);
    dumpLine("EntityID               : 0x%02x", static_cast<unsigned>(row.EntityID));
    dumpLine("connectionType         : %.*s", MIB_TEXT_ARG(row.connectionType));
    dumpLine("interfaceName          : %.*s", MIB_TEXT_ARG(row.interfaceName));
    dumpLine("addressingTypeProtocol : 0x%x", row.addressingTypeProtocol);
    dumpLine("connectionStatus       : %d", row.connectionStatus);
    dumpLine("vlanId                 : %d", static_cast<int>(row.vlanId));
    dumpLine("priority               : %d", row.priority);
    dumpLine("wanCreationMode        : %d", row.wanCreationMode);
    dumpLine("lanWlanGroup           : 0x%02x", static_cast<unsigned>(row.lanWlanGroup));
    dumpAddress("ipAddress              : ", row.ipAddress);
    dumpAddress("subnetMask             : ", row.subnetMask);
    dumpAddress("gateWay                : ", row.gateWay);
    dumpAddress("primaryDns             : ", row.primaryDns);
    dumpAddress("secondaryDns           : ", row.secondaryDns);
    dumpLine("errorCode              : %d",
             static_cast<int>(static_cast<std::uint32_t>(row.errorCode)));
    dumpLine("srviceUptime           : %.*s", MIB_TEXT_ARG(row.srviceUptime));
    dumpLine("lanConfig              : %d", row.lanConfig);
    return GOS_OK;
}
