// Test support: a command of the build machine (a script of the test bed, tshark, kamcmd) run
// to its end with a time limit, its output kept in files so that daemons it leaves behind
// never hold a pipe of the test open.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace onu::testbed {

struct CommandRun {
    int status = -1;  // exit status; -1 when it was killed or could not start
    bool timedOut = false;
    std::string out;
    std::string err;
    bool ok() const { return status == 0; }
    // What to print when a check of the run fails.
    std::string describe() const;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts `argv` (argv[0] found on PATH) with `env` added to the test's environment, standard
// input from /dev/null, standard output and error into the files named; with `ownGroup` in a
// process group of its own. Its pid, or -1 with the reason in `error`.
pid_t spawnHostCommand(const std::vector<std::string>& argv, const Environment& env,
                       const std::string& outPath, const std::string& errPath, bool ownGroup,
                       std::string& error);

// Runs `argv` (argv[0] found on PATH) with `env` added to the test's environment, its output
// into files under `scratch`; after `timeout` its process group is killed.
CommandRun runHostCommand(const std::vector<std::string>& argv, const Environment& env,
                          const std::filesystem::path& scratch,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The folder of the test bed's scripts (scripts/e2e of the source tree).
std::filesystem::path e2eDir();

}  // namespace onu::testbed
