// Script and control lines of the line simulator: one timed command per line.
//
// The same text drives the simulator from a script file (VOICE_SCRIPT), from the control
// socket (VOICE_CONTROL, fed by the voicectl program) and from voicesim_command():
//
//   [@<ms> | +<ms>] <command> <arguments>
//
// Blank lines and lines starting with '#' are ignored.
// "@ms" is a time since the simulator started, "+ms" a delay after the previous line of a
// script (or after the moment a control line arrives); without either the command is due
// with the previous line (at once on the control socket).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace voicesim {

// Limits checked at the boundary.
inline constexpr int kMaxChannels = 8;
inline constexpr int kSessions = 2;
inline constexpr int64_t kMaxTimeMs = 100LL * 24 * 3600 * 1000;  // 100 days
inline constexpr std::size_t kMaxLineLength = 1024;

enum class Op {
    FxsEvent,      // chid, value = event code
    FxoEvent,      // chid, value = event code
    DspEvent,      // chid, sid, value = event, value2 = payload
    Rfc2833Event,  // chid, sid, value = event
    FaxEvent,      // chid, value = detection, value2 = event
    FaxEnd,        // chid
    Resources,     // chid, value = 1 free / 0 busy
    Daa,           // chid, value = result of vnh_DaaOffHook
    PortStatus,    // chid = port, value = status
    Link,          // value = port link status
    End,           // value = exit status
};

struct Command {
    Op op = Op::FxsEvent;
    int chid = 0;
    int sid = 0;
    uint32_t value = 0;
    uint32_t value2 = 0;
};

enum class TimeMode { WithPrevious, Absolute, Relative };

// One parsed line: when its commands are due and what they are (none for a blank line or
// a comment). `error` is empty on success.
struct ParsedLine {
    TimeMode mode = TimeMode::WithPrevious;
    int64_t ms = 0;
    std::vector<Command> commands;
    std::string error;
};

ParsedLine parseLine(std::string_view line);

// The due time of a parsed line: `previous` is the due time of the line before it (or the
// arrival time of a control line).
int64_t dueTime(const ParsedLine& line, int64_t previous);

}  // namespace voicesim
