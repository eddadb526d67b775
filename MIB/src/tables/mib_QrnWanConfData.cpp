// WAN configuration data ME (class 508): the OLT creates and removes the unit's management
// WAN connection. Bit 3 of `natFireIgmpConf` is the trigger: setting it has the framework
// set up the management interface from this row, clearing it tears the interface down, and
// clearing bit 7 also puts the LAN side back to its factory settings. The plug-in keeps the
// matching WAN service status row and, on a LAN reset, the LAN configuration rows.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "address_text.h"
#include "config_rows.h"
#include "mib_config.h"
#include "mib_dump.h"
#include "mib_records.h"
#include "mib_text.h"
#include "mib_trace.h"
#include "omci/mib_contract.h"
#include "unit_settings.h"

extern "C" {

// Only a SET does real work: QrnWanConfDataDrvCfg traces the other operations and passes a SET to
// set(), which acts when natFireIgmpConf has changed and chooses setUp or tearDown by bit 3. setUp
// checks the request, copies the accepted values into the status row with the same entity id,
// stores it, waits, has the interface set up and stores its own row last. tearDown resets the LAN
// if needed, removes the interface while the row still describes the connection, and only then
// returns both rows to their defaults.
typedef struct {
    MIB_BE16_T EntityID;            // 0
    std::uint8_t addressingType;    // 2
    MIB_BE16_T mtuSize;             // 3
    std::uint8_t connectionStatus;  // 5
    char serviceName[25];           // 6
    char usrName2[25];              // 31
    MIB_BE16_T vlanId;              // 56
    std::uint8_t priority;          // 58
    MIB_BE16_T natFireIgmpConf;     // 59
    MIB_BE16_T lanWlanGroup;        // 61
    MIB_BE32_T primaryDns;          // 63
    MIB_BE32_T secondaryDns;        // 67
    char usrName_Ip[25];            // 71
    char pswd_Subnet[25];           // 96: a PPPoE password or a subnet mask
    char acsName_Gateway[25];       // 121
    MIB_BE32_T errorCode;           // 146
    MIB_BE32_T pppoeIdelTime;       // 150
} MIB_TABLE_QRNWANCONFDATA_T;

MIB_PLUGIN_EXPORT MIB_TABLE_DESC_T gMibQrnWanConfDataTableInfo;
MIB_PLUGIN_EXPORT MIB_ATTR_DESC_T gMibQrnWanConfDataAttrInfo[17];
MIB_PLUGIN_EXPORT MIB_TABLE_QRNWANCONFDATA_T gMibQrnWanConfDataDefRow;
MIB_PLUGIN_EXPORT MIB_TABLE_HANDLERS_T gMibQrnWanConfDataOper;

MIB_PLUGIN_EXPORT int QrnWanConfDataDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                           MIB_ATTR_MASK_T attrSet);
MIB_PLUGIN_EXPORT int QrnWanConfDataDumpMib(void* row);

}  // extern "C"

using Row = MIB_TABLE_QRNWANCONFDATA_T;
using StatusRow = MIB_TABLE_QRNWANSERVICESTATUS_T;
using WebAccessRow = MIB_TABLE_QRNWEBACCESSCONFDATA_T;
using LanRow = MIB_TABLE_QRNLANCONFDATA_T;
// The row has no padding: mtuSize sits at the odd offset 3, and the last field ends at 150 + 4 =
// 154. A field with natural alignment would break these checks.
static_assert(sizeof(Row) == 154);
static_assert(offsetof(Row, mtuSize) == 3);
static_assert(offsetof(Row, connectionStatus) == 5);
static_assert(offsetof(Row, serviceName) == 6);
static_assert(offsetof(Row, usrName2) == 31);
static_assert(offsetof(Row, vlanId) == 56);
static_assert(offsetof(Row, priority) == 58);
static_assert(offsetof(Row, natFireIgmpConf) == 59);
static_assert(offsetof(Row, lanWlanGroup) == 61);
static_assert(offsetof(Row, primaryDns) == 63);
static_assert(offsetof(Row, secondaryDns) == 67);
static_assert(offsetof(Row, usrName_Ip) == 71);
static_assert(offsetof(Row, pswd_Subnet) == 96);
static_assert(offsetof(Row, acsName_Gateway) == 121);
static_assert(offsetof(Row, errorCode) == 146);
static_assert(offsetof(Row, pppoeIdelTime) == 150);

