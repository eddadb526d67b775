// 802.11 station management data 1 and 2 through the host: the mib runs of security, SSID,
// hidden-SSID, key-length, management-frame and key settings, per SSID index, with the
// restart flags and the remote-configuration gate.
#include <gtest/gtest.h>

#include "tool_fakes.h"

namespace {

using omci_test::ToolCase;

// Entity ids run one ahead of SSID indexes: row 1 is index 0, row 6 is index 5 (the second radio's
// WLAN1_ keys) and row 10 is index 9. Main SSIDs, 0 and 5, write several settings twice, under
// their own key and under entry 0 of the radio's table. A security word is masked with
// supportedAuthType before use. The default 0x3290F keeps all of 0x1080A but would clear bit 0x200
// of 0x30203 and 0x20A, so the case with those two words widens the mask to 0xFFFFFFFF in its
// rows.
const ToolCase kData1Cases[] = {
    // Security word 0x1080A & 0x3290F: authentication type 2, 802.1X, SHA-256 byte 1, WPA2.
    {"SecurityOfTheFirstMainSsidIsWpa2",
     "global remote_conf 1\nrow Qrn80211StanMgmtData1 1\n"
     "set Qrn80211StanMgmtData1 1 usedAuthType=0x1080A\nglobals\n",
     R"(> global remote_conf 1
> row Qrn80211StanMgmtData1 1
> set Qrn80211StanMgmtData1 1 usedAuthType=0x1080A
| QrnDot1XRadiusCfg(0, 1) = 0
result 0
> globals
globals: gUsrLogLevel 0, remote_conf 1, wifi_restart 1, wifi_key_restart 1, devSerialNum "", platformId 0, fePortNum 0, gePortNum 0, voiceVendorFlag 0
)",
     R"(mib set AUTH_TYPE 1
mib set WLAN_ENABLE_1X 1
mib set WLAN_SHA256 0
mib set WLAN_MBSSIB_TBL.0.sha256 0
mib set WSC_MANUAL_ENABLED 1
mib set WSC_ENC 8
mib set WSC_AUTH 32
mib set WSC_CONFIGURED 1
mib set WSC_DISABLE 0
mib set WPA2_CIPHER_SUITE 2
mib set WLAN_WPA_CIPHER_SUITE 0
mib set WLAN_ENCRYPT 4
mib set WEP 0
mib commit cs now
)"},
    {"SecurityNeedsRemoteConfiguration",
     "row Qrn80211StanMgmtData1 1\nset Qrn80211StanMgmtData1 1 usedAuthType=0x1080A\nglobals\n",
     R"(> row Qrn80211StanMgmtData1 1
> set Qrn80211StanMgmtData1 1 usedAuthType=0x1080A
result 0
> globals
globals: gUsrLogLevel 0, remote_conf 0, wifi_restart 0, wifi_key_restart 0, devSerialNum "", platformId 0, fePortNum 0, gePortNum 0, voiceVendorFlag 0
)",
     ""},
    // WEP takes its key size from the current key: 13 characters on SSID index 2 give 2; on
    // index 5 the key cannot be read and counts as empty (1). Index 5 shares WSC_CONFIGURED
    // with index 0, and extra SSIDs have no manual-enable setting.
    {"WepKeySizeComesFromTheCurrentKey",
     "global remote_conf 1\nconfig WLAN_MBSSIB_TBL.2.wscPsk 0123456789abc\n"
     "row Qrn80211StanMgmtData1 3\nrow Qrn80211StanMgmtData1 6\n"
     "set Qrn80211StanMgmtData1 3 usedAuthType=0x101\n"
     "set Qrn80211StanMgmtData1 6 usedAuthType=0x101\n",
     R"(> global remote_conf 1
> config WLAN_MBSSIB_TBL.2.wscPsk 0123456789abc
> row Qrn80211StanMgmtData1 3
> row Qrn80211StanMgmtData1 6
> set Qrn80211StanMgmtData1 3 usedAuthType=0x101
| QrnDot1XRadiusCfg(2, 0) = 0
| omci_get_boa_mib_value_by_name(WLAN_MBSSIB_TBL.2.wscPsk) = 0 ("0123456789abc")
result 0
> set Qrn80211StanMgmtData1 6 usedAuthType=0x101
| QrnDot1XRadiusCfg(5, 0) = 0
| omci_get_boa_mib_value_by_name(WLAN1_WPA_PSK) = 1 (no such key)
result 0
)",
     R"(mib set WLAN_MBSSIB_TBL.2.authType 0
