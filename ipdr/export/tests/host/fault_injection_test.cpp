// Runs that meet a full disk (ENOSPC) or a read-only file system (EROFS) at one of their file
// operations, each operation in turn (strace fails the call without making it): a run that
// rotates the control files, the first run of a new group, and a removal. A run that hit the
// fault either left its result whole, as a clean run would, or does not report success; and
// after the next clean run every listed document is there whole, nothing is listed twice, no
// control file or document outside the range is left, and a group is whole or not there.
#include <gtest/gtest.h>
#include <onu/testing/host_tools.h>
#include <onu/testing/temp_root.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "exporter_invariants.h"
#include "exporter_process.h"
#include "traced_runs.h"

namespace fs = std::filesystem;
using exporter_test::readFile;
using exporter_test::writeFile;

namespace {

class FaultInjection : public exporter_test::TracedRuns {
  protected:
    // What a collector sees: every entry below the capability folder but hidden ones (and
    // what is below them) and the lock file, with its mode and, for a file, its content.
    std::map<std::string, std::string> visible() const {
        std::map<std::string, std::string> seen;
        for (auto it = fs::recursive_directory_iterator(folder);
             it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = it->path().filename().string();
            if (name[0] == '.') {
                if (it->is_directory()) it.disable_recursion_pending();
                continue;
            }
            if (name == "Capability.xml.lock") continue;
            struct stat info {};
            ::lstat(it->path().c_str(), &info);
            char mode[16];
            std::snprintf(mode, sizeof mode, "%o ", static_cast<unsigned>(info.st_mode));
            seen[fs::relative(it->path(), folder).string()] =
                mode + (S_ISREG(info.st_mode) ? readFile(it->path()) : std::string());
        }
        return seen;
    }

    // The first entry in which two views differ, or "".
    static std::string firstDifference(const std::map<std::string, std::string>& a,
                                       const std::map<std::string, std::string>& b) {
        for (const auto& [name, seen] : a) {
            auto other = b.find(name);
            if (other == b.end()) return name + " is not in the clean run's result";
            if (other->second != seen) return name + " differs from the clean run's result";
        }
        for (const auto& [name, seen] : b) {
            if (!a.count(name)) return name + " is missing";
        }
        return "";
    }

    // Group g1 as 99 filings leave it: control files 0 to 8 closed, 9 holding nine documents,
    // so that the next document closes the tenth and the oldest goes.
    void makeFullGroup() {
        const fs::path group = folder / "g1";
        fs::create_directories(group / "report/CSV");
        writeFile(folder / "Capability.xml", exporter_test::capabilityText({"g1"}));
        for (int control = 0; control < 10; ++control) {
            std::string text = "Version 3\n";
            for (int n = control * 10; n < control * 10 + 10 && n < 99; ++n) {
                const fs::path doc = group / ("report/CSV/d" + std::to_string(n) + ".csv");
                writeFile(doc, "a,b\n1,2\n");
                text += doc.string() + "\n";
            }
            char name[32];
            std::snprintf(name, sizeof name, "g1-%06d.ctrl", control);
            writeFile(group / name, text + (control < 9 ? "Version 3\n" : ""));
        }
        writeFile(group / "g1-range-file", "000000-000009");
    }

