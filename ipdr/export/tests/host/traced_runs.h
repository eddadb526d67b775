// Test support for runs of the exporter stopped or failed at each of their file operations in
// turn: the operations of a run as strace sees them, and a unit's root whose tree each case
// starts from.
#pragma once

#include <gtest/gtest.h>
#include <onu/testing/temp_root.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "exporter_invariants.h"
#include "exporter_process.h"

namespace exporter_test {

// The calls that change the file tree (an open only when it may write or create).
inline constexpr const char* kFileCalls =
    "openat,open,creat,write,pwrite64,ftruncate,fsync,fdatasync,rename,renameat,renameat2,"
    "unlink,unlinkat,mkdir,mkdirat,rmdir,link,linkat,symlink,symlinkat,chmod,fchmod,fchmodat";

// One file operation of a traced run: its call and its number among the run's calls of
// that name (strace counts injections per call name).
struct Operation {
    std::string call;
    int ordinal = 0;
    std::string line;
};

// The file operations in a strace log, in order; reads, and writes to standard output and
// error, are left out.
inline std::vector<Operation> fileOperations(const std::string& log) {
    static const std::regex callLine(R"(^(?:\d+ +)?([a-z0-9_]+)\((.*)$)");
    std::map<std::string, int> counts;
    std::vector<Operation> operations;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        std::smatch m;
        if (!std::regex_match(line, m, callLine)) continue;
        const std::string call = m[1];
        const std::string args = m[2];
        const int ordinal = ++counts[call];
        if ((call == "openat" || call == "open") && args.find("O_WRONLY") == std::string::npos &&
            args.find("O_RDWR") == std::string::npos && args.find("O_CREAT") == std::string::npos) {
            continue;
        }
        if ((call == "write" || call == "pwrite64") &&
            (args.rfind("1,", 0) == 0 || args.rfind("2,", 0) == 0)) {
            continue;
        }
        operations.push_back({call, ordinal, line});
    }
    return operations;
}

// The strace command that runs the exporter with `args` under `straceOptions` (children
// followed, nothing but what the options ask printed).
inline std::vector<std::string> tracedExporter(const std::string& strace,
                                               const std::vector<std::string>& straceOptions,
                                               const std::vector<std::string>& args) {
    std::vector<std::string> command{strace, "-f", "-qq"};
    command.insert(command.end(), straceOptions.begin(), straceOptions.end());
    command.push_back(IPDR_EXPORTER_PATH);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// A unit's root with an input data file, the exporter's runs plain and under strace, and a
// saved tree to start each case from.
class TracedRuns : public ::testing::Test {
  protected:
    onu::testing::TempRoot root;
    std::filesystem::path scratch = root / "scratch";
    std::filesystem::path folder = root / "var/tmp/ipdr";
    std::filesystem::path saved = root / "saved";
    std::string strace;

    void SetUp() override {
        skipLeakCheckInChildren();
        std::filesystem::create_directories(scratch);
        writeFile(scratch / "in.csv", "a,b\n1,2\n");
    }

    // The command line that files the input as document `doc` of group `alias`.
    std::vector<std::string> filing(const std::string& alias, const std::string& doc) const {
        return csvFilingArgs(alias, folder.string() + "/", doc, scratch / "in.csv");
    }

    RunResult run(const std::vector<std::string>& args) { return runExporter(args, scratch); }

    RunResult file(const std::string& alias, const std::string& doc) {
        return run(filing(alias, doc));
    }

    RunResult traced(const std::vector<std::string>& straceOptions,
                     const std::vector<std::string>& args) {
        return onu::testing::runProgram(tracedExporter(strace, straceOptions, args), scratch);
    }

    // Keeps the unit's folders as they are, for restore().
    void save() {
        namespace fs = std::filesystem;
        fs::remove_all(saved);
        fs::create_directories(saved);
        for (const char* part : {"var", "tmp"}) {
            if (fs::exists(root / part)) {
                fs::copy(root / part, saved / part, fs::copy_options::recursive);
            }
        }
    }

    // The tree every case starts from, under the same paths (control files list absolute
    // paths): the unit's folders as they were saved.
    void restore() {
        namespace fs = std::filesystem;
        for (const char* part : {"var", "tmp"}) {
            fs::remove_all(root / part);
            if (fs::exists(saved / part)) {
                fs::copy(saved / part, root / part, fs::copy_options::recursive);
            }
        }
    }

    std::set<std::string> topEntries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // What a collector relies on between any two runs, for every advertised group: its
    // control files, ten at the most, list only documents that are there, once each;
    // `settled` (after a complete run) adds that its folder is there, nothing is left over
    // and the range names the control files kept.
    std::string collectorFault(bool settled) const {
        for (const std::string& alias : capabilityGroups(root.path())) {
            std::string found = groupInconsistency(root.path(), alias, settled);
            if (!found.empty()) return found;
            if (!std::filesystem::exists(folder / alias)) {
                if (settled) return alias + " is named without its folder";
                continue;
            }
            int controlFiles = 0;
            for (const auto& entry : std::filesystem::directory_iterator(folder / alias)) {
                controlFiles += entry.path().extension() == ".ctrl" ? 1 : 0;
            }
            if (controlFiles > 10) return alias + " keeps more than ten control files";
        }
        return "";
    }
};

}  // namespace exporter_test
