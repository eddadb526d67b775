// Test support: running the omci_host program as a process on a script.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "onu/testing/temp_root.h"

extern char** environ;

namespace omci_test {

// What one run printed and how it ended.
struct HostRun {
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

// The path of a plug-in built in this tree ("mib_QrnUpsSystem" -> ".../mib_QrnUpsSystem.so").
inline std::string plugin(const std::string& name) {
    return std::string(OMCI_PLUGIN_DIR) + "/" + name + ".so";
}

// Runs omci_host with `args`, feeding `script` through a script file.
inline HostRun runHost(std::vector<std::string> args, const std::string& script = "") {
    onu::testing::TempDir scratch;
    const std::string scriptPath = (scratch / "script").string();
    std::ofstream(scriptPath, std::ios::binary) << script;
    std::vector<std::string> all{OMCI_HOST_PATH};
    if (!script.empty()) all.insert(all.end(), {"-s", scriptPath});
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const std::string out = (scratch / "stdout").string();
    const std::string err = (scratch / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);

    HostRun run;
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
        run.status = WEXITSTATUS(wstatus);
    }
    run.out = readFile(out);
    run.err = readFile(err);
    return run;
}

// What the script printed: the output from its first command on, without the loading.
inline std::string scriptOutput(const HostRun& run) {
    if (run.out.rfind("> ", 0) == 0) return run.out;
    const auto first = run.out.find("\n> ");
    return first == std::string::npos ? std::string() : run.out.substr(first + 1);
}

// Runs `script` on the named plug-ins and answers what the script printed; the run must
// end cleanly.
inline std::string runScript(const std::vector<std::string>& plugins, const std::string& script) {
    std::vector<std::string> paths;
    for (const std::string& name : plugins) paths.push_back(plugin(name));
    const HostRun run = runHost(paths, script);
    if (run.status != 0) return "exit status " + std::to_string(run.status) + ": " + run.err;
    return scriptOutput(run);
}

}  // namespace omci_test
