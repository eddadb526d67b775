// Test support: running the omci_host program as a process on a script.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "onu/testing/program_run.h"
#include "onu/testing/temp_root.h"

namespace omci_test {

using HostRun = onu::testing::ProgramRun;
using onu::testing::readFile;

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
    return onu::testing::runProgram(all, scratch.path());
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
