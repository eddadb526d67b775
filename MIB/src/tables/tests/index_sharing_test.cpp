// The table index variables are one per table for the whole process: a plug-in that reads
// another ME's index when it is called sees the index that ME was given, whatever the order
// in which the plug-ins were loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omci_host_run.h"

namespace {

// Loads the named plug-ins in the order given in one host run and returns what it printed. The
// script stays the same for both tests, so only the load order can change the indexes the probe
// prints.
std::string runInOrder(const std::vector<std::string>& plugins) {
    std::vector<std::string> paths;
    for (const std::string& plugin : plugins) {
        paths.push_back(plugin == "probe" ? std::string(OMCI_PROBE_PATH)
                                          : omci_test::plugin(plugin));
    }
    const omci_test::HostRun run = omci_test::runHost(
        paths, "journal off\nrow QrnUpsSystem 1 CuSn=CU-0001\nop IndexProbe 1 1\n");
    // A failed status does not stop the helper: the output is still returned, and the caller's
    // comparisons show how far the run got.
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

constexpr const char* kProbeWarning =
    "warning: mib_IndexProbe.so: IndexProbe is not in the framework's catalogue\n";

TEST(IndexSharing, ProbeLoadedLastSeesTheIndexesGivenBeforeIt) {
    const std::string out = runInOrder({"mib_QrnUpsSystem", "mib_voice_ctp", "probe"});
    // Indexes follow load order from 3, so the UPS table gets 3, the voice table 4 and the probe
    // 5.
    EXPECT_EQ(out,
              std::string("| MIB_InfoRegister(3, QrnUpsSystem) = 0\n"
                          "| MIB_RegisterCallback(QrnUpsSystem, 0, callback) = 0\n"
                          "load mib_QrnUpsSystem.so: mibTable_init(3) = 0, table QrnUpsSystem\n"
                          "| MIB_InfoRegister(4, VoIPVoiceCTP) = 0\n"
                          "| MIB_RegisterCallback(VoIPVoiceCTP, 0, null) = 0\n"
                          "load mib_voice_ctp.so: mibTable_init(4) = 0, table VoIPVoiceCTP\n"
                          "| MIB_InfoRegister(5, IndexProbe) = 0\n"
                          "| MIB_RegisterCallback(IndexProbe, 0, null) = 0\n"
                          "load mib_IndexProbe.so: mibTable_init(5) = 0, table IndexProbe\n") +
                  kProbeWarning +
                  "> journal off\n"
                  "> row QrnUpsSystem 1 CuSn=CU-0001\n"
                  "> op IndexProbe 1 1\n"
                  "probe: MIB_TABLE_QRNUPSSYSTEM_INDEX 3, MIB_TABLE_VOIPVOICECTP_INDEX 4\n"
                  "probe: UPS serial CU-0001\n"
                  "result 0\n");
}

TEST(IndexSharing, ProbeLoadedFirstSeesTheIndexesGivenAfterIt) {
    const std::string out = runInOrder({"probe", "mib_voice_ctp", "mib_QrnUpsSystem"});
    // Drops the load messages, which are checked one by one below. If the marker is absent, find
    // gives npos and substr throws std::out_of_range, which fails the test.
    const std::string script = out.substr(out.find("> journal off"));
    EXPECT_NE(out.find("load mib_IndexProbe.so: mibTable_init(3) = 0, table IndexProbe\n"
                       "warning: mib_IndexProbe.so: IndexProbe is not in the framework's "
                       "catalogue\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("load mib_voice_ctp.so: mibTable_init(4) = 0, table VoIPVoiceCTP\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("load mib_QrnUpsSystem.so: mibTable_init(5) = 0, table QrnUpsSystem\n"),
              std::string::npos)
        << out;
    // The probe was loaded before both tables, yet prints 5 and 4, so it reads the indexes when
    // the operation runs. The voice table gets 4 in both orders; the UPS index, 3 in one and 5 in
    // the other, tells them apart.
    EXPECT_EQ(script,
              "> journal off\n"
              "> row QrnUpsSystem 1 CuSn=CU-0001\n"
              "> op IndexProbe 1 1\n"
              "probe: MIB_TABLE_QRNUPSSYSTEM_INDEX 5, MIB_TABLE_VOIPVOICECTP_INDEX 4\n"
              "probe: UPS serial CU-0001\n"
              "result 0\n");
}

}  // namespace
