// Web access configuration data through the host: the five groups of settings, each
// committed and announced to the feature module, the platform's gateways and the default
// superuser password.
#include <gtest/gtest.h>

#include "tool_fakes.h"

namespace {

using omci_test::ToolCase;

// The last text of a case is the exact list of mib commands, in order. Bits are compared with the
// stored row: after wanProtoBlockConf=1, the value 0xFFFF changes bits 1 to 15 and so sets 14
// keys, and 0x7FFF then changes bit 15 alone, which leaves a bare commit. algConf starts at 0x7F,
// so 0x9E changes bits 0, 5, 6 and 7, but only the FTP key is written; once platformId is 3, going
// to 0x7E changes bits 5, 6 and 7 and writes the IPsec and L2TP keys.
const ToolCase kWebAccessCases[] = {
    {"ServicePortsAreOneCommitAndOneRequest",
     "global remote_conf 1\nrow QrnWebAccessConfData 0\n"
     "set QrnWebAccessConfData 0 protocolType1=21 protocolType5=80\n",
     R"(> global remote_conf 1
> row QrnWebAccessConfData 0
> set QrnWebAccessConfData 0 protocolType1=21 protocolType5=80
| feature_api(4, code 8, 728) = 0
result 0
)",
     R"(mib set MIB_TXTFLD_PORT1 21
mib set MIB_TXTFLD_PORT5 80
mib commit cs now
)"},
    // Each changed bit sets its key; bit 15 has none but is still committed and announced.
    {"WanAccessSetsTheChangedBits",
     "global remote_conf 1\nrow QrnWebAccessConfData 0 wanProtoBlockConf=0\n"
     "set QrnWebAccessConfData 0 wanProtoBlockConf=1\n"
     "set QrnWebAccessConfData 0 wanProtoBlockConf=0xFFFF\n"
     "set QrnWebAccessConfData 0 wanProtoBlockConf=0x7FFF\n",
     R"(> global remote_conf 1
> row QrnWebAccessConfData 0 wanProtoBlockConf=0
> set QrnWebAccessConfData 0 wanProtoBlockConf=1
| feature_api(4, code 8, 728) = 0
result 0
> set QrnWebAccessConfData 0 wanProtoBlockConf=0xFFFF
| feature_api(4, code 8, 728) = 0
result 0
> set QrnWebAccessConfData 0 wanProtoBlockConf=0x7FFF
| feature_api(4, code 8, 728) = 0
result 0
)",
     R"(mib set MIB_IP_WAN_FTP 1
mib commit cs now
mib set MIB_IP_WAN_TFTP 1
mib set MIB_IP_WAN_TELNET 1
mib set MIB_IP_WAN_SSH 1
mib set MIB_IP_WAN_SNMP 1
mib set MIB_IP_WAN_UPNP 1
mib set MIB_IP_WAN_HTTP 1
mib set MIB_IP_WAN_HTTPS 1
mib set MIB_IP_WAN_CWMP 1
mib set MIB_IP_WAN_DNS 1
mib set MIB_IP_WAN_PORT1 1
mib set MIB_IP_WAN_PORT2 1
mib set MIB_IP_WAN_PORT3 1
mib set MIB_IP_WAN_PORT4 1
mib set MIB_IP_WAN_PORT5 1
mib commit cs now
mib commit cs now
)"},
    // The IPsec and L2TP gateways exist on one platform only; bit 7 has no key.
    {"GatewaysOfThePlatform",
     "global remote_conf 1\nrow QrnWebAccessConfData 0\n"
     "set QrnWebAccessConfData 0 algConf=0x9E\nglobal platformId 3\n"
     "set QrnWebAccessConfData 0 algConf=0x7E\n",
     R"(> global remote_conf 1
> row QrnWebAccessConfData 0
> set QrnWebAccessConfData 0 algConf=0x9E
| feature_api(4, code 9, 728) = 0
result 0
> global platformId 3
> set QrnWebAccessConfData 0 algConf=0x7E
| feature_api(4, code 9, 728) = 0
result 0
)",
     R"(mib set MIB_IP_ALG_FTP 0
mib commit cs now
mib set MIB_IP_ALG_IPSEC 1
mib set MIB_IP_ALG_L2TP 1
mib commit cs now
)"},
    {"DmzHost",
     "global remote_conf 1\nrow QrnWebAccessConfData 0\n"
     "set QrnWebAccessConfData 0 dmzHostIpAdr=0xC0A80164\n"
     "set QrnWebAccessConfData 0 dmzHostIpAdr=0\n",
     R"(> global remote_conf 1
> row QrnWebAccessConfData 0
> set QrnWebAccessConfData 0 dmzHostIpAdr=0xC0A80164
| feature_api(4, code 7, 728) = 0
result 0
> set QrnWebAccessConfData 0 dmzHostIpAdr=0
| feature_api(4, code 7, 728) = 0
result 0
)",
     R"(mib set DMZ_ENABLE 1
