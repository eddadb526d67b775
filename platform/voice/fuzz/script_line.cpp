// Fuzz target: script and control lines of the line simulator.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script_line.h"

// A trap is a crash that the fuzzer reports with its input. A line gives an error or commands, not
// both.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const voicesim::ParsedLine line = voicesim::parseLine(text);
    if (!line.error.empty() && !line.commands.empty()) __builtin_trap();
    for (const voicesim::Command& c : line.commands) {
        if (c.chid < 0 || c.chid >= voicesim::kMaxChannels || c.sid < 0 ||
            c.sid >= voicesim::kSessions)
            __builtin_trap();
    }
    // Tried at the latest time, kMaxTimeMs: the due time may be at most twice that, and not
    // negative.
    const int64_t due = voicesim::dueTime(line, voicesim::kMaxTimeMs);
    if (due < 0 || due > 2 * voicesim::kMaxTimeMs) __builtin_trap();
    return 0;
}
