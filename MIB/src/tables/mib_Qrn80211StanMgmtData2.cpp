// 802.11 station management data 2 ME (class 93), one instance per SSID: the OLT sets the
// SSID's WEP key length, its protected-management-frame mode and its keys. A pre-shared key
// comes as four parts of five characters, which become the WPA key and the WEP keys.
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// Packed row of 67 bytes, numbers big-endian. Station addresses take 6 bytes and key parts 5, each
// followed by one extra byte in the field.
typedef struct {
    MIB_BE16_T EntityID;            // 0
    MIB_BE16_T disAssociateReason;  // 2
    char disAssociateStation[7];    // 4
    MIB_BE16_T deAuthReason;        // 11
    char deAuthStation[7];          // 13
    MIB_BE16_T authFailStatus;      // 20
    char authFailStation[7];        // 22
    char webKey1[6];                // 29: the key parts, secrets
    char webKey2[6];                // 35
    char webKey3[6];                // 41
    char webKey4[6];                // 47
    // Holds the protected-management-frame mode plus one; set() takes the one off again.
    std::uint8_t privacyEncrypt;    // 53
    std::uint8_t wepDefKeyId;       // 54
    // A length in bits: 64 and 128 are the values set() recognises.
    MIB_BE32_T wepKeyMapLen;        // 55
    MIB_BE32_T wepICVErrCnt;        // 59
    MIB_BE32_T wepExcludeCnt;       // 63
} MIB_TABLE_QRN80211STANMGMTDATA2_T;

MIB_PLUGIN_EXPORT MIB_TABLE_DESC_T gMibQrn80211StanMgmtData2TableInfo;
MIB_PLUGIN_EXPORT MIB_ATTR_DESC_T gMibQrn80211StanMgmtData2AttrInfo[16];
MIB_PLUGIN_EXPORT MIB_TABLE_QRN80211STANMGMTDATA2_T gMibQrn80211StanMgmtData2DefRow;
MIB_PLUGIN_EXPORT MIB_TABLE_HANDLERS_T gMibQrn80211StanMgmtData2Oper;

MIB_PLUGIN_EXPORT int Qrn80211StanMgmtData2DrvCfg(void* oldRow, void* newRow,
                                                  MIB_DRV_OP_T operation, MIB_ATTR_MASK_T attrSet);
MIB_PLUGIN_EXPORT int Qrn80211StanMgmtData2DumpMib(void* row);

}  // extern "C"

using Row = MIB_TABLE_QRN80211STANMGMTDATA2_T;
// Several numbers sit at odd offsets, such as deAuthReason at 11 and wepKeyMapLen at 55, so any
// padding would shift the fields and fail these checks.
static_assert(sizeof(Row) == 67);
static_assert(offsetof(Row, disAssociateStation) == 4);
static_assert(offsetof(Row, deAuthReason) == 11);
static_assert(offsetof(Row, deAuthStation) == 13);
static_assert(offsetof(Row, authFailStatus) == 20);
static_assert(offsetof(Row, authFailStation) == 22);
static_assert(offsetof(Row, webKey1) == 29);
static_assert(offsetof(Row, webKey2) == 35);
static_assert(offsetof(Row, webKey3) == 41);
static_assert(offsetof(Row, webKey4) == 47);
static_assert(offsetof(Row, privacyEncrypt) == 53);
static_assert(offsetof(Row, wepDefKeyId) == 54);
static_assert(offsetof(Row, wepKeyMapLen) == 55);
static_assert(offsetof(Row, wepICVErrCnt) == 59);
static_assert(offsetof(Row, wepExcludeCnt) == 63);