namespace {

using namespace omci_plugin;

constexpr const char* kMeName = "QrnWanConfData";

constexpr TableSpec kTable{kMeName, nullptr,   "Quorvan WAN Configuration Data", 508, 0,
                           1,       0x10000300};

// Listed in the order of the row's fields, with texts of 24 bytes in arrays of 25. EntityID,
// connectionStatus and errorCode are read-only for the OLT; the latter two are written by setUp.
constexpr AttrSpec kAttrs[17]{
    {"EntityID", "Entity ID", U16, 2, R, 0, HEX},
    {"addressingType", "Addressing Type", U8, 1, RW, 0, DEC},
    {"mtuSize", "MTU Size", U16, 2, RW, 0, DEC},
    {"connectionStatus", "Connection Status", U8, 1, R, 0, DEC},
    {"serviceName", "Service Name", TEXT, 24, RW, 0, STR},
    {"usrName2", "User Name Part2", TEXT, 24, RW, 0, STR},
    {"vlanId", "VLAN ID used in WAN", U16, 2, RW, 0, DEC},
    {"priority", "Priority VLAN", U8, 1, RW, 0, DEC},
    {"natFireIgmpConf", "Nat Firewall Igmp Conf", U16, 2, RW, 0, HEX},
    {"lanWlanGroup", "Lan WLAN Grouping", U16, 2, RW, 0, HEX},
    {"primaryDns", "Primary DNS", U32, 4, RW, 0, DEC},
    {"secondaryDns", "Secondary DNS", U32, 4, RW, 0, DEC},
    {"usrName_Ip", "User Name or Ip", TEXT, 24, RW, 0, STR},
    {"pswd_Subnet", "Pswd_Subnet", TEXT, 24, RW, 0, STR},
    {"acsName_Gateway", "AcsName_Gateway", TEXT, 24, RW, 0, STR},
    {"errorCode", "ErrorCode", U32, 4, R, 0, DEC},
    {"pppoeIdelTime", "PPPOE IDLE Time", U32, 4, RW, 0, DEC},
};

// Attribute numbers count from 1 with EntityID as the first, so 9 means kAttrs[8]. Inserting an
// attribute ahead of it changes this number too.
constexpr int kAttrNatFireIgmpConf = 9;

// Bits of `natFireIgmpConf` (low byte).
constexpr unsigned kConnectionTypeOther = 1u << 0;
constexpr unsigned kManagementWan = 1u << 3;
// While set, the status row gets lanConfig 1 during set-up. Its change from set to clear is what
// makes tearDown reset the LAN.
constexpr unsigned kLanByOlt = 1u << 7;

// Bit 5 of `lanWlanGroup` asks for every Gigabit port in the group.
constexpr unsigned kGroupAllGigabitPorts = 1u << 5;

// Error codes written into `errorCode`.
constexpr std::uint32_t kErrorAddressingType = 1;
// This code and the limit below share the number 4 but are independent: one is reported to the
// OLT, the other is compared with the routed service count.
constexpr std::uint32_t kErrorTooManyRoutedServices = 4;
constexpr unsigned kMaxRoutedServices = 4;

// Arguments of omci_setup_qrn_mgmt_interface.
constexpr int kInterfaceSetUp = 6;
constexpr int kInterfaceRemove = 4;

// The framework needs the status row stored this long before it sets up the interface.
constexpr unsigned kSetUpDelaySeconds = 3;

// The entity ids of the LAN configuration rows, and the device settings of a LAN reset.
constexpr std::uint16_t kLanRows[]{1, 2, 3, 4};

// A null value marks the one setting that is worked out at run time, which lets the rest of the
// table stay constant.
struct LanSetting {
    const char* key;
    const char* value;  // null: the default local domain name
};

// The addresses depend on each other: the pool runs from .33 to .254, 222 addresses inside the
// 192.168.1.x subnet of LAN_IP_ADDR, which is also the DHCP gateway. Changing the LAN address
// means changing pool and gateway with it.
constexpr LanSetting kLanFactorySettings[]{
    {"LAN_IP_ADDR", "192.168.1.1"},
    {"LAN_SUBNET", "255.255.255.0"},
    {"DHCP_SUBNET_MASK", "255.255.255.0"},
    {"LAN_IPV6_MODE1", "0"},
    {"IPV6_LAN_IP_ADDR", "::"},
    {"LAN_IPV6_PREFIX_LEN1", "0"},
    {"LAN_IP_VERSION1", "2"},
    {"MP_MODE", "4"},
    {"WLAN_BLOCK_ETH2WIR", "0"},
    {"MAC_BASED_TAG_DECISION", "0"},
    {"DHCP_MODE", "2"},
    {"DHCPS", "172.19.31.4"},
    {"LAN_DHCP_POOL_START", "192.168.1.33"},
    {"LAN_DHCP_POOL_END", "192.168.1.254"},
    {"LAN_DHCP_GATEWAY", "192.168.1.1"},
    {"DHCPS_DNS1", "0.0.0.0"},
    {"DHCPS_DNS2", "0.0.0.0"},
    {"LAN_DHCP_DOMAIN", nullptr},
    {"LAN_DHCP_DNS_OPT", "0"},
};

void fillDefaultRow(Row& row) {
    row = Row{};
    row.addressingType = 1;
    row.mtuSize = 1492;
    // Only bits of the high byte are set. The low byte, the part the bit tests here look at, is 0,
    // so a default row asks for neither a management WAN nor LAN control.
    row.natFireIgmpConf = 0x8800;
}

// sleep returns the seconds still left when a signal interrupts it, so the loop goes on with the
// rest: a wait of 3 broken off with 2 left sleeps another 2. The calling thread is blocked
// throughout.
void waitSeconds(unsigned seconds) {
    while (seconds > 0) seconds = sleep(seconds);
}

// Set-up asked for: the WAN service status row of this connection, then the interface.
int setUp(Row& row) {
    // Keeps the low byte, where the flags are: 0x8888 gives 0x88, which is bits 7 and 3.
    const unsigned bits = row.natFireIgmpConf & 0xFFu;
    StatusRow status{};
    // The entity id has to be in place before MIB_Get, as it selects the row to read.
    status.EntityID = static_cast<std::uint16_t>(row.EntityID);
    // A status row that cannot be read starts empty.
    if (MIB_Get(MIB_TABLE_QRNWANSERVICESTATUS_INDEX, &status, sizeof status) != GOS_OK) {
        // Clearing wipes the entity id as well, so it is put back; without it the later MIB_Set
        // would address another row.
        status = StatusRow{};
        status.EntityID = static_cast<std::uint16_t>(row.EntityID);
    }
    WebAccessRow webAccess{};
    if (MIB_Get(MIB_TABLE_QRNWEBACCESSCONFDATA_INDEX, &webAccess, sizeof webAccess) != GOS_OK) {
        // After a failed read the routed service count is 0, so the limit check below lets the
        // request through.
        webAccess = WebAccessRow{};
    }
    // The status ME searches for the interface name of a row only when this mode is 1.
    status.wanCreationMode = 1;

    std::uint32_t error = 0;
    // The addressing type is checked first and decides the code: type 10 with 4 routed services
    // reports 1, not 4. With any other type, a count of 4 is already refused.
    if (row.addressingType == 2 || row.addressingType == 10 || row.addressingType == 12) {
        error = kErrorAddressingType;
    } else if (webAccess.routedSrvcCnt >= kMaxRoutedServices) {
        error = kErrorTooManyRoutedServices;
    }
    if (error != 0) {
        // A refusal stores only this row with its error code. The status row has been changed in
        // memory alone, and no interface is touched.
        row.errorCode = error;
        MIB_Set(MIB_TABLE_QRNWANCONFDATA_INDEX, &row, sizeof row);
        return GOS_FAIL;
    }

    // The status ME later uses this copy to choose between a "ppp" and a "nas0_" interface name
    // and to decide how to read the link state.
    status.addressingTypeProtocol = row.addressingType;
    row.connectionStatus = 1;
    status.connectionStatus = 1;
    if ((bits & kLanByOlt) != 0) status.lanConfig = 1;

    if ((row.lanWlanGroup & kGroupAllGigabitPorts) != 0) {
        // With exactly one fePortNum port the group starts from bit 4 alone; otherwise it builds
        // on the group already in the status row. One such port and four Gigabit ports give 0x10 |
        // 0x0F = 0x1F, stored as 0xFFDF after the final OR.
        std::uint32_t group = gInfo.devCapabilities.fePortNum == 1
                                  ? 0x10u
                                  : static_cast<std::uint32_t>(status.lanWlanGroup);
        const std::uint32_t gigabitPorts = gInfo.devCapabilities.gePortNum;
        // Stops at 16 ports because the stored group has 16 bits.
        for (std::uint32_t port = 0; port < gigabitPorts && port < 16; ++port) group |= 1u << port;
        trace(kTraceAny, "gInfo.devCapabilities.gePortNum %d", static_cast<int>(gigabitPorts));
        trace(kTraceAny, "gInfo.devCapabilities.fePortNum %d",
              static_cast<int>(gInfo.devCapabilities.fePortNum));
        trace(kTraceAny, "lanWlanGroup 0x%x", group);
        status.lanWlanGroup = static_cast<std::uint16_t>(group | 0xFFC0u);
    } else {
        status.lanWlanGroup = static_cast<std::uint16_t>(row.lanWlanGroup);
    }

    // VLAN ids have 12 bits, so 4095 is kept and 4096 becomes 0. The correction is made in the row
    // itself, so both rows carry the same value.
    if (row.vlanId >= 4096u) row.vlanId = 0;
    status.vlanId = static_cast<std::uint16_t>(row.vlanId);
    // A VLAN priority has 3 bits; anything above 7 becomes 0.
    if (row.priority >= 8) row.priority = 0;
    status.priority = row.priority;

    // Addressing type 5 wins over the flag: with bit 0 set it is still "Bridged".
    const char* type = row.addressingType == 5              ? "Bridged"
                       : (bits & kConnectionTypeOther) != 0 ? "Other"
                                                            : "INTERNET";
    setText(status.connectionType, type);

    MIB_Set(MIB_TABLE_QRNWANSERVICESTATUS_INDEX, &status, sizeof status);
    waitSeconds(kSetUpDelaySeconds);
    omci_setup_qrn_mgmt_interface(kInterfaceSetUp, 2, 1, &row, 0);
    // Stored after the set-up call, so the row keeps connection status 1 and the corrected VLAN id
    // and priority.
    MIB_Set(MIB_TABLE_QRNWANCONFDATA_INDEX, &row, sizeof row);
    return GOS_OK;
}

// The OLT gave up the LAN: its rows and device settings go back to the factory values.
void resetLan() {
    trace(kTraceDetail, "Default MIB: Qrn Web Lan Config Data");
    LanRow mibQrnLanCfgData{};
    // The defaults are fetched once; the loop changes only the entity id, so the four rows end up
    // alike apart from it.
    MIB_Default(MIB_TABLE_QRNLANCONFDATA_INDEX, &mibQrnLanCfgData, sizeof mibQrnLanCfgData);
    for (std::uint16_t entity : kLanRows) {
        mibQrnLanCfgData.EntityID = entity;
        if (MIB_Set(MIB_TABLE_QRNLANCONFDATA_INDEX, &mibQrnLanCfgData, sizeof mibQrnLanCfgData) !=
            GOS_OK) {
            // The LAN rows are the framework's to keep; a refusal is a broken invariant,
            // reported, and the reset goes on with the device settings.
            std::printf(
                "\r\nAssertion Failed:GOS_OK == MIB_Set(MIB_TABLE_QRNLANCONFDATA_INDEX, "
                "&mibQrnLanCfgData, sizeof(MIB_TABLE_QRNLANCONFDATA_T)), file %s, line %d, "
                "pid %d\r\n",
                "MIB/src/tables/mib_QrnWanConfData", 76, static_cast<int>(getpid()));
        }
    }
    // One byte less than the field leaves room for the terminator. The string has to live through
    // the loop, which passes on its c_str().
    const std::string domain = localDomainName(sizeof mibQrnLanCfgData.domainName - 1);
    for (const LanSetting& setting : kLanFactorySettings) {
        mibSetText(setting.key, setting.value != nullptr ? setting.value : domain.c_str());
    }
}

int tearDown(const Row& oldRow, Row& row) {
    const unsigned oldBits = oldRow.natFireIgmpConf & 0xFFu;
    const unsigned bits = row.natFireIgmpConf & 0xFFu;
    // XOR finds a change in either direction. Old 0x88 to new 0x00 counts as changed and resets
    // the LAN; old 0x08 to new 0x80 counts as changed without a reset, because the old bit was
    // clear; old 0x88 to new 0x80 is no change.
    const bool lanBitChanged = ((oldBits ^ bits) & kLanByOlt) != 0;
    if (lanBitChanged && (oldBits & kLanByOlt) != 0) resetLan();
    if (lanBitChanged) {
        // Bit 7 is raised just for the removal call, so the framework sees it set when it has
        // changed, and is lowered again afterwards.
        row.natFireIgmpConf = static_cast<std::uint16_t>(row.natFireIgmpConf | kLanByOlt);
        omci_setup_qrn_mgmt_interface(kInterfaceRemove, 2, 1, &row, 0);
        row.natFireIgmpConf = static_cast<std::uint16_t>(row.natFireIgmpConf & ~kLanByOlt);
    } else {
        omci_setup_qrn_mgmt_interface(kInterfaceRemove, 2, 1, &row, 0);
    }

    // Must follow the removal call, which still needs the connection's values. The defaults
    // overwrite the whole row, so the entity id comes back from the old row.
    MIB_Default(MIB_TABLE_QRNWANCONFDATA_INDEX, &row, sizeof row);
    row.EntityID = static_cast<std::uint16_t>(oldRow.EntityID);
    MIB_Set(MIB_TABLE_QRNWANCONFDATA_INDEX, &row, sizeof row);

    StatusRow status{};
    // Discards what setUp wrote into the status row; the same entity id keeps the two rows paired.
    MIB_Default(MIB_TABLE_QRNWANSERVICESTATUS_INDEX, &status, sizeof status);
    status.EntityID = static_cast<std::uint16_t>(oldRow.EntityID);
    MIB_Set(MIB_TABLE_QRNWANSERVICESTATUS_INDEX, &status, sizeof status);
    return GOS_OK;
}

int set(const Row& oldRow, Row& newRow, MIB_ATTR_MASK_T attrSet) {
    // A refused remote configuration still answers GOS_OK, so the SET succeeds without touching
    // the connection.
    if (remoteConfigurationRefused(kMeName, kTraceDetail)) return GOS_OK;
    // Other attributes take effect only together with a change of this one: a SET of vlanId alone
    // leaves the interface as it is.
    if (!MIB_IsInAttrSet(&attrSet, kAttrNatFireIgmpConf) ||
        newRow.natFireIgmpConf == oldRow.natFireIgmpConf) {
        return GOS_OK;
    }
    // Tests the new value and not a change of bit 3. Going from 0x08 to 0x09 runs setUp again, and
    // going from 0x00 to 0x01 runs tearDown.
    if ((newRow.natFireIgmpConf & kManagementWan) != 0) return setUp(newRow);
    return tearDown(oldRow, newRow);
}

}  // namespace

