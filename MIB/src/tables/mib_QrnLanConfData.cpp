// LAN configuration data ME (class 506): the home gateway's LAN side as the OLT configures
// it: bridge address and mask, IPv6 address and prefix, DHCP server or relay with its pool,
// lease, domain, gateway and DNS servers, and switching options packed in one bit word.
// Every changed attribute becomes device settings; nothing is committed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

MIB_PLUGIN_EXPORT MIB_TABLE_DESC_T gMibQrnLanConfDataTableInfo;
MIB_PLUGIN_EXPORT MIB_ATTR_DESC_T gMibQrnLanConfDataAttrInfo[17];
MIB_PLUGIN_EXPORT MIB_TABLE_QRNLANCONFDATA_T gMibQrnLanConfDataDefRow;
MIB_PLUGIN_EXPORT MIB_TABLE_HANDLERS_T gMibQrnLanConfDataOper;

MIB_PLUGIN_EXPORT int QrnLanConfDataDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                           MIB_ATTR_MASK_T attrSet);
MIB_PLUGIN_EXPORT int QrnLanConfDataDumpMib(void* row);

}  // extern "C"

using Row = MIB_TABLE_QRNLANCONFDATA_T;

namespace {

using namespace omci_plugin;

constexpr const char* kMeName = "QrnLanConfData";

// Describes the table to fillRecords(), which combines it with kAttrs into the exported
// descriptors.
constexpr TableSpec kTable{kMeName, nullptr,   "Quorvan LAN Configuration Data", 506, 0,
                           1,       0x10000300};

// EntityID and errorCode are read-only, the other attributes can be written by the OLT. Entries
// stand in the order in which the dump prints the fields.
constexpr AttrSpec kAttrs[17]{
    {"EntityID", "Entity ID", U16, 2, R, 0, HEX},
    {"serviceId", "Service Id", U8, 1, RW, 0, DEC},
    {"DnsIpv6Conf", "Dns IPV6 and Other Lan Configuration", U16, 2, RW, 0, DEC},
    {"errorCode", "Error Code", U8, 1, R, 0, DEC},
    {"bridgeIpAddr", "Bridge Ip Addr", U32, 4, RW, 0, DEC},
    {"bridgeNetMask", "Bridge Net Mask", U32, 4, RW, 0, DEC},
    {"startIpAddr", "Start Ip Addr", U32, 4, RW, 0, DEC},
    {"endIpAddr", "End Ip Addr", U32, 4, RW, 0, DEC},
    {"gwIpAddr", "Gateway Ip Addr", U32, 4, RW, 0, DEC},
    {"dhcpLease", "Dhcp Lease", U32, 4, RW, 0, DEC},
    {"domainName", "Domain Name", TEXT, 24, RW, 0, STR},
    {"dnsIpAddr1", "DNS Ip Addr1", U32, 4, RW, 0, DEC},
    {"dnsIpAddr2", "DNS Ip Addr1", U32, 4, RW, 0, DEC},
    {"interfaceName", "Interface Name", TEXT, 24, RW, 0, STR},
    {"ipv6Prefixlen", "IPV6 prefix length", U8, 1, RW, 0, DEC},
    {"ipv6AddrPart1", "IPV6 Address part 1", TEXT, 24, RW, 0, STR},
    {"ipv6AddrPart2", "IPV6 Address part 2", TEXT, 24, RW, 0, STR},
};

// Bits of `DnsIpv6Conf` (low byte).
constexpr unsigned kDhcpServer = 1u << 0;
// Takes precedence over kDhcpServer when both bits are set.
constexpr unsigned kDhcpRelay = 1u << 1;
constexpr unsigned kBlockEthernetToWireless = 1u << 2;
constexpr unsigned kMacBasedTagDecision = 1u << 3;
// Set gives MP_MODE 4, clear gives 0.
constexpr unsigned kModeFour = 1u << 4;
// Inverted sense: a set bit turns LAN_IPV6_MODE1 to 0, a clear one to 1.
constexpr unsigned kIpv6Off = 1u << 5;
constexpr unsigned kDhcpDnsOption = 1u << 6;

// The DHCP server address configured unless the unit relays DHCP.
constexpr const char* kLocalDhcpServer = "172.19.31.4";

// Puts the first octet in the top byte: address(192, 168, 1, 33) is 0xC0A80121. Arguments must be
// 0 to 255, since a larger one would spill into its neighbour's bits.
constexpr std::uint32_t address(unsigned a, unsigned b, unsigned c, unsigned d) {
    return a << 24 | b << 16 | c << 8 | d;
}

void fillDefaultRow(Row& row) {
    row = Row{};
    row.EntityID = 1;
    // The low byte 0x31 sets bits 0, 4 and 5: DHCP server on, MP_MODE 4, IPv6 off. set() does not
    // decode the high byte.
    row.DnsIpv6Conf = 0x331;
    row.bridgeIpAddr = address(192, 168, 1, 1);
    row.bridgeNetMask = address(255, 255, 255, 0);
    row.startIpAddr = address(192, 168, 1, 33);
    row.endIpAddr = address(192, 168, 1, 254);
    row.gwIpAddr = address(192, 168, 1, 1);
    row.dhcpLease = 86400;
    // The length limit leaves one byte of the field free for the terminating zero.
    setText(row.domainName, localDomainName(sizeof row.domainName - 1).c_str());
    setText(row.interfaceName, "br0");
    setText(row.ipv6AddrPart1, "::");
}

// Reduces the masked bit to 0 or 1 so it can be stored directly: bit 4 of 0x31 masks to 16 and
// yields 1.
int flag(unsigned bits, unsigned bit) {
    return (bits & bit) != 0 ? 1 : 0;
}

// The new value comes first. Swapped arguments would still detect the change but store the old
// address.
void setIfChanged(const char* key, MIB_BE32_T newAddress, MIB_BE32_T oldAddress) {
    if (newAddress != oldAddress) mibSetAddress(key, newAddress);
}

// Compares the rows field by field and writes settings for what differs; DNS_MODE is the one
// setting written on each accepted SET. A refused SET returns GOS_OK with nothing written.
int set(const Row& oldRow, const Row& newRow) {
    if (remoteConfigurationRefused(kMeName, kTraceDetail)) return GOS_OK;
    setIfChanged("LAN_IP_ADDR", newRow.bridgeIpAddr, oldRow.bridgeIpAddr);
    setIfChanged("LAN_SUBNET", newRow.bridgeNetMask, oldRow.bridgeNetMask);

    const std::string_view part1 = textOf(newRow.ipv6AddrPart1);
    // The address is split over two attributes, so a change in either rebuilds the whole text. The
    // parts are joined with nothing between them, so a colon at the seam has to come from one of
    // them.
    if (part1 != textOf(oldRow.ipv6AddrPart1) ||
        textOf(newRow.ipv6AddrPart2) != textOf(oldRow.ipv6AddrPart2)) {
        std::string ipv6;
        // An empty first part means no address: the second part is then ignored, the mode becomes
        // 0 and an empty address is stored.
        if (!part1.empty()) ipv6 = std::string(part1) + std::string(textOf(newRow.ipv6AddrPart2));
        mibSetNumber("LAN_IPV6_MODE1", part1.empty() ? 0 : 1);
        mibSetText("LAN_IPV6_ADDR1", ipv6);
    }
    if (newRow.ipv6Prefixlen != oldRow.ipv6Prefixlen) {
        mibSetNumber("LAN_IPV6_PREFIX_LEN1", newRow.ipv6Prefixlen);
    }

    // The options are decoded from the low byte, but the comparison below covers the whole word,
    // so a change in the high byte alone rewrites the same option values.
    const unsigned options = newRow.DnsIpv6Conf & 0xFFu;
    const std::uint32_t start = newRow.startIpAddr;
    if (newRow.DnsIpv6Conf != oldRow.DnsIpv6Conf) {
        mibSetNumber("MAC_BASED_TAG_DECISION", flag(options, kMacBasedTagDecision));
        mibSetNumber("WLAN_BLOCK_ETH2WIR", flag(options, kBlockEthernetToWireless));
        mibSetNumber("MP_MODE", flag(options, kModeFour) ? 4 : 0);
        mibSetNumber("LAN_IP_VERSION1", 2);
        // Written after the address block above, so when one SET changes both the address and the
        // options, this bit decides the mode.
        mibSetNumber("LAN_IPV6_MODE1", flag(options, kIpv6Off) ? 0 : 1);

        // Relay is tested first: low bits 01 give 2 (server), 10 and 11 give 1 (relay), 00 gives 0
        // (neither). The default word 0x331 gives 2.
        const int dhcpMode = flag(options, kDhcpRelay) ? 1 : flag(options, kDhcpServer) ? 2 : 0;
        mibSetNumber("DHCP_MODE", dhcpMode);
        // In relay mode startIpAddr has a second use: it names the DHCP server to relay to.
        // Otherwise DHCPS goes back to the local address, replacing one left from an earlier relay
        // setup.
        if (dhcpMode == 1) {
            mibSetAddress("DHCPS", start);
        } else {
            mibSetText("DHCPS", kLocalDhcpServer);
        }
        mibSetNumber("LAN_DHCP_DNS_OPT", flag(options, kDhcpDnsOption));
    }
    setIfChanged("LAN_DHCP_POOL_START", newRow.startIpAddr, oldRow.startIpAddr);
    setIfChanged("LAN_DHCP_POOL_END", newRow.endIpAddr, oldRow.endIpAddr);
    // Same source field as LAN_SUBNET above, so the DHCP mask follows the bridge mask.
    setIfChanged("DHCP_SUBNET_MASK", newRow.bridgeNetMask, oldRow.bridgeNetMask);
    // The inner cast reads the big-endian field as a host number, the outer one makes it signed: a
    // lease of 0xFFFFFFFF is stored as -1.
    if (newRow.dhcpLease != oldRow.dhcpLease) {
        mibSetNumber("LAN_DHCP_LEASE",
                     static_cast<std::int32_t>(static_cast<std::uint32_t>(newRow.dhcpLease)));
    }
    if (textOf(newRow.domainName) != textOf(oldRow.domainName)) {
        mibSetText("LAN_DHCP_DOMAIN", textOf(newRow.domainName));
    }
    setIfChanged("LAN_DHCP_GATEWAY", newRow.gwIpAddr, oldRow.gwIpAddr);
    setIfChanged("DHCPS_DNS1", newRow.dnsIpAddr1, oldRow.dnsIpAddr1);
    setIfChanged("DHCPS_DNS2", newRow.dnsIpAddr2, oldRow.dnsIpAddr2);
    // Derived from both servers, hence written without a change test: 1 as soon as one of them is
    // nonzero, 0 when both are cleared.
    mibSetNumber("DNS_MODE", newRow.dnsIpAddr1 != 0u || newRow.dnsIpAddr2 != 0u ? 1 : 0);
    return GOS_OK;
}

}  // namespace

