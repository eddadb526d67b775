// Runs of the exporter killed at random instants: what a collector can pull must stay
// consistent whatever the moment of the kill.
#include <gtest/gtest.h>
#include <onu/testing/temp_root.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>

#include "exporter_invariants.h"
#include "exporter_process.h"
#include "ipdr/export/capability.h"

namespace fs = std::filesystem;
using exporter_test::readFile;

namespace {

// Checks everything a collector reads; returns a description of the first fault.
std::string inconsistency(const fs::path& root) {
    const fs::path capability = root / "var/tmp/ipdr/Capability.xml";
    if (fs::exists(capability)) {
        CapabilityParseState state;
        int parsed = ipdr::ftp::parseCapabilityText(readFile(capability), &state);
        int valid = validateSubsGroupList(state.groups);
        bool one = state.groups && !state.groups->next && *state.groups->groupId == "g1";
        freeSubscriptionGroupList(state.groups);
        if (parsed != 0 || valid != 0 || !one) return "capability file: " + readFile(capability);
    }
    const fs::path group = root / "var/tmp/ipdr/g1";
    if (!fs::exists(group)) return "";
    const fs::path range = group / "g1-range-file";
    if (fs::exists(range)) {
        static const std::regex rangeText("[0-9]{6}-[0-9]{6}\n?");
        if (!std::regex_match(readFile(range), rangeText)) return "range: " + readFile(range);
    }
    int controlFiles = 0;
    for (const auto& entry : fs::directory_iterator(group)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".ctrl" || name[0] == '.') continue;
        ++controlFiles;
        std::string text = readFile(entry.path());
        if (text.rfind("Version 3\n", 0) != 0) return name + ": " + text;
        size_t start = 0;
        int documents = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) return name + " has a broken last line: " + text;
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line == "Version 3") continue;
            ++documents;
            if (!fs::exists(line)) return name + " lists the missing " + line;
        }
        if (documents > 10) return name + " holds more than ten documents";
    }
    if (controlFiles > 11) return "too many control files";
    return "";
}

// Temporary files outside the group folders: the capability file's and the run's working
// copies ("." names), and the UUID generator's "<name>.<pid>.tmp".
std::string leftovers(const fs::path& root) {
    for (const char* folder : {"var/tmp/ipdr", "tmp/ipdr"}) {
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            const std::string name = entry.path().filename().string();
            if (name[0] == '.' || name.find(".tmp") != std::string::npos) {
                return entry.path().string();
            }
        }
    }
    return "";
}

TEST(ExporterCrash, RunsKilledAtRandomInstantsLeaveConsistentFiles) {
    onu::testing::TempRoot root;
    exporter_test::skipLeakCheckInChildren();
    const fs::path scratch = root / "scratch";
    fs::create_directories(scratch);
    const fs::path input = scratch / "in.csv";
    exporter_test::writeFile(input, "a,b,c\n1,2,3\n");
    const std::string control = (root / "var/tmp/ipdr").string() + "/";
    auto args = [&](int n) {
        return exporter_test::csvFilingArgs("g1", control, "d" + std::to_string(n) + ".csv", input);
    };

    // How long one whole run takes here sets the range of the kill delays.
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(exporter_test::runExporter(args(0), scratch).status, 0);
    auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);

    std::mt19937 random(20261216);
    std::uniform_int_distribution<int64_t> delay(0, runTime.count() * 5 / 4);
    int completed = 0;
    for (int n = 1; n <= 200; ++n) {
        pid_t pid = exporter_test::startExporter(args(n), scratch);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(pid, SIGKILL);
        if (exporter_test::finish(pid, scratch).status == 0) ++completed;
        std::string fault = inconsistency(root.path());
        ASSERT_EQ(fault, "") << "after kill " << n;
        ASSERT_EQ(exporter_test::groupInconsistency(root.path(), "g1", false), "")
            << "after kill " << n;
    }
    auto last = exporter_test::runExporter(args(201), scratch);
    EXPECT_EQ(last.status, 0) << last.out << last.err;
    EXPECT_EQ(inconsistency(root.path()), "");
    // The run after the kills cleared what they left: no temporary file, no unlisted document.
    EXPECT_EQ(exporter_test::groupInconsistency(root.path(), "g1"), "");
    EXPECT_EQ(leftovers(root.path()), "");
    EXPECT_TRUE(exporter_test::xmllintAccepts(root / "var/tmp/ipdr/Capability.xml"));
    // The last document is listed by exactly one control file (the current one, or the
    // one that this run filled and closed).
    int listing = 0;
    for (const auto& entry : fs::directory_iterator(root / "var/tmp/ipdr/g1")) {
        if (entry.path().extension() != ".ctrl") continue;
        if (readFile(entry.path()).find("/report/CSV/d201.csv\n") != std::string::npos) {
            ++listing;
        }
    }
    EXPECT_EQ(listing, 1);
    RecordProperty("completed_runs", completed);
}

