// Test support: one of the project's programs run to its end, with its standard output and
// standard error written to files in a scratch folder and read back.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "onu/testing/emulator.h"
#include "onu/testing/file_text.h"

extern char** environ;

namespace onu::testing {

// What one run printed and how it ended.
struct ProgramRun {
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string out;
    std::string err;
};

// Starts `program` (its path first) with standard input from /dev/null and standard
// output and error into "stdout" and "stderr" under `scratch`, under the emulator when the
// tree runs under one (emulator.h); the environment is the test's own. -1 when it cannot
// be started.
inline pid_t startProgram(const std::vector<std::string>& program,
                          const std::filesystem::path& scratch) {
    std::vector<std::string> argv = withEmulator(program);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (scratch / "stdout").string();
    const std::string err = (scratch / "stderr").string();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a started program and reads what it printed.
inline ProgramRun finishProgram(pid_t pid, const std::filesystem::path& scratch) {
    ProgramRun run;
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
        run.status = WEXITSTATUS(wstatus);
    }
    run.out = readFile(scratch / "stdout");
    run.err = readFile(scratch / "stderr");
    return run;
}

// Runs a program to its end.
inline ProgramRun runProgram(const std::vector<std::string>& program,
                             const std::filesystem::path& scratch) {
    std::filesystem::create_directories(scratch);
    return finishProgram(startProgram(program, scratch), scratch);
}

}  // namespace onu::testing