mib set WLAN_MBSSIB_TBL.2.enable1X 0
mib set WLAN_MBSSIB_TBL.2.sha256 0
mib set WLAN_MBSSIB_TBL.2.wsc_enc 2
mib set WLAN_MBSSIB_TBL.2.wsc_auth 1
mib set WLAN_MBSSIB_TBL.2.wsc_configured 1
mib set WLAN_MBSSIB_TBL.2.wsc_disabled 1
mib set WLAN_MBSSIB_TBL.2.wpa2UnicastCipher 0
mib set WLAN_MBSSIB_TBL.2.unicastCipher 0
mib set WLAN_MBSSIB_TBL.2.encrypt 1
mib set WLAN_MBSSIB_TBL.2.wep 2
mib commit cs now
mib set WLAN1_AUTH_TYPE 0
mib set WLAN1_ENABLE_1X 0
mib set WLAN1_SHA256 0
mib set WLAN1_MBSSIB_TBL.0.sha256 0
mib set WLAN1_WSC_MANUAL_ENABLED 1
mib set WLAN1_WSC_ENC 2
mib set WLAN1_WSC_AUTH 1
mib set WSC_CONFIGURED 1
mib set WLAN1_WSC_DISABLE 1
mib set WLAN1_WPA2_CIPHER_SUITE 0
mib set WLAN1_WPA_CIPHER_SUITE 0
mib set WLAN1_ENCRYPT 1
mib set WLAN1_WEP 1
mib commit cs now
)"},
    // Encryption code 2 configures no encryption; SSID index 10 has no keys at all, but the
    // RADIUS switch and the commit still happen.
    {"UnknownEncryptionAndIndexTenSetOnlyWhatTheyCan",
     "global remote_conf 1\nrow Qrn80211StanMgmtData1 2 supportedAuthType=0xFFFFFFFF\n"
     "row Qrn80211StanMgmtData1 11 supportedAuthType=0xFFFFFFFF\n"
     "set Qrn80211StanMgmtData1 2 usedAuthType=0x30203\n"
     "set Qrn80211StanMgmtData1 11 usedAuthType=0x20A\n",
     R"(> global remote_conf 1
> row Qrn80211StanMgmtData1 2 supportedAuthType=0xFFFFFFFF
> row Qrn80211StanMgmtData1 11 supportedAuthType=0xFFFFFFFF
> set Qrn80211StanMgmtData1 2 usedAuthType=0x30203
| QrnDot1XRadiusCfg(1, 0) = 0
result 0
> set Qrn80211StanMgmtData1 11 usedAuthType=0x20A
| QrnDot1XRadiusCfg(10, 1) = 0
result 0
)",
     R"(mib set WLAN_MBSSIB_TBL.1.authType 2
