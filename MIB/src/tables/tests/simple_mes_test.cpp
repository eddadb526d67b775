// The plug-ins that leave their rows to the framework (802.11 general purpose object,
// software version, WAN interface data) through the host: traces, results, dumps and the
// software version's change reports.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "script_case.h"

namespace {

using omci_test::ScriptCase;

struct TraceOnlyMe {
    const char* plugin;
    const char* me;
    const char* rowLines;  // what a Get of the default row with entity id 1 answers
};

const TraceOnlyMe kTraceOnlyMes[] = {
    {"mib_Qrn80211GenPurposeObj", "Qrn80211GenPurposeObj",
     "  EntityID = 0x0001\n  objectType = 0\n  PPTP80211Ptr = 0x0000\n  wepKeyMapAddr = \"0\"\n"
     "  WEPKeyMapWEPOn = 0\n  WEPKeyMapValue = \"0\"\n  macAddress = \"0\"\n"
     "  regionSupport = 0x10\n  supportedTxAntenna = 2\n  supportedRxAntenna = 2\n"
     "  diversitySelectionRx = 0\n"},
    {"mib_QrnSoftVersion", "QrnSoftVersion",
     "  EntityId = 0x0001\n  Version = \"QuorvanDefault\"\n"},
    {"mib_QrnWanInfData", "QrnWanInfData", "  EntityId = 0x0001\n  availableInterfaceList = 0\n"},
};

void PrintTo(const TraceOnlyMe& me, std::ostream* os) {
    *os << me.me;
}

class TraceOnly : public ::testing::TestWithParam<TraceOnlyMe> {};

// Every request is traced above level 3 and answered 0 without a single framework call;
// any other operation code gets only the start line and 1. A new row reads the defaults.
TEST_P(TraceOnly, TracesEveryRequestAndConfiguresNothing) {
    const std::string me = GetParam().me;
    const std::string start = "Start " + me + "DrvCfg...\n";
    const std::string script = "row " + me + " 1\nlevel 4\nset " + me + " 1\nop " + me +
                               " 1 2\ndelete " + me + " 1\ncreate " + me + " 1\nget " + me + " 1\n";
    const std::string expected = "> row " + me + " 1\n> level 4\n> set " + me + " 1\n" + start +
                                 me + " --> SET\nresult 0\n> op " + me + " 1 2\n" + start +
                                 "result 1\n> delete " + me + " 1\n" + start + me +
                                 " --> DEL\nresult 0\n> create " + me + " 1\n" + start + me +
                                 " --> ADD\nresult 0\n> get " + me + " 1\n" + start + me +
                                 " --> GET\nresult 0\n" + GetParam().rowLines;
    EXPECT_EQ(omci_test::runScript({GetParam().plugin}, script), expected);
}

INSTANTIATE_TEST_SUITE_P(Mes, TraceOnly, ::testing::ValuesIn(kTraceOnlyMes),
                         [](const auto& info) { return std::string(info.param.me); });

const ScriptCase kSimpleMesCases[] = {
    {"GenPurposeObjSetOfMacAddressRunsNothing",
     "row Qrn80211GenPurposeObj 1\nset Qrn80211GenPurposeObj 1 macAddress=hex:001a2b3c4d5e\n",
     R"(> row Qrn80211GenPurposeObj 1
> set Qrn80211GenPurposeObj 1 macAddress=hex:001a2b3c4d5e
result 0
)"},
    // The key value is a secret: whatever it holds, the dump shows the mask.
    {"GenPurposeObjDumpMasksTheKeyValue",
     "row Qrn80211GenPurposeObj 2 WEPKeyMapValue=hex:736563726574 "
     "macAddress=hex:001a2b3c4d5e00 PPTP80211Ptr=0x1234\ndump Qrn80211GenPurposeObj 2\n",
     R"(> row Qrn80211GenPurposeObj 2 WEPKeyMapValue=hex:736563726574 macAddress=hex:001a2b3c4d5e00 PPTP80211Ptr=0x1234
> dump Qrn80211GenPurposeObj 2
Qrn80211GenPurposeObj
EntityID: 0x02
objectType: 0
PPTP80211Ptr: 0x1234
wepKeyMapAddr: 0x300000000000
WEPKeyMapWEPOn: 0
WEPKeyMapValue: ********
macAddress: 0x001a2b3c4d5e
regionSupport: 0x10
supportedTxAntenna: 2
supportedRxAntenna: 2
diversitySelectionRx: 0
result 0
)"},
    {"WanInfDataDump", "row QrnWanInfData 3 availableInterfaceList=0x0f\ndump QrnWanInfData 3\n",
     R"(> row QrnWanInfData 3 availableInterfaceList=0x0f
> dump QrnWanInfData 3
QrnWanInfData
EntityId: 0x03
availableInterfaceList: 0x0f
result 0
)"},
    {"SoftVersionDumpIsTheFrameworksDefault", "row QrnSoftVersion 0\ndump QrnSoftVersion 0\n",
     R"(> row QrnSoftVersion 0
> dump QrnSoftVersion 0
| omci_mib_oper_dump_default_handler(QrnSoftVersion) = 0
QrnSoftVersion
EntityId: 0x0000
Version: "QuorvanDefault"
result 0
)"},
    // The version carries no AVC flag: a change reaches the callback, and while the circuit
    // pack suppresses notifications it comes back empty.
    {"SoftVersionChangeIsDroppedWhileSuppressed",
     "row QrnSoftVersion 0\nupdate QrnSoftVersion 0 Version=V1.2\nsuppress on\n"
     "update QrnSoftVersion 0 Version=V1.3\n",
     R"(> row QrnSoftVersion 0
> update QrnSoftVersion 0 Version=V1.2
| omci_is_notify_suppressed_by_circuitpack(255) = 0 (not suppressed)
avc callback {2} -> {2} = 0
> suppress on
> update QrnSoftVersion 0 Version=V1.3
| omci_is_notify_suppressed_by_circuitpack(255) = 0 (suppressed)
| MIB_ClearAttrSet() = 0
avc callback {2} -> {} = 0
)"},
};

class SimpleMes : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(SimpleMes, BehavesAsSpecified) {
    EXPECT_EQ(omci_test::runScript(
                  {"mib_Qrn80211GenPurposeObj", "mib_QrnSoftVersion", "mib_QrnWanInfData"},
                  GetParam().script),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimpleMes, ::testing::ValuesIn(kSimpleMesCases),
                         omci_test::caseName);

}  // namespace
