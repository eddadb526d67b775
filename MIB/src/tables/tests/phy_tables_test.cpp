// 802.11 PHY tables through the host: channel width and channel per radio, the framework's
// PHY mirror rows, the pending restart and the remote-configuration gate.
#include <gtest/gtest.h>

#include "tool_fakes.h"

namespace {

using omci_test::ToolCase;

// Each row holds a case name, the host script, the expected output and the expected mib commands
// in order. Entity 6 reaches radio 2, entity 1 radio 1, and entity 11 neither. The mirror row
// keeps the width code, not the MHz: setting 40 writes WLAN1_CHANNELWIDTH 1 and shows
// dot11CurChannel 1 for radio 2. A request that changes a setting while a restart is pending still
// commits once. Scripts therefore clear wifi_key_restart before a request that should run no
// command; otherwise the pending flag alone would cause a commit, as the dwell time case shows.
const ToolCase kPhyTablesCases[] = {
    // 40 MHz is width 1, 20 MHz width 0, any other width 2; a width of 0 changes nothing.
    // Each commit asks for a wireless restart, which a later request commits again until
    // the framework has restarted (the flag cleared here).
    {"ChannelWidthOfTheSecondRadio",
     "global remote_conf 1\nrow Qrn80211PhyFhssDsssIrTables 6\n"
     "set Qrn80211PhyFhssDsssIrTables 6 dot11CurChannel=40\nphy\n"
     "set Qrn80211PhyFhssDsssIrTables 6 dot11CurChannel=20\n"
     "set Qrn80211PhyFhssDsssIrTables 6 dot11CurChannel=80\nglobal wifi_key_restart 0\n"
     "set Qrn80211PhyFhssDsssIrTables 6 dot11CurChannel=0\nphy\nglobals\n",
     R"(> global remote_conf 1
> row Qrn80211PhyFhssDsssIrTables 6
> set Qrn80211PhyFhssDsssIrTables 6 dot11CurChannel=40
result 0
> phy
phy radio 1: dot11CurrentChannelNumber 0, dot11CurChannel 0
phy radio 2: dot11CurrentChannelNumber 0, dot11CurChannel 1
> set Qrn80211PhyFhssDsssIrTables 6 dot11CurChannel=20
result 0
> set Qrn80211PhyFhssDsssIrTables 6 dot11CurChannel=80
result 0
> global wifi_key_restart 0
> set Qrn80211PhyFhssDsssIrTables 6 dot11CurChannel=0
result 0
> phy
phy radio 1: dot11CurrentChannelNumber 0, dot11CurChannel 0
phy radio 2: dot11CurrentChannelNumber 0, dot11CurChannel 2
> globals
globals: gUsrLogLevel 0, remote_conf 1, wifi_restart 1, wifi_key_restart 0, devSerialNum "", platformId 0, fePortNum 0, gePortNum 0, voiceVendorFlag 0
)",
     R"(mib set WLAN1_CHANNELWIDTH 1
mib commit cs now
mib set WLAN1_CHANNELWIDTH 0
mib commit cs now
mib set WLAN1_CHANNELWIDTH 2
mib commit cs now
)"},
    // Channel 0 is automatic channel choice.
    {"ChannelOfTheFirstRadio",
     "global remote_conf 1\nrow Qrn80211PhyFhssDsssIrTables 1 dot11CurrentChannelNumber=11\n"
     "set Qrn80211PhyFhssDsssIrTables 1 dot11CurrentChannelNumber=0\nphy\n"
     "set Qrn80211PhyFhssDsssIrTables 1 dot11CurrentChannelNumber=6\nphy\n",
     R"(> global remote_conf 1
> row Qrn80211PhyFhssDsssIrTables 1 dot11CurrentChannelNumber=11
> set Qrn80211PhyFhssDsssIrTables 1 dot11CurrentChannelNumber=0
result 0
> phy
phy radio 1: dot11CurrentChannelNumber 0, dot11CurChannel 0
phy radio 2: dot11CurrentChannelNumber 0, dot11CurChannel 0
> set Qrn80211PhyFhssDsssIrTables 1 dot11CurrentChannelNumber=6
result 0
> phy
phy radio 1: dot11CurrentChannelNumber 6, dot11CurChannel 0
phy radio 2: dot11CurrentChannelNumber 0, dot11CurChannel 0
)",
     R"(mib set AUTO_CHANNEL 1
mib commit cs now
mib set AUTO_CHANNEL 0
mib set CHANNEL 6
mib commit cs now
)"},
    // SSID index 10 has no radio: only the commits. An unchanged value does nothing.
    {"IndexTenOnlyCommits",
     "global remote_conf 1\nrow Qrn80211PhyFhssDsssIrTables 11 dot11CurChannel=20\n"
     "set Qrn80211PhyFhssDsssIrTables 11 dot11CurrentChannelNumber=3\nglobal wifi_key_restart 0\n"
     "set Qrn80211PhyFhssDsssIrTables 11 dot11CurChannel=40\nglobal wifi_key_restart 0\n"
     "set Qrn80211PhyFhssDsssIrTables 11 dot11CurChannel=40\nphy\n",
     R"(> global remote_conf 1
> row Qrn80211PhyFhssDsssIrTables 11 dot11CurChannel=20
> set Qrn80211PhyFhssDsssIrTables 11 dot11CurrentChannelNumber=3
result 0
> global wifi_key_restart 0
> set Qrn80211PhyFhssDsssIrTables 11 dot11CurChannel=40
result 0
> global wifi_key_restart 0
> set Qrn80211PhyFhssDsssIrTables 11 dot11CurChannel=40
result 0
> phy
phy radio 1: dot11CurrentChannelNumber 0, dot11CurChannel 0
phy radio 2: dot11CurrentChannelNumber 0, dot11CurChannel 0
)",
     R"(mib commit cs now