mib set WLAN_MBSSIB_TBL.1.enable1X 0
mib set WLAN_MBSSIB_TBL.1.sha256 2
mib commit cs now
mib commit cs now
)"},
    // The serial number as the first radio's main SSID turns remote configuration off and
    // ends the request: no SSID, no hidden-SSID setting. On another SSID it is just a name.
    {"SerialNumberSsidTurnsRemoteConfigurationOff",
     "global remote_conf 1\nglobal devSerialNum QRNH0000BEEF\n"
     "row Qrn80211StanMgmtData1 1\nrow Qrn80211StanMgmtData1 2\n"
     "set Qrn80211StanMgmtData1 1 ssidPart1=QRNH0000BEEF cfPollable=2\n"
     "set Qrn80211StanMgmtData1 2 ssidPart1=QRNH0000BEEF cfPollable=2\nglobals\n",
     "> global remote_conf 1\n> global devSerialNum QRNH0000BEEF\n"
     "> row Qrn80211StanMgmtData1 1\n> row Qrn80211StanMgmtData1 2\n"
     "> set Qrn80211StanMgmtData1 1 ssidPart1=QRNH0000BEEF cfPollable=2\n"
     "p802d11Data1New->ssidPart1 QRNH0000BEEF\ndevSerialNum\t\t\t   QRNH0000BEEF\n"
     "remote wan configuration disabled[0] based on SSID \nresult 0\n"
     "> set Qrn80211StanMgmtData1 2 ssidPart1=QRNH0000BEEF cfPollable=2\n"
     "p802d11Data1New->ssidPart1 QRNH0000BEEF\ndevSerialNum\t\t\t   QRNH0000BEEF\nresult 0\n"
     "> globals\nglobals: gUsrLogLevel 0, remote_conf 0, wifi_restart 1, wifi_key_restart 0, "
     "devSerialNum \"QRNH0000BEEF\", platformId 0, fePortNum 0, gePortNum 0, voiceVendorFlag 0\n",
     R"(mib set WLAN_MBSSIB_TBL.1.ssid QRNH0000BEEF
mib commit cs now
)"},
    // Part 2 extends the SSID only behind a full 16-character part 1. Any other SSID on the
    // first main SSID turns remote configuration on, which the hidden-SSID part then sees.
    {"SsidPartsAndRemoteConfigurationOn",
     "global devSerialNum QRNH0000BEEF\nrow Qrn80211StanMgmtData1 1\nrow Qrn80211StanMgmtData1 6\n"
     "level 4\nset Qrn80211StanMgmtData1 1 ssidPart1=abc ssidPart2=def cfPollable=2\nlevel 0\n"
     "set Qrn80211StanMgmtData1 6 ssidPart1=0123456789ABCDEF ssidPart2=xyz\nglobals\n",
     "> global devSerialNum QRNH0000BEEF\n> row Qrn80211StanMgmtData1 1\n"
     "> row Qrn80211StanMgmtData1 6\n> level 4\n"
     "> set Qrn80211StanMgmtData1 1 ssidPart1=abc ssidPart2=def cfPollable=2\n"
     "Start Qrn80211StanMgmtData1DrvCfg...\nQrn80211StanMgmtData1 --> SET\n"
     "p802d11Data1New->ssidPart1 abc\ndevSerialNum\t\t\t   QRNH0000BEEF\n"
     "remote wan configuration enabled[1] based on SSID \n"
     "Command mib commit cs now\nmib commit cs now\ncfPollable new 2 old 0\nresult 0\n"
     "> level 0\n> set Qrn80211StanMgmtData1 6 ssidPart1=0123456789ABCDEF ssidPart2=xyz\n"
     "p802d11Data1New->ssidPart1 0123456789ABCDEF\ndevSerialNum\t\t\t   QRNH0000BEEF\n"
     "result 0\n> globals\nglobals: gUsrLogLevel 0, remote_conf 1, wifi_restart 1, "
     "wifi_key_restart 0, devSerialNum \"QRNH0000BEEF\", platformId 0, fePortNum 0, "
     "gePortNum 0, voiceVendorFlag 0\n",
     R"(mib set SSID abc
mib set WLAN_MBSSIB_TBL.0.ssid abc
mib commit cs now
mib set HIDDEN_SSID 1
mib set WLAN_MBSSIB_TBL.0.hidessid 1
mib commit cs now
mib set WLAN1_SSID 0123456789ABCDEFxyz
mib set WLAN1_MBSSIB_TBL.0.ssid 0123456789ABCDEFxyz
mib commit cs now
)"},
    // cfPollable 1 shows the SSID and 2 hides it; 3 and 0 mean neither and set nothing.
    // SSID index 9 is the second radio's fourth extra SSID; index 10 has none.
    {"HiddenSsidTakesOneAndTwoOnly",
     "global remote_conf 1\nrow Qrn80211StanMgmtData1 10 cfPollable=2\n"
     "row Qrn80211StanMgmtData1 11\n"
     "set Qrn80211StanMgmtData1 10 cfPollable=1\nset Qrn80211StanMgmtData1 10 cfPollable=3\n"
     "set Qrn80211StanMgmtData1 10 cfPollable=0\nset Qrn80211StanMgmtData1 11 cfPollable=2\n",
     R"(> global remote_conf 1
> row Qrn80211StanMgmtData1 10 cfPollable=2
> row Qrn80211StanMgmtData1 11
> set Qrn80211StanMgmtData1 10 cfPollable=1
result 0
> set Qrn80211StanMgmtData1 10 cfPollable=3
result 0
> set Qrn80211StanMgmtData1 10 cfPollable=0
result 0
> set Qrn80211StanMgmtData1 11 cfPollable=2
result 0
)",
     R"(mib set WLAN1_MBSSIB_TBL.4.hidessid 0
