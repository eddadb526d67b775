// Test support: the command that starts one of the project's own programs as a child process.
//
// In a tree cross-built for the target, the programs are target binaries that the build
// machine's kernel cannot start by itself (unless binfmt_misc sends them to the emulator,
// which a CI machine may not allow). CTest runs such a tree's tests under the emulator and
// sets ONU_TEST_EMULATOR to the emulator's command (words separated by blanks, for example
// "/usr/bin/qemu-mips -L /usr/mips-linux-gnu"); a test that starts a program of the build
// puts that command in front. Unset or empty, programs start directly.
//
//   std::vector<std::string> words = onu::testing::programArgv(UUID_PRINT_PATH, {"5"});
//   std::vector<char*> argv = onu::testing::argvPointers(words);
//   posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
//
// Build-machine tools (xmllint, sipp, a shell) start directly: the emulator is for the
// project's own programs only.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace onu::testing {

// The emulator command from ONU_TEST_EMULATOR, as words; empty when programs start directly.
inline std::vector<std::string> emulatorWords() {
    std::vector<std::string> words;
    const char* value = std::getenv("ONU_TEST_EMULATOR");
    std::istringstream in(value != nullptr ? value : "");
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The argument vector that runs `program` with `args`: the emulator's words (if any), the
// program's path, the arguments. Its first word is an absolute path or the program's own.
inline std::vector<std::string> programArgv(const std::string& program,
                                            const std::vector<std::string>& args = {}) {
    std::vector<std::string> words = emulatorWords();
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// NULL-terminated char* view of `words` for posix_spawn and exec (valid while `words` lives
// unchanged).
inline std::vector<char*> argvPointers(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace onu::testing
