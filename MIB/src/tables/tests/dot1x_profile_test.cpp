// 802.1X configuration profile through the host: the RADIUS server and port from a Large
// String, the shared secret, the RADIUS switch, the commit and the restart flags.
#include <gtest/gtest.h>

#include "tool_fakes.h"

namespace {

using omci_test::ToolCase;

// Large Strings holding RADIUS servers in the forms the OLT writes.
#define SERVERS                                               \
    "row LargeString 0x10 NumOfParts=1 Part1=10.1.2.3:1812\n" \
    "row LargeString 0x11 NumOfParts=1 Part1=10.1.2.3\n"      \
    "row LargeString 0x12 NumOfParts=1 Part1=0.0.0.0:1812\n"  \
    "row LargeString 0x13 NumOfParts=1 Part1=0.0\n"
// The host repeats each script line behind "> ", so this text must follow SERVERS line by line; a
// row changed in one and not the other breaks the cases that use both. These are macros because
// adjacent string literals join at compile time, which lets them sit between ordinary and raw
// strings within one case. The four rows give an address with port, one without, a zero address
// with port, and the shortened zero address 0.0.
#define SERVERS_ECHO                                            \
    "> row LargeString 0x10 NumOfParts=1 Part1=10.1.2.3:1812\n" \
    "> row LargeString 0x11 NumOfParts=1 Part1=10.1.2.3\n"      \
    "> row LargeString 0x12 NumOfParts=1 Part1=0.0.0.0:1812\n"  \
    "> row LargeString 0x13 NumOfParts=1 Part1=0.0\n"

// Each case gives a name, the host script, the exact host output and the tool runs in order; an
// empty last text means that no tool may run. Entity ids are one above the SSID index: entity 8 is
// index 7, the second radio's entry 2, hence WLAN1_MBSSIB_TBL.2 and QrnDot1XRadiusCfg(7, ...),
// while entity 6 is index 5 and uses plain WLAN1 keys. Rows are set up before "level 4" so that
// they leave just their echo. Blank lines in the expected output come from traces whose text
// already ends in a newline, so they must stay.
const ToolCase kDot1xProfileCases[] = {
    // The traces show the server, never the secret.
    {"ServerPortAndSecretOfTheFirstMainSsid",
     "global remote_conf 1\n" SERVERS
     "row QrnDot1XConfProf 1\nlevel 4\nset QrnDot1XConfProf 1 AuthServer1=0x10 "
     "SharedSecret1=s3cret\nglobals\n",
     "> global remote_conf 1\n" SERVERS_ECHO
     R"(> row QrnDot1XConfProf 1
> level 4
> set QrnDot1XConfProf 1 AuthServer1=0x10 SharedSecret1=s3cret
Start QrnDot1XConfProfDrvCfg...
QrnDot1XConfProf --> SET
| mib_FindEntry(LargeString, 0x0010) = 1
Large string entry found, EntityId=16

NumOfParts=1

part1 10.1.2.3:1812 secret ********
radiusServer 10.1.2.3:1812 len 13
radiusServer 10.1.2.3 len 8
part1 10.1.2.3:1812 secret ********
| QrnDot1XRadiusCfg(0, 1) = 0
Command mib commit cs now
result 0
> globals
globals: gUsrLogLevel 4, remote_conf 1, wifi_restart 1, wifi_key_restart 1, devSerialNum "", platformId 0, fePortNum 0, gePortNum 0, voiceVendorFlag 0
)",
     R"(mib set RS_IP 10.1.2.3
mib set RS_PORT 1812
mib set RS_PASSWORD s3cret
mib commit cs now
)"},
    // Without a port the port is 0; an unchanged secret is not set again, but the server,
    // the RADIUS switch and the commit are.
    {"ServerWithoutPortAndUnchangedSecret",
     "global remote_conf 1\n" SERVERS
     "row QrnDot1XConfProf 3 SharedSecret1=s3cret\nset QrnDot1XConfProf 3 AuthServer1=0x11\n",
     "> global remote_conf 1\n" SERVERS_ECHO
     R"(> row QrnDot1XConfProf 3 SharedSecret1=s3cret
> set QrnDot1XConfProf 3 AuthServer1=0x11
| mib_FindEntry(LargeString, 0x0011) = 1
| QrnDot1XRadiusCfg(2, 1) = 0
result 0
)",
     R"(mib set WLAN_MBSSIB_TBL.2.rsIpAddr 10.1.2.3
mib set WLAN_MBSSIB_TBL.2.rsPort 0
mib commit cs now
)"},
    // An address that is a leading part of 0.0.0.0 is no server: configured, RADIUS off.
    {"ZeroAddressesTurnRadiusOff",
     "global remote_conf 1\n" SERVERS
     "row QrnDot1XConfProf 8 SharedSecret1=s3cret\nset QrnDot1XConfProf 8 AuthServer1=0x12\n"
     "set QrnDot1XConfProf 8 AuthServer1=0x13\n",
     "> global remote_conf 1\n" SERVERS_ECHO
     R"(> row QrnDot1XConfProf 8 SharedSecret1=s3cret
> set QrnDot1XConfProf 8 AuthServer1=0x12
| mib_FindEntry(LargeString, 0x0012) = 1
| QrnDot1XRadiusCfg(7, 0) = 0
result 0
> set QrnDot1XConfProf 8 AuthServer1=0x13
| mib_FindEntry(LargeString, 0x0013) = 1
| QrnDot1XRadiusCfg(7, 0) = 0
result 0
)",
     R"(mib set WLAN1_MBSSIB_TBL.2.rsIpAddr 0.0.0.0
