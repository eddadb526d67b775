// Test support: running the built ipdr_exporter program as a process and reading files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "onu/testing/program_run.h"

extern char** environ;

namespace exporter_test {

// What one run printed and how it ended.
using RunResult = onu::testing::ProgramRun;
using onu::testing::readFile;

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Starts the exporter with `args` (stdout and stderr into files under `scratch`); the
// environment, ONU_ROOT included, is the test's own.
inline pid_t startExporter(const std::vector<std::string>& args,
                           const std::filesystem::path& scratch) {
    std::vector<std::string> all{IPDR_EXPORTER_PATH};
    all.insert(all.end(), args.begin(), args.end());
    return onu::testing::startProgram(all, scratch);
}

inline RunResult finish(pid_t pid, const std::filesystem::path& scratch) {
    return onu::testing::finishProgram(pid, scratch);
}

// The command that runs one of the project's programs (under the emulator when the tree runs
// under one).
inline std::vector<std::string> programCommand(const std::string& program) {
    return onu::testing::withEmulator({program});
}

// Waits at most `limit` for the run to end; a run still going then is killed (status -1), so
// that a test never hangs on a run that blocks.
inline RunResult finishWithin(pid_t pid, const std::filesystem::path& scratch,
                              std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int wstatus = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &wstatus, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    RunResult result;
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
    } else if (done == pid && WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    }
    result.out = readFile(scratch / "stdout");
    result.err = readFile(scratch / "stderr");
    return result;
}

// Runs the exporter to its end.
inline RunResult runExporter(const std::vector<std::string>& args,
                             const std::filesystem::path& scratch) {
    std::filesystem::create_directories(scratch);
    return finish(startExporter(args, scratch), scratch);
}

// The command line that files `input` as the CSV document "/report/CSV/<doc>" of group
// `alias`, whose folder is in `control` (the "-c" text).
inline std::vector<std::string> csvFilingArgs(const std::string& alias, const std::string& control,
                                              const std::string& doc,
                                              const std::filesystem::path& input) {
    return {"-a", alias, "-c", control, "-d", "/report/CSV/" + doc,
            "-e", "2",   "-f", "x",     "-i", input.string()};
}

// Every regular file below `root`, as paths relative to it, sorted.
inline std::vector<std::string> filesBelow(const std::filesystem::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files.push_back(std::filesystem::relative(entry.path(), root).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The capability file text the exporter writes for groups made from these aliases.
inline std::string capabilityText(const std::vector<std::string>& aliases) {
    std::string text =
        "<CapabilityRsp>\n<supportedProtocolList>\n"
        "<supportedProtocolItem version=\"3.0\" protocolMapping=\"File\" encoding=\"XML\">\n"
        "<primitiveList>\n<primitiveItem>Pull</primitiveItem>\n</primitiveList>\n"
        "<extension>\n<groupInfoList>\n";
    for (const std::string& alias : aliases) {
        text += "<groupInfoItem>\n<groupId>" + alias + "</groupId>\n";
        text += "<controlFileDirectory>/var/tmp/ipdr/" + alias + "</controlFileDirectory>\n";
        text += "<controlFilePrefix>" + alias + "-</controlFilePrefix>\n";
        text += "<controlFileNamePolicy>NNNNNN</controlFileNamePolicy>\n";
        text += "<controlFileSuffix>.ctrl</controlFileSuffix>\n</groupInfoItem>\n";
    }
    text += "</groupInfoList>\n</extension>\n</supportedProtocolItem>\n";
    text += "</supportedProtocolList>\n</CapabilityRsp>\n";
    return text;
}

// Sanitizer builds: the exporter processes started from now on skip the leak check at
// their exit (it doubles the cost of a run; the other tests keep it). The test process
// itself read its options at start-up and keeps them.
inline void skipLeakCheckInChildren() {
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string value = options && *options ? std::string(options) + ":" : std::string();
    setenv("ASAN_OPTIONS", (value + "detect_leaks=0").c_str(), 1);
}

// True when xmllint accepts the file as well-formed XML.
inline bool xmllintAccepts(const std::filesystem::path& file) {
    std::string command = "xmllint --noout '" + file.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

}  // namespace exporter_test
