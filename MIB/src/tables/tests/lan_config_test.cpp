// LAN configuration data through the host: every changed attribute in its order, the bits
// of the option word, IPv6 texts, and the DNS mode set on every request.
#include <gtest/gtest.h>

#include "tool_fakes.h"

namespace {

using omci_test::ToolCase;

const ToolCase kLanConfigCases[] = {
    {"NothingChangedStillSetsTheDnsMode",
     "global remote_conf 1\nrow QrnLanConfData 1\nset QrnLanConfData 1 serviceId=3\n",
     R"(> global remote_conf 1
> row QrnLanConfData 1
> set QrnLanConfData 1 serviceId=3
result 0
)",
     "mib set DNS_MODE 0\n"},
    // Every attribute changed at once: the settings come in their fixed order, addresses
    // dotted, the lease in signed decimal. Nothing is committed.
    {"EveryAttributeInItsOrder",
     "global remote_conf 1\nrow QrnLanConfData 1\n"
     "set QrnLanConfData 1 bridgeIpAddr=0x0A000001 bridgeNetMask=0xFFFF0000 "
     "ipv6AddrPart1=2001:db8:: ipv6AddrPart2=1 ipv6Prefixlen=64 DnsIpv6Conf=0x5E "
     "startIpAddr=0x0A000064 endIpAddr=0x0A0000C8 dhcpLease=0xFFFFFFFF domainName=corp.example "
     "gwIpAddr=0x0A0000FE dnsIpAddr1=0x08080808 dnsIpAddr2=0x01010101 interfaceName=br9\n",
     R"(> global remote_conf 1
> row QrnLanConfData 1
> set QrnLanConfData 1 bridgeIpAddr=0x0A000001 bridgeNetMask=0xFFFF0000 ipv6AddrPart1=2001:db8:: ipv6AddrPart2=1 ipv6Prefixlen=64 DnsIpv6Conf=0x5E startIpAddr=0x0A000064 endIpAddr=0x0A0000C8 dhcpLease=0xFFFFFFFF domainName=corp.example gwIpAddr=0x0A0000FE dnsIpAddr1=0x08080808 dnsIpAddr2=0x01010101 interfaceName=br9
result 0
)",
     R"(mib set LAN_IP_ADDR 10.0.0.1
mib set LAN_SUBNET 255.255.0.0
mib set LAN_IPV6_MODE1 1
mib set LAN_IPV6_ADDR1 2001:db8::1
mib set LAN_IPV6_PREFIX_LEN1 64
mib set MAC_BASED_TAG_DECISION 1
mib set WLAN_BLOCK_ETH2WIR 1
mib set MP_MODE 4
mib set LAN_IP_VERSION1 2
mib set LAN_IPV6_MODE1 1
mib set DHCP_MODE 1
mib set DHCPS 10.0.0.100
mib set LAN_DHCP_DNS_OPT 1
mib set LAN_DHCP_POOL_START 10.0.0.100
mib set LAN_DHCP_POOL_END 10.0.0.200
mib set DHCP_SUBNET_MASK 255.255.0.0
mib set LAN_DHCP_LEASE -1
mib set LAN_DHCP_DOMAIN corp.example
mib set LAN_DHCP_GATEWAY 10.0.0.254
mib set DHCPS_DNS1 8.8.8.8
mib set DHCPS_DNS2 1.1.1.1
mib set DNS_MODE 1
)"},
    // Relay (bit 1) wins over the server (bit 0) and points DHCPS at the pool start; the
    // server and no DHCP use the unit's own address. Bit 5 turns IPv6 off.
    {"DhcpModesAndIpv6Off",
     "global remote_conf 1\nrow QrnLanConfData 1 startIpAddr=0x0A000002\n"
     "set QrnLanConfData 1 DnsIpv6Conf=0x2\nset QrnLanConfData 1 DnsIpv6Conf=0x1\n"
     "set QrnLanConfData 1 DnsIpv6Conf=0x3\nset QrnLanConfData 1 DnsIpv6Conf=0x20\n",
     R"(> global remote_conf 1
> row QrnLanConfData 1 startIpAddr=0x0A000002
> set QrnLanConfData 1 DnsIpv6Conf=0x2
result 0
> set QrnLanConfData 1 DnsIpv6Conf=0x1
result 0
> set QrnLanConfData 1 DnsIpv6Conf=0x3
result 0
> set QrnLanConfData 1 DnsIpv6Conf=0x20
result 0
)",
     R"(mib set MAC_BASED_TAG_DECISION 0