mib commit cs now
mib commit cs now
)"},
    {"OtherOperationsOnlyTrace",
     "row Qrn80211StanMgmtData1 1\nlevel 4\nget Qrn80211StanMgmtData1 1\n"
     "op Qrn80211StanMgmtData1 1 2\n",
     R"(> row Qrn80211StanMgmtData1 1
> level 4
> get Qrn80211StanMgmtData1 1
Start Qrn80211StanMgmtData1DrvCfg...
Qrn80211StanMgmtData1 --> GET
result 0
  EntityID = 0x0001
  mediumOccupancyLimit = 100
  cfPollable = 0
  cfpPeriod = 0
  cfpMaxDuration = 0
  authResTimeout = 0
  privacyOption = 1
  powerMgmtMode = 0
  ssidPart1 = ""
  ssidPart2 = ""
  bssType = 0
  opRate = 0x0000000000000000
  beaconPeriod = 100
  dtimPeriod = 0
  asscResTimeout = 0
  supportedAuthType = 0x0003290f
  usedAuthType = 0x00000000
> op Qrn80211StanMgmtData1 1 2
Start Qrn80211StanMgmtData1DrvCfg...
result 1
)",
     ""},
    {"Dump",
     "row Qrn80211StanMgmtData1 0x0102 ssidPart1=Home opRate=0x123456789ABCDEF0 "
     "usedAuthType=0x1080A\ndump Qrn80211StanMgmtData1 0x0102\n",
     R"(> row Qrn80211StanMgmtData1 0x0102 ssidPart1=Home opRate=0x123456789ABCDEF0 usedAuthType=0x1080A
> dump Qrn80211StanMgmtData1 0x0102
Qrn80211StanMgmtData1
EntityID: 0x102
mediumOccupancyLimit: 100
cfPollable: 0
cfpPeriod: 0
cfpMaxDuration: 0
authResTimeout: 0
privacyOption: 1
powerMgmtMode: 0
ssidPart1: Home
ssidPart2: 
bssType: 0
opRate.high: 0x12345678
beaconPeriod: 100
dtimPeriod: 0
asscResTimeout: 0
supportedAuthType: 0x3290f
usedAuthType: 0x1080a
result 0
)",
     ""},
};

// The fixture is empty because a case carries its whole setup in its script. State must not pass
// from one case to the next: SecurityNeedsRemoteConfiguration sets no global and expects
// remote_conf 0, although other cases turn it on. Each ME needs a fixture type of its own, since
// googletest runs every TEST_P of a suite with every table instantiated for it; a shared fixture
// would run these scripts against the other ME's plug-in too.
class StationManagementData1 : public ::testing::TestWithParam<ToolCase> {};

// The SSID cases pin down an order inside one request. The SSID is handled first and may switch
// remote_conf, and the hidden-SSID part then obeys the new value. With remote_conf at 0, "abc" on
// index 0 turns it on, so cfPollable=2 in the same set still writes HIDDEN_SSID 1. The SSID itself
// does not wait for the gate: after the serial number has turned remote_conf off, the set on row 2
// still writes its ssid, but no hidessid.
TEST_P(StationManagementData1, RunsTheSettingsAsSpecified) {
    // Only the plug-in under test is loaded. Its call for the RADIUS settings therefore shows up
    // as an output line starting with a bar, QrnDot1XRadiusCfg(2, 0), where the first number is
    // the SSID index and the second the 802.1X switch also written as enable1X. The printed output
    // and the tool runs are compared separately, so a case fixes the order within each but not how
    // the two interleave. An empty tools string is a real check: it demands that no command ran at
    // all.
    omci_test::expectCase({"mib_Qrn80211StanMgmtData1"}, GetParam());
}