mib set WLAN1_MBSSIB_TBL.2.rsPort 1812
mib commit cs now
mib set WLAN1_MBSSIB_TBL.2.rsIpAddr 0.0
mib set WLAN1_MBSSIB_TBL.2.rsPort 0
mib commit cs now
)"},
    // A part 1 that fills its 25 characters has no terminator: it is read up to its length,
    // not into part 2.
    {"FullWidthPartIsReadUpToItsLength",
     "global remote_conf 1\nrow LargeString 0x14 NumOfParts=2 "
     "Part1=hex:31302e392e382e373a313831336162636465666768696a6b6c6d Part2=:9\n"
     "row QrnDot1XConfProf 1 SharedSecret1=s3cret\nlevel 4\nset QrnDot1XConfProf 1 "
     "AuthServer1=0x14\n",
     "> global remote_conf 1\n> row LargeString 0x14 NumOfParts=2 "
     "Part1=hex:31302e392e382e373a313831336162636465666768696a6b6c6d Part2=:9\n"
     R"(> row QrnDot1XConfProf 1 SharedSecret1=s3cret
> level 4
> set QrnDot1XConfProf 1 AuthServer1=0x14
Start QrnDot1XConfProfDrvCfg...
QrnDot1XConfProf --> SET
| mib_FindEntry(LargeString, 0x0014) = 1
Large string entry found, EntityId=20

NumOfParts=2

part1 10.9.8.7:1813abcdefghijkl secret ********
radiusServer 10.9.8.7:1813abcdefghijkl len 25
radiusServer 10.9.8.7 len 8
part1 10.9.8.7:1813abcdefghijkl secret ********
| QrnDot1XRadiusCfg(0, 1) = 0
Command mib commit cs now
result 0
)",
     R"(mib set RS_IP 10.9.8.7
mib set RS_PORT 1813
mib commit cs now
)"},
    {"ClearedSecretSetsZeroAndTurnsRadiusOff",
     "global remote_conf 1\n" SERVERS
     "row QrnDot1XConfProf 6 AuthServer1=0x10 SharedSecret1=s3cret\n"
     "set QrnDot1XConfProf 6 SharedSecret1=\n",
     "> global remote_conf 1\n" SERVERS_ECHO
     R"(> row QrnDot1XConfProf 6 AuthServer1=0x10 SharedSecret1=s3cret
> set QrnDot1XConfProf 6 SharedSecret1=
| mib_FindEntry(LargeString, 0x0010) = 1
| QrnDot1XRadiusCfg(5, 0) = 0
result 0
)",
     R"(mib set WLAN1_RS_IP 10.1.2.3