// A run stopped after it deleted the oldest control file but before the range file's first
// number moved on leaves the range naming a file that is gone; the next run finishes that
// step before it files anything.
TEST(ExporterCrash, RangeLeftNamingADeletedControlFileIsMendedByTheNextRun) {
    onu::testing::TempRoot root;
    exporter_test::skipLeakCheckInChildren();
    const fs::path scratch = root / "scratch";
    fs::create_directories(scratch);
    const fs::path input = scratch / "in.csv";
    exporter_test::writeFile(input, "a,b,c\n1,2,3\n");
    const std::string control = (root / "var/tmp/ipdr").string() + "/";
    auto args = [&](const std::string& name) {
        return exporter_test::csvFilingArgs("g1", control, name, input);
    };
    ASSERT_EQ(exporter_test::runExporter(args("first.csv"), scratch).status, 0);
    const fs::path group = root / "var/tmp/ipdr/g1";
    const std::string listed = readFile(group / "g1-000000.ctrl");
    const std::string firstLine = listed.substr(listed.find('\n') + 1);
    const fs::path firstDocument = firstLine.substr(0, firstLine.find('\n'));
    ASSERT_TRUE(fs::exists(firstDocument)) << listed;

    // Control files 1 to 9 closed with ten documents each, 10 being filled; 0 was deleted.
    fs::remove(firstDocument);
    fs::remove(group / "g1-000000.ctrl");
    for (int n = 1; n <= 10; ++n) {
        std::string text = "Version 3\n";
        for (int i = 0; i < (n < 10 ? 10 : 3); ++i) {
            const fs::path document =
                firstDocument.parent_path() / ("d" + std::to_string(n * 10 + i) + ".csv");
            exporter_test::writeFile(document, "x");
            text += document.string() + "\n";
        }
        char name[32];
        std::snprintf(name, sizeof name, "g1-%06d.ctrl", n);
        exporter_test::writeFile(group / name, text + (n < 10 ? "Version 3\n" : ""));
    }
    exporter_test::writeFile(group / "g1-range-file", "000000-000010");
    ASSERT_NE(exporter_test::groupInconsistency(root.path(), "g1"), "");

    auto next = exporter_test::runExporter(args("next.csv"), scratch);
    ASSERT_EQ(next.status, 0) << next.out << next.err;
    EXPECT_EQ(readFile(group / "g1-range-file").substr(0, 13), "000001-000010");
    EXPECT_EQ(exporter_test::groupInconsistency(root.path(), "g1"), "");
    EXPECT_NE(readFile(group / "g1-000010.ctrl").find("/report/CSV/next.csv\n"), std::string::npos);
}

// Kills while large XDR documents are written (and their control files rotated): what a
// collector reads stays consistent, and the next complete run leaves no temporary file and
// no document that no control file lists.
TEST(ExporterCrash, KillsDuringLargeXdrWritesLeaveNothingUnlisted) {
    onu::testing::TempRoot root;
    exporter_test::skipLeakCheckInChildren();
    const fs::path scratch = root / "scratch";
    fs::create_directories(scratch);
    const std::string sample =
        readFile(std::string(ONU_SOURCE_DIR) + "/samples/ipdr/input/voip-calls.csv");
    const size_t firstRecord = sample.find('\n', sample.find('\n', sample.find('\n') + 1) + 1) + 1;
    std::string text = std::string(ONU_SOURCE_DIR) + "/samples/ipdr/schemas/VoIP3.5-A.0.xsd\n" +
                       sample.substr(sample.find('\n') + 1, firstRecord - sample.find('\n') - 1);
    for (int i = 0; i < 70; ++i) text += sample.substr(firstRecord);
    const fs::path input = scratch / "large.csv";
    exporter_test::writeFile(input, text);
    const std::string control = (root / "var/tmp/ipdr").string() + "/";
    auto args = [&](int n) {
        return std::vector<std::string>{
            "-a", "g1", "-c", control, "-d", "/report/XDR/d" + std::to_string(n) + ".xdr",
            "-e", "0",  "-f", "x",     "-i", input.string()};
    };

    auto started = std::chrono::steady_clock::now();
    auto first = exporter_test::runExporter(args(0), scratch);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    ASSERT_GT(fs::file_size(root / "var/tmp/ipdr/g1/report/XDR/d0.xdr"), 50000u);

    std::mt19937 random(20261217);
    std::uniform_int_distribution<int64_t> delay(0, runTime.count() * 5 / 4);
    int completed = 0;
    // 24 kills, fewer in a slow build once 20 s have gone (at least 8).
    const auto budget = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int kills = 0;
    for (int n = 1; n <= 24 && (n <= 8 || std::chrono::steady_clock::now() < budget); ++n) {
        ++kills;
        pid_t pid = exporter_test::startExporter(args(n), scratch);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(pid, SIGKILL);
        if (exporter_test::finish(pid, scratch).status == 0) ++completed;
        ASSERT_EQ(exporter_test::groupInconsistency(root.path(), "g1", false), "")
            << "after kill " << n;
    }
    auto last = exporter_test::runExporter(args(kills + 1), scratch);
    EXPECT_EQ(last.status, 0) << last.out << last.err;
    EXPECT_EQ(exporter_test::groupInconsistency(root.path(), "g1"), "");
    EXPECT_EQ(leftovers(root.path()), "");
    RecordProperty("kills", kills);
    RecordProperty("completed_runs", completed);
}

}  // namespace