mib set DMZ_IP 192.168.1.100
mib commit cs now
mib set DMZ_ENABLE 0
mib set DMZ_IP 0.0.0.0
mib commit cs now
)"},
    // All five groups in one request: five commits, announced 8, 8, 9, 7, 10. The web
    // access ME does not echo its commits.
    {"AllGroupsInTheirOrder",
     "global remote_conf 1\nrow QrnWebAccessConfData 0\nlevel 3\n"
     "set QrnWebAccessConfData 0 key=n3wPass dmzHostIpAdr=0x0A000001 algConf=0x7E "
     "wanProtoBlockConf=0x3FE protocolType2=2222\n",
     R"(> global remote_conf 1
> row QrnWebAccessConfData 0
> level 3
> set QrnWebAccessConfData 0 key=n3wPass dmzHostIpAdr=0x0A000001 algConf=0x7E wanProtoBlockConf=0x3FE protocolType2=2222
| feature_api(4, code 8, 728) = 0
| feature_api(4, code 8, 728) = 0
| feature_api(4, code 9, 728) = 0
| feature_api(4, code 7, 728) = 0
| feature_api(4, code 10, 728) = 0
result 0
)",
     R"(mib set MIB_TXTFLD_PORT2 2222
mib commit cs now
mib set MIB_IP_WAN_FTP 0
mib commit cs now
mib set MIB_IP_ALG_FTP 0
mib commit cs now
mib set DMZ_ENABLE 1
mib set DMZ_IP 10.0.0.1
mib commit cs now
mib set SUSER_PASSWORD n3wPass
mib commit cs now
)"},
    {"UnusedAttributesChangeNothing",
     "global remote_conf 1\nrow QrnWebAccessConfData 0\nset QrnWebAccessConfData 0 mode=1\n"
     "op QrnWebAccessConfData 0 0 routedSrvcCnt=3 bridgeSrvcCnt=2\n",
     R"(> global remote_conf 1
> row QrnWebAccessConfData 0
> set QrnWebAccessConfData 0 mode=1
result 0
> op QrnWebAccessConfData 0 0 routedSrvcCnt=3 bridgeSrvcCnt=2
result 0
)",
     ""},
    {"RemoteConfigurationOffSetsNothing",
     "row QrnWebAccessConfData 0\nlevel 4\nset QrnWebAccessConfData 0 key=n3wPass\n",
     R"(> row QrnWebAccessConfData 0
> level 4
> set QrnWebAccessConfData 0 key=n3wPass
Start QrnWebAccessConfDataDrvCfg...
QrnWebAccessConfData --> SET
QrnWebAccessConfData :: remote_conf not enabled
result 0
)",
     ""},
    {"DumpMasksTheKey",
     "row QrnWebAccessConfData 0 dmzHostIpAdr=0xC0A80164 protocolType1=8\n"
     "dump QrnWebAccessConfData 0\n",
     R"(> row QrnWebAccessConfData 0 dmzHostIpAdr=0xC0A80164 protocolType1=8
> dump QrnWebAccessConfData 0
QrnWebAccessConfData
EntityID: 0x00
mode: 0
key: ********
routedSrvcCnt: 0
ipoeSrvcCnt: 0
pppoeSrvcCnt: 0
bridgeSrvcCnt: 0
wanProtoBlockConf: 0x3ff
algConf: 0x7f
dmzHostIpAdr: -1062731420
dmzHostIpAdr: 192.168.1.100
protocolType1: 08
protocolType2: 00
protocolType3: 00
protocolType4: 00
protocolType5: 00
result 0
)",
     ""},
};

// Each case creates its own row 0, because the changes it expects are counted from the values
// stored there.
class WebAccess : public ::testing::TestWithParam<ToolCase> {};

TEST_P(WebAccess, RunsTheSettingsAsSpecified) {
    omci_test::expectCase({"mib_QrnWebAccessConfData"}, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, WebAccess, ::testing::ValuesIn(kWebAccessCases),
                         omci_test::toolCaseName);

// The initial superuser password is a setting of the unit: its factory value, or the
// framework's OMCI_SUPERUSER_PASSWORD when that fits the key.
TEST(WebAccessDefaultKey, ComesFromTheSuperuserPasswordSetting) {
    // The script uses "show" because it prints the stored key as it is, while "dump" prints
    // asterisks.
    const std::string script =
        "journal off\nrow QrnWebAccessConfData 0\nshow QrnWebAccessConfData\n";
    // Every call starts a new host run, so the setting is read afresh; call it while the ScopedEnv
    // of its block is still alive.
    const auto keyLine = [&] {
        const omci_test::HostRun run =
            omci_test::runHost({omci_test::plugin("mib_QrnWebAccessConfData")}, script);
        // If the output had no key line, `at` would be npos and substr would throw, which
        // GoogleTest reports as a failure.
        const std::size_t at = run.out.find("  key = ");
        // Error output is appended after " | ", so an unexpected message fails the comparison even
        // when the key is right.
        return run.out.substr(at, run.out.find('\n', at) - at) +
               (run.err.empty() ? "" : " | " + run.err);
    };
    {
        // A value inherited from the environment of the test run would replace the factory one, so
        // it is removed first.
        onu::testing::ScopedEnv unset("OMCI_SUPERUSER_PASSWORD", std::nullopt);
        EXPECT_EQ(keyLine(), "  key = \"quartz\"");
    }
    {
        onu::testing::ScopedEnv set("OMCI_SUPERUSER_PASSWORD", "unit-0042-Pw");
        EXPECT_EQ(keyLine(), "  key = \"unit-0042-Pw\"");
    }
    {
        // One character over the limit of 24: the whole value is refused, not cut to fit.
        onu::testing::ScopedEnv tooLong("OMCI_SUPERUSER_PASSWORD", std::string(25, 'p'));
        // The message keeps its own line feed, as only the key line is cut before one.
        EXPECT_EQ(keyLine(),
                  "  key = \"quartz\" | OMCI_SUPERUSER_PASSWORD is longer than 24 characters: the "
                  "factory value is used\n");
    }
}

}  // namespace
