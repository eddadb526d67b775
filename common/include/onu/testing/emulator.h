// Test support: the command line of one of the project's programs, in front of which a tree
// built for the target and run under an emulator puts the emulator's command, taken from
// ONU_TEST_EMULATOR (words separated by blanks).
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace onu::testing {

// `program` (its path first, then its arguments) behind the emulator's command, if any.
inline std::vector<std::string> withEmulator(const std::vector<std::string>& program) {
    std::vector<std::string> argv;
    const char* emulatorCommand = std::getenv("ONU_TEST_EMULATOR");
    std::istringstream emulator(emulatorCommand ? emulatorCommand : "");
    for (std::string word; emulator >> word;) argv.push_back(word);
    argv.insert(argv.end(), program.begin(), program.end());
    return argv;
}

}  // namespace onu::testing
