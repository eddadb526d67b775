// 802.11 station management data 1 ME (class 92), one instance per SSID: the OLT sets the
// SSID's security (authentication, 802.1X, SHA-256 and encryption, all from one bit-coded
// word), its SSID text and whether it is hidden. The SSID of the first radio's main SSID
// also switches remote configuration: the unit's serial number turns it off, any other
// SSID on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "mib_config.h"
#include "mib_dump.h"
#include "mib_records.h"
#include "mib_text.h"
#include "mib_trace.h"
#include "omci/mib_contract.h"
#include "wireless_keys.h"

extern "C" {

// Row as the MIB stores it: 72 bytes with no padding, numbers kept big-endian. Each text field has
// one byte more than the 16 its attribute carries.
typedef struct {
    MIB_BE16_T EntityID;              // 0
    MIB_BE16_T mediumOccupancyLimit;  // 2
    std::uint8_t cfPollable;          // 4: 1 shows the SSID, 2 hides it
    std::uint8_t cfpPeriod;           // 5
    MIB_BE16_T cfpMaxDuration;        // 6
    MIB_BE32_T authResTimeout;        // 8
    std::uint8_t privacyOption;       // 12
    std::uint8_t powerMgmtMode;       // 13
    char ssidPart1[17];               // 14
    char ssidPart2[17];               // 31
    std::uint8_t bssType;             // 48
    MIB_BE64_T opRate;                // 49
    MIB_BE16_T beaconPeriod;          // 57
    std::uint8_t dtimPeriod;          // 59
    MIB_BE32_T asscResTimeout;        // 60
    // Acts as a mask: configureSecurity keeps only those bits of usedAuthType that are also set
    // here.
    MIB_BE32_T supportedAuthType;     // 64
    // Bits 0 and 1 hold the authentication code, bit 3 is 802.1X, bits 8 to 11 the encryption code
    // and bits 16 to 23 the SHA-256 code.
    MIB_BE32_T usedAuthType;          // 68
} MIB_TABLE_QRN80211STANMGMTDATA1_T;

// These four records are empty until mibTable_init fills them.
MIB_PLUGIN_EXPORT MIB_TABLE_DESC_T gMibQrn80211StanMgmtData1TableInfo;
MIB_PLUGIN_EXPORT MIB_ATTR_DESC_T gMibQrn80211StanMgmtData1AttrInfo[17];
MIB_PLUGIN_EXPORT MIB_TABLE_QRN80211STANMGMTDATA1_T gMibQrn80211StanMgmtData1DefRow;
MIB_PLUGIN_EXPORT MIB_TABLE_HANDLERS_T gMibQrn80211StanMgmtData1Oper;

MIB_PLUGIN_EXPORT int Qrn80211StanMgmtData1DrvCfg(void* oldRow, void* newRow,
                                                  MIB_DRV_OP_T operation, MIB_ATTR_MASK_T attrSet);
MIB_PLUGIN_EXPORT int Qrn80211StanMgmtData1DumpMib(void* row);

}  // extern "C"

using Row = MIB_TABLE_QRN80211STANMGMTDATA1_T;
// The asserts pin the packed layout. opRate at the odd offset 49 works only while the big-endian
// types need no alignment, so a type that brings padding stops the build here.
static_assert(sizeof(Row) == 72);
static_assert(offsetof(Row, cfPollable) == 4);
static_assert(offsetof(Row, authResTimeout) == 8);
static_assert(offsetof(Row, privacyOption) == 12);
static_assert(offsetof(Row, ssidPart1) == 14);
static_assert(offsetof(Row, ssidPart2) == 31);
static_assert(offsetof(Row, bssType) == 48);
static_assert(offsetof(Row, opRate) == 49);
static_assert(offsetof(Row, beaconPeriod) == 57);
static_assert(offsetof(Row, dtimPeriod) == 59);
static_assert(offsetof(Row, asscResTimeout) == 60);
static_assert(offsetof(Row, supportedAuthType) == 64);
static_assert(offsetof(Row, usedAuthType) == 68);

