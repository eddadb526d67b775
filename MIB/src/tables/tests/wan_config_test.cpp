// WAN configuration data through the host: setting up the management WAN (its WAN service
// status row, the wait, the interface), the refusals, and tearing it down with and without
// resetting the LAN, also when framework services fail.
#include <gtest/gtest.h>

#include "tool_fakes.h"

namespace {

using omci_test::ToolCase;

const std::vector<std::string> kWanConfigPlugins{"mib_QrnWanConfData", "mib_QrnWanServiceStatus",
                                                 "mib_QrnWebAccessConfData", "mib_QrnLanConfData"};

// Remote configuration on, sleeps virtual, the web-access row the WAN configuration reads.
#define START "global remote_conf 1\nclock virtual\nrow QrnWebAccessConfData 0\n"
#define START_ECHO "> global remote_conf 1\n> clock virtual\n> row QrnWebAccessConfData 0\n"

// The LAN's factory settings, set when the OLT gives the LAN up.
constexpr const char* kLanReset = R"(mib set LAN_IP_ADDR 192.168.1.1
mib set LAN_SUBNET 255.255.255.0
mib set DHCP_SUBNET_MASK 255.255.255.0
mib set LAN_IPV6_MODE1 0
mib set IPV6_LAN_IP_ADDR ::
mib set LAN_IPV6_PREFIX_LEN1 0
mib set LAN_IP_VERSION1 2
mib set MP_MODE 4
mib set WLAN_BLOCK_ETH2WIR 0
mib set MAC_BASED_TAG_DECISION 0
mib set DHCP_MODE 2
mib set DHCPS 172.19.31.4
mib set LAN_DHCP_POOL_START 192.168.1.33
mib set LAN_DHCP_POOL_END 192.168.1.254
mib set LAN_DHCP_GATEWAY 192.168.1.1
mib set DHCPS_DNS1 0.0.0.0
mib set DHCPS_DNS2 0.0.0.0
mib set LAN_DHCP_DOMAIN lan
mib set LAN_DHCP_DNS_OPT 0
)";

