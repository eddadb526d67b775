// Web access configuration data ME (class 505): the OLT's control over the home gateway's
// management access: service ports, which services the WAN side may reach, the
// application-level gateways, the DMZ host and the web superuser password. Each group of
// settings is committed on its own and announced to the framework's feature module.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "address_text.h"
#include "config_rows.h"
#include "mib_config.h"
#include "mib_dump.h"
#include "mib_records.h"
#include "mib_text.h"
#include "mib_trace.h"
#include "omci/mib_contract.h"
#include "onu/big_endian.h"
#include "unit_settings.h"

extern "C" {

// These four records stay empty until mibTable_init fills them. The descriptor and the handlers go
// to registerTable directly, while fillRecords receives the attribute array and the address of the
// default row.
MIB_PLUGIN_EXPORT MIB_TABLE_DESC_T gMibQrnWebAccessConfDataTableInfo;
MIB_PLUGIN_EXPORT MIB_ATTR_DESC_T gMibQrnWebAccessConfDataAttrInfo[15];
MIB_PLUGIN_EXPORT MIB_TABLE_QRNWEBACCESSCONFDATA_T gMibQrnWebAccessConfDataDefRow;
MIB_PLUGIN_EXPORT MIB_TABLE_HANDLERS_T gMibQrnWebAccessConfDataOper;
// The framework's feature-module list head, defined here as on the unit; not used.
MIB_PLUGIN_EXPORT std::uint32_t featureRegModuleHead;

// Both handlers are declared with C linkage here, ahead of mibTable_init, which stores their
// addresses in the handlers record.
MIB_PLUGIN_EXPORT int QrnWebAccessConfDataDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                                 MIB_ATTR_MASK_T attrSet);
MIB_PLUGIN_EXPORT int QrnWebAccessConfDataDumpMib(void* row);

}  // extern "C"

using Row = MIB_TABLE_QRNWEBACCESSCONFDATA_T;

namespace {

using namespace omci_plugin;

constexpr const char* kMeName = "QrnWebAccessConfData";

// The values are positional. 505 is the class number, and kMeName is also the name that traces and
// dumps print.
constexpr TableSpec kTable{kMeName, nullptr,   "Quorvan Web Access Configuration Data", 505, 0,
                           1,       0x10000300};

// The entries follow the field order of Row. The sizes add up to 48 while the row takes 49 bytes:
// key is announced as 24 bytes, but its field has one more for the terminator.
constexpr AttrSpec kAttrs[15]{
    {"EntityID", "Entity ID", U16, 2, R, 0, HEX},
    {"mode", "Mode", U8, 1, RW, 0, DEC},
    {"key", "Key", TEXT, 24, RW, 0, STR},
    {"routedSrvcCnt", "Routed Srvc Cnt", U8, 1, R, 0, DEC},
    {"ipoeSrvcCnt", "Ipoe Srvc Cnt", U8, 1, R, 0, DEC},
    {"pppoeSrvcCnt", "Pppoe Srvc Cnt", U8, 1, R, 0, DEC},
    {"bridgeSrvcCnt", "Bridge Srvc Cnt", U8, 1, R, 0, DEC},
    {"wanProtoBlockConf", "Wan Protocol Block Configuration", U16, 2, RW, 0, HEX},
    {"algConf", "ALG Configuration", U8, 1, RW, 0, HEX},
    {"dmzHostIpAdr", "DMZ Host IP Address", U32, 4, RW, 0, DEC},
    {"protocolType1", "protocolType1", U16, 2, RW, 0, HEX},
    {"protocolType2", "protocolType2", U16, 2, RW, 0, HEX},
    {"protocolType3", "protocolType3", U16, 2, RW, 0, HEX},
    {"protocolType4", "protocolType4", U16, 2, RW, 0, HEX},
    {"protocolType5", "protocolType5", U16, 2, RW, 0, HEX},
};

// Request codes announced to the feature module after each group's commit.
constexpr std::uint32_t kRequestDmz = 7;
// Two groups share this code, so one SET that changes both a service port and wanProtoBlockConf
// commits and announces it twice.
constexpr std::uint32_t kRequestPortsAndWanAccess = 8;
constexpr std::uint32_t kRequestAlg = 9;
constexpr std::uint32_t kRequestSuperuserPassword = 10;

constexpr int kFeatureModule = 4;
constexpr std::size_t kFeatureRequestSize = 728;

// The platform that has the IPsec and L2TP gateways.
constexpr std::uint32_t kPlatformWithIpsecAndL2tp = 3;

// Index n here and in kServicePortKeys must mean the same port, because set() reads a field
// through one array and writes it under the key from the other.
constexpr MIB_BE16_T Row::*kServicePorts[5]{&Row::protocolType1, &Row::protocolType2,
                                            &Row::protocolType3, &Row::protocolType4,
                                            &Row::protocolType5};
constexpr const char* kServicePortKeys[5]{"MIB_TXTFLD_PORT1", "MIB_TXTFLD_PORT2",
                                          "MIB_TXTFLD_PORT3", "MIB_TXTFLD_PORT4",
                                          "MIB_TXTFLD_PORT5"};

// The key of each bit of `wanProtoBlockConf`; bit 15 has none.
constexpr const char* kWanAccessKeys[16]{
    "MIB_IP_WAN_FTP",   "MIB_IP_WAN_TFTP",  "MIB_IP_WAN_TELNET", "MIB_IP_WAN_SSH",
    "MIB_IP_WAN_SNMP",  "MIB_IP_WAN_UPNP",  "MIB_IP_WAN_HTTP",   "MIB_IP_WAN_HTTPS",
    "MIB_IP_WAN_CWMP",  "MIB_IP_WAN_DNS",   "MIB_IP_WAN_PORT1",  "MIB_IP_WAN_PORT2",
    "MIB_IP_WAN_PORT3", "MIB_IP_WAN_PORT4", "MIB_IP_WAN_PORT5",  nullptr,
};

// The key of each bit of `algConf`; bits 5 and 6 only on the platform that has them, bit 7
// none.
struct AlgKey {
    const char* key;
    bool ipsecPlatformOnly;
};

// The array index is the bit number, so reordering entries would write a service's bit under
// another service's key.
constexpr AlgKey kAlgKeys[8]{
    {"MIB_IP_ALG_FTP", false}, {"MIB_IP_ALG_H323", false}, {"MIB_IP_ALG_RTSP", false},
    {"MIB_IP_ALG_SIP", false}, {"MIB_IP_ALG_PPTP", false}, {"MIB_IP_ALG_IPSEC", true},
    {"MIB_IP_ALG_L2TP", true}, {nullptr, false},
};

// The block handed to the feature module: zeroed once per SET, its first word (board byte
// order) the code of the group just committed.
struct FeatureRequest {
    // Only the first four bytes are ever written in this file; the remaining 724 stay zero through
    // every announcement of a SET.
    std::uint8_t bytes[kFeatureRequestSize] = {};

