// Rows of the configuration MEs that another plug-in reads or writes: the WAN
// configuration ME reads the web-access row for its routed-service count, keeps the WAN
// service status row of its WAN connection and resets the LAN configuration rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "omci/board_order.h"

extern "C" {

// Web access configuration data (class 505): 49 bytes.
typedef struct {
    // Fields follow each other without padding, as the offsets beside them show. Multi-byte
    // numbers therefore use the MIB_BE types, which may sit at odd offsets; a plain 16-bit or
    // 32-bit integer would normally bring in padding and fail the checks below.
    MIB_BE16_T EntityID;           // 0
    std::uint8_t mode;             // 2
    // Holds 24 characters and a terminator. The web access ME announces the attribute as 24 bytes,
    // so the field's size and the announced size differ by one on purpose of the terminator.
    char key[25];                  // 3: superuser password
    // This count and the three after it are read-only attributes in the web access ME, whose SET
    // handling ignores them.
    std::uint8_t routedSrvcCnt;    // 28
    std::uint8_t ipoeSrvcCnt;      // 29
    std::uint8_t pppoeSrvcCnt;     // 30
    std::uint8_t bridgeSrvcCnt;    // 31
    // Bit n belongs to entry n of kWanAccessKeys in the web access ME, and the bit's value is
    // written to that key unchanged.
    MIB_BE16_T wanProtoBlockConf;  // 32
    std::uint8_t algConf;          // 34
    // Zero means that no DMZ host is set.
    MIB_BE32_T dmzHostIpAdr;       // 35
    // Despite the name, this and the next four fields hold service port numbers, written to
    // MIB_TXTFLD_PORT1 to MIB_TXTFLD_PORT5.
    MIB_BE16_T protocolType1;      // 39
    MIB_BE16_T protocolType2;      // 41
    MIB_BE16_T protocolType3;      // 43
    MIB_BE16_T protocolType4;      // 45
    MIB_BE16_T protocolType5;      // 47
} MIB_TABLE_QRNWEBACCESSCONFDATA_T;

// LAN configuration data (class 506): 139 bytes.
typedef struct {
    MIB_BE16_T EntityID;         // 0
    std::uint8_t serviceId;      // 2
    // The single byte before it puts this field at offset 3, the first odd offset in this row.
    MIB_BE16_T DnsIpv6Conf;      // 3
    std::uint8_t errorCode;      // 5
    MIB_BE32_T bridgeIpAddr;     // 6
    MIB_BE32_T bridgeNetMask;    // 10
    MIB_BE32_T startIpAddr;      // 14
    MIB_BE32_T endIpAddr;        // 18
    MIB_BE32_T gwIpAddr;         // 22
    MIB_BE32_T dhcpLease;        // 26
    // A 25-byte text starting at 30 ends at 54, so the 32-bit field after it begins at the odd
    // offset 55.
    char domainName[25];         // 30
    MIB_BE32_T dnsIpAddr1;       // 55
    MIB_BE32_T dnsIpAddr2;       // 59
    char interfaceName[25];      // 63
    std::uint8_t ipv6Prefixlen;  // 88
    char ipv6AddrPart1[25];      // 89
    // The last field: 114 plus 25 gives the row's 139 bytes, with no padding at the end.
    char ipv6AddrPart2[25];      // 114
} MIB_TABLE_QRNLANCONFDATA_T;

// WAN service status (class 504): 110 bytes.
typedef struct {
    MIB_BE16_T EntityID;                  // 0
    char connectionType[25];              // 2
    char interfaceName[25];               // 27
    std::uint8_t addressingTypeProtocol;  // 52
    std::uint8_t connectionStatus;        // 53
    MIB_BE16_T vlanId;                    // 54
    std::uint8_t priority;                // 56
    std::uint8_t wanCreationMode;         // 57
    MIB_BE16_T lanWlanGroup;              // 58
    MIB_BE32_T ipAddress;                 // 60
    MIB_BE32_T subnetMask;                // 64
    MIB_BE32_T gateWay;                   // 68
    MIB_BE32_T primaryDns;                // 72
    MIB_BE32_T secondaryDns;              // 76
    // Four bytes wide here, while the field of the same name in the LAN row is a single byte.
    MIB_BE32_T errorCode;                 // 80
    // The spelling is part of the interface: the offset check below uses it too, so a rename has
    // to cover every user.
    char srviceUptime[25];                // 84
    std::uint8_t lanConfig;               // 109
} MIB_TABLE_QRNWANSERVICESTATUS_T;

}  // extern "C"

