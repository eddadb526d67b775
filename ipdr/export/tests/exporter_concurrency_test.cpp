// Exporter runs started at the same instant (the call manager starts one per finished call):
// they take turns, so no document, group or removal is lost and every file stays consistent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <onu/testing/emulator.h>
#include <onu/testing/scoped_env.h>
#include <onu/testing/temp_root.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "exporter_invariants.h"
#include "exporter_process.h"

namespace fs = std::filesystem;

namespace {

class ExporterConcurrency : public ::testing::Test {
  protected:
    void SetUp() override {
        exporter_test::skipLeakCheckInChildren();
        fs::create_directories(scratch);
        exporter_test::writeFile(input, "a,b\n1,2\n");
    }

    std::vector<std::string> fileArgs(const std::string& alias, const std::string& doc) const {
        return exporter_test::csvFilingArgs(alias, control, doc, input);
    }

    // Starts every command line at once and waits for all; their results in order.
    std::vector<exporter_test::RunResult> runAtOnce(
        const std::vector<std::vector<std::string>>& commands) {
        std::vector<pid_t> pids;
        for (size_t i = 0; i < commands.size(); ++i) {
            fs::path own = scratch / std::to_string(i);
            fs::create_directories(own);
            pids.push_back(exporter_test::startExporter(commands[i], own));
        }
        std::vector<exporter_test::RunResult> results;
        for (size_t i = 0; i < pids.size(); ++i) {
            results.push_back(exporter_test::finish(pids[i], scratch / std::to_string(i)));
        }
        return results;
    }

    onu::testing::TempRoot root;
    fs::path scratch = root / "scratch";
    fs::path input = scratch / "in.csv";
    std::string control = (root / "var/tmp/ipdr").string() + "/";
};

TEST_F(ExporterConcurrency, TenRunsAtOnceForOneGroupLoseNoDocument) {
    std::set<std::string> filed;
    for (int round = 0; round < 20; ++round) {
        std::vector<std::vector<std::string>> commands;
        for (int i = 0; i < 10; ++i) {
            std::string doc = "d" + std::to_string(round) + "-" + std::to_string(i) + ".csv";
            commands.push_back(fileArgs("g1", doc));
            filed.insert((root / "var/tmp/ipdr/g1/report/CSV" / doc).string());
        }
        auto results = runAtOnce(commands);
        for (const auto& r : results) ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_EQ(exporter_test::groupInconsistency(root.path(), "g1"), "") << "round " << round;
    }
    // 200 documents filled 20 control files; the ten newest are kept (the tenth not yet
    // begun), holding the 90 newest documents.
    EXPECT_EQ(exporter_test::readFile(root / "var/tmp/ipdr/g1/g1-range-file"), "000011-000020");
    size_t listed = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "var/tmp/ipdr/g1/report")) {
        if (!entry.is_regular_file()) continue;
        ++listed;
        EXPECT_TRUE(filed.count(entry.path().string())) << entry.path();
    }
    EXPECT_EQ(listed, 90u);
    EXPECT_EQ(exporter_test::capabilityGroups(root.path()), std::set<std::string>{"g1"});
}

TEST_F(ExporterConcurrency, FirstRunsOfNewGroupsAndRemovalsAtOnceKeepTheCapabilityFileTrue) {
    std::vector<std::string> previous;
    for (int i = 0; i < 5; ++i) {
        previous.push_back("old" + std::to_string(i));
        ASSERT_EQ(exporter_test::runExporter(fileArgs(previous.back(), "d.csv"), scratch).status,
                  0);
    }
    for (int round = 0; round < 3; ++round) {
        // Ten new groups filed for the first time while the groups of the round before are
        // removed.
        std::vector<std::vector<std::string>> commands;
        std::vector<std::string> added;
        for (int i = 0; i < 10; ++i) {
            added.push_back("r" + std::to_string(round) + "g" + std::to_string(i));
            commands.push_back(fileArgs(added.back(), "d.csv"));
            if (i < static_cast<int>(previous.size())) {
                commands.push_back({"-r", previous[i]});
            }
        }
        auto results = runAtOnce(commands);
        for (const auto& r : results) ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::set<std::string> expected(added.begin(), added.end());
        ASSERT_EQ(exporter_test::capabilityGroups(root.path()), expected) << "round " << round;
        ASSERT_EQ(exporter_test::groupFolders(root.path()), expected) << "round " << round;
        for (const std::string& alias : added) {
            ASSERT_EQ(exporter_test::groupInconsistency(root.path(), alias), "");
            EXPECT_EQ(
                exporter_test::readFile(root / "var/tmp/ipdr" / alias / (alias + "-000000.ctrl")),
                "Version 3\n" + (root / "var/tmp/ipdr" / alias / "report/CSV/d.csv").string() +
                    "\n");
        }
        previous = added;
    }
}