    // Fails the run `args` at each file operation that a clean run of it makes, with ENOSPC
    // and EROFS in turn, from the saved tree. A run that ends with 0 leaves what the clean run
    // left; any other leaves what a collector relies on whole, and `after` (the next clean
    // runs and their checks) finds every group whole.
    void failEachOperation(const std::vector<std::string>& args,
                           const std::function<void()>& after) {
        strace = onu::testing::findTool("strace");
        save();
        const fs::path log = scratch / "strace.log";
        auto clean = traced(
            {"-o", log.string(), "-e", std::string("trace=") + exporter_test::kFileCalls}, args);
        ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
        const auto whole = visible();
        const std::vector<exporter_test::Operation> operations =
            exporter_test::fileOperations(readFile(log));
        ASSERT_GE(operations.size(), 5u) << readFile(log);
        int failed = 0;
        for (size_t i = 0; i < operations.size(); ++i) {
            const exporter_test::Operation& op = operations[i];
            const char* error = i % 2 == 0 ? "ENOSPC" : "EROFS";
            SCOPED_TRACE(std::string(error) + " at " + op.line);
            restore();
            auto hit = traced(
                {"-o", "/dev/null", "-e", "trace=" + op.call, "-e",
                 "inject=" + op.call + ":error=" + error + ":when=" + std::to_string(op.ordinal)},
                args);
            if (hit.status == 0) {
                ASSERT_EQ(firstDifference(visible(), whole), "")
                    << "a run reported success without its result";
            } else {
                ++failed;
                ASSERT_EQ(hit.status, 255) << hit.out << hit.err;
                ASSERT_EQ(collectorFault(false), "");
            }
            after();
            if (HasFailure()) return;
        }
        RecordProperty("operations", static_cast<int>(operations.size()));
        RecordProperty("failed_runs", failed);
    }
};

// The tenth document of the tenth control file closes it, and the oldest control file goes
// with its ten documents: ENOSPC at the rename of the oldest control file gave exit 0, moved
// the range on and left that control file and its documents outside the range for good.
TEST_F(FaultInjection, ARotatingRunThatFailsIsFinishedByTheNextRun) {
    ONU_NEED(onu::testing::missingTools({"strace"}));
    makeFullGroup();
    const fs::path group = folder / "g1";
    ASSERT_EQ(collectorFault(true), "");

    int next = 0;
    failEachOperation(filing("g1", "d99.csv"), [&] {
        auto clean = run(filing("g1", "next" + std::to_string(++next) + ".csv"));
        ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
        ASSERT_EQ(collectorFault(true), "");
        // The oldest control file went with its documents, whichever run finished it.
        ASSERT_FALSE(fs::exists(group / "g1-000000.ctrl"));
        ASSERT_FALSE(fs::exists(group / "report/CSV/d0.csv"));
    });
}

// A disk on which the oldest control file's documents cannot be removed run after run: each
// run still files its document and says that the rotation did not finish, and the first run
// that can finishes it.
TEST_F(FaultInjection, RunsFileTheirDocumentsWhileTheOldestCannotBeDeleted) {
    ONU_NEED(onu::testing::missingTools({"strace"}));
    strace = onu::testing::findTool("strace");
    makeFullGroup();
    const fs::path group = folder / "g1";
    // Every removal fails but the run's first, which takes the name of its private copy of
    // the capability file.
    const std::vector<std::string> readOnlyRemovals = {
        "-o", "/dev/null", "-e", "trace=unlinkat", "-e", "inject=unlinkat:error=EROFS:when=2+"};
    for (const char* doc : {"d99.csv", "d100.csv"}) {
        SCOPED_TRACE(doc);
        auto hit = traced(readOnlyRemovals, filing("g1", doc));
        EXPECT_EQ(hit.status, 255) << hit.out << hit.err;
        EXPECT_NE(hit.err.find("The rotation of the control files did not finish"),
                  std::string::npos)
            << hit.err;
        ASSERT_EQ(collectorFault(false), "");
        EXPECT_TRUE(fs::exists(group / "report/CSV" / doc));
    }
    EXPECT_EQ(readFile(group / "g1-000010.ctrl"),
              "Version 3\n" + (group / "report/CSV/d100.csv").string() + "\n");
    EXPECT_TRUE(fs::exists(group / "report/CSV/d0.csv"));

    auto clean = run(filing("g1", "d101.csv"));
    ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
    EXPECT_EQ(collectorFault(true), "");
    EXPECT_FALSE(fs::exists(group / "report/CSV/d0.csv"));
    EXPECT_EQ(readFile(group / "g1-range-file"), "000001-000010");
}

// The first run of a new group: ENOSPC at the control file's first line left a control file
// listing a document without its "Version 3" line, and at the capability file a group folder
// that the capability file did not name. A run leaves the group whole or nothing of it.
TEST_F(FaultInjection, ANewGroupsFirstRunLeavesTheGroupWholeOrNothingOfIt) {
    ONU_NEED(onu::testing::missingTools({"strace"}));
    ASSERT_EQ(run(filing("g2", "d1.csv")).status, 0);

    int next = 0;
    failEachOperation(filing("g1", "d1.csv"), [&] {
        const bool named = exporter_test::capabilityGroups(root.path()).count("g1") == 1;
        ASSERT_EQ(named, fs::exists(folder / "g1")) << "the group is named without its folder "
                                                       "or its folder is not named";
        auto clean = run(filing("g1", "next" + std::to_string(++next) + ".csv"));
        ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
        ASSERT_EQ(collectorFault(true), "");
        ASSERT_EQ(exporter_test::capabilityGroups(root.path()),
                  (std::set<std::string>{"g1", "g2"}));
    });
}

// A removal that meets the fault is finished by the next run, or (when it changed nothing)
// can be done again.
TEST_F(FaultInjection, ARemovalThatFailsIsFinishedOrCanBeDoneAgain) {
    ONU_NEED(onu::testing::missingTools({"strace"}));
    for (int n = 1; n <= 11; ++n)
        ASSERT_EQ(run(filing("g1", "d" + std::to_string(n) + ".csv")).status, 0);
    ASSERT_EQ(run(filing("g2", "d1.csv")).status, 0);

    int next = 0;
    failEachOperation({"-r", "g1"}, [&] {
        auto clean = run(filing("g2", "next" + std::to_string(++next) + ".csv"));
        ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
        ASSERT_EQ(collectorFault(true), "");
        if (exporter_test::capabilityGroups(root.path()).count("g1")) {
            auto again = run({"-r", "g1"});
            ASSERT_EQ(again.status, 0) << again.out << again.err;
        }
        ASSERT_EQ(exporter_test::capabilityGroups(root.path()), std::set<std::string>{"g2"});
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        ASSERT_EQ(names, (std::set<std::string>{"Capability.xml", "Capability.xml.lock", "g2"}));
    });
}

}  // namespace
