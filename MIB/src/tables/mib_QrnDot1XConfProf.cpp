// 802.1X configuration profile ME (class 291), one instance per SSID: points the SSID's
// 802.1X authenticator at a RADIUS server. The server's address and port come from the
// Large String that attribute 4 names, the shared secret from attribute 5.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mib_config.h"
#include "mib_dump.h"
#include "mib_records.h"
#include "mib_text.h"
#include "mib_trace.h"
#include "number_text.h"
#include "omci/mib_contract.h"
#include "wireless_keys.h"

extern "C" {

// The fields follow one another without padding, which puts AuthServer1 at the odd offset 5 and
// OltProxyAddr at 89. The big-endian types must therefore have no alignment of their own.
typedef struct {
    MIB_BE16_T EntityID;          // 0
    MIB_BE16_T cktIdPrefix;       // 2
    std::uint8_t fallbackPolicy;  // 4
    MIB_BE16_T AuthServer1;       // 5: entity id of a Large String "address[:port]"
    char SharedSecret1[26];       // 7: secret
    MIB_BE16_T AuthServer2;       // 33
    char SharedSecret2[26];       // 35: secret
    MIB_BE16_T AuthServer3;       // 61
    char SharedSecret3[26];       // 63: secret
    MIB_BE32_T OltProxyAddr;      // 89
} MIB_TABLE_QRNDOT1XCONFPROF_T;

MIB_PLUGIN_EXPORT MIB_TABLE_DESC_T gMibQrnDot1XConfProfTableInfo;
MIB_PLUGIN_EXPORT MIB_ATTR_DESC_T gMibQrnDot1XConfProfAttrInfo[10];
MIB_PLUGIN_EXPORT MIB_TABLE_QRNDOT1XCONFPROF_T gMibQrnDot1XConfProfDefRow;
MIB_PLUGIN_EXPORT MIB_TABLE_HANDLERS_T gMibQrnDot1XConfProfOper;

MIB_PLUGIN_EXPORT int QrnDot1XConfProfDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                             MIB_ATTR_MASK_T attrSet);
MIB_PLUGIN_EXPORT int QrnDot1XConfProfDumpMib(void* row);

}  // extern "C"

using Row = MIB_TABLE_QRNDOT1XCONFPROF_T;
// 2+2+1+2+26+2+26+2+26+4 bytes make 93. A field type aligned to 2 would push AuthServer1 from 5 to
// 6 and break the build here instead of shifting attributes at run time.
static_assert(sizeof(Row) == 93);
static_assert(offsetof(Row, fallbackPolicy) == 4);
static_assert(offsetof(Row, AuthServer1) == 5);
static_assert(offsetof(Row, SharedSecret1) == 7);
static_assert(offsetof(Row, AuthServer2) == 33);
static_assert(offsetof(Row, SharedSecret2) == 35);
static_assert(offsetof(Row, AuthServer3) == 61);
static_assert(offsetof(Row, SharedSecret3) == 63);
static_assert(offsetof(Row, OltProxyAddr) == 89);

