// WAN service status through the host: the interface found among the device's WAN
// connections, the state from the marker files, the uptime, the stored row, and a dump that
// shows the live state without changing the stored row.
#include <gtest/gtest.h>

#include "tool_fakes.h"

namespace {

using omci_test::ToolCase;

// The device's WAN connection entries: entry 0 belongs to another service (its id written in
// octal), entry 1 has none, entry 2 is the service of status row 1 (id 1 + 2).
#define ENTRIES                                                              \
    "config ATM_VC_TBL.0.omci_if_id 010\nconfig ATM_VC_TBL.2.omci_if_id 3\n" \
    "config ATM_VC_TBL.2.ifIndex 0x0102\n"
// The host repeats each script line with "> " in front before it acts on it, so a script that
// starts with ENTRIES has to expect exactly these three lines first; a change to one macro needs
// the same change in the other. Both are macros and not constants because the compiler joins only
// adjacent string literals: a case writes the macro directly before its own quoted text or raw
// string, and a char pointer could not stand there. The line feed that ends each command belongs
// to the text, as the next literal continues right after it.
#define ENTRIES_ECHO                                                             \
    "> config ATM_VC_TBL.0.omci_if_id 010\n> config ATM_VC_TBL.2.omci_if_id 3\n" \
    "> config ATM_VC_TBL.2.ifIndex 0x0102\n"

// Each case gives a name, the script and the exact output expected; the last braces, where
// present, list marker files as path and content. In the first case 010 is read as octal 8, entry
// 1 has no key and is passed over, and entry 2 holds 3 = 1 + 2, which ends the search. Its index
// 0x0102 gives ppp1 for type 1 (high byte 1) and nas0_2 for type 0 (low byte 2). The second "row"
// command starts again from an empty name; with ppp1 still stored, the entries would not be
// searched again.
const ToolCase kWanServiceStatusCases[] = {
    // PPP types name the interface after bits 8 to 15 of the entry's index, the others after
    // bits 0 to 7. Type 1 reads no interface file; without a gateway marker the status is
    // left as it was.
    {"InterfaceFoundAmongTheWanConnections",
     ENTRIES "row QrnWanServiceStatus 1 wanCreationMode=1 addressingTypeProtocol=1 "
             "connectionStatus=1\nlevel 4\nget QrnWanServiceStatus 1\nlevel 0\n"
             "row QrnWanServiceStatus 1 wanCreationMode=1\nget QrnWanServiceStatus 1\n",
     ENTRIES_ECHO
     R"(> row QrnWanServiceStatus 1 wanCreationMode=1 addressingTypeProtocol=1 connectionStatus=1
> level 4
> get QrnWanServiceStatus 1
Start QrnWanServiceStatusDrvCfg...
QrnWanServiceStatus --> GET
| omci_get_boa_mib_value_by_name(ATM_VC_TBL.0.omci_if_id) = 0 ("010")
QrnWanServiceStatus :: rcvOmciIndex 8
| omci_get_boa_mib_value_by_name(ATM_VC_TBL.1.omci_if_id) = 1 (no such key)
| omci_get_boa_mib_value_by_name(ATM_VC_TBL.2.omci_if_id) = 0 ("3")
QrnWanServiceStatus :: rcvOmciIndex 3
| omci_get_boa_mib_value_by_name(ATM_VC_TBL.2.ifIndex) = 0 ("0x0102")
QrnWanServiceStatus :: interfaceName ppp1

QrnWanServiceStatus :: interfaceName ppp1
| QrnGetPppoeWanUptime(0x0001) = 0
| MIB_Set(QrnWanServiceStatus, 0x0001) = 0
result 0
  EntityID = 0x0001
  connectionType = ""
  interfaceName = "ppp1"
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
  srviceUptime = "down "
  lanConfig = 0
> level 0
> row QrnWanServiceStatus 1 wanCreationMode=1
> get QrnWanServiceStatus 1
| omci_get_boa_mib_value_by_name(ATM_VC_TBL.0.omci_if_id) = 0 ("010")
QrnWanServiceStatus :: rcvOmciIndex 8
| omci_get_boa_mib_value_by_name(ATM_VC_TBL.1.omci_if_id) = 1 (no such key)
| omci_get_boa_mib_value_by_name(ATM_VC_TBL.2.omci_if_id) = 0 ("3")
QrnWanServiceStatus :: rcvOmciIndex 3
| omci_get_boa_mib_value_by_name(ATM_VC_TBL.2.ifIndex) = 0 ("0x0102")
QrnWanServiceStatus :: interfaceName nas0_2
| QrnGetPppoeWanUptime(0x0001) = 0
| MIB_Set(QrnWanServiceStatus, 0x0001) = 0
result 0
  EntityID = 0x0001
  connectionType = ""
  interfaceName = "nas0_2"
  addressingTypeProtocol = 0
  connectionStatus = 0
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
  srviceUptime = "down "
  lanConfig = 0
)",
     ""},
    // The matching entry's index cannot be read: the search ends there, the name stays
    // empty. A named interface, or a service not created by the WAN configuration, does not
    // look at the entries at all.
    {"SearchEndsOrIsNotMade",
     "config ATM_VC_TBL.0.omci_if_id 3\nconfig ATM_VC_TBL.1.omci_if_id 3\n"
     "config ATM_VC_TBL.1.ifIndex 1\nrow QrnWanServiceStatus 1 wanCreationMode=1\n"
     "row QrnWanServiceStatus 2 wanCreationMode=1 interfaceName=nas0_4\n"
     "row QrnWanServiceStatus 3\nget QrnWanServiceStatus 1\nget QrnWanServiceStatus 2\n"
     "get QrnWanServiceStatus 3\n",
     R"(> config ATM_VC_TBL.0.omci_if_id 3
> config ATM_VC_TBL.1.omci_if_id 3
> config ATM_VC_TBL.1.ifIndex 1
> row QrnWanServiceStatus 1 wanCreationMode=1
> row QrnWanServiceStatus 2 wanCreationMode=1 interfaceName=nas0_4
> row QrnWanServiceStatus 3
> get QrnWanServiceStatus 1
| omci_get_boa_mib_value_by_name(ATM_VC_TBL.0.omci_if_id) = 0 ("3")
QrnWanServiceStatus :: rcvOmciIndex 3
| omci_get_boa_mib_value_by_name(ATM_VC_TBL.0.ifIndex) = 1 (no such key)
| QrnGetPppoeWanUptime(0x0001) = 0
| MIB_Set(QrnWanServiceStatus, 0x0001) = 0
result 0
  EntityID = 0x0001
  connectionType = ""
  interfaceName = ""
  addressingTypeProtocol = 0
  connectionStatus = 0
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
  srviceUptime = "down "
  lanConfig = 0
> get QrnWanServiceStatus 2
| QrnGetPppoeWanUptime(0x0002) = 0
| MIB_Set(QrnWanServiceStatus, 0x0002) = 0
result 0
  EntityID = 0x0002
  connectionType = ""
  interfaceName = "nas0_4"
  addressingTypeProtocol = 0
  connectionStatus = 0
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
  srviceUptime = "down "
  lanConfig = 0
> get QrnWanServiceStatus 3
| QrnGetPppoeWanUptime(0x0003) = 0
| MIB_Set(QrnWanServiceStatus, 0x0003) = 0
result 0
  EntityID = 0x0003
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
  srviceUptime = "down "
  lanConfig = 0
)",
     ""},
    // Types with an interface file are up while it holds a nonzero number; the bridged type
    // is always up; a gateway marker makes a down connection status 3.
    {"StateFromTheMarkerFiles",
     "journal off\nrow QrnWanServiceStatus 1 interfaceName=ppp1 addressingTypeProtocol=3\n"
     "row QrnWanServiceStatus 2 interfaceName=nas0_9 addressingTypeProtocol=5\n"
     "row QrnWanServiceStatus 3 interfaceName=ppp2 addressingTypeProtocol=1\n"
     "row QrnWanServiceStatus 4 interfaceName=ppp3 addressingTypeProtocol=1 connectionStatus=1\n"
     "row QrnWanServiceStatus 5 interfaceName=ppp4 addressingTypeProtocol=13\n"
     "get QrnWanServiceStatus 1\nget QrnWanServiceStatus 2\nget QrnWanServiceStatus 3\n"
     "get QrnWanServiceStatus 4\nget QrnWanServiceStatus 5\n",
     "> journal off\n> row QrnWanServiceStatus 1 interfaceName=ppp1 addressingTypeProtocol=3\n"
     "> row QrnWanServiceStatus 2 interfaceName=nas0_9 addressingTypeProtocol=5\n"
     "> row QrnWanServiceStatus 3 interfaceName=ppp2 addressingTypeProtocol=1\n"
     "> row QrnWanServiceStatus 4 interfaceName=ppp3 addressingTypeProtocol=1 "
     "connectionStatus=1\n"
     "> row QrnWanServiceStatus 5 interfaceName=ppp4 addressingTypeProtocol=13\n"
     "> get QrnWanServiceStatus 1\nresult 0\n"
     "  EntityID = 0x0001\n  connectionType = \"\"\n  interfaceName = \"ppp1\"\n"
     "  addressingTypeProtocol = 3\n  connectionStatus = 2\n  vlanId = 0\n  priority = 0\n"
     "  wanCreationMode = 0\n  lanWlanGroup = 0\n  ipAddress = 0\n  subnetMask = 0\n"
     "  gateWay = 0\n  primaryDns = 0\n  secondaryDns = 0\n  errorCode = 0\n"
     "  srviceUptime = \"up \"\n  lanConfig = 0\n"
     "> get QrnWanServiceStatus 2\nresult 0\n"
     "  EntityID = 0x0002\n  connectionType = \"\"\n  interfaceName = \"nas0_9\"\n"
     "  addressingTypeProtocol = 5\n  connectionStatus = 2\n  vlanId = 0\n  priority = 0\n"
     "  wanCreationMode = 0\n  lanWlanGroup = 0\n  ipAddress = 0\n  subnetMask = 0\n"
     "  gateWay = 0\n  primaryDns = 0\n  secondaryDns = 0\n  errorCode = 0\n"
     "  srviceUptime = \"up \"\n  lanConfig = 0\n"
     "> get QrnWanServiceStatus 3\nresult 0\n"
     "  EntityID = 0x0003\n  connectionType = \"\"\n  interfaceName = \"ppp2\"\n"
     "  addressingTypeProtocol = 1\n  connectionStatus = 3\n  vlanId = 0\n  priority = 0\n"
     "  wanCreationMode = 0\n  lanWlanGroup = 0\n  ipAddress = 0\n  subnetMask = 0\n"
     "  gateWay = 0\n  primaryDns = 0\n  secondaryDns = 0\n  errorCode = 0\n"
     "  srviceUptime = \"down \"\n  lanConfig = 0\n"
     "> get QrnWanServiceStatus 4\nresult 0\n"
     "  EntityID = 0x0004\n  connectionType = \"\"\n  interfaceName = \"ppp3\"\n"
     "  addressingTypeProtocol = 1\n  connectionStatus = 1\n  vlanId = 0\n  priority = 0\n"
     "  wanCreationMode = 0\n  lanWlanGroup = 0\n  ipAddress = 0\n  subnetMask = 0\n"
     "  gateWay = 0\n  primaryDns = 0\n  secondaryDns = 0\n  errorCode = 0\n"
     "  srviceUptime = \"down \"\n  lanConfig = 0\n"
     "> get QrnWanServiceStatus 5\nresult 0\n"
     "  EntityID = 0x0005\n  connectionType = \"\"\n  interfaceName = \"ppp4\"\n"
     "  addressingTypeProtocol = 13\n  connectionStatus = 0\n  vlanId = 0\n  priority = 0\n"
     "  wanCreationMode = 0\n  lanWlanGroup = 0\n  ipAddress = 0\n  subnetMask = 0\n"
     "  gateWay = 0\n  primaryDns = 0\n  secondaryDns = 0\n  errorCode = 0\n"
     "  srviceUptime = \"down \"\n  lanConfig = 0\n",
     "",
     {},
     {{"/tmp/if_ppp1", "\n 1\n"}, {"/tmp/MERgw.ppp2", ""}, {"/tmp/if_ppp4", "0\n"}}},
    // The dump shows the live state and the framework's uptime, refreshed on a copy: the
    // stored row keeps its values and no change is reported for it.
    {"DumpRefreshesACopy",
     "uptime 00:12:30\nrow QrnWanServiceStatus 1 interfaceName=ppp1 addressingTypeProtocol=3 "
     "ipAddress=0xC0A80102\ndump QrnWanServiceStatus 1\njournal off\nshow QrnWanServiceStatus\n",
     R"(> uptime 00:12:30
> row QrnWanServiceStatus 1 interfaceName=ppp1 addressingTypeProtocol=3 ipAddress=0xC0A80102
> dump QrnWanServiceStatus 1
| QrnGetPppoeWanUptime(0x0001) = 0 ("00:12:30")
QrnWanServiceStatus
EntityID               : 0x01
connectionType         : 
interfaceName          : ppp1
addressingTypeProtocol : 0x3
connectionStatus       : 2
vlanId                 : 0
priority               : 0
wanCreationMode        : 0
lanWlanGroup           : 0x00
ipAddress              : -1062731518
ipAddress              : 192.168.1.2
subnetMask             : 0
subnetMask             : 0.0.0.0
gateWay                : 0
gateWay                : 0.0.0.0
primaryDns             : 0
primaryDns             : 0.0.0.0
secondaryDns           : 0
secondaryDns           : 0.0.0.0
errorCode              : 0
srviceUptime           : 00:12:30
lanConfig              : 0
result 0
> journal off
> show QrnWanServiceStatus
QrnWanServiceStatus 0x0001
  EntityID = 0x0001
  connectionType = ""
  interfaceName = "ppp1"
  addressingTypeProtocol = 3
  connectionStatus = 0
  vlanId = 0
  priority = 0
  wanCreationMode = 0
  lanWlanGroup = 0
  ipAddress = 3232235778
  subnetMask = 0
  gateWay = 0
  primaryDns = 0
  secondaryDns = 0
  errorCode = 0
  srviceUptime = ""
  lanConfig = 0
)",
     "",
     {},
     {{"/tmp/if_ppp1", "1\n"}}},
    {"OtherOperationsOnlyTrace",
     "row QrnWanServiceStatus 1\nlevel 4\nset QrnWanServiceStatus 1 priority=1\n"
     "op QrnWanServiceStatus 1 7\n",
     R"(> row QrnWanServiceStatus 1
> level 4
> set QrnWanServiceStatus 1 priority=1
Start QrnWanServiceStatusDrvCfg...
QrnWanServiceStatus --> SET
result 0
> op QrnWanServiceStatus 1 7
Start QrnWanServiceStatusDrvCfg...
result 1
)",
     ""},
};