int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(gMibQrnWanConfDataTableInfo, gMibQrnWanConfDataAttrInfo, kTable, kAttrs,
                &gMibQrnWanConfDataDefRow);
    fillDefaultRow(gMibQrnWanConfDataDefRow);
    gMibQrnWanConfDataOper = MIB_TABLE_HANDLERS_T{};
    gMibQrnWanConfDataOper.drvCfg = QrnWanConfDataDrvCfg;
    gMibQrnWanConfDataOper.dump = QrnWanConfDataDumpMib;
    // The null last argument is where the UPS table passes its attribute-change callback; this
    // table has none.
    return registerTable(tableIndex, MIB_TABLE_QRNWANCONFDATA_INDEX, gMibQrnWanConfDataTableInfo,
                         gMibQrnWanConfDataOper, nullptr);
}

int QrnWanConfDataDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                         MIB_ATTR_MASK_T attrSet) {
    const int traced = traceOnlyDriver(__func__, kMeName, operation);
    // The rows are dereferenced only past this point, so both pointers must be valid for a SET.
    // The new row is passed as writable because setUp and tearDown correct it in place.
    if (traced != GOS_OK || operation != MIB_OP_SET) return traced;
    return set(*static_cast<const Row*>(oldRow), *static_cast<Row*>(newRow), attrSet);
}