// The name function puts the case name into the test name, as in
// Cases/StationManagementData1.RunsTheSettingsAsSpecified/Dump, so one case can be picked with a
// filter. Without it googletest would number the cases, and an entry inserted in the middle would
// rename those after it. Names must therefore be unique within the table and use only letters,
// digits and underscores. ValuesIn copies the entries, but their text pointers stay valid because
// they point to string literals.
INSTANTIATE_TEST_SUITE_P(Cases, StationManagementData1, ::testing::ValuesIn(kData1Cases),
                         omci_test::toolCaseName);

// The key cases follow one joined key through three length rules. The parts are joined without
// padding, so "abc" and "fghij" give "abcfghij". Its 8 characters are enough for a WPA key, while
// the 7 of "abcdefg" leave that setting out and an empty key writes 0. The WEP-128 key needs 13
// characters: 20 give the bytes 61 to 6d, 8 give 0. WEP-64 keys are made from single parts, each
// filled up to five bytes, so a cleared part becomes 0000000000 rather than 0.
const ToolCase kData2Cases[] = {
    {"KeyLengthOnTheSecondMainSsid",
     "global remote_conf 1\nrow Qrn80211StanMgmtData2 6\n"
     "set Qrn80211StanMgmtData2 6 wepKeyMapLen=128\nset Qrn80211StanMgmtData2 6 wepKeyMapLen=40\n"
     "globals\n",
     R"(> global remote_conf 1
> row Qrn80211StanMgmtData2 6
> set Qrn80211StanMgmtData2 6 wepKeyMapLen=128
result 0
> set Qrn80211StanMgmtData2 6 wepKeyMapLen=40
result 0
> globals
globals: gUsrLogLevel 0, remote_conf 1, wifi_restart 1, wifi_key_restart 1, devSerialNum "", platformId 0, fePortNum 0, gePortNum 0, voiceVendorFlag 0
)",
     R"(mib set WLAN1_WEP 2
mib commit cs now
mib set WLAN1_WEP 0
mib commit cs now
)"},
    {"ManagementFrameProtectionIsMirroredOnMainSsids",
     "global remote_conf 1\nrow Qrn80211StanMgmtData2 1\nrow Qrn80211StanMgmtData2 2\n"
     "set Qrn80211StanMgmtData2 1 privacyEncrypt=3\nset Qrn80211StanMgmtData2 2 privacyEncrypt=3\n"
     "set Qrn80211StanMgmtData2 2 privacyEncrypt=0\n",
     R"(> global remote_conf 1
> row Qrn80211StanMgmtData2 1
> row Qrn80211StanMgmtData2 2
> set Qrn80211StanMgmtData2 1 privacyEncrypt=3
result 0
> set Qrn80211StanMgmtData2 2 privacyEncrypt=3
result 0
> set Qrn80211StanMgmtData2 2 privacyEncrypt=0
result 0
)",
     R"(mib set WLAN_DOTIEEE80211W 2
mib set WLAN_MBSSIB_TBL.0.dotIEEE80211W 2
mib commit cs now
mib set WLAN_MBSSIB_TBL.1.dotIEEE80211W 2
mib commit cs now
mib set WLAN_MBSSIB_TBL.1.dotIEEE80211W 0
mib commit cs now
)"},
    // Four full parts: a 20-character WPA key, four WEP-64 keys, a WEP-128 key of the first
    // 13 characters.
    {"FourFullPartsMakeEveryKey",
     "global remote_conf 1\nrow Qrn80211StanMgmtData2 1\n"
     "set Qrn80211StanMgmtData2 1 webKey1=abcde webKey2=fghij webKey3=klmno webKey4=pqrst\n",
     R"(> global remote_conf 1
> row Qrn80211StanMgmtData2 1
> set Qrn80211StanMgmtData2 1 webKey1=abcde webKey2=fghij webKey3=klmno webKey4=pqrst
result 0
)",
     R"(mib set WEP_KEY_TYPE 0
