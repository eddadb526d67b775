// Ring test tool: a bench test of the unit's two telephone ports.
//
// Lifting the handset of one port rings the other after `ring_delay` seconds; lifting the
// second handset connects the two, through a PCM loop in the DSP (mode 0) or through SLIC
// register writes with the board's `reg` command (mode 1); hanging up ends the connection.
// The test runs until the program is killed.
#pragma once

#include <string>

namespace ringtest {

inline constexpr int kModePcm = 0;
inline constexpr int kModeSlic = 1;
inline constexpr int kRingDisabled = 99;  // the partner is answerable at once, unrung
inline constexpr int kMaxRingDelay = 99;

struct Options {
    int mode = kModePcm;
    int ringDelay = 0;  // whole seconds from the off-hook to the partner's ring
};

enum class Parse {
    Run,      // options are set
    Usage,    // no arguments or a mode outside 0..1: print the usage, exit 0
    Invalid,  // an argument that is not a number the tool takes: `error` says which
};

struct CommandLine {
    Parse result = Parse::Usage;
    Options options;
    std::string error;
};

// Reads `mode` and, when exactly two arguments are given, `ring_delay`.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The three usage lines, with the program name as called.
std::string usageText(const char* program);

// Sets the FXS ports up and serves them for ever; returns only on an impossible port
// state, with the exit status -1.
int run(const Options& options);

}  // namespace ringtest