// These checks stop the build when a field is added, resized or moved without the offsets being
// updated, which matters because separate plug-ins share the rows.
static_assert(sizeof(MIB_TABLE_QRNWEBACCESSCONFDATA_T) == 49);
static_assert(offsetof(MIB_TABLE_QRNWEBACCESSCONFDATA_T, key) == 3);
static_assert(offsetof(MIB_TABLE_QRNWEBACCESSCONFDATA_T, routedSrvcCnt) == 28);
static_assert(offsetof(MIB_TABLE_QRNWEBACCESSCONFDATA_T, wanProtoBlockConf) == 32);
static_assert(offsetof(MIB_TABLE_QRNWEBACCESSCONFDATA_T, algConf) == 34);
static_assert(offsetof(MIB_TABLE_QRNWEBACCESSCONFDATA_T, dmzHostIpAdr) == 35);
static_assert(offsetof(MIB_TABLE_QRNWEBACCESSCONFDATA_T, protocolType1) == 39);
// With the first port at 39 and two bytes for each, the fifth lands at 39 + 4 * 2 = 47, so these
// two checks also hold the three ports between them in place.
static_assert(offsetof(MIB_TABLE_QRNWEBACCESSCONFDATA_T, protocolType5) == 47);

static_assert(sizeof(MIB_TABLE_QRNLANCONFDATA_T) == 139);
static_assert(offsetof(MIB_TABLE_QRNLANCONFDATA_T, DnsIpv6Conf) == 3);
static_assert(offsetof(MIB_TABLE_QRNLANCONFDATA_T, errorCode) == 5);
static_assert(offsetof(MIB_TABLE_QRNLANCONFDATA_T, bridgeIpAddr) == 6);
static_assert(offsetof(MIB_TABLE_QRNLANCONFDATA_T, dhcpLease) == 26);
static_assert(offsetof(MIB_TABLE_QRNLANCONFDATA_T, domainName) == 30);
static_assert(offsetof(MIB_TABLE_QRNLANCONFDATA_T, dnsIpAddr1) == 55);
static_assert(offsetof(MIB_TABLE_QRNLANCONFDATA_T, dnsIpAddr2) == 59);
static_assert(offsetof(MIB_TABLE_QRNLANCONFDATA_T, interfaceName) == 63);
static_assert(offsetof(MIB_TABLE_QRNLANCONFDATA_T, ipv6Prefixlen) == 88);
static_assert(offsetof(MIB_TABLE_QRNLANCONFDATA_T, ipv6AddrPart1) == 89);
static_assert(offsetof(MIB_TABLE_QRNLANCONFDATA_T, ipv6AddrPart2) == 114);

static_assert(sizeof(MIB_TABLE_QRNWANSERVICESTATUS_T) == 110);
static_assert(offsetof(MIB_TABLE_QRNWANSERVICESTATUS_T, interfaceName) == 27);
static_assert(offsetof(MIB_TABLE_QRNWANSERVICESTATUS_T, addressingTypeProtocol) == 52);
static_assert(offsetof(MIB_TABLE_QRNWANSERVICESTATUS_T, vlanId) == 54);
static_assert(offsetof(MIB_TABLE_QRNWANSERVICESTATUS_T, wanCreationMode) == 57);
static_assert(offsetof(MIB_TABLE_QRNWANSERVICESTATUS_T, lanWlanGroup) == 58);
static_assert(offsetof(MIB_TABLE_QRNWANSERVICESTATUS_T, ipAddress) == 60);
static_assert(offsetof(MIB_TABLE_QRNWANSERVICESTATUS_T, errorCode) == 80);
static_assert(offsetof(MIB_TABLE_QRNWANSERVICESTATUS_T, srviceUptime) == 84);
// One byte at offset 109 completes the 110 bytes checked above.
static_assert(offsetof(MIB_TABLE_QRNWANSERVICESTATUS_T, lanConfig) == 109);