mib set WSC_PSK abcdefghijklmnopqrst
mib set WLAN_WPA_PSK abcdefghijklmnopqrst
mib set WEP64_KEY1 6162636465
mib set WEP64_KEY2 666768696a
mib set WEP64_KEY3 6b6c6d6e6f
mib set WEP64_KEY4 7071727374
mib set WEP128_KEY1 6162636465666768696a6b6c6d
mib commit cs now
)"},
    // A part of three letters is a WEP-64 key padded with zero bytes; only the changed part
    // gets its WEP-64 key.
    {"ShortPartIsPaddedInItsWep64Key",
     "global remote_conf 1\nrow Qrn80211StanMgmtData2 3 webKey2=fghij\n"
     "set Qrn80211StanMgmtData2 3 webKey1=abc\n",
     R"(> global remote_conf 1
> row Qrn80211StanMgmtData2 3 webKey2=fghij
> set Qrn80211StanMgmtData2 3 webKey1=abc
result 0
)",
     R"(mib set WLAN_MBSSIB_TBL.2.wepKeyType 0
mib set WLAN_MBSSIB_TBL.2.wscPsk abcfghij
mib set WLAN_MBSSIB_TBL.2.wpaPSK abcfghij
mib set WLAN_MBSSIB_TBL.2.wep64Key1 6162630000
mib set WLAN_MBSSIB_TBL.2.wep128Key1 0
mib commit cs now
)"},
    // Seven characters are too short for a WPA key: the WPA setting is left out, the WPS
    // and WEP keys are set.
    {"SevenCharacterKeyIsNoWpaKey",
     "global remote_conf 1\nrow Qrn80211StanMgmtData2 7\n"
     "set Qrn80211StanMgmtData2 7 webKey1=abcde webKey2=fg\n",
     R"(> global remote_conf 1
> row Qrn80211StanMgmtData2 7
> set Qrn80211StanMgmtData2 7 webKey1=abcde webKey2=fg
result 0
)",
     R"(mib set WLAN1_MBSSIB_TBL.1.wepKeyType 0
mib set WLAN1_MBSSIB_TBL.1.wscPsk abcdefg
mib set WLAN1_MBSSIB_TBL.1.wep64Key1 6162636465
mib set WLAN1_MBSSIB_TBL.1.wep64Key2 6667000000
mib set WLAN1_MBSSIB_TBL.1.wep128Key1 0
mib commit cs now
)"},
    {"ClearedKeysSetZero",
     "global remote_conf 1\nrow Qrn80211StanMgmtData2 6 webKey1=abcde webKey3=klmno\n"
     "set Qrn80211StanMgmtData2 6 webKey1= webKey3=\n",
     R"(> global remote_conf 1
> row Qrn80211StanMgmtData2 6 webKey1=abcde webKey3=klmno
> set Qrn80211StanMgmtData2 6 webKey1= webKey3=
result 0
)",
     R"(mib set WLAN1_WEP_KEY_TYPE 0
mib set WLAN1_WSC_PSK 0
mib set WLAN1_WPA_PSK 0
mib set WLAN1_WEP64_KEY1 0000000000
mib set WLAN1_WEP64_KEY3 0000000000
mib set WLAN1_WEP128_KEY1 0
mib commit cs now
)"},
    // A restart another ME asked for is taken over and committed, even when nothing changed.
    // Index 10 sets no key but still commits.
    {"PendingRestartCommitsAndIndexTenOnlyCommits",
     "global remote_conf 1\nglobal wifi_key_restart 1\nrow Qrn80211StanMgmtData2 11\n"
     "set Qrn80211StanMgmtData2 11 privacyEncrypt=2\nglobals\n"
     "set Qrn80211StanMgmtData2 11 webKey1=abcde wepKeyMapLen=128\n",
     R"(> global remote_conf 1
> global wifi_key_restart 1
> row Qrn80211StanMgmtData2 11
> set Qrn80211StanMgmtData2 11 privacyEncrypt=2
result 0
> globals
globals: gUsrLogLevel 0, remote_conf 1, wifi_restart 1, wifi_key_restart 1, devSerialNum "", platformId 0, fePortNum 0, gePortNum 0, voiceVendorFlag 0
> set Qrn80211StanMgmtData2 11 webKey1=abcde wepKeyMapLen=128
result 0
)",
     R"(mib commit cs now