    // The commit runs before the module is called, so the group's keys have been written and
    // committed by the time it hears the code. Each call overwrites the previous code, which lets
    // one block serve all groups: code 7 is stored as 00 00 00 07.
    void commitAndAnnounce(std::uint32_t code) {
        mibCommit();
        onu::storeBigEndian(bytes, code, 4);
        feature_api(kFeatureModule, bytes, sizeof bytes);
    }
};

// Clearing the row first leaves the ports, the DMZ address and the service counts at zero. The
// password is requested with a limit of 24 characters so that its terminator fits the 25-byte
// field.
void fillDefaultRow(Row& row) {
    row = Row{};
    setText(row.key, superuserDefaultPassword(sizeof row.key - 1).c_str());
    // 0x3FF sets bits 0 to 9, from FTP to DNS, and leaves the bits of the five service ports, 10
    // to 14, clear.
    row.wanProtoBlockConf = 0x3FF;
    // 0x7F sets bits 0 to 6, which are all the bits that have a key in kAlgKeys.
    row.algConf = 0x7F;
}

// Works from the differences between the two rows: a group whose fields are equal runs no command
// and announces nothing. Changes to mode and the service counts are not acted on here. When remote
// configuration is refused, the SET still answers GOS_OK, with only a trace to show for it.
int set(const Row& oldRow, const Row& newRow) {
    if (remoteConfigurationRefused(kMeName, kTraceDetail)) return GOS_OK;
    FeatureRequest request;

    // Collects the result of the whole loop, so that several changed ports share a single commit
    // and announcement.
    bool portsChanged = false;
    for (std::size_t n = 0; n < std::size(kServicePorts); ++n) {
        const std::uint16_t port = newRow.*kServicePorts[n];
        if (port == oldRow.*kServicePorts[n]) continue;
        mibSetNumber(kServicePortKeys[n], port);
        portsChanged = true;
    }
    if (portsChanged) request.commitAndAnnounce(kRequestPortsAndWanAccess);

    const std::uint16_t wanAccess = newRow.wanProtoBlockConf;
    if (wanAccess != oldRow.wanProtoBlockConf) {
        // XOR leaves a 1 for each bit that differs. Going from 0x3FF to 0x3BF gives 0x040, so only
        // bit 6 is handled and MIB_IP_WAN_HTTP is set to 0.
        const std::uint16_t changed = wanAccess ^ oldRow.wanProtoBlockConf;
        for (unsigned bit = 0; bit < std::size(kWanAccessKeys); ++bit) {
            // The shift binds tighter than the mask, so this tests one bit of the difference. The
            // null check must come before the write, since bit 15 has no key to pass on.
            if ((changed >> bit & 1u) == 0 || kWanAccessKeys[bit] == nullptr) continue;
            mibSetNumber(kWanAccessKeys[bit], wanAccess >> bit & 1u);
        }
        request.commitAndAnnounce(kRequestPortsAndWanAccess);
    }

    if (newRow.algConf != oldRow.algConf) {
        // Going from 0x7F to 0x5F gives 0x20, which is bit 5: MIB_IP_ALG_IPSEC is set to 0 on
        // platform 3 and left alone on others.
        const unsigned changed = newRow.algConf ^ oldRow.algConf;
        const bool ipsecPlatform = gInfo.platformId == kPlatformWithIpsecAndL2tp;
        for (unsigned bit = 0; bit < std::size(kAlgKeys); ++bit) {
            const AlgKey& alg = kAlgKeys[bit];
            if ((changed >> bit & 1u) == 0 || alg.key == nullptr) continue;
            if (alg.ipsecPlatformOnly && !ipsecPlatform) continue;
            mibSetNumber(alg.key, newRow.algConf >> bit & 1u);
        }
        request.commitAndAnnounce(kRequestAlg);
    }

    const std::uint32_t dmz = newRow.dmzHostIpAdr;
    if (dmz != oldRow.dmzHostIpAdr) {
        // Address zero stands for no DMZ host: it writes DMZ_ENABLE as 0 and DMZ_IP as 0.0.0.0.
        // The value 0xC0A80164 writes 1 and 192.168.1.100. Both keys are set before the one commit
        // that covers them.
        mibSetNumber("DMZ_ENABLE", dmz != 0 ? 1 : 0);
        mibSetAddress("DMZ_IP", dmz);
        request.commitAndAnnounce(kRequestDmz);
    }

    // The password is rewritten only when its text differs, so a SET aimed at other attributes
    // does not touch SUSER_PASSWORD.
    if (textOf(newRow.key) != textOf(oldRow.key)) {
        mibSetText("SUSER_PASSWORD", textOf(newRow.key));
        request.commitAndAnnounce(kRequestSuperuserPassword);
    }
    return GOS_OK;
}

}  // namespace