mib set WLAN_BLOCK_ETH2WIR 0
mib set MP_MODE 0
mib set LAN_IP_VERSION1 2
mib set LAN_IPV6_MODE1 1
mib set DHCP_MODE 1
mib set DHCPS 10.0.0.2
mib set LAN_DHCP_DNS_OPT 0
mib set DNS_MODE 0
mib set MAC_BASED_TAG_DECISION 0
mib set WLAN_BLOCK_ETH2WIR 0
mib set MP_MODE 0
mib set LAN_IP_VERSION1 2
mib set LAN_IPV6_MODE1 1
mib set DHCP_MODE 2
mib set DHCPS 172.19.31.4
mib set LAN_DHCP_DNS_OPT 0
mib set DNS_MODE 0
mib set MAC_BASED_TAG_DECISION 0
mib set WLAN_BLOCK_ETH2WIR 0
mib set MP_MODE 0
mib set LAN_IP_VERSION1 2
mib set LAN_IPV6_MODE1 1
mib set DHCP_MODE 1
mib set DHCPS 10.0.0.2
mib set LAN_DHCP_DNS_OPT 0
mib set DNS_MODE 0
mib set MAC_BASED_TAG_DECISION 0
mib set WLAN_BLOCK_ETH2WIR 0
mib set MP_MODE 0
mib set LAN_IP_VERSION1 2
mib set LAN_IPV6_MODE1 0
mib set DHCP_MODE 0
mib set DHCPS 172.19.31.4
mib set LAN_DHCP_DNS_OPT 0
mib set DNS_MODE 0
)"},
    // An empty part 1 is no address: IPv6 mode 0 and an empty address text, as one
    // argument. Part 2 alone changing rewrites the address.
    {"Ipv6AddressParts",
     "global remote_conf 1\nrow QrnLanConfData 2 ipv6AddrPart1=2001:db8:: ipv6AddrPart2=1\n"
     "set QrnLanConfData 2 ipv6AddrPart2=2\nset QrnLanConfData 2 ipv6AddrPart1=\n",
     R"(> global remote_conf 1
> row QrnLanConfData 2 ipv6AddrPart1=2001:db8:: ipv6AddrPart2=1
> set QrnLanConfData 2 ipv6AddrPart2=2
result 0
> set QrnLanConfData 2 ipv6AddrPart1=
result 0
)",
     R"(mib set LAN_IPV6_MODE1 1
mib set LAN_IPV6_ADDR1 2001:db8::2
mib set DNS_MODE 0
mib set LAN_IPV6_MODE1 0
mib set LAN_IPV6_ADDR1 ""
mib set DNS_MODE 0
)"},
    {"RemoteConfigurationOffSetsNothing",
     "row QrnLanConfData 1\nlevel 4\nset QrnLanConfData 1 dnsIpAddr1=0x08080808\n",
     R"(> row QrnLanConfData 1
> level 4
> set QrnLanConfData 1 dnsIpAddr1=0x08080808
Start QrnLanConfDataDrvCfg...
QrnLanConfData --> SET
QrnLanConfData :: remote_conf not enabled
result 0
)",
     ""},
    {"DefaultRowAndDump", "row QrnLanConfData 1\ndump QrnLanConfData 1\n",
     R"(> row QrnLanConfData 1
> dump QrnLanConfData 1
QrnLanConfData
EntityID     : 0x01
serviceId    : 0
DnsIpv6Conf  : 0x331
errorCode    : 0
bridgeIpAddr : 192.168.1.1
bridgeNetMask: 255.255.255.0
startIpAddr  : 192.168.1.33
endIpAddr    : 192.168.1.254
gwIpAddr     : 192.168.1.1
dhcpLease    : 86400
domainName   : lan
dnsIpAddr1   : 0.0.0.0
dnsIpAddr2   : 0.0.0.0
interfaceName: br0
ipv6Prefixlen: 0
ipv6AddrPart1: ::
ipv6AddrPart2: 
result 0
)",
     ""},
};

class LanConfig : public ::testing::TestWithParam<ToolCase> {};

TEST_P(LanConfig, RunsTheSettingsAsSpecified) {
    omci_test::expectCase({"mib_QrnLanConfData"}, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, LanConfig, ::testing::ValuesIn(kLanConfigCases),
                         omci_test::toolCaseName);

}  // namespace
