// Group removals killed at each file operation they make (strace stops the run just before
// the call): the next run finishes the removal, and what a collector reads stays whole.
#include <gtest/gtest.h>
#include <onu/testing/host_tools.h>
#include <onu/testing/temp_root.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "exporter_invariants.h"
#include "exporter_process.h"
#include "traced_runs.h"

namespace fs = std::filesystem;
using exporter_test::readFile;

namespace {

using exporter_test::fileOperations;
using exporter_test::kFileCalls;
using exporter_test::Operation;

using RemovalKill = exporter_test::TracedRuns;

TEST_F(RemovalKill, RemovalKilledAtAnyFileOperationIsFinishedByTheNextRun) {
    ONU_NEED(onu::testing::missingTools({"strace"}));
    strace = onu::testing::findTool("strace");
    // g1: eleven documents (a closed control file and an open one); g2: one.
    for (int n = 1; n <= 11; ++n) ASSERT_EQ(file("g1", "d" + std::to_string(n) + ".csv").status, 0);
    ASSERT_EQ(file("g2", "d1.csv").status, 0);
    ASSERT_EQ(exporter_test::groupInconsistency(root.path(), "g1"), "");
    save();

    // The operations of a whole removal, as strace sees them.
    const fs::path log = scratch / "strace.log";
    auto whole =
        traced({"-o", log.string(), "-e", std::string("trace=") + kFileCalls}, {"-r", "g1"});
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    const std::vector<Operation> operations = fileOperations(readFile(log));
    ASSERT_GE(operations.size(), 10u) << readFile(log);

    for (const Operation& op : operations) {
        SCOPED_TRACE("killed before " + op.line);
        restore();
        auto killed =
            traced({"-o", "/dev/null", "-e", "trace=" + op.call, "-e",
                    "inject=" + op.call + ":signal=KILL:when=" + std::to_string(op.ordinal)},
                   {"-r", "g1"});
        ASSERT_NE(killed.status, 0) << "the run was not stopped\n" << killed.out << killed.err;
        ASSERT_EQ(collectorFault(false), "");

        // The next run, for another group, finishes what the removal left.
        auto next = file("g2", "after.csv");
        ASSERT_EQ(next.status, 0) << next.out << next.err;
        ASSERT_EQ(collectorFault(true), "");
        if (exporter_test::capabilityGroups(root.path()).count("g1")) {
            // Stopped before anything was marked: the group is whole, and a removal works.
            ASSERT_EQ(exporter_test::groupInconsistency(root.path(), "g1"), "");
            auto again = exporter_test::runExporter({"-r", "g1"}, scratch);
            ASSERT_EQ(again.status, 0) << again.out << again.err;
        }
        EXPECT_EQ(exporter_test::capabilityGroups(root.path()), std::set<std::string>{"g2"});
        EXPECT_EQ(topEntries(),
                  (std::set<std::string>{"Capability.xml", "Capability.xml.lock", "g2"}));

        // A later export of the removed group starts from a clean group.
        auto fresh = file("g1", "new.csv");
        ASSERT_EQ(fresh.status, 0) << fresh.out << fresh.err;
        EXPECT_EQ(
            exporter_test::filesBelow(folder / "g1"),
            (std::vector<std::string>{"g1-000000.ctrl", "g1-range-file", "report/CSV/new.csv"}));
        EXPECT_EQ(readFile(folder / "g1/g1-000000.ctrl"),
                  "Version 3\n" + (folder / "g1/report/CSV/new.csv").string() + "\n");
        if (HasFailure()) return;
    }
    RecordProperty("operations", static_cast<int>(operations.size()));
}

// A removal that a stopped run left is finished by the next "-r" of the same group, which
// then ends with 0; "-r" of a group that was never there is an error.
TEST_F(RemovalKill, RepeatedRemovalOfAStoppedOneSucceeds) {
    ONU_NEED(onu::testing::missingTools({"strace"}));
    strace = onu::testing::findTool("strace");
    ASSERT_EQ(file("g1", "d1.csv").status, 0);
    // Stopped at the first sync, the mark's: the group folder is marked, the capability file
    // still lists the group.
    auto killed =
        traced({"-o", "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:signal=KILL:when=1"},
               {"-r", "g1"});
    ASSERT_NE(killed.status, 0);
    ASSERT_TRUE(fs::exists(folder / ".g1.removing"));
    ASSERT_EQ(exporter_test::capabilityGroups(root.path()), std::set<std::string>{"g1"});

    auto again = exporter_test::runExporter({"-r", "g1"}, scratch);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("Finished the removal of group g1"), std::string::npos);
    EXPECT_EQ(exporter_test::capabilityGroups(root.path()), std::set<std::string>{});
    EXPECT_FALSE(fs::exists(folder / ".g1.removing"));
    EXPECT_FALSE(fs::exists(folder / "g1"));

    auto unknown = exporter_test::runExporter({"-r", "g1"}, scratch);
    EXPECT_EQ(unknown.status, 255);
    EXPECT_NE(unknown.err.find("No subscription group g1 to remove"), std::string::npos);
}

}  // namespace