namespace {

using namespace omci_plugin;

constexpr const char* kMeName = "Qrn80211StanMgmtData2";

constexpr TableSpec kTable{kMeName, nullptr, "Quorvan 802.11 Stantion Management Data2", 93, 0,
                           1,       0x300};

// Position counted from 1 is the attribute number: webKey1 to webKey4 are 8 to 11, privacyEncrypt
// 12 and wepKeyMapLen 14. Moving an entry means changing the constants below.
constexpr AttrSpec kAttrs[16]{
    {"EntityID", "Entity ID", U16, 2, R, 0, HEX},
    {"disAssociateReason", "Dis Associate Reason", U16, 2, R, 0, DEC},
    {"disAssociateStation", "Dis Associate Station", TEXT, 6, R, 1, HEX},
    {"deAuthReason", "De Authentication Reason", U16, 2, R, 0, DEC},
    {"deAuthStation", "De Authentication Station", TEXT, 6, R, 1, HEX},
    {"authFailStatus", "Authentication Fail Status", U16, 2, R, 0, DEC},
    {"authFailStation", "Authentication Fail Station", TEXT, 6, R, 1, HEX},
    {"webKey1", "WEP Key1", TEXT, 5, RW, 0, HEX},
    {"webKey2", "WEP Key2", TEXT, 5, RW, 0, HEX},
    {"webKey3", "WEP Key3", TEXT, 5, RW, 0, HEX},
    {"webKey4", "WEP Key4", TEXT, 5, RW, 0, HEX},
    {"privacyEncrypt", "Privacy Encrypt", U8, 1, RW, 0, DEC},
    {"wepDefKeyId", "WEP Default Key Id", U8, 1, RW, 0, DEC},
    {"wepKeyMapLen", "WEP Key Mapping Length", U32, 4, RW, 0, DEC},
    {"wepICVErrCnt", "WEP ICV Error Count", U32, 4, R, 0, DEC},
    {"wepExcludeCnt", "WEP Exclude Countnt", U32, 4, R, 0, DEC},
};

// Attribute numbers the SET looks at.
constexpr int kAttrFirstKeyPart = 8;
// keysChanged walks from the first to the last number, so the four parts must stay consecutive.
constexpr int kAttrLastKeyPart = 11;
constexpr int kAttrPrivacyEncrypt = 12;
constexpr int kAttrWepKeyMapLen = 14;

// Characters of one key part, and of a WEP-128 key.
constexpr std::size_t kKeyPartLength = 5;
// 13 characters are 104 bits, which WEP completes to 128 with its 24-bit initialisation vector;
// the 5 characters of one part make 40 bits in the same way for WEP-64.
constexpr std::size_t kWep128KeyLength = 13;

// WPA passphrases have 8 to 63 characters; the device refuses a shorter one.
constexpr std::size_t kMinWpaKeyLength = 8;

// The key settings of an SSID: the plain keys of the two main SSIDs and the table field.
struct KeySetting {
    const char* firstRadioKey;
    const char* secondRadioKey;
    const char* field;
};

constexpr KeySetting kKeyType{"WEP_KEY_TYPE", "WLAN1_WEP_KEY_TYPE", "wepKeyType"};
// Takes the joined key at any length. For extra SSIDs, the class 92 ME measures this field to
// choose the WEP key size.
constexpr KeySetting kWpsKey{"WSC_PSK", "WLAN1_WSC_PSK", "wscPsk"};
// Skipped for keys of 1 to 7 characters. For the two main SSIDs, the class 92 ME measures this
// setting to choose the WEP key size.
constexpr KeySetting kWpaKey{"WLAN_WPA_PSK", "WLAN1_WPA_PSK", "wpaPSK"};
// Indexed by key part, so part n supplies WEP-64 key n on its own.
constexpr KeySetting kWep64Keys[4]{
    {"WEP64_KEY1", "WLAN1_WEP64_KEY1", "wep64Key1"},
    {"WEP64_KEY2", "WLAN1_WEP64_KEY2", "wep64Key2"},
    {"WEP64_KEY3", "WLAN1_WEP64_KEY3", "wep64Key3"},
    {"WEP64_KEY4", "WLAN1_WEP64_KEY4", "wep64Key4"},
};
constexpr KeySetting kWep128Key{"WEP128_KEY1", "WLAN1_WEP128_KEY1", "wep128Key1"};

// Yields no key when the SSID has none for this setting; the two setters below then write nothing.
std::optional<std::string> keyOf(int ssid, const KeySetting& setting) {
    return ssidKey(ssid, setting.firstRadioKey, setting.secondRadioKey, setting.field);
}

void setNumber(int ssid, const KeySetting& setting, long long value) {
    if (const auto key = keyOf(ssid, setting)) mibSetNumber(*key, value);
}

void setText(int ssid, const KeySetting& setting, std::string_view value) {
    if (const auto key = keyOf(ssid, setting)) mibSetText(*key, value);
}

// A text set as its text, or as the number 0 when it is empty.
void setTextOrZero(int ssid, const KeySetting& setting, std::string_view value) {
    if (value.empty()) {
        setNumber(ssid, setting, 0);
    } else {
        setText(ssid, setting, value);
    }
}

// Two lower-case digits per byte, high half first: "A1" becomes "4131". Reading the bytes as
// unsigned keeps values from 0x80 up from giving a negative index.
std::string hexDigits(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xFu];
    }
    return hex;
}