mib commit cs now
)"},
    // Without remote configuration nothing is set, whatever changed; the gate is traced
    // above level 3.
    {"RemoteConfigurationOffSetsNothing",
     "row Qrn80211StanMgmtData2 1\nglobal wifi_key_restart 1\nlevel 4\n"
     "set Qrn80211StanMgmtData2 1 webKey1=abcde wepKeyMapLen=128 privacyEncrypt=1\n",
     R"(> row Qrn80211StanMgmtData2 1
> global wifi_key_restart 1
> level 4
> set Qrn80211StanMgmtData2 1 webKey1=abcde wepKeyMapLen=128 privacyEncrypt=1
Start Qrn80211StanMgmtData2DrvCfg...
Qrn80211StanMgmtData2 --> SET
Qrn80211StanMgmtData2 :: remote_conf not enabled
result 0
)",
     ""},
    {"DumpMasksTheKeys",
     "row Qrn80211StanMgmtData2 1 webKey1=abcde webKey4=pqrst "
     "disAssociateStation=hex:001a2b3c4d5e wepKeyMapLen=128\ndump Qrn80211StanMgmtData2 1\n",
     R"(> row Qrn80211StanMgmtData2 1 webKey1=abcde webKey4=pqrst disAssociateStation=hex:001a2b3c4d5e wepKeyMapLen=128
> dump Qrn80211StanMgmtData2 1
Qrn80211StanMgmtData2
EntityID: 0x01
disAssociateReason: 0
disAssociateStation: 0x001a2b3c4d5e
deAuthReason: 0
deAuthStation: 0x000000000000
authFailStatus: 0
authFailStation: 0x000000000000
webKey1: ********
webKey2: ********
webKey3: ********
webKey4: ********
privacyEncrypt: 2
wepDefKeyId: 0
wepKeyMapLen: 128
wepICVErrCnt: 0
wepExcludeCnt: 0
result 0
)",
     ""},
};

// Scripts for this fixture have to switch remote_conf on before their first set, because the gate
// covers the key length, the management-frame setting and the keys alike. A case that forgets it
// would see no tool runs, even with wifi_key_restart already pending. Dump cases need no such
// line, since a dump only prints the row.
class StationManagementData2 : public ::testing::TestWithParam<ToolCase> {};

// What a request writes depends on the difference between the stored row and the set, so the
// values on a row line are part of the case. With webKey2=fghij already in the row, setting
// webKey1 writes wep64Key1 but no wep64Key2, although fghij still enters the joined key. The
// default row counts too: privacyEncrypt starts at 2, as the dump shows, so setting it to 2 on
// index 10 changes nothing and the commit there comes from the pending restart alone.
TEST_P(StationManagementData2, RunsTheSettingsAsSpecified) {
    // No second plug-in is needed for the pending restart, because the script raises
    // wifi_key_restart itself with a global line. The tool runs hold the keys in clear text, while
    // the dump of the same attributes must show the mask, so a key belongs in the expected
    // commands but never in an expected dump. Words are compared as showWord prints them: a key
    // containing a blank, for example, would have to be expected in double quotes.
    omci_test::expectCase({"mib_Qrn80211StanMgmtData2"}, GetParam());
}

// The prefix Cases can be used again because it only has to be unique within one suite, and this
// suite has its own fixture. A new case needs nothing but an entry in the table. Its expected
// texts are compared character by character, including the final line break and blanks at line
// ends, so an editor that strips trailing blanks can make a case fail.
INSTANTIATE_TEST_SUITE_P(Cases, StationManagementData2, ::testing::ValuesIn(kData2Cases),
                         omci_test::toolCaseName);

}  // namespace
