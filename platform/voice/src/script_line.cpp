// Script line parser: time prefix, command word and arguments of the line simulator.
#include "script_line.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "onu/integer_text.h"

namespace voicesim {
namespace {

// Turns one line of text into commands for the line simulator and works out when they are due.
// parseLine() splits the line into words, takes off an optional time prefix, looks the command
// word up in a table and lets that row's handler check the arguments and append commands. Handlers
// share the Parser helpers, which leave an error text when a check fails. dueTime() then combines
// the parsed time with the previous one, which its caller keeps.
constexpr int kFxsStar = 10;
constexpr int kFxsSharp = 11;
constexpr int kFxsOnHook = 17;
constexpr int kFxsOffHook = 18;
constexpr int kFxsFlash = 19;
constexpr int kFxsPulse0 = 30;
constexpr int kFxoRingOn = 22;
constexpr int kFxoRingOff = 23;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The words of a line; a line whose first word starts with '#' is a comment ('#' inside a
// line is the key of the digits command).
std::vector<std::string_view> splitWords(std::string_view line) {
    // The words are views into `line` and stay valid only as long as its text does.
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        // "# note" therefore gives no words, while "digits 0 #" gives three, because the sign is
        // not in the first word.
        if (i >= line.size() || (words.empty() && line[i] == '#')) break;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A decimal or 0x-hexadecimal number in [lo, hi].
bool parseNumber(std::string_view text, int64_t lo, int64_t hi, int64_t& out) {
    return onu::parseInteger(text, lo, hi, out);
}

// Argument checks for the handlers. Each returns false after setting `error`, and handlers chain
// them with ||, so the first failure stops the chain and its message is the one that stays.
struct Parser {
    std::vector<std::string_view> args;  // after the command word
    std::string error;

    // Has to run before the other checks, which index `args` without testing its size.
    bool count(std::size_t min, std::size_t max, const char* usage) {
        if (args.size() < min || args.size() > max) {
            error = std::string("usage: ") + usage;
            return false;
        }
        return true;
    }
    bool number(std::size_t index, int64_t lo, int64_t hi, const char* what, int64_t& out) {
        if (parseNumber(args[index], lo, hi, out)) return true;
        error = std::string(what) + " must be a number from " + std::to_string(lo) + " to " +
                std::to_string(hi) + ": '" + std::string(args[index]) + "'";
        return false;
    }
    // Leaves `out` untouched unless the number is in range.
    bool channel(std::size_t index, int& out) {
        int64_t value = 0;
        if (!number(index, 0, kMaxChannels - 1, "channel", value)) return false;
        out = static_cast<int>(value);
        return true;
    }
    bool session(std::size_t index, int& out) {
        int64_t value = 0;
        if (!number(index, 0, kSessions - 1, "session", value)) return false;
        out = static_cast<int>(value);
        return true;
    }
    // Takes signed and unsigned spellings of a 32-bit code: -1 and 4294967295 both become
    // 0xffffffff.
    bool code(std::size_t index, uint32_t& out) {
        int64_t value = 0;
        if (!number(index, INT32_MIN, UINT32_MAX, "code", value)) return false;
        out = static_cast<uint32_t>(value);
        return true;
    }
    // Accepts exactly one of two words; `isA` tells whether it was the first.
    bool word(std::size_t index, std::string_view a, std::string_view b, bool& isA) {
        if (args[index] == a || args[index] == b) {
            isA = args[index] == a;
            return true;
        }
        error = "expected '" + std::string(a) + "' or '" + std::string(b) + "': '" +
                std::string(args[index]) + "'";
        return false;
    }
};

using Handler = bool (*)(Parser&, std::vector<Command>&);

// The hook state becomes an ordinary FXS event code: 18 for "off", 17 for "on".
bool onHook(Parser& p, std::vector<Command>& out) {
    Command c{Op::FxsEvent};
    bool off = false;
    if (!p.count(2, 2, "hook <channel> off|on") || !p.channel(0, c.chid) ||
        !p.word(1, "off", "on", off))
        return false;
    c.value = off ? kFxsOffHook : kFxsOnHook;
    out.push_back(c);
    return true;
}

bool onFlash(Parser& p, std::vector<Command>& out) {
    Command c{Op::FxsEvent};
    if (!p.count(1, 1, "flash <channel>") || !p.channel(0, c.chid)) return false;
    c.value = kFxsFlash;
    out.push_back(c);
    return true;
}

bool onDigits(Parser& p, std::vector<Command>& out) {
    Command c{Op::FxsEvent};
    if (!p.count(2, 2, "digits <channel> <0-9*#...>") || !p.channel(0, c.chid)) return false;
    // One command for each key, in the order typed: "digits 0 1*" gives the values 1 and 10.
    for (const char key : p.args[1]) {
        if (key >= '0' && key <= '9') {
            c.value = static_cast<uint32_t>(key - '0');
        } else if (key == '*') {
            c.value = kFxsStar;
        } else if (key == '#') {
            c.value = kFxsSharp;
        } else {
            p.error = std::string("not a key: '") + key + "'";
            // Drops the keys already added, so a line with a bad key dials nothing.
            out.clear();
            return false;
        }
        out.push_back(c);
    }
    return true;
}

bool onPulse(Parser& p, std::vector<Command>& out) {
    Command c{Op::FxsEvent};
    if (!p.count(2, 2, "pulse <channel> <0-9...>") || !p.channel(0, c.chid)) return false;
    for (const char key : p.args[1]) {
        if (key < '0' || key > '9') {
            p.error = std::string("not a pulse digit: '") + key + "'";
            out.clear();
            return false;
        }
        // Pulse digits have their own code range starting at 30, so digit 7 becomes 37 and stays
        // distinct from the tone key 7.
        c.value = static_cast<uint32_t>(kFxsPulse0 + (key - '0'));
        out.push_back(c);
    }
    return true;
}

// Passes a raw event code through, for events that have no command word of their own.
bool onFxs(Parser& p, std::vector<Command>& out) {
    Command c{Op::FxsEvent};
    if (!p.count(2, 2, "fxs <channel> <code>") || !p.channel(0, c.chid) || !p.code(1, c.value))
        return false;
    out.push_back(c);
    return true;
}

bool onFxo(Parser& p, std::vector<Command>& out) {
    Command c{Op::FxoEvent};
    if (!p.count(2, 2, "fxo <channel> ring|ringoff|<code>") || !p.channel(0, c.chid)) return false;
    // The two names are tried before the number, so any other word that is not a number gets the
    // error text of code().
    if (p.args[1] == "ring") {
        c.value = kFxoRingOn;
    } else if (p.args[1] == "ringoff") {
        c.value = kFxoRingOff;
    } else if (!p.code(1, c.value)) {
        return false;
    }
    out.push_back(c);
    return true;
}

// The payload is optional; when it is left out, value2 keeps the default that Command gives it.
bool onDsp(Parser& p, std::vector<Command>& out) {
    Command c{Op::DspEvent};
    if (!p.count(3, 4, "dsp <channel> <session> <event> [payload]") || !p.channel(0, c.chid) ||
        !p.session(1, c.sid) || !p.code(2, c.value) || (p.args.size() == 4 && !p.code(3, c.value2)))
        return false;
    out.push_back(c);
    return true;
}

bool onRfc2833(Parser& p, std::vector<Command>& out) {
    Command c{Op::Rfc2833Event};
    if (!p.count(3, 3, "rfc2833 <channel> <session> <event>") || !p.channel(0, c.chid) ||
        !p.session(1, c.sid) || !p.code(2, c.value))
        return false;
    out.push_back(c);
    return true;
}

// As with dsp, the last argument is read only when it is present, since code() would otherwise
// index past the end.
bool onFax(Parser& p, std::vector<Command>& out) {
    Command c{Op::FaxEvent};
    if (!p.count(2, 3, "fax <channel> <detection> [event]") || !p.channel(0, c.chid) ||
        !p.code(1, c.value) || (p.args.size() == 3 && !p.code(2, c.value2)))
        return false;
    out.push_back(c);
    return true;
}

bool onFaxEnd(Parser& p, std::vector<Command>& out) {
    Command c{Op::FaxEnd};
    if (!p.count(1, 1, "faxend <channel>") || !p.channel(0, c.chid)) return false;
    out.push_back(c);
    return true;
}

bool onResources(Parser& p, std::vector<Command>& out) {
    Command c{Op::Resources};
    bool free = false;
    if (!p.count(2, 2, "resources <channel> free|busy") || !p.channel(0, c.chid) ||
        !p.word(1, "free", "busy", free))
        return false;
    // Stored as a flag: 1 for free, 0 for busy.
    c.value = free ? 1 : 0;
    out.push_back(c);
    return true;
}

bool onDaa(Parser& p, std::vector<Command>& out) {
    Command c{Op::Daa};
    bool ok = false;
    if (!p.count(2, 2, "daa <channel> ok|fail") || !p.channel(0, c.chid) ||
        !p.word(1, "ok", "fail", ok))
        return false;
    // Stored as a result code: 0 for ok, 255 for fail.
    c.value = ok ? 0 : 255;
    out.push_back(c);
    return true;
}

// The port number is carried in the channel field and held to the channel range.
bool onPortStatus(Parser& p, std::vector<Command>& out) {
    Command c{Op::PortStatus};
    if (!p.count(2, 2, "portstatus <port> <status>") || !p.channel(0, c.chid) ||
        !p.code(1, c.value))
        return false;
    out.push_back(c);
    return true;
}

// Takes no channel, so the status is argument 0 and chid keeps its default.
bool onLink(Parser& p, std::vector<Command>& out) {
    Command c{Op::Link};
    if (!p.count(1, 1, "link <status>") || !p.code(0, c.value)) return false;
    out.push_back(c);
    return true;
}

bool onEnd(Parser& p, std::vector<Command>& out) {
    Command c{Op::End};
    int64_t status = 0;
    if (!p.count(0, 1, "end [exit status]")) return false;
    // Limited to 0 to 255, the range a process exit status can carry. Without the argument the
    // status is 0.
    if (p.args.size() == 1 && !p.number(0, 0, 255, "exit status", status)) return false;
    c.value = static_cast<uint32_t>(status);
    out.push_back(c);
    return true;
}

struct CommandWord {
    std::string_view word;
    Handler handler;
};

// A new command needs a handler, a row here and a larger array size; more rows than the size do
// not compile.
constexpr std::array<CommandWord, 15> kCommands{{
    {"hook", onHook},
    {"flash", onFlash},
    {"digits", onDigits},
    {"pulse", onPulse},
    {"fxs", onFxs},
    {"fxo", onFxo},
    {"dsp", onDsp},
    {"rfc2833", onRfc2833},
    {"fax", onFax},
    {"faxend", onFaxEnd},
    {"resources", onResources},
    {"daa", onDaa},
    {"portstatus", onPortStatus},
    {"link", onLink},
    {"end", onEnd},
}};

}  // namespace

// There are three outcomes: an error without commands, a list of commands, or neither for a blank
// or comment line, which callers must treat as nothing to do.
ParsedLine parseLine(std::string_view line) {
    ParsedLine result;
    if (line.size() > kMaxLineLength) {
        result.error = "line longer than " + std::to_string(kMaxLineLength) + " characters";
        return result;
    }
    std::vector<std::string_view> words = splitWords(line);
    if (words.empty()) return result;

    std::size_t first = 0;
    const char prefix = words[0][0];
    if (prefix == '@' || prefix == '+') {
        int64_t ms = 0;
        if (!parseNumber(words[0].substr(1), 0, kMaxTimeMs, ms)) {
            result.error = "time must be " + std::string(1, prefix) + "<ms> with ms from 0 to " +
                           std::to_string(kMaxTimeMs) + ": '" + std::string(words[0]) + "'";
            return result;
        }
        // Without a prefix the mode is left as ParsedLine initializes it.
        result.mode = prefix == '@' ? TimeMode::Absolute : TimeMode::Relative;
        result.ms = ms;
        first = 1;
        if (words.size() == 1) {
            result.error = "a time without a command";
            return result;
        }
    }
    const std::string_view name = words[first];
    for (const CommandWord& command : kCommands) {
        if (command.word != name) continue;
        Parser parser;
        // Skips the prefix, if there is one, and the command word: in "+50 digits 0 12" `first` is
        // 1 and the arguments are "0" and "12".
        parser.args.assign(words.begin() + static_cast<std::ptrdiff_t>(first) + 1, words.end());
        if (!command.handler(parser, result.commands)) {
            // Keeps the rule that a result with an error carries no commands, whatever the handler
            // had added.
            result.commands.clear();
            // Puts the command word in front, as in "flash: usage: flash <channel>".
            result.error = std::string(name) + ": " + parser.error;
        }
        return result;
    }
    result.error = "unknown command '" + std::string(name) + "'";
    return result;
}

// `previous` is the due time of the line before in a script, or the current time for a control
// command.
int64_t dueTime(const ParsedLine& line, int64_t previous) {
    switch (line.mode) {
        case TimeMode::Absolute:
            // Ignores `previous`, so an absolute time may lie before that of an earlier line.
            return line.ms;
        case TimeMode::Relative:
            // The cap keeps a long chain of relative lines from growing without limit; past it,
            // further lines share the same due time.
            return std::min(previous + line.ms, 2 * kMaxTimeMs);
        case TimeMode::WithPrevious:
            break;
    }
    return previous;
}

}  // namespace voicesim