// part must be 0 to 3 and is not checked. The pointers keep the array size that textOf needs, and
// the returned view points into row, so it must not outlive it.
std::string_view keyPart(const Row& row, int part) {
    const char(*const parts[4])[6] = {&row.webKey1, &row.webKey2, &row.webKey3, &row.webKey4};
    return textOf(*parts[part]);
}

// Only the row gets these values; nothing is written to the configuration here. In the terms of
// set(), 2 stands for protection mode 1 and 64 for WEP size 1.
void fillDefaultRow(Row& row) {
    row = Row{};
    row.EntityID = 1;
    row.privacyEncrypt = 2;
    row.wepKeyMapLen = 64;
}

// Sets the keys from the four parts.
void configureKeys(int ssid, const Row& oldRow, const Row& newRow) {
    // The parts are joined without gaps, up to 20 characters: "abcde", "fghij", "klm" and an empty
    // part make a 13-character key.
    std::string key;
    for (int part = 0; part < 4; ++part) key += keyPart(newRow, part);

    setNumber(ssid, kKeyType, 0);
    setTextOrZero(ssid, kWpsKey, key);
    // A key too short for WPA is left out of the WPA setting; it still makes WEP keys.
    if (key.empty() || key.size() >= kMinWpaKeyLength) setTextOrZero(ssid, kWpaKey, key);
    for (int part = 0; part < 4; ++part) {
        const std::string_view text = keyPart(newRow, part);
        // Unlike the WPA and WEP-128 settings, which depend on the whole key, a WEP-64 key is
        // rewritten only when its own part changed.
        if (text == keyPart(oldRow, part)) continue;
        std::string bytes(text);
        // Pads a short part with zero bytes so the result is always 10 digits: "abc" gives
        // "6162630000", and an emptied part gives ten zeros.
        bytes.resize(kKeyPartLength, '\0');
        setText(ssid, kWep64Keys[part], hexDigits(bytes));
    }
    if (key.size() >= kWep128KeyLength) {
        // Uses the first 13 characters, giving 26 digits; with a full 20-character key the last
        // seven play no role here.
        setText(ssid, kWep128Key, hexDigits(std::string_view(key).substr(0, kWep128KeyLength)));
    } else {
        // Replaces an earlier WEP-128 key, which would otherwise remain after the key became
        // shorter.
        setNumber(ssid, kWep128Key, 0);
    }
}

// True when at least one key part is in the mask and at least one part differs. The comparison
// covers all four parts, not just those in the mask.
bool keysChanged(const Row& oldRow, const Row& newRow, MIB_ATTR_MASK_T attrSet) {
    bool inSet = false;
    for (int attr = kAttrFirstKeyPart; attr <= kAttrLastKeyPart; ++attr) {
        inSet = inSet || MIB_IsInAttrSet(&attrSet, attr);
    }
    if (!inSet) return false;
    for (int part = 0; part < 4; ++part) {
        if (keyPart(newRow, part) != keyPart(oldRow, part)) return true;
    }
    return false;
}

// Applies the WEP size, the protection mode and the keys independently, each only if its value
// changed, and gathers them into a single commit at the end.
int set(const Row& oldRow, const Row& newRow, MIB_ATTR_MASK_T attrSet) {
    // A refused SET still reports success, and it returns before takePendingWifiRestart is called.
    if (remoteConfigurationRefused(kMeName, kTraceDetail)) return GOS_OK;
    const int ssid = ssidIndex(newRow.EntityID);
    // A pending restart makes the commit due even if this SET changes nothing itself.
    bool commitDue = takePendingWifiRestart();
    if (MIB_IsInAttrSet(&attrSet, kAttrWepKeyMapLen) &&
        newRow.wepKeyMapLen != oldRow.wepKeyMapLen) {
        const std::uint32_t length = newRow.wepKeyMapLen;
        // 64 gives 1 and 128 gives 2; any other length, such as 40, gives 0.
        const int size = length == 64 ? 1 : length == 128 ? 2 : 0;
        // The class 92 ME writes this same setting when it applies an encryption code, so
        // whichever SET comes later decides the value.
        if (const auto key = ssidKey(ssid, "WEP", "WLAN1_WEP", "wep")) mibSetNumber(*key, size);
        commitDue = true;
    }
    if (MIB_IsInAttrSet(&attrSet, kAttrPrivacyEncrypt) &&
        newRow.privacyEncrypt != oldRow.privacyEncrypt) {
        // 0 and 1 both give 0, 2 gives 1 and 3 gives 2; the test keeps 0 from becoming -1.
        const int protection = newRow.privacyEncrypt > 0 ? newRow.privacyEncrypt - 1 : 0;
        for (const std::string& key :
             mirroredSsidKeys(ssid, "WLAN_DOTIEEE80211W", "WLAN1_DOTIEEE80211W", "dotIEEE80211W")) {
            mibSetNumber(key, protection);
        }
        commitDue = true;
    }
    if (keysChanged(oldRow, newRow, attrSet)) {
        configureKeys(ssid, oldRow, newRow);
        commitDue = true;
    }
    // Comes after all writes, so several changes in one SET cost one commit, and a SET without
    // changes or a pending restart costs none.
    if (commitDue) commitWifiChange();
    return GOS_OK;
}

}  // namespace