// A run that finds the lock held longer than its bound (here a short one) gives up with a
// message and files nothing, instead of queueing for ever behind a run that hangs; once
// the lock is free again runs go on as before.
TEST_F(ExporterConcurrency, ARunGivesUpWhenTheLockIsHeldLongerThanItsBound) {
    ASSERT_EQ(exporter_test::runExporter(fileArgs("g1", "d0.csv"), scratch).status, 0);
    const fs::path lockFile = root / "var/tmp/ipdr/Capability.xml.lock";
    const int holder = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const onu::testing::ScopedEnv shortWait("IPDR_LOCK_WAIT_MS", "300");
    ASSERT_STREQ(::getenv("IPDR_LOCK_WAIT_MS"), "300");
    const auto start = std::chrono::steady_clock::now();
    const auto refused =
        exporter_test::finishWithin(exporter_test::startExporter(fileArgs("g1", "d1.csv"), scratch),
                                    scratch, std::chrono::seconds(30));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(refused.status, 255) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("Gave up waiting for " + lockFile.string() + " after 300 ms"),
              std::string::npos)
        << refused.err;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(root / "var/tmp/ipdr/g1/report/CSV/d1.csv"));

    ::close(holder);
    ASSERT_EQ(exporter_test::runExporter(fileArgs("g1", "d2.csv"), scratch).status, 0);
    EXPECT_EQ(exporter_test::groupInconsistency(root.path(), "g1"), "");
}

// True when the process sleeps in its wait for the lock (between two tries), which it only
// does once a try found the lock held and its bound has not run out.
bool sleepsBetweenTries(pid_t pid) {
    std::istringstream call(exporter_test::readFile("/proc/" + std::to_string(pid) + "/syscall"));
    long number = -1;
    call >> number;
    return number == SYS_clock_nanosleep || number == SYS_nanosleep;
}

// A bound of about 9.2e12 ms or more overflowed the clock, and the run gave up at once; such a
// bound (past the largest wait the clock can count) is a wait for ever.
TEST_F(ExporterConcurrency, ABoundPastTheClocksRangeWaitsForTheLock) {
    // The emulator's processes sleep in the host's calls, numbered otherwise.
    if (onu::testing::underEmulator()) GTEST_SKIP() << "reads the host's call numbers";
    ASSERT_EQ(exporter_test::runExporter(fileArgs("g1", "d0.csv"), scratch).status, 0);
    const fs::path lockFile = root / "var/tmp/ipdr/Capability.xml.lock";
    const int holder = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    for (const char* bound : {"9300000000000", "99999999999999999999999"}) {
        SCOPED_TRACE(bound);
        const onu::testing::ScopedEnv longWait("IPDR_LOCK_WAIT_MS", bound);
        const pid_t pid = exporter_test::startExporter(fileArgs("g1", "d1.csv"), scratch);
        ASSERT_GT(pid, 0);
        // Either the run gives up (the fault) or it is seen waiting; the test's own timer is
        // far longer than either takes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool waiting = false;
        int wstatus = 0;
        pid_t ended = 0;
        while (!waiting && (ended = ::waitpid(pid, &wstatus, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            waiting = sleepsBetweenTries(pid);
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(waiting) << exporter_test::readFile(scratch / "stderr");
        if (ended == 0) ::kill(pid, SIGKILL);
        if (ended == 0) ::waitpid(pid, &wstatus, 0);
    }
    ::close(holder);
    ASSERT_EQ(exporter_test::runExporter(fileArgs("g1", "d2.csv"), scratch).status, 0);
    EXPECT_EQ(exporter_test::groupInconsistency(root.path(), "g1"), "");
}

}  // namespace