namespace {

using namespace omci_plugin;

constexpr const char* kMeName = "Qrn80211StanMgmtData1";

constexpr TableSpec kTable{kMeName, nullptr, "Quorvan 802.11 Stantion Management Data1", 92, 0,
                           1,       0x300};

// The order matters: an entry's position, counted from 1, is its attribute number, which the kAttr
// constants below rely on. It also follows the order of the Row fields.
constexpr AttrSpec kAttrs[17]{
    {"EntityID", "Entity ID", U16, 2, R, 0, HEX},
    {"mediumOccupancyLimit", "Medium Occupancy Limit", U16, 2, RW, 0, DEC},
    {"cfPollable", "CF Pollable", U8, 1, RW, 0, DEC},
    {"cfpPeriod", "CFP Period", U8, 1, RW, 0, DEC},
    {"cfpMaxDuration", "CFP Max Duration", U16, 2, RW, 0, DEC},
    {"authResTimeout", "Authentication Response Timeout", U32, 4, RW, 0, DEC},
    {"privacyOption", "Privacy Option", U8, 1, R, 0, DEC},
    {"powerMgmtMode", "Power Management Mode", U8, 1, RW, 0, DEC},
    {"ssidPart1", "SSID Part1", TEXT, 16, RW, 0, STR},
    {"ssidPart2", "SSID Part2", TEXT, 16, RW, 0, STR},
    {"bssType", "BSS Type", U8, 1, RW, 0, DEC},
    {"opRate", "Operational Rate", U64, 8, RW, 0, HEX},
    {"beaconPeriod", "BeaconPeriod", U16, 2, RW, 0, DEC},
    {"dtimPeriod", "DTIM Period", U8, 1, RW, 0, DEC},
    {"asscResTimeout", "Assciation Response Timeout", U32, 4, RW, 0, DEC},
    {"supportedAuthType", "Supported Authentication Algorithm Type", U32, 4, RW, 0, HEX},
    {"usedAuthType", "Used Authentication Algorithm Type", U32, 4, RW, 0, HEX},
};

// Attribute numbers the SET looks at.
constexpr int kAttrCfPollable = 3;
constexpr int kAttrSsidPart1 = 9;
constexpr int kAttrSsidPart2 = 10;
// The only security attribute that triggers work. A new supportedAuthType alone is stored but
// applied no earlier than the next change of usedAuthType.
constexpr int kAttrUsedAuthType = 17;

// The SSID is part 1, extended by part 2 when part 1 fills its 16 characters.
constexpr std::size_t kSsidPartLength = 16;

// Encryption codes of the security word (bits 8 to 11).
constexpr unsigned kEncryptNone = 0;
constexpr unsigned kEncryptWep = 1;
constexpr unsigned kEncryptWpa2 = 8;
// Shares bit 3 with the WPA2 code (12 is binary 1100, 8 is 1000), so masking can turn one into the
// other.
constexpr unsigned kEncryptMixed = 12;

// A WEP key of this many characters or more is a 128-bit key.
constexpr std::size_t kWep128KeyLength = 13;

// One setting of an SSID: its key on the first radio's main SSID, on the second radio's
// main SSID and its field in an extra SSID's table entry (empty: extra SSIDs have none).
struct SsidSetting {
    const char* firstRadioKey;
    const char* secondRadioKey;
    const char* field;
};

// The encryption settings, in the order they are set.
constexpr SsidSetting kEncryptionSettings[9]{
    {"WSC_MANUAL_ENABLED", "WLAN1_WSC_MANUAL_ENABLED", ""},
    {"WSC_ENC", "WLAN1_WSC_ENC", "wsc_enc"},
    {"WSC_AUTH", "WLAN1_WSC_AUTH", "wsc_auth"},
    {"WSC_CONFIGURED", "WSC_CONFIGURED", "wsc_configured"},
    {"WSC_DISABLE", "WLAN1_WSC_DISABLE", "wsc_disabled"},
    {"WPA2_CIPHER_SUITE", "WLAN1_WPA2_CIPHER_SUITE", "wpa2UnicastCipher"},
    {"WLAN_WPA_CIPHER_SUITE", "WLAN1_WPA_CIPHER_SUITE", "unicastCipher"},
    {"WLAN_ENCRYPT", "WLAN1_ENCRYPT", "encrypt"},
    {"WEP", "WLAN1_WEP", "wep"},
};

// The values of the encryption settings per encryption code. The WEP column of the WEP row
// is the key size, found from the current key (kWepFromKey).
constexpr int kWepFromKey = -1;

// One encryption code with the values it writes. values[n] belongs to kEncryptionSettings[n], so
// both arrays must keep the same length and order.
struct EncryptionRow {
    unsigned code;
    const char* traceName;
    int values[9];
};

// Read a row against kEncryptionSettings: for WPA2, WSC_ENC gets 8, WSC_AUTH 32, WPA2_CIPHER_SUITE
// 2, WLAN_ENCRYPT 4 and WEP 0. A code with no row here leaves all nine settings as they were.
constexpr EncryptionRow kEncryptionRows[]{
    {kEncryptNone, "None", {0, 1, 1, 0, 0, 2, 1, 0, 0}},
    {kEncryptWep, "Wep", {1, 2, 1, 1, 1, 0, 0, 1, kWepFromKey}},
    {kEncryptWpa2, "WPA2", {1, 8, 32, 1, 0, 2, 0, 4, 0}},
    {kEncryptMixed, "WPA2_MIX", {1, 12, 34, 1, 0, 3, 3, 6, 0}},
};

// Clears the row first, so fields not named here start at 0. The default mask 0x3290F lets
// encryption bits 8 and 11 through but not bit 10, so under it a received mixed code 12 is reduced
// to 8 and takes the WPA2 row.
void fillDefaultRow(Row& row) {
    row = Row{};
    row.EntityID = 1;
    row.mediumOccupancyLimit = 100;
    row.privacyOption = 1;
    row.beaconPeriod = 100;
    row.supportedAuthType = 0x3290F;
}

// Does nothing when the SSID has no key for the setting, so callers can pass the result of ssidKey
// unchecked.
void setNumber(const std::optional<std::string>& key, long long value) {
    if (key) mibSetNumber(*key, value);
}

// A code of the security word less one, 0 staying 0.
int lessOne(unsigned code) {
    // Codes 0 and 1 therefore both give 0, while 2 gives 1 and 3 gives 2.
    return code > 0 ? static_cast<int>(code) - 1 : 0;
}

// 1 for a 64-bit WEP key, 2 for a 128-bit one, judged by the length of the SSID's current
// key; a key that cannot be read counts as empty.
int wepKeySize(int ssid) {
    // The key is read from where the class 93 ME stores it: the WPA key for the main SSIDs, the
    // wscPsk field for extra ones.
    const std::optional<std::string> key = ssidKey(ssid, "WLAN_WPA_PSK", "WLAN1_WPA_PSK", "wscPsk");
    std::size_t length = 0;
    if (key) {
        char value[256] = {};
        // On failure length stays 0, which ends in the 64-bit size.
        if (omci_get_boa_mib_value_by_name(key->c_str(), value) == GOS_OK) {
            length = strnlen(value, sizeof value);
        }
    }
    // 12 characters still give 1, 13 give 2.
    return length < kWep128KeyLength ? 1 : 2;
}

// Decodes the security word and writes every setting derived from it, then commits once at the
// end. Example with the default mask: 0x2080A gives authentication 1 (code 2 less one), 802.1X on
// (bit 3), SHA-256 1 (code 2 less one) and the WPA2 row (code 8).
void configureSecurity(int ssid, const Row& row) {
    setWifiRestartFlags(0);
    const std::uint32_t used = row.usedAuthType;
    // Everything below works on the masked word, so a method the row does not list as supported
    // reads as 0 and not as an error.
    const std::uint32_t received = used & static_cast<std::uint32_t>(row.supportedAuthType);
    const unsigned authByte = received & 0xFFu;
    const unsigned encryptByte = (received >> 8) & 0xFFu;
    const unsigned sha256Byte = (received >> 16) & 0xFFu;
    const unsigned authType = received & 0x3u;
    trace(kTraceDetail, "usedAuthType 0x%x", used);
    trace(kTraceDetail, "rcvdAuthType     0x%x", received);
    trace(kTraceDetail, "rcvdAuthOnly     0x%x", authByte);
    trace(kTraceDetail, "rcvdEncrptOnly   0x%x", encryptByte);
    trace(kTraceDetail, "rcvdSha256Only   0x%x", sha256Byte);
    trace(kTraceDetail, "rcvdAuthTypeOnly 0x%x", authType);

    const int auth = lessOne(authType);
    const int dot1x = (received >> 3) & 0x1u;
    const int sha256 = lessOne(sha256Byte);
    // Only the low four bits select a row; the upper four of the byte appear in the trace alone.
    const unsigned encryption = encryptByte & 0xFu;

    QrnDot1XRadiusCfg(ssid, dot1x);
    setNumber(ssidKey(ssid, "AUTH_TYPE", "WLAN1_AUTH_TYPE", "authType"), auth);
    setNumber(ssidKey(ssid, "WLAN_ENABLE_1X", "WLAN1_ENABLE_1X", "enable1X"), dot1x);
    // SHA-256 may live under more than one key for an SSID, so each key returned gets the same
    // value.
    for (const std::string& key : mirroredSsidKeys(ssid, "WLAN_SHA256", "WLAN1_SHA256", "sha256")) {
        mibSetNumber(key, sha256);
    }

    for (const EncryptionRow& encryptionRow : kEncryptionRows) {
        // If no row matches, the loop writes nothing, yet the authentication, 802.1X and SHA-256
        // values above are still committed.
        if (encryptionRow.code != encryption) continue;
        // The stored key is read only for WEP, the one row that holds kWepFromKey.
        const int wep = encryption == kEncryptWep ? wepKeySize(ssid) : 0;
        trace(kTraceDetail, "%s rcvdEncrptOnly   0x%x", encryptionRow.traceName, encryptByte);
        for (std::size_t n = 0; n < std::size(kEncryptionSettings); ++n) {
            const SsidSetting& setting = kEncryptionSettings[n];
            // Replaces the -1 marker with the computed size, so the marker itself never reaches
            // the configuration.
            const int value =
                encryptionRow.values[n] == kWepFromKey ? wep : encryptionRow.values[n];
            setNumber(ssidKey(ssid, setting.firstRadioKey, setting.secondRadioKey, setting.field),
                      value);
        }
    }
    // Must stay after the last write so that one commit covers all the settings.
    commitWifiChange();
}

// Applies a changed SSID. False when the SSID turned remote configuration off, which ends
// the request.
bool configureSsid(int ssid, const Row& row) {
    // Zero-filled, with room for two full parts and a terminator. Part 2 goes to the fixed offset
    // 16, so after a shorter part 1 a zero gap remains and the length taken below stops there:
    // "Home" plus "Net" gives "Home", while 16 characters plus "Net" give 19.
    char text[2 * kSsidPartLength + 1] = {};
    const std::string_view part1 = textOf(row.ssidPart1);
    const std::string_view part2 = textOf(row.ssidPart2);
    std::memcpy(text, part1.data(), part1.size());
    if (!part2.empty()) std::memcpy(text + kSsidPartLength, part2.data(), part2.size());
    const std::string_view ssidText(text, strnlen(text, sizeof text));

    // The length is bounded by the array, so a serial number that fills it without a terminator is
    // still read correctly.
    const std::string_view serial(devSerialNum, strnlen(devSerialNum, sizeof devSerialNum));
    std::printf("p802d11Data1New->ssidPart1 %.*s\n", static_cast<int>(part1.size()), part1.data());
    std::printf("devSerialNum\t\t\t   %.*s\n", static_cast<int>(serial.size()), serial.data());
    if (ssid == 0) {
        // Only part 1 is compared, and the function leaves before any write, so the serial number
        // is never stored as the SSID by this path.
        if (part1 == serial) {
            remote_conf = 0;
            std::printf("remote wan configuration disabled[%d] based on SSID \n", remote_conf);
            return false;
        }
        // Set before the rest of the request is handled, so a cfPollable change in the same SET is
        // already accepted.
        remote_conf = 1;
        std::printf("remote wan configuration enabled[%d] based on SSID \n", remote_conf);
    }
    for (const std::string& key : mirroredSsidKeys(ssid, "SSID", "WLAN1_SSID", "ssid")) {
        mibSetText(key, ssidText);
    }
    // The SSID is committed before the restart is requested, so the new text is in place by then.
    mibCommitTraced();
    trace(kTraceDetail, "%s", kMibCommit);
    wifi_restart = 1;
    return true;
}

// cfPollable 1 shows the SSID and 2 hides it; other values mean neither and change nothing.
void configureHiddenSsid(int ssid, const Row& oldRow, const Row& newRow) {
    trace(kTraceDetail, "cfPollable new %d old %d", newRow.cfPollable, oldRow.cfPollable);
    if (newRow.cfPollable == oldRow.cfPollable) return;
    if (newRow.cfPollable != 1 && newRow.cfPollable != 2) return;
    // 1 becomes 0 (shown) and 2 becomes 1 (hidden); the check above keeps other values from
    // reaching this subtraction.
    const int hidden = newRow.cfPollable - 1;
    for (const std::string& key :
         mirroredSsidKeys(ssid, "HIDDEN_SSID", "WLAN1_HIDDEN_SSID", "hidessid")) {
        mibSetNumber(key, hidden);
    }
    mibCommit();
    wifi_restart = 1;
}

// The order of the three steps matters because the SSID step can change remote_conf. Security is
// judged by the state before this SET, the hidden flag by the state after it. If remote
// configuration was off and the SET brings a new main SSID, the SSID and hidden flag apply but a
// security change in the same SET does not.
int set(const Row& oldRow, const Row& newRow, MIB_ATTR_MASK_T attrSet) {
    const int ssid = ssidIndex(newRow.EntityID);
    if (MIB_IsInAttrSet(&attrSet, kAttrUsedAuthType) && remote_conf != 0 &&
        newRow.usedAuthType != oldRow.usedAuthType) {
        configureSecurity(ssid, newRow);
    }
    // Not tied to remote_conf: otherwise, once switched off, it could not be switched on again
    // through the SSID. Either part in the mask is enough, and an SSID sent again unchanged is
    // ignored.
    if ((MIB_IsInAttrSet(&attrSet, kAttrSsidPart1) || MIB_IsInAttrSet(&attrSet, kAttrSsidPart2)) &&
        (textOf(newRow.ssidPart1) != textOf(oldRow.ssidPart1) ||
         textOf(newRow.ssidPart2) != textOf(oldRow.ssidPart2))) {
        // Reports success although cfPollable is skipped, since remote configuration has just been
        // turned off.
        if (!configureSsid(ssid, newRow)) return GOS_OK;
    }
    if (MIB_IsInAttrSet(&attrSet, kAttrCfPollable) && remote_conf != 0) {
        configureHiddenSsid(ssid, oldRow, newRow);
    }
    return GOS_OK;
}

}  // namespace

