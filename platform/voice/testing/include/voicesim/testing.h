// Test support for programs that run against the voice library stand-in: starting a
// program as a process with its own environment, and reading the journal it leaves.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace voicesim::testing {

struct ProcessResult {
    int status = -1;  // exit status; -1 when killed by a signal or not started
    bool timedOut = false;
    std::string out;
    std::string err;
};

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The lines of a journal (or any text file).
inline std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The environment of this process without the stand-in's variables, with `overrides`
// added: each child sees exactly the simulator its test sets up.
inline std::vector<std::string> childEnvironment(
    const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name.rfind("VOICE_", 0) == 0 || overrides.count(name)) continue;
        env.push_back(text);
    }
    for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
    return env;
}

// Runs `argv` (argv[0] a path) until it ends or `timeoutMs` of real time pass (then it is
// killed); standard output and error go to files under `scratch`. In a cross-built tree the
// program is started through the emulator named by ONU_TEST_EMULATOR.
inline ProcessResult runProcess(std::vector<std::string> argv,
                                const std::map<std::string, std::string>& overrides,
                                const std::filesystem::path& scratch, int timeoutMs = 20000) {
    ProcessResult result;
    if (const char* emulator = std::getenv("ONU_TEST_EMULATOR"); emulator && *emulator) {
        std::vector<std::string> prefix;
        std::istringstream words(emulator);
        for (std::string word; words >> word;) prefix.push_back(word);
        argv.insert(argv.begin(), prefix.begin(), prefix.end());
    }
    std::filesystem::create_directories(scratch);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<std::string> env = childEnvironment(overrides);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string out = (scratch / "stdout").string();
    const std::string err = (scratch / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = std::string("cannot start ") + args[0] + ": " + std::strerror(spawned);
        return result;
    }
    int wstatus = 0;
    bool done = false;
    for (int waited = 0; waited <= timeoutMs; waited += 2) {
        if (waitpid(pid, &wstatus, WNOHANG) == pid) {
            done = true;
            break;
        }
        const struct timespec pause { 0, 2000000 };
        nanosleep(&pause, nullptr);
    }
    if (!done) {
        result.timedOut = true;
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
    }
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    result.out = readText(out);
    result.err = readText(err);
    return result;
}

}  // namespace voicesim::testing