// Every element of the table runs as a test of its own, so one wrong case does not hide the
// others. In SearchEndsOrIsNotMade entries 0 and 1 both carry id 3, but only entry 1 has an index:
// a search that went on after the failed read would name the interface nas0_1, so the expected
// empty name proves that it stops. Row 2 keeps nas0_4 and row 3 has wanCreationMode 0, which is
// why no line about ATM_VC_TBL may appear under their "get" commands.
class WanServiceStatus : public ::testing::TestWithParam<ToolCase> {};

// StateFromTheMarkerFiles covers one rule per row. Row 1 reads "\n 1\n" as 1 despite the blank
// space before it and becomes 2 with uptime "up ". Row 2 is type 5 and becomes 2 with no file at
// all. Row 3 goes from 0 to 3 because of MERgw.ppp2, yet its uptime stays "down ". Row 4 has no
// marker and keeps its stored 1. Row 5 finds 0 in its file and stays at 0. "journal off" removes
// the lines that begin with "| ", which the other cases use to check the calls and their order.
TEST_P(WanServiceStatus, RefreshesTheStatusAsSpecified) {
    omci_test::expectCase({"mib_QrnWanServiceStatus"}, GetParam());
}

// GoogleTest builds the full test name from "Cases", the fixture, the test and the suffix that
// toolCaseName returns. It accepts only suffixes of letters, digits and underscores, and no two
// may be equal, so keep to that when naming a new case. ValuesIn takes the whole array, which
// means that a case added to the table runs without any change here. Without this instantiation
// the TEST_P above would have no values to run with.
INSTANTIATE_TEST_SUITE_P(Cases, WanServiceStatus, ::testing::ValuesIn(kWanServiceStatusCases),
                         omci_test::toolCaseName);

}  // namespace