// Fills the records, default row and handlers before registerTable receives them; registration
// must stay last.
int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(gMibQrn80211StanMgmtData1TableInfo, gMibQrn80211StanMgmtData1AttrInfo, kTable,
                kAttrs, &gMibQrn80211StanMgmtData1DefRow);
    fillDefaultRow(gMibQrn80211StanMgmtData1DefRow);
    // Clearing first leaves every handler that is not assigned below empty.
    gMibQrn80211StanMgmtData1Oper = MIB_TABLE_HANDLERS_T{};
    gMibQrn80211StanMgmtData1Oper.drvCfg = Qrn80211StanMgmtData1DrvCfg;
    gMibQrn80211StanMgmtData1Oper.dump = Qrn80211StanMgmtData1DumpMib;
    return registerTable(tableIndex, MIB_TABLE_QRN80211STANMGMTDATA1_INDEX,
                         gMibQrn80211StanMgmtData1TableInfo, gMibQrn80211StanMgmtData1Oper,
                         nullptr);
}

// Each operation goes through traceOnlyDriver, and its result is returned as it is for anything
// but a successful SET. Only SET reads the rows, so both pointers must then point to valid rows of
// this table.
int Qrn80211StanMgmtData1DrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                MIB_ATTR_MASK_T attrSet) {
    const int traced = traceOnlyDriver(__func__, kMeName, operation);
    if (traced != GOS_OK || operation != MIB_OP_SET) return traced;
    return set(*static_cast<const Row*>(oldRow), *static_cast<const Row*>(newRow), attrSet);
}