const ToolCase kWanConfigCases[] = {
    // The status row is stored before the wait, the WAN row after the interface call.
    {"SetUpStoresStatusWaitsAndSetsUpTheInterface",
     START "row QrnWanConfData 1 addressingType=1 vlanId=100 priority=3 natFireIgmpConf=0\n"
           "set QrnWanConfData 1 natFireIgmpConf=8\nshow QrnWanServiceStatus\n"
           "show QrnWanConfData\n",
     START_ECHO
     R"(> row QrnWanConfData 1 addressingType=1 vlanId=100 priority=3 natFireIgmpConf=0
> set QrnWanConfData 1 natFireIgmpConf=8
| MIB_Get(QrnWanServiceStatus, 0x0001) = 1 (no row)
| MIB_Get(QrnWebAccessConfData, 0x0000) = 0
| MIB_Set(QrnWanServiceStatus, 0x0001) = 0
| sleep(3) = 0
| omci_setup_qrn_mgmt_interface(6, 2, 1, 0x0001 natFireIgmpConf 0x0008, 0) = 0
| MIB_Set(QrnWanConfData, 0x0001) = 0
result 0
> show QrnWanServiceStatus
QrnWanServiceStatus 0x0001
  EntityID = 0x0001
  connectionType = "INTERNET"
  interfaceName = ""
  addressingTypeProtocol = 1
  connectionStatus = 1
  vlanId = 100
  priority = 3
  wanCreationMode = 1
  lanWlanGroup = 0
  ipAddress = 0
  subnetMask = 0
  gateWay = 0
  primaryDns = 0
  secondaryDns = 0
  errorCode = 0
  srviceUptime = ""
  lanConfig = 0
> show QrnWanConfData
QrnWanConfData 0x0001
  EntityID = 0x0001
  addressingType = 1
  mtuSize = 1492
  connectionStatus = 1
  serviceName = ""
  usrName2 = ""
  vlanId = 100
  priority = 3
  natFireIgmpConf = 0x0008
  lanWlanGroup = 0x0000
  primaryDns = 0
  secondaryDns = 0
  usrName_Ip = ""
  pswd_Subnet = ""
  acsName_Gateway = ""
  errorCode = 0
  pppoeIdelTime = 0
)",
     ""},
    // Type 5 is bridged; bit 0 makes another type "Other". Bit 7 marks the LAN as the
    // OLT's. A VLAN of 4096 or more and a priority of 8 or more become 0 in both rows. A
    // status row already stored keeps what the set-up does not write.
    {"ConnectionTypeLanFlagAndOutOfRangeVlan",
     START "row QrnWanServiceStatus 2 interfaceName=nas0_1 ipAddress=7\n"
           "row QrnWanConfData 2 addressingType=5 natFireIgmpConf=0\n"
           "row QrnWanConfData 3 addressingType=1 vlanId=5000 priority=9 natFireIgmpConf=0\n"
           "journal off\nset QrnWanConfData 2 natFireIgmpConf=0x88\n"
           "set QrnWanConfData 3 natFireIgmpConf=0x09\nshow QrnWanServiceStatus\n"
           "show QrnWanConfData 3\n",
     START_ECHO
     R"(> row QrnWanServiceStatus 2 interfaceName=nas0_1 ipAddress=7
> row QrnWanConfData 2 addressingType=5 natFireIgmpConf=0
> row QrnWanConfData 3 addressingType=1 vlanId=5000 priority=9 natFireIgmpConf=0
> journal off
> set QrnWanConfData 2 natFireIgmpConf=0x88
result 0
> set QrnWanConfData 3 natFireIgmpConf=0x09
result 0
> show QrnWanServiceStatus
QrnWanServiceStatus 0x0002
  EntityID = 0x0002
  connectionType = "Bridged"
  interfaceName = "nas0_1"
  addressingTypeProtocol = 5
  connectionStatus = 1
  vlanId = 0
  priority = 0
  wanCreationMode = 1
  lanWlanGroup = 0
  ipAddress = 7
  subnetMask = 0
  gateWay = 0
  primaryDns = 0
  secondaryDns = 0
  errorCode = 0
  srviceUptime = ""
  lanConfig = 1
QrnWanServiceStatus 0x0003
  EntityID = 0x0003
  connectionType = "Other"
  interfaceName = ""
  addressingTypeProtocol = 1
  connectionStatus = 1
  vlanId = 0
  priority = 0
  wanCreationMode = 1
  lanWlanGroup = 0
  ipAddress = 0
  subnetMask = 0
  gateWay = 0
  primaryDns = 0
  secondaryDns = 0
  errorCode = 0
  srviceUptime = ""
  lanConfig = 0
> show QrnWanConfData 3
QrnWanConfData 0x0003
  EntityID = 0x0003
  addressingType = 1
  mtuSize = 1492
  connectionStatus = 1
  serviceName = ""
  usrName2 = ""
  vlanId = 0
  priority = 0
  natFireIgmpConf = 0x0009
  lanWlanGroup = 0x0000
  primaryDns = 0
  secondaryDns = 0
  usrName_Ip = ""
  pswd_Subnet = ""
  acsName_Gateway = ""
  errorCode = 0
  pppoeIdelTime = 0
)",
     ""},
    // Bit 5 of the group puts every Gigabit port in it, starting from 0x10 on a unit with
    // one Fast Ethernet port; the group is traced above level 0 before the high bits.
    {"GigabitPortGroup",
     START "global fePortNum 1\nglobal gePortNum 4\nrow QrnWanConfData 1 natFireIgmpConf=0\n"
           "journal off\nlevel 1\nset QrnWanConfData 1 natFireIgmpConf=8 lanWlanGroup=0x20\n"
           "show QrnWanServiceStatus\n",
     START_ECHO
     R"(> global fePortNum 1
> global gePortNum 4
> row QrnWanConfData 1 natFireIgmpConf=0
> journal off
> level 1
> set QrnWanConfData 1 natFireIgmpConf=8 lanWlanGroup=0x20
gInfo.devCapabilities.gePortNum 4
gInfo.devCapabilities.fePortNum 1
lanWlanGroup 0x1f
result 0
> show QrnWanServiceStatus
QrnWanServiceStatus 0x0001
  EntityID = 0x0001
  connectionType = "INTERNET"
  interfaceName = ""
  addressingTypeProtocol = 1
  connectionStatus = 1
  vlanId = 0
  priority = 0
  wanCreationMode = 1
  lanWlanGroup = 65503
  ipAddress = 0
  subnetMask = 0
  gateWay = 0
  primaryDns = 0
  secondaryDns = 0
  errorCode = 0
  srviceUptime = ""
  lanConfig = 0
)",
     ""},
    // Addressing types 2, 10 and 12 and a fourth routed service are refused: the error code
    // is stored in the WAN row, the result is 1, no status row and no interface.
    {"RefusedSetUps",
     START "row QrnWanConfData 1 addressingType=10 natFireIgmpConf=0\n"
           "set QrnWanConfData 1 natFireIgmpConf=8\n"
           "row QrnWebAccessConfData 0 routedSrvcCnt=4\nrow QrnWanConfData 2 natFireIgmpConf=0\n"
           "set QrnWanConfData 2 natFireIgmpConf=8\njournal off\nshow QrnWanServiceStatus\n"
           "show QrnWanConfData 2\n",
     START_ECHO
     R"(> row QrnWanConfData 1 addressingType=10 natFireIgmpConf=0
> set QrnWanConfData 1 natFireIgmpConf=8
| MIB_Get(QrnWanServiceStatus, 0x0001) = 1 (no row)
| MIB_Get(QrnWebAccessConfData, 0x0000) = 0
| MIB_Set(QrnWanConfData, 0x0001) = 0
result 1
> row QrnWebAccessConfData 0 routedSrvcCnt=4
> row QrnWanConfData 2 natFireIgmpConf=0
> set QrnWanConfData 2 natFireIgmpConf=8
| MIB_Get(QrnWanServiceStatus, 0x0002) = 1 (no row)
| MIB_Get(QrnWebAccessConfData, 0x0000) = 0
| MIB_Set(QrnWanConfData, 0x0002) = 0
result 1
> journal off
> show QrnWanServiceStatus
> show QrnWanConfData 2
QrnWanConfData 0x0002
  EntityID = 0x0002
  addressingType = 1
  mtuSize = 1492
  connectionStatus = 0
  serviceName = ""
  usrName2 = ""
  vlanId = 0
  priority = 0
  natFireIgmpConf = 0x0008
  lanWlanGroup = 0x0000
  primaryDns = 0
  secondaryDns = 0
  usrName_Ip = ""
  pswd_Subnet = ""
  acsName_Gateway = ""
  errorCode = 4
  pppoeIdelTime = 0
)",
     ""},
    // Clearing bit 3 with bit 7 taken back: the four LAN rows and the LAN settings go back
    // to the factory values, the interface is removed with bit 7 set for the call, and the
    // WAN and status rows go back to their defaults under the same entity id.
    {"TearDownWithLanReset",
     START "row QrnWanConfData 1 addressingType=3 natFireIgmpConf=0x88\n"
           "row QrnWanServiceStatus 1 connectionStatus=2\nrow QrnLanConfData 2 bridgeIpAddr=1\n"
           "level 4\nset QrnWanConfData 1 natFireIgmpConf=0\nlevel 0\njournal off\n"
           "show QrnWanConfData\nshow QrnWanServiceStatus\nshow QrnLanConfData 2\n",
     START_ECHO
     R"(> row QrnWanConfData 1 addressingType=3 natFireIgmpConf=0x88
> row QrnWanServiceStatus 1 connectionStatus=2
> row QrnLanConfData 2 bridgeIpAddr=1
> level 4
> set QrnWanConfData 1 natFireIgmpConf=0
Start QrnWanConfDataDrvCfg...
QrnWanConfData --> SET
Default MIB: Qrn Web Lan Config Data
| MIB_Default(QrnLanConfData) = 0
| MIB_Set(QrnLanConfData, 0x0001) = 0
| MIB_Set(QrnLanConfData, 0x0002) = 0
| MIB_Set(QrnLanConfData, 0x0003) = 0
| MIB_Set(QrnLanConfData, 0x0004) = 0
| omci_setup_qrn_mgmt_interface(4, 2, 1, 0x0001 natFireIgmpConf 0x0080, 0) = 0
| MIB_Default(QrnWanConfData) = 0
| MIB_Set(QrnWanConfData, 0x0001) = 0
| MIB_Default(QrnWanServiceStatus) = 0
| MIB_Set(QrnWanServiceStatus, 0x0001) = 0
result 0
> level 0
> journal off
> show QrnWanConfData
QrnWanConfData 0x0001
  EntityID = 0x0001
  addressingType = 1
  mtuSize = 1492
  connectionStatus = 0
  serviceName = ""
  usrName2 = ""
  vlanId = 0
  priority = 0
  natFireIgmpConf = 0x8800
  lanWlanGroup = 0x0000
  primaryDns = 0
  secondaryDns = 0
  usrName_Ip = ""
  pswd_Subnet = ""
  acsName_Gateway = ""
  errorCode = 0
  pppoeIdelTime = 0
> show QrnWanServiceStatus
QrnWanServiceStatus 0x0001
  EntityID = 0x0001
  connectionType = ""
  interfaceName = ""
  addressingTypeProtocol = 0
  connectionStatus = 0
  vlanId = 0
  priority = 0
  wanCreationMode = 0
  lanWlanGroup = 0
  ipAddress = 0
  subnetMask = 0
  gateWay = 0
  primaryDns = 0
  secondaryDns = 0
  errorCode = 0
  srviceUptime = ""
  lanConfig = 0
> show QrnLanConfData 2
QrnLanConfData 0x0002
  EntityID = 0x0002
  serviceId = 0
  DnsIpv6Conf = 817
  errorCode = 0
  bridgeIpAddr = 3232235777
  bridgeNetMask = 4294967040
  startIpAddr = 3232235809
  endIpAddr = 3232236030
  gwIpAddr = 3232235777
  dhcpLease = 86400
  domainName = "lan"
  dnsIpAddr1 = 0
  dnsIpAddr2 = 0
  interfaceName = "br0"
  ipv6Prefixlen = 0
  ipv6AddrPart1 = "::"
  ipv6AddrPart2 = ""
)",
     kLanReset},
    // Bit 7 unchanged: no LAN reset, the interface is removed from the row as it is.
    {"TearDownWithoutLanReset",
     START "row QrnWanConfData 1 natFireIgmpConf=8\nset QrnWanConfData 1 natFireIgmpConf=0\n",
     START_ECHO
     R"(> row QrnWanConfData 1 natFireIgmpConf=8
> set QrnWanConfData 1 natFireIgmpConf=0
| omci_setup_qrn_mgmt_interface(4, 2, 1, 0x0001 natFireIgmpConf 0x0000, 0) = 0
| MIB_Default(QrnWanConfData) = 0
| MIB_Set(QrnWanConfData, 0x0001) = 0
| MIB_Default(QrnWanServiceStatus) = 0
| MIB_Set(QrnWanServiceStatus, 0x0001) = 0
result 0
)",
     ""},
    // Bit 7 set again without bit 3: no LAN reset (the OLT did not give the LAN up), but
    // the interface is still removed with bit 7 set for the call.
    {"TearDownWhileTakingTheLan",
     START "row QrnWanConfData 1 natFireIgmpConf=8\nset QrnWanConfData 1 natFireIgmpConf=0x80\n",
     START_ECHO
     R"(> row QrnWanConfData 1 natFireIgmpConf=8
> set QrnWanConfData 1 natFireIgmpConf=0x80
| omci_setup_qrn_mgmt_interface(4, 2, 1, 0x0001 natFireIgmpConf 0x0080, 0) = 0
| MIB_Default(QrnWanConfData) = 0
| MIB_Set(QrnWanConfData, 0x0001) = 0
| MIB_Default(QrnWanServiceStatus) = 0
| MIB_Set(QrnWanServiceStatus, 0x0001) = 0
result 0
)",
     ""},
    // Failing framework services change nothing of the order: a failed interface call and
    // failed row reads are not examined (a status row that cannot be read starts empty), a
    // LAN row the framework refuses is reported and the reset goes on.
    {"FrameworkFailuresDoNotStopTheSteps",
     START "row QrnWanConfData 1 natFireIgmpConf=0\nfail MIB_Get\n"
           "fail omci_setup_qrn_mgmt_interface\nset QrnWanConfData 1 natFireIgmpConf=0x88\n"
           "fail MIB_Set once\nset QrnWanConfData 1 natFireIgmpConf=0\n",
     START_ECHO
     "> row QrnWanConfData 1 natFireIgmpConf=0\n> fail MIB_Get\n"
     "> fail omci_setup_qrn_mgmt_interface\n> set QrnWanConfData 1 natFireIgmpConf=0x88\n"
     "| MIB_Get(QrnWanServiceStatus, 0x0001) = 1 (injected)\n"
     "| MIB_Get(QrnWebAccessConfData, 0x0000) = 1 (injected)\n"
     "| MIB_Set(QrnWanServiceStatus, 0x0001) = 0\n| sleep(3) = 0\n"
     "| omci_setup_qrn_mgmt_interface(6, 2, 1, 0x0001 natFireIgmpConf 0x0088, 0) = 1 "
     "(injected)\n"
     "| MIB_Set(QrnWanConfData, 0x0001) = 0\nresult 0\n> fail MIB_Set once\n"
     "> set QrnWanConfData 1 natFireIgmpConf=0\n| MIB_Default(QrnLanConfData) = 0\n"
     "| MIB_Set(QrnLanConfData, 0x0001) = 1 (injected)\n"
     "\r\nAssertion Failed:GOS_OK == MIB_Set(MIB_TABLE_QRNLANCONFDATA_INDEX, &mibQrnLanCfgData, "
     "sizeof(MIB_TABLE_QRNLANCONFDATA_T)), file MIB/src/tables/mib_QrnWanConfData, line 76, "
     "pid <pid>\r\n"
     "| MIB_Set(QrnLanConfData, 0x0002) = 0\n| MIB_Set(QrnLanConfData, 0x0003) = 0\n"
     "| MIB_Set(QrnLanConfData, 0x0004) = 0\n"
     "| omci_setup_qrn_mgmt_interface(4, 2, 1, 0x0001 natFireIgmpConf 0x0080, 0) = 1 "
     "(injected)\n"
     "| MIB_Default(QrnWanConfData) = 0\n| MIB_Set(QrnWanConfData, 0x0001) = 0\n"
     "| MIB_Default(QrnWanServiceStatus) = 0\n| MIB_Set(QrnWanServiceStatus, 0x0001) = 0\n"
     "result 0\n",
     kLanReset},
    // Nothing happens unless the trigger attribute is in the request and changed.
    {"OnlyAChangedTriggerActs",
     START "row QrnWanConfData 1 natFireIgmpConf=8\nset QrnWanConfData 1 mtuSize=1400\n"
           "set QrnWanConfData 1 natFireIgmpConf=8\n",
     START_ECHO
     R"(> row QrnWanConfData 1 natFireIgmpConf=8
> set QrnWanConfData 1 mtuSize=1400
result 0
> set QrnWanConfData 1 natFireIgmpConf=8
result 0
)",
     ""},
    {"RemoteConfigurationOffSetsNothing",
     "row QrnWanConfData 1\nlevel 4\nset QrnWanConfData 1 natFireIgmpConf=8\n",
     R"(> row QrnWanConfData 1
> level 4
> set QrnWanConfData 1 natFireIgmpConf=8
Start QrnWanConfDataDrvCfg...
QrnWanConfData --> SET
QrnWanConfData :: remote_conf not enabled
result 0
)",
     ""},
    // A text filling its field to the last byte is shown up to its attribute length.
    {"DumpMasksThePassword",
     "row QrnWanConfData 1 usrName_Ip=user pswd_Subnet=pa55 primaryDns=0x08080808 "
     "serviceName=hex:41424344454647484950515253545556575859606162636465 usrName2=zz\n"
     "dump QrnWanConfData 1\n",
     R"(> row QrnWanConfData 1 usrName_Ip=user pswd_Subnet=pa55 primaryDns=0x08080808 serviceName=hex:41424344454647484950515253545556575859606162636465 usrName2=zz
> dump QrnWanConfData 1
QrnWanConfData
EntityID         : 0x01
addressingType   : 1
mtuSize          : 1492
connectionStatus : 0
serviceName      : ABCDEFGHIPQRSTUVWXY`abcd
usrName2         : zz
vlanId           : 0
priority         : 0
natFireIgmpConf  : 0x8800
lanWlanGroup     : 0x00
primaryDns       : 8.8.8.8
secondaryDns     : 0.0.0.0
usrName_Ip       : user
pswd_Subnet      : ********
acsName_Gateway  : 
errorCode        : 0
pppoeIdelTime    : 0
result 0
)",
     ""},
};

class WanConfig : public ::testing::TestWithParam<ToolCase> {};

TEST_P(WanConfig, RunsTheSettingsAsSpecified) {
    omci_test::expectCase(kWanConfigPlugins, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, WanConfig, ::testing::ValuesIn(kWanConfigCases),
                         omci_test::toolCaseName);

}  // namespace