int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(gMibQrnLanConfDataTableInfo, gMibQrnLanConfDataAttrInfo, kTable, kAttrs,
                &gMibQrnLanConfDataDefRow);
    // Fills the default row before registration, which comes last.
    fillDefaultRow(gMibQrnLanConfDataDefRow);
    gMibQrnLanConfDataOper = MIB_TABLE_HANDLERS_T{};
    gMibQrnLanConfDataOper.drvCfg = QrnLanConfDataDrvCfg;
    gMibQrnLanConfDataOper.dump = QrnLanConfDataDumpMib;
    return registerTable(tableIndex, MIB_TABLE_QRNLANCONFDATA_INDEX, gMibQrnLanConfDataTableInfo,
                         gMibQrnLanConfDataOper, nullptr);
}

// Hands a SET to set() and ends other operations with the result of traceOnlyDriver(). Changes are
// found by comparing the rows, so the attribute mask is unnamed.
int QrnLanConfDataDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation, MIB_ATTR_MASK_T) {
    const int traced = traceOnlyDriver(__func__, kMeName, operation);
    if (traced != GOS_OK || operation != MIB_OP_SET) return traced;
    return set(*static_cast<const Row*>(oldRow), *static_cast<const Row*>(newRow));
}

int QrnLanConfDataDumpMib(void* data) {
    const Row& row = *static_cast<const Row*>(data);
    // Returns a std::string. The temporary lives until the end of the calling statement, so
    // c_str() stays valid while dumpLine() prints it.
    const auto dotted = [](MIB_BE32_T value) { return dottedAddress(value); };
    dumpLine("%s", kMeName);
    dumpLine("EntityID     : 0x%02x", static_cast<unsigned>(row.EntityID));
    dumpLine("serviceId    : %d", row.serviceId);
    dumpLine("DnsIpv6Conf  : 0x%02x", static_cast<unsigned>(row.DnsIpv6Conf));
    dumpLine("errorCode    : %d", row.errorCode);
    dumpLine("bridgeIpAddr : %s", dotted(row.bridgeIpAddr).c_str());
    dumpLine("bridgeNetMask: %s", dotted(row.bridgeNetMask).c_str());
    dumpLine("startIpAddr  : %s", dotted(row.startIpAddr).c_str());
    dumpLine("endIpAddr    : %s", dotted(row.endIpAddr).c_str());
    dumpLine("gwIpAddr     : %s", dotted(row.gwIpAddr).c_str());
    dumpLine("dhcpLease    : %d", static_cast<int>(static_cast<std::uint32_t>(row.dhcpLease)));
    // The format takes a length and a pointer, both supplied by the macro, so printing is bounded
    // by the length and not by a terminating zero.
    dumpLine("domainName   : %.*s", MIB_TEXT_ARG(row.domainName));
    dumpLine("dnsIpAddr1   : %s", dotted(row.dnsIpAddr1).c_str());
    dumpLine("dnsIpAddr2   : %s", dotted(row.dnsIpAddr2).c_str());
    dumpLine("interfaceName: %.*s", MIB_TEXT_ARG(row.interfaceName));
    dumpLine("ipv6Prefixlen: %d", row.ipv6Prefixlen);
    dumpLine("ipv6AddrPart1: %.*s", MIB_TEXT_ARG(row.ipv6AddrPart1));
    dumpLine("ipv6AddrPart2: %.*s", MIB_TEXT_ARG(row.ipv6AddrPart2));
    return GOS_OK;
}
