// Fuzz target: the ring test tool's command line, split at NUL bytes into arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ringtest/ring_test.h"

// Cuts the input at NUL bytes into arguments after a fixed program name, parses them, and traps if
// a Run result carries a mode or delay out of range. Usage and Invalid results pass unchecked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"ringtest"};
    std::string current;
    for (std::size_t i = 0; i < size && args.size() < 8; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);
    // Filled once args has stopped growing, since a reallocation would leave these pointers
    // dangling.
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const ringtest::CommandLine line =
        ringtest::parseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (line.result == ringtest::Parse::Run &&
        (line.options.mode < 0 || line.options.mode > 1 || line.options.ringDelay < 0 ||
         line.options.ringDelay > ringtest::kMaxRingDelay)) {
        __builtin_trap();
    }
    return 0;
}