// The class 92 table defines a function of this same name, so the two tables cannot be linked into
// one module. Registration comes last, once the records, default row and handlers are filled.
int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(gMibQrn80211StanMgmtData2TableInfo, gMibQrn80211StanMgmtData2AttrInfo, kTable,
                kAttrs, &gMibQrn80211StanMgmtData2DefRow);
    fillDefaultRow(gMibQrn80211StanMgmtData2DefRow);
    gMibQrn80211StanMgmtData2Oper = MIB_TABLE_HANDLERS_T{};
    gMibQrn80211StanMgmtData2Oper.drvCfg = Qrn80211StanMgmtData2DrvCfg;
    gMibQrn80211StanMgmtData2Oper.dump = Qrn80211StanMgmtData2DumpMib;
    return registerTable(tableIndex, MIB_TABLE_QRN80211STANMGMTDATA2_INDEX,
                         gMibQrn80211StanMgmtData2TableInfo, gMibQrn80211StanMgmtData2Oper,
                         nullptr);
}

// Rows are touched only for a SET that traceOnlyDriver let through; every other case returns its
// result. For a SET both pointers must point to rows of this table.
int Qrn80211StanMgmtData2DrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                MIB_ATTR_MASK_T attrSet) {
    const int traced = traceOnlyDriver(__func__, kMeName, operation);
    if (traced != GOS_OK || operation != MIB_OP_SET) return traced;
    return set(*static_cast<const Row*>(oldRow), *static_cast<const Row*>(newRow), attrSet);
}

int Qrn80211StanMgmtData2DumpMib(void* data) {
    const Row& row = *static_cast<const Row*>(data);
    dumpLine("%s", kMeName);
    dumpLine("EntityID: 0x%02x", static_cast<unsigned>(row.EntityID));
    dumpLine("disAssociateReason: %d", static_cast<int>(row.disAssociateReason));
    // The size less one leaves out the extra byte, so exactly the 6 address bytes are dumped.
    dumpBytes("disAssociateStation: ", row.disAssociateStation, sizeof row.disAssociateStation - 1);
    dumpLine("deAuthReason: %d", static_cast<int>(row.deAuthReason));
    dumpBytes("deAuthStation: ", row.deAuthStation, sizeof row.deAuthStation - 1);
    dumpLine("authFailStatus: %d", static_cast<int>(row.authFailStatus));
    dumpBytes("authFailStation: ", row.authFailStation, sizeof row.authFailStation - 1);
    // Only the label is passed, never the row's key, so the key parts cannot reach the dump
    // output. Keep it so when adding fields.
    dumpSecret("webKey1: ");
    dumpSecret("webKey2: ");
    dumpSecret("webKey3: ");
    dumpSecret("webKey4: ");
    dumpLine("privacyEncrypt: %d", row.privacyEncrypt);
    dumpLine("wepDefKeyId: %d", row.wepDefKeyId);
    // Printed as signed after the byte-order conversion, so counters above 0x7FFFFFFF appear
    // negative.
    dumpLine("wepKeyMapLen: %d", static_cast<int>(static_cast<std::uint32_t>(row.wepKeyMapLen)));
    dumpLine("wepICVErrCnt: %d", static_cast<int>(static_cast<std::uint32_t>(row.wepICVErrCnt)));
    dumpLine("wepExcludeCnt: %d", static_cast<int>(static_cast<std::uint32_t>(row.wepExcludeCnt)));
    return GOS_OK;
}