// Registration comes last, when the descriptor, the default row and the handlers are all filled
// in.
int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(gMibQrnWebAccessConfDataTableInfo, gMibQrnWebAccessConfDataAttrInfo, kTable, kAttrs,
                &gMibQrnWebAccessConfDataDefRow);
    fillDefaultRow(gMibQrnWebAccessConfDataDefRow);
    gMibQrnWebAccessConfDataOper = MIB_TABLE_HANDLERS_T{};
    gMibQrnWebAccessConfDataOper.drvCfg = QrnWebAccessConfDataDrvCfg;
    gMibQrnWebAccessConfDataOper.dump = QrnWebAccessConfDataDumpMib;
    return registerTable(tableIndex, MIB_TABLE_QRNWEBACCESSCONFDATA_INDEX,
                         gMibQrnWebAccessConfDataTableInfo, gMibQrnWebAccessConfDataOper, nullptr);
}

// Every operation is traced first, and the trace's result is the answer for anything other than
// SET. The rows are dereferenced only for a SET. The attribute mask goes unused because set()
// finds the changes by comparing the rows.
int QrnWebAccessConfDataDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                               MIB_ATTR_MASK_T) {
    const int traced = traceOnlyDriver(__func__, kMeName, operation);
    if (traced != GOS_OK || operation != MIB_OP_SET) return traced;
    return set(*static_cast<const Row*>(oldRow), *static_cast<const Row*>(newRow));
}

int QrnWebAccessConfDataDumpMib(void* data) {
    const Row& row = *static_cast<const Row*>(data);
    const std::uint32_t dmz = row.dmzHostIpAdr;
    dumpLine("%s", kMeName);
    dumpLine("EntityID: 0x%02x", static_cast<unsigned>(row.EntityID));
    dumpLine("mode: %d", row.mode);
    // Only the label is passed, not the key, so the password cannot reach the dump from here.
    dumpSecret("key: ");
    dumpLine("routedSrvcCnt: %d", row.routedSrvcCnt);
    dumpLine("ipoeSrvcCnt: %d", row.ipoeSrvcCnt);
    dumpLine("pppoeSrvcCnt: %d", row.pppoeSrvcCnt);
    dumpLine("bridgeSrvcCnt: %d", row.bridgeSrvcCnt);
    dumpLine("wanProtoBlockConf: 0x%02x", static_cast<unsigned>(row.wanProtoBlockConf));
    dumpLine("algConf: 0x%02x", row.algConf);
    dumpLine("dmzHostIpAdr: %d", static_cast<int>(dmz));
    dumpLine("dmzHostIpAdr: %s", dottedAddress(dmz).c_str());
    for (std::size_t n = 0; n < std::size(kServicePorts); ++n) {
        // The index counts from 0 and the printed names from 1. Ports below 10 are padded to two
        // digits, so an unset port shows as 00.
        dumpLine("protocolType%zu: %02d", n + 1, static_cast<int>(row.*kServicePorts[n]));
    }
    return GOS_OK;
}