mib commit cs now
)"},
    {"PendingRestartIsCommitted",
     "global remote_conf 1\nglobal wifi_key_restart 1\nrow Qrn80211PhyFhssDsssIrTables 1\n"
     "level 3\nset Qrn80211PhyFhssDsssIrTables 1 dot11CurDwellTime=5\nglobals\n",
     R"(> global remote_conf 1
> global wifi_key_restart 1
> row Qrn80211PhyFhssDsssIrTables 1
> level 3
> set Qrn80211PhyFhssDsssIrTables 1 dot11CurDwellTime=5
Command mib commit cs now
result 0
> globals
globals: gUsrLogLevel 3, remote_conf 1, wifi_restart 1, wifi_key_restart 1, devSerialNum "", platformId 0, fePortNum 0, gePortNum 0, voiceVendorFlag 0
)",
     "mib commit cs now\n"},
    // This ME reports its gate at any level above 0.
    {"RemoteConfigurationOffIsReportedAboveLevelZero",
     "row Qrn80211PhyFhssDsssIrTables 1\nset Qrn80211PhyFhssDsssIrTables 1 dot11CurChannel=40\n"
     "level 1\nset Qrn80211PhyFhssDsssIrTables 1 dot11CurrentChannelNumber=6\n",
     R"(> row Qrn80211PhyFhssDsssIrTables 1
> set Qrn80211PhyFhssDsssIrTables 1 dot11CurChannel=40
result 0
> level 1
> set Qrn80211PhyFhssDsssIrTables 1 dot11CurrentChannelNumber=6
Qrn80211PhyFhssDsssIrTables :: remote_conf not enabled
result 0
)",
     ""},
    {"Dump",
     "row Qrn80211PhyFhssDsssIrTables 6 dot11CurChannel=40 dot11CcaWdCountMin=0xFFFFFFFF\n"
     "dump Qrn80211PhyFhssDsssIrTables 6\n",
     R"(> row Qrn80211PhyFhssDsssIrTables 6 dot11CurChannel=40 dot11CcaWdCountMin=0xFFFFFFFF
> dump Qrn80211PhyFhssDsssIrTables 6
Qrn80211PhyFhssDsssIrTables
EntityID: 0x06
dot11hopTime: 0
dot11CurrentChannelNumber: 0
dot11MaxDwellTime: 0
dot11CurDwellTime: 19
dot11CurSet: 0
dot11CurPattern: 0
dot11CurIndex: 0
dot11CurChannel: 40
dot11CCAModeSupported: 0
dot11CurrentCCAMode: 0
dot11EdThreshold: 0
dot11CcaWdTimerMax: 0
dot11CcaWdCountMax: 0
dot11CcaWdTimerMin: 0
dot11CcaWdCountMin: -1
result 0
)",
     ""},
};

// Has no members of its own: what a case needs, such as remote_conf, its rows and the log level,
// is set up by its script. A new case must therefore switch remote_conf on itself if it expects
// any mib command, because the gate is off by default.
class PhyTables : public ::testing::TestWithParam<ToolCase> {};

// Runs once for each row of the table, with GetParam giving the row. The output is matched with
// its echoed script lines, so a change to a script needs the same change in the expected text. An
// empty command text, as in the gate and dump cases, means that no mib command may run.
TEST_P(PhyTables, RunsTheSettingsAsSpecified) {
    // Only the PHY plug-in is named here, so the cases cannot use rows of other tables. The phy
    // and globals commands in the scripts show state kept outside this table's rows, which is how
    // the mirror and the restart flags are checked.
    omci_test::expectCase({"mib_Qrn80211PhyFhssDsssIrTables"}, GetParam());
}

// ValuesIn takes the whole array, so a new row becomes a test with no change here. GoogleTest
// needs the names that toolCaseName returns to be unique and not empty, with no spaces or
// punctuation in them.
INSTANTIATE_TEST_SUITE_P(Cases, PhyTables, ::testing::ValuesIn(kPhyTablesCases),
                         omci_test::toolCaseName);

}  // namespace