mib set WLAN1_RS_PORT 1812
mib set WLAN1_RS_PASSWORD 0
mib commit cs now
)"},
    {"IndexTenSetsNoKey",
     "global remote_conf 1\n" SERVERS
     "row QrnDot1XConfProf 11\nset QrnDot1XConfProf 11 AuthServer1=0x10 SharedSecret1=s3cret\n",
     "> global remote_conf 1\n" SERVERS_ECHO
     R"(> row QrnDot1XConfProf 11
> set QrnDot1XConfProf 11 AuthServer1=0x10 SharedSecret1=s3cret
| mib_FindEntry(LargeString, 0x0010) = 1
| QrnDot1XRadiusCfg(10, 1) = 0
result 0
)",
     "mib commit cs now\n"},
    // Without its Large String nothing is set, and a wireless restart that another ME asked
    // for stays asked for.
    {"MissingLargeStringChangesNothing",
     "global remote_conf 1\nglobal wifi_restart 1\nglobal wifi_key_restart 1\n"
     "row QrnDot1XConfProf 1\nlevel 4\nset QrnDot1XConfProf 1 AuthServer1=0x99 SharedSecret1=x\n"
     "globals\n",
     R"(> global remote_conf 1
> global wifi_restart 1
> global wifi_key_restart 1
> row QrnDot1XConfProf 1
> level 4
> set QrnDot1XConfProf 1 AuthServer1=0x99 SharedSecret1=x
Start QrnDot1XConfProfDrvCfg...
QrnDot1XConfProf --> SET
| mib_FindEntry(LargeString, 0x0099) = 0 (no row)
pQrnDot1XConfProf 0x99 Large string entry not found

result 0
> globals
globals: gUsrLogLevel 4, remote_conf 1, wifi_restart 1, wifi_key_restart 1, devSerialNum "", platformId 0, fePortNum 0, gePortNum 0, voiceVendorFlag 0
)",
     ""},
    {"RemoteConfigurationOffSetsNothing",
     SERVERS "row QrnDot1XConfProf 1\nset QrnDot1XConfProf 1 AuthServer1=0x10 SharedSecret1=x\n",
     SERVERS_ECHO
     R"(> row QrnDot1XConfProf 1
> set QrnDot1XConfProf 1 AuthServer1=0x10 SharedSecret1=x
result 0
)",
     ""},
    {"OtherOperationsOnlyTrace",
     "row QrnDot1XConfProf 1\nlevel 4\ndelete QrnDot1XConfProf 1\nop QrnDot1XConfProf 1 5\n",
     R"(> row QrnDot1XConfProf 1
> level 4
> delete QrnDot1XConfProf 1
Start QrnDot1XConfProfDrvCfg...
QrnDot1XConfProf --> DEL
result 0
> op QrnDot1XConfProf 1 5
Start QrnDot1XConfProfDrvCfg...
result 1
)",
     ""},
    {"DumpMasksTheSecrets",
     "row QrnDot1XConfProf 1 AuthServer1=0x10 SharedSecret1=s3cret SharedSecret3=other "
     "OltProxyAddr=7\ndump QrnDot1XConfProf 1\n",
     R"(> row QrnDot1XConfProf 1 AuthServer1=0x10 SharedSecret1=s3cret SharedSecret3=other OltProxyAddr=7
> dump QrnDot1XConfProf 1
QrnDot1XConfProf
EntityID: 0x01
cktIdPrefix: 0x00
fallbackPolicy: 0x00
AuthServer1: 0x10
SharedSecret1: ********
AuthServer2: 0x00
SharedSecret2: ********
AuthServer3: 0x00
SharedSecret3: ********
OltProxyAddr: 7
result 0
)",
     ""},
};

// The fixture holds no state: what a test needs comes from its ToolCase, and the framework builds
// a fresh fixture for each one. Cases therefore cannot lean on rows, globals or levels set by an
// earlier case, and each script has to set remote_conf and its Large Strings for itself.
class Dot1XProfile : public ::testing::TestWithParam<ToolCase> {};

// The body runs once per entry of the case table, and the instantiation below is what supplies
// those entries. A failure is reported under the name of its own case, and the remaining cases
// still run.
TEST_P(Dot1XProfile, RunsTheSettingsAsSpecified) {
    // The profile's plug-in is the only one loaded, although the scripts also create LargeString
    // rows. Its calls into the framework show up in the expected output as lines starting with "|
    // ", with arguments and answer, as in "| mib_FindEntry(LargeString, 0x0010) = 1". Those lines
    // appear at any log level, so a call that is added, dropped or moved in the plug-in changes
    // the expected text even of cases that run without traces.
    omci_test::expectCase({"mib_QrnDot1XConfProf"}, GetParam());
}

// A new entry in the case table becomes a test without any change here. toolCaseName supplies the
// last part of the test's name, which the test framework requires to be unique in the suite and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Dot1XProfile, ::testing::ValuesIn(kDot1xProfileCases),
                         omci_test::toolCaseName);

}  // namespace