// Prints the row field by field. Big-endian fields are converted to plain numbers first, because
// the format calls need native integers.
int Qrn80211StanMgmtData1DumpMib(void* data) {
    const Row& row = *static_cast<const Row*>(data);
    dumpLine("%s", kMeName);
    dumpLine("EntityID: 0x%02x", static_cast<unsigned>(row.EntityID));
    dumpLine("mediumOccupancyLimit: %d", static_cast<int>(row.mediumOccupancyLimit));
    dumpLine("cfPollable: %d", row.cfPollable);
    dumpLine("cfpPeriod: %d", row.cfpPeriod);
    dumpLine("cfpMaxDuration: %d", static_cast<int>(row.cfpMaxDuration));
    // Goes through the unsigned value to a signed print, so timeouts above 0x7FFFFFFF show as
    // negative.
    dumpLine("authResTimeout: %d",
             static_cast<int>(static_cast<std::uint32_t>(row.authResTimeout)));
    dumpLine("privacyOption: %d", row.privacyOption);
    dumpLine("powerMgmtMode: %d", row.powerMgmtMode);
    dumpLine("ssidPart1: %.*s", MIB_TEXT_ARG(row.ssidPart1));
    dumpLine("ssidPart2: %.*s", MIB_TEXT_ARG(row.ssidPart2));
    dumpLine("bssType: %d", row.bssType);
    // The shift keeps the upper 32 bits only; a rate below 2^32 prints as 0x0000.
    dumpLine("opRate.high: 0x%04x",
             static_cast<unsigned>(static_cast<std::uint64_t>(row.opRate) >> 32));
    dumpLine("beaconPeriod: %d", static_cast<int>(row.beaconPeriod));
    dumpLine("dtimPeriod: %d", row.dtimPeriod);
    dumpLine("asscResTimeout: %d",
             static_cast<int>(static_cast<std::uint32_t>(row.asscResTimeout)));
    dumpLine("supportedAuthType: 0x%02x", static_cast<unsigned>(row.supportedAuthType));
    dumpLine("usedAuthType: 0x%02x", static_cast<unsigned>(row.usedAuthType));
    return GOS_OK;
}