int QrnWanConfDataDumpMib(void* data) {
    const Row& row = *static_cast<const Row*>(data);
    // Unwraps a big-endian field to a host number before the cast that %d needs.
    const auto word = [](MIB_BE32_T value) {
        return static_cast<int>(static_cast<std::uint32_t>(value));
    };
    dumpLine("%s", kMeName);
    dumpLine("EntityID         : 0x%02x", static_cast<unsigned>(row.EntityID));
    dumpLine("addressingType   : %d", row.addressingType);
    dumpLine("mtuSize          : %d", static_cast<int>(row.mtuSize));
    dumpLine("connectionStatus : %d", row.connectionStatus);
    dumpLine("serviceName      : %.*s", MIB_TEXT_ARG(row.serviceName));
    dumpLine("usrName2         : %.*s", MIB_TEXT_ARG(row.usrName2));
    dumpLine("vlanId           : %d", static_cast<int>(row.vlanId));
    dumpLine("priority         : %d", row.priority);
    dumpLine("natFireIgmpConf  : 0x%02x", static_cast<unsigned>(row.natFireIgmpConf));
    dumpLine("lanWlanGroup     : 0x%02x", static_cast<unsigned>(row.lanWlanGroup));
    dumpLine("primaryDns       : %s", dottedAddress(row.primaryDns).c_str());
    dumpLine("secondaryDns     : %s", dottedAddress(row.secondaryDns).c_str());
    dumpLine("usrName_Ip       : %.*s", MIB_TEXT_ARG(row.usrName_Ip));
    // Only the label is handed over, so the password or subnet mask cannot appear in the dump.
    dumpSecret("pswd_Subnet      : ");
    dumpLine("acsName_Gateway  : %.*s", MIB_TEXT_ARG(row.acsName_Gateway));
    dumpLine("errorCode        : %d", word(row.errorCode));
    dumpLine("pppoeIdelTime    : %d", word(row.pppoeIdelTime));
    return GOS_OK;
}
