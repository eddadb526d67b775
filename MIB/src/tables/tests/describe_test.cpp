// The tables every plug-in registers, as the host's --describe lists them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omci_host_run.h"

namespace {

// Loads the listed plug-ins together in one host run and compares the whole listing with a golden
// file. A plug-in missing from this array is not covered, and a new one needs its entry here as
// well as its text in describe.txt.
const char* const kPlugins[] = {"mib_Qrn80211GenPurposeObj",
                                "mib_QrnUpsSystem",
                                "mib_QrnSoftVersion",
                                "mib_QrnWanInfData",
                                "mib_voice_ctp",
                                "mib_Qrn80211StanMgmtData1",
                                "mib_Qrn80211StanMgmtData2",
                                "mib_Qrn80211PhyFhssDsssIrTables",
                                "mib_QrnDot1XConfProf",
                                "mib_QrnWebAccessConfData",
                                "mib_QrnWanConfData",
                                "mib_QrnLanConfData",
                                "mib_QrnPoeControl",
                                "mib_QrnWanServiceStatus"};

// The golden listing is written from the attribute tables of the managed entities.
TEST(PluginTables, DescribeListsEveryTableAsSpecified) {
    std::vector<std::string> args{"--describe"};
    for (const char* name : kPlugins) args.push_back(omci_test::plugin(name));
    const omci_test::HostRun run = omci_test::runHost(args);
    // This check does not stop the test, so a failed run reports the host's error output and the
    // listing comparison as well.
    EXPECT_EQ(run.status, 0) << run.err;
    // The comparison is exact, so a changed name, length or access flag that the listing shows
    // must be changed in the golden file too.
    EXPECT_EQ(run.out, omci_test::readFile(std::string(OMCI_GOLDEN_DIR) + "/describe.txt"));
}

}  // namespace