namespace {

using namespace omci_plugin;

constexpr const char* kMeName = "QrnDot1XConfProf";

constexpr TableSpec kTable{kMeName, nullptr, "Quorvan Dot1X Configuration Profile", 291, 0,
                           1,       0x300};

// Entries stand in the order of the row's fields. The three secrets are declared with 25 bytes
// while their row fields hold 26, so one byte of the field lies outside the attribute.
constexpr AttrSpec kAttrs[10]{
    {"EntityID", "Entity ID", U16, 2, R, 0, HEX},
    {"cktIdPrefix", "Circuit ID prefix", U16, 2, RW, 0, HEX},
    {"fallbackPolicy", "Fallback Policy", U8, 1, RW, 0, HEX},
    {"AuthServer1", "Auth Server 1", U16, 2, RW, 0, HEX},
    {"SharedSecret1", "Shared Secret Auth1", TEXT, 25, RW, 0, STR},
    {"AuthServer2", "Auth Server2", U16, 2, RW, 0, HEX},
    {"SharedSecret2", "Shared Secret Auth2", TEXT, 25, RW, 0, STR},
    {"AuthServer3", "Auth Server3", U16, 2, RW, 0, HEX},
    {"SharedSecret3", "Shared Secret Auth3", TEXT, 25, RW, 0, STR},
    {"OltProxyAddr", "Olt Proxy Addr", U32, 4, RW, 0, DEC},
};

// An address that is a leading part of this one configures no server.
constexpr std::string_view kNoServer = "0.0.0.0";

// The RADIUS server of a Large String's part 1: "address" or "address:port".
struct RadiusServer {
    // A view into the text given to radiusServer(), which must outlive this struct.
    std::string_view address;
    std::int64_t port = 0;
};

// Splits at the first colon: "host:1812" gives address "host" and port 1812, plain "host" gives
// port 0, and ":1812" gives an empty address, which set() treats as no server.
RadiusServer radiusServer(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return {text, 0};
    return {text.substr(0, colon), leadingDecimal(text.substr(colon + 1))};
}

// The precision bounds the output because a view need not end in a zero byte. The mask is printed
// in place of the secret, so the secret stays out of the trace.
void traceServer(std::string_view part1) {
    trace(kTraceDetail, "part1 %.*s secret %s", static_cast<int>(part1.size()), part1.data(),
          kSecretMask);
}

// Applies a SET: finds the Large String, writes server, port and secret under the SSID's keys,
// then switches 802.1X on or off and commits. Each path returns GOS_OK, so neither a refusal nor a
// missing string is reported to the caller as an error.
int set(const Row& oldRow, const Row& newRow) {
    if (remoteConfigurationRefused(kMeName, kTraceDetail)) return GOS_OK;
    const int ssid = ssidIndex(newRow.EntityID);

    MIB_TABLE_LARGE_STRING_T key{};
    key.EntityId = static_cast<std::uint16_t>(newRow.AuthServer1);
    void* entry = nullptr;
    // Without the string nothing is written: the previous server, secret and on/off state stay in
    // force.
    if (mib_FindEntry(MIB_TABLE_LARGE_STRING_INDEX, &key, &entry) == 0 || entry == nullptr) {
        // A restart that another ME asked for stays asked for.
        trace(kTraceDetail, "pQrnDot1XConfProf 0x%x Large string entry not found\n",
              static_cast<unsigned>(newRow.AuthServer1));
        return GOS_OK;
    }
    setWifiRestartFlags(0);
    const auto& largeString = *static_cast<const MIB_TABLE_LARGE_STRING_T*>(entry);
    const std::string_view part1 = textOf(largeString.Part1);
    trace(kTraceDetail, "Large string entry found, EntityId=%u\n",
          static_cast<unsigned>(largeString.EntityId));
    trace(kTraceDetail, "NumOfParts=%u\n", static_cast<unsigned>(largeString.NumOfParts));
    traceServer(part1);

    // An owned copy gives %s its terminating zero. The server's address is a view into this copy,
    // so it has to live until the on/off decision below.
    const std::string text(part1);
    trace(kTraceDetail, "radiusServer %s len %d", text.c_str(), static_cast<int>(text.size()));
    const RadiusServer server = radiusServer(text);
    const std::string address(server.address);
    trace(kTraceDetail, "radiusServer %s len %d", address.c_str(),
          static_cast<int>(address.size()));

    // Address and port are written even when the row is unchanged: the row holds just the string's
    // id, so comparing rows cannot show that the string's text changed. The port key is
    // dereferenced unchecked and relies on ssidKey() having a key for it whenever it has one for
    // the address.
    if (const auto addressKey = ssidKey(ssid, "RS_IP", "WLAN1_RS_IP", "rsIpAddr")) {
        mibSetText(*addressKey, address);
        mibSetNumber(*ssidKey(ssid, "RS_PORT", "WLAN1_RS_PORT", "rsPort"), server.port);
    }
    const std::string_view secret = textOf(newRow.SharedSecret1);
    // The secret is in the row itself, so here the old row does show whether it changed.
    if (secret != textOf(oldRow.SharedSecret1)) {
        if (const auto passwordKey =
                ssidKey(ssid, "RS_PASSWORD", "WLAN1_RS_PASSWORD", "rsPassword")) {
            // A cleared secret is stored as the number 0, not as an empty text.
            if (secret.empty()) {
                mibSetNumber(*passwordKey, 0);
            } else {
                mibSetText(*passwordKey, secret);
            }
        }
    }
    traceServer(part1);

    const bool on = !part1.empty() && !secret.empty() && !kNoServer.starts_with(server.address);
    // Runs for "off" as well, so clearing the secret or the server disables 802.1X. The commit
    // comes last so that it follows the setting writes.
    QrnDot1XRadiusCfg(ssid, on ? 1 : 0);
    commitWifiChange();
    return GOS_OK;
}

}  // namespace

int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(gMibQrnDot1XConfProfTableInfo, gMibQrnDot1XConfProfAttrInfo, kTable, kAttrs,
                &gMibQrnDot1XConfProfDefRow);
    gMibQrnDot1XConfProfDefRow = Row{};
    gMibQrnDot1XConfProfDefRow.EntityID = 1;
    // Value-initialized first, so handlers that are not assigned below stay null. Registration
    // comes last, once descriptors, default row and handlers are filled.
    gMibQrnDot1XConfProfOper = MIB_TABLE_HANDLERS_T{};
    gMibQrnDot1XConfProfOper.drvCfg = QrnDot1XConfProfDrvCfg;
    gMibQrnDot1XConfProfOper.dump = QrnDot1XConfProfDumpMib;
    return registerTable(tableIndex, MIB_TABLE_QRNDOT1XCONFPROF_INDEX,
                         gMibQrnDot1XConfProfTableInfo, gMibQrnDot1XConfProfOper, nullptr);
}

// The rows are dereferenced for a SET alone; other operations end with the result of
// traceOnlyDriver(). The attribute mask is ignored because set() works from the rows.
int QrnDot1XConfProfDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation, MIB_ATTR_MASK_T) {
    const int traced = traceOnlyDriver(__func__, kMeName, operation);
    if (traced != GOS_OK || operation != MIB_OP_SET) return traced;
    return set(*static_cast<const Row*>(oldRow), *static_cast<const Row*>(newRow));
}

int QrnDot1XConfProfDumpMib(void* data) {
    const Row& row = *static_cast<const Row*>(data);
    dumpLine("%s", kMeName);
    dumpLine("EntityID: 0x%02x", static_cast<unsigned>(row.EntityID));
    dumpLine("cktIdPrefix: 0x%02x", static_cast<unsigned>(row.cktIdPrefix));
    dumpLine("fallbackPolicy: 0x%02x", row.fallbackPolicy);
    dumpLine("AuthServer1: 0x%02x", static_cast<unsigned>(row.AuthServer1));
    // The helper receives the label but not the value, so a dump cannot reveal the secret.
    dumpSecret("SharedSecret1: ");
    dumpLine("AuthServer2: 0x%02x", static_cast<unsigned>(row.AuthServer2));
    dumpSecret("SharedSecret2: ");
    dumpLine("AuthServer3: 0x%02x", static_cast<unsigned>(row.AuthServer3));
    dumpSecret("SharedSecret3: ");
    dumpLine("OltProxyAddr: %d", static_cast<int>(static_cast<std::uint32_t>(row.OltProxyAddr)));
    return GOS_OK;
}
