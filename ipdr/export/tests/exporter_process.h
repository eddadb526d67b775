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

extern char** environ;

namespace exporter_test {

// What one run printed and how it ended.
struct RunResult {
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string out;
    std::string err;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The command that runs one of the project's programs: under an emulator, the words of
// ONU_TEST_EMULATOR in front of it.
inline std::vector<std::string> programCommand(const std::string& program) {
    std::vector<std::string> words;
    std::istringstream emulator(std::getenv("ONU_TEST_EMULATOR") ? std::getenv("ONU_TEST_EMULATOR")
                                                                 : "");
    for (std::string word; emulator >> word;) words.push_back(word);
    words.push_back(program);
    return words;
}

// Starts the exporter with `args` (stdout and stderr into files under `scratch`); the
// environment, ONU_ROOT included, is the test's own.
inline pid_t startExporter(const std::vector<std::string>& args,
                           const std::filesystem::path& scratch) {
    std::vector<std::string> all = programCommand(IPDR_EXPORTER_PATH);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (scratch / "stdout").string();
    const std::string err = (scratch / "stderr").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline RunResult finish(pid_t pid, const std::filesystem::path& scratch) {
    RunResult result;
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    }
    result.out = readFile(scratch / "stdout");
    result.err = readFile(scratch / "stderr");
    return result;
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
