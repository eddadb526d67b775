// The host's script language: parsing and running lines.
#include "script.h"

#include <cstring>
#include <optional>

#include "omci_standin/framework.h"
#include "omci_standin/row_layout.h"
#include "onu/integer_text.h"
#include "plugin_loader.h"

namespace onu::omci::host {
namespace {

using standin::Framework;
using standin::parseNumber;

// Longest script line accepted.
constexpr std::size_t kMaxLineLength = 64 * 1024;

// `entity` is written only on success. The limit of 0xFFFF is what makes the narrowing cast
// lossless.
bool entityArgument(const std::string& word, std::uint16_t& entity, std::string& error) {
    unsigned long long value = 0;
    if (!parseNumber(word, 0xFFFF, value)) {
        error = "'" + word + "' is not an entity id";
        return false;
    }
    entity = static_cast<std::uint16_t>(value);
    return true;
}

// The caller picks `max` to suit the type it will cast to, so those casts need no range check of
// their own.
bool numberArgument(const std::string& word, unsigned long long max, unsigned long long& value,
                    std::string& error) {
    if (parseNumber(word, max, value)) return true;
    error = "'" + word + "' is not a number up to " + std::to_string(max);
    return false;
}

// A table that exists but has no description counts as missing. A null result always comes with
// `error` set, so callers can simply return false.
standin::Table* tableArgument(const std::string& word, std::string& error) {
    standin::Table* table = Framework::get().findTable(word);
    if (table == nullptr || table->desc == nullptr) error = "no table " + word;
    return table && table->desc ? table : nullptr;
}

// Callers pass framework flags directly as `on`, so a bad word must leave the flag as it was; it
// is assigned only after the word is known to be valid.
bool onOff(const std::string& word, bool& on, std::string& error) {
    if (word == "on" || word == "off") {
        on = word == "on";
        return true;
    }
    error = "'" + word + "' is not on or off";
    return false;
}

// The optional "null-..." words of direct callback calls.
bool nullArguments(const std::vector<std::string>& words, std::size_t from, const char* first,
                   const char* second, NullArguments& nulls, std::string& error) {
    // With no words from `from` on, the loop does not run and both flags keep their false
    // defaults. The two words may come in either order.
    for (std::size_t i = from; i < words.size(); ++i) {
        if (words[i] == first) {
            nulls.first = true;
        } else if (words[i] == second) {
            nulls.second = true;
        } else {
            error = "'" + words[i] + "' is neither " + first + " nor " + second;
            return false;
        }
    }
    return true;
}

using Words = std::vector<std::string>;

bool runLoad(const ScriptLine& line, std::string& error) {
    LoadedPlugin plugin;
    // Only a plug-in that cannot be opened or has no entry point stops the script. A bad init
    // result or registration warnings are printed and the script continues.
    if (!loadPlugin(line.words[0], plugin, error)) return false;
    printLoad(plugin);
    return true;
}

bool runLevel(const ScriptLine& line, std::string& error) {
    unsigned long long level = 0;
    // The limit is the largest value of a 32-bit signed int, which the cast below needs.
    if (!numberArgument(line.words[0], 0x7FFFFFFF, level, error)) return false;
    gUsrLogLevel = static_cast<int>(level);
    return true;
}

bool runGlobal(const ScriptLine& line, std::string& error) {
    const std::string& name = line.words[0];
    const std::string& value = line.words[1];
    if (name == "devSerialNum") {
        // One byte is kept for the terminator, so a value as long as the array is refused.
        if (value.size() >= sizeof devSerialNum) {
            error = "devSerialNum takes at most " + std::to_string(sizeof devSerialNum - 1) +
                    " characters";
            return false;
        }
        // Clearing first removes the tail of a longer earlier value and supplies the terminator,
        // since memcpy copies only the characters.
        std::memset(devSerialNum, 0, sizeof devSerialNum);
        std::memcpy(devSerialNum, value.data(), value.size());
        return true;
    }
    // Each entry sets exactly one of the two pointers. The one that is not null decides both the
    // accepted range and the type of the assignment.
    struct Global {
        const char* name;
        int* intValue;
        std::uint32_t* wordValue;
    };
    const Global globals[] = {
        {"gUsrLogLevel", &gUsrLogLevel, nullptr},
        {"remote_conf", &remote_conf, nullptr},
        {"wifi_restart", &wifi_restart, nullptr},
        {"wifi_key_restart", &wifi_key_restart, nullptr},
        {"platformId", nullptr, &gInfo.platformId},
        {"fePortNum", nullptr, &gInfo.devCapabilities.fePortNum},
        {"gePortNum", nullptr, &gInfo.devCapabilities.gePortNum},
        {"voiceVendorFlag", nullptr, &gInfo.voiceVendorFlag},
    };
    for (const Global& global : globals) {
        if (name != global.name) continue;
        unsigned long long number = 0;
        // Signed globals stop at 2147483647 while unsigned ones take all 32 bits, so 4294967295 is
        // accepted for platformId and refused for remote_conf.
        const unsigned long long max = global.intValue ? 0x7FFFFFFFull : 0xFFFFFFFFull;
        if (!numberArgument(value, max, number, error)) return false;
        if (global.intValue) *global.intValue = static_cast<int>(number);
        if (global.wordValue) *global.wordValue = static_cast<std::uint32_t>(number);
        return true;
    }
    error = "no global " + name;
    return false;
}

bool runGlobals(const ScriptLine&, std::string&) {
    // The precision limits how much of devSerialNum printf reads to one byte less than the array,
    // even if no terminator is found.
    std::printf(
        "globals: gUsrLogLevel %d, remote_conf %d, wifi_restart %d, wifi_key_restart %d, "
        "devSerialNum \"%.*s\", platformId %u, fePortNum %u, gePortNum %u, voiceVendorFlag %u\n",
        gUsrLogLevel, remote_conf, wifi_restart, wifi_key_restart,
        static_cast<int>(sizeof devSerialNum - 1), devSerialNum, gInfo.platformId,
        gInfo.devCapabilities.fePortNum, gInfo.devCapabilities.gePortNum, gInfo.voiceVendorFlag);
    return true;
}

bool runSuppress(const ScriptLine& line, std::string& error) {
    return onOff(line.words[0], Framework::get().circuitPackSuppressed, error);
}

// Checks the name before it reaches the failure list, so that a misspelt service stops the script
// instead of leaving a setting no service would match.
bool knownService(const std::string& name, std::string& error) {
    for (std::string_view service : standin::serviceNames()) {
        if (service == name) return true;
    }
    error = "no framework service " + name;
    return false;
}

bool runFail(const ScriptLine& line, std::string& error) {
    if (!knownService(line.words[0], error)) return false;
    // The command table allows one or two words, so a second word is present exactly when the size
    // is above 1. Without it the failure is not limited to one call.
    const bool once = line.words.size() > 1;
    if (once && line.words[1] != "once") {
        error = "'" + line.words[1] + "' is not once";
        return false;
    }
    Framework::get().failures.fail(line.words[0], once);
    return true;
}

bool runRecover(const ScriptLine& line, std::string& error) {
    if (!knownService(line.words[0], error)) return false;
    Framework::get().failures.recover(line.words[0]);
    return true;
}

bool runConfig(const ScriptLine& line, std::string&) {
    Framework::get().config[line.words[0]] = line.words[1];
    return true;
}

// Shared by the channel and port commands, which differ only in the map they fill. Both words are
// checked before the map is touched, and a repeated ME id replaces its earlier target.
bool runMapping(const ScriptLine& line, std::map<std::uint16_t, std::uint16_t>& map,
                std::string& error) {
    std::uint16_t meId = 0;
    unsigned long long target = 0;
    if (!entityArgument(line.words[0], meId, error)) return false;
    if (!numberArgument(line.words[1], 0xFFFF, target, error)) return false;
    map[meId] = static_cast<std::uint16_t>(target);
    return true;
}

bool runChannel(const ScriptLine& line, std::string& error) {
    return runMapping(line, Framework::get().potsChannels, error);
}

bool runPort(const ScriptLine& line, std::string& error) {
    return runMapping(line, Framework::get().switchPorts, error);
}

bool runHooks(const ScriptLine& line, std::string& error) {
    using standin::VoiceHooks;
    const std::pair<const char*, VoiceHooks> choices[] = {
        {"none", VoiceHooks::none},
        {"all", VoiceHooks::all},
        {"without3", VoiceHooks::withoutEntry3},
        {"without5", VoiceHooks::withoutEntry5},
    };
    // The words are matched against this list, so a new VoiceHooks choice needs an entry here and
    // its word in the error text below.
    for (const auto& [word, hooks] : choices) {
        if (line.words[0] == word) {
            Framework::get().setVoiceHooks(hooks);
            return true;
        }
    }
    error = "'" + line.words[0] + "' is not none, all, without3 or without5";
    return false;
}

bool runUptime(const ScriptLine& line, std::string&) {
    Framework::get().pppoeUptime = line.words[0];
    return true;
}

bool runClock(const ScriptLine& line, std::string& error) {
    if (line.words[0] != "real" && line.words[0] != "virtual") {
        error = "'" + line.words[0] + "' is not real or virtual";
        return false;
    }
    // Every word but "virtual" would select the real clock here, which is why the word is checked
    // first.
    standin::setVirtualClock(line.words[0] == "virtual");
    return true;
}

bool runPhy(const ScriptLine&, std::string&) {
    for (int radio = 0; radio < 2; ++radio) {
        const auto& row = g_mibQrn80211PhyFhssDsssIrTables[radio];
        // Radios are numbered from 1 in the output and from 0 in the table array.
        std::printf("phy radio %d: dot11CurrentChannelNumber %u, dot11CurChannel %u\n", radio + 1,
                    row.dot11CurrentChannelNumber, row.dot11CurChannel);
    }
    return true;
}

bool runJournal(const ScriptLine& line, std::string& error) {
    return onOff(line.words[0], Framework::get().journal.echo, error);
}

// Commands of the form VERB TABLE ENTITY ...: finds both, then runs `request`.
template <typename Request>
bool onInstance(const ScriptLine& line, std::string& error, Request request) {
    standin::Table* table = tableArgument(line.words[0], error);
    std::uint16_t entity = 0;
    // The table is checked first, so when both words are wrong the error names the table. The
    // entity is not parsed at all if the table is missing.
    if (table == nullptr || !entityArgument(line.words[1], entity, error)) return false;
    return request(*table, entity);
}

bool runRow(const ScriptLine& line, std::string& error) {
    // The lambda captures by reference, which is enough because onInstance calls it before
    // returning. The other instance commands follow the same pattern.
    return onInstance(line, error, [&](standin::Table& table, std::uint16_t entity) {
        return storeRow(table, entity, line.values, error);
    });
}

bool runUpdate(const ScriptLine& line, std::string& error) {
    return onInstance(line, error, [&](standin::Table& table, std::uint16_t entity) {
        return updateRow(table, entity, line.values, error);
    });
}

bool runCreate(const ScriptLine& line, std::string& error) {
    return onInstance(line, error, [&](standin::Table& table, std::uint16_t entity) {
        return create(table, entity, line.values, error);
    });
}

bool runSet(const ScriptLine& line, std::string& error) {
    return onInstance(line, error, [&](standin::Table& table, std::uint16_t entity) {
        return set(table, entity, line.values, error);
    });
}

bool runGet(const ScriptLine& line, std::string& error) {
    return onInstance(line, error, [&](standin::Table& table, std::uint16_t entity) {
        return get(table, entity, error);
    });
}

bool runDelete(const ScriptLine& line, std::string& error) {
    return onInstance(line, error, [&](standin::Table& table, std::uint16_t entity) {
        return remove(table, entity, error);
    });
}

bool runOp(const ScriptLine& line, std::string& error) {
    return onInstance(line, error, [&](standin::Table& table, std::uint16_t entity) {
        unsigned long long code = 0;
        // Any non-negative int is let through, not only the named operations, so a script can test
        // how a driver treats a code it does not know.
        if (!numberArgument(line.words[2], 0x7FFFFFFF, code, error)) return false;
        return rawOperation(table, entity, static_cast<int>(code), line.values, error);
    });
}

bool runAvc(const ScriptLine& line, std::string& error) {
    return onInstance(line, error, [&](standin::Table& table, std::uint16_t entity) {
        unsigned long long code = 0;
        NullArguments nulls;
        if (!numberArgument(line.words[2], 0x7FFFFFFF, code, error)) return false;
        // Positions 0 to 2 hold table, entity and operation, so the optional words start at 3.
        if (!nullArguments(line.words, 3, "null-row2", "null-set", nulls, error)) return false;
        return callAvc(table, entity, static_cast<int>(code), nulls, error);
    });
}

// Does not use onInstance, because the second word is an alarm number, not an entity. The handler
// itself names the instance concerned.
bool runAlarm(const ScriptLine& line, std::string& error) {
    standin::Table* table = tableArgument(line.words[0], error);
    if (table == nullptr) return false;
    unsigned long long number = 0;
    if (!numberArgument(line.words[1], 0xFFFF, number, error)) return false;
    const std::string& state = line.words[2];
    if (state != "raise" && state != "clear") {
        error = "'" + state + "' is not raise or clear";
        return false;
    }
    NullArguments nulls;
    if (!nullArguments(line.words, 3, "null-instance", "null-updated", nulls, error)) return false;
    return raiseAlarm(*table, static_cast<unsigned>(number), state == "raise", nulls, error);
}

bool runAlarms(const ScriptLine& line, std::string& error) {
    return onInstance(line, error, [&](standin::Table& table, std::uint16_t instance) {
        return showAlarms(table, instance, error);
    });
}

bool runDump(const ScriptLine& line, std::string& error) {
    return onInstance(line, error, [&](standin::Table& table, std::uint16_t entity) {
        return dump(table, entity, error);
    });
}

bool runShow(const ScriptLine& line, std::string& error) {
    standin::Table* table = tableArgument(line.words[0], error);
    if (table == nullptr) return false;
    // Left empty when no entity is given, which show takes as a request for all rows. Entity 0 is
    // a valid id and so could not serve as that mark.
    std::optional<std::uint16_t> entity;
    if (line.words.size() > 1) {
        std::uint16_t id = 0;
        if (!entityArgument(line.words[1], id, error)) return false;
        entity = id;
    }
    return show(*table, entity, error);
}

// Describes one command for both parsing and running. parseLine enforces the word counts, which is
// why the run functions index line.words up to minWords without checking the size.
struct CommandSpec {
    const char* verb;
    // The counts leave out the verb and any ATTR=VALUE words.
    std::size_t minWords;
    std::size_t maxWords;
    bool takesValues;  // ATTR=VALUE words after the positional ones
    const char* usage;
    bool (*run)(const ScriptLine&, std::string&);
};

// Entries that take values have equal minimum and maximum counts, because parseLine treats every
// word after the minimum as ATTR=VALUE. An optional positional word could not be combined with
// values.
constexpr CommandSpec kCommands[] = {
    {"load", 1, 1, false, "load PATH", runLoad},
    {"level", 1, 1, false, "level N", runLevel},
    {"global", 2, 2, false, "global NAME VALUE", runGlobal},
    {"globals", 0, 0, false, "globals", runGlobals},
    {"suppress", 1, 1, false, "suppress on|off", runSuppress},
    {"fail", 1, 2, false, "fail SERVICE [once]", runFail},
    {"recover", 1, 1, false, "recover SERVICE", runRecover},
    {"config", 2, 2, false, "config KEY VALUE", runConfig},
    {"channel", 2, 2, false, "channel MEID CHANNEL", runChannel},
    {"port", 2, 2, false, "port MEID PORT", runPort},
    {"hooks", 1, 1, false, "hooks none|all|without3|without5", runHooks},
    {"uptime", 1, 1, false, "uptime TEXT", runUptime},
    {"clock", 1, 1, false, "clock real|virtual", runClock},
    {"phy", 0, 0, false, "phy", runPhy},
    {"journal", 1, 1, false, "journal on|off", runJournal},
    {"row", 2, 2, true, "row TABLE ENTITY [ATTR=VALUE...]", runRow},
    {"update", 2, 2, true, "update TABLE ENTITY ATTR=VALUE...", runUpdate},
    {"create", 2, 2, true, "create TABLE ENTITY [ATTR=VALUE...]", runCreate},
    {"set", 2, 2, true, "set TABLE ENTITY ATTR=VALUE...", runSet},
    {"get", 2, 2, false, "get TABLE ENTITY", runGet},
    {"delete", 2, 2, false, "delete TABLE ENTITY", runDelete},
    {"op", 3, 3, true, "op TABLE ENTITY CODE [ATTR=VALUE...]", runOp},
    {"avc", 3, 5, false, "avc TABLE ENTITY OP [null-row2] [null-set]", runAvc},
    {"alarm", 3, 5, false, "alarm TABLE NUMBER raise|clear [null-instance] [null-updated]",
     runAlarm},
    {"alarms", 2, 2, false, "alarms TABLE INSTANCE", runAlarms},
    {"dump", 2, 2, false, "dump TABLE ENTITY", runDump},
    {"show", 1, 2, false, "show TABLE [ENTITY]", runShow},
};

// The result points into the static table, so it stays valid; null means there is no such command.
const CommandSpec* findCommand(std::string_view verb) {
    for (const CommandSpec& command : kCommands) {
        if (verb == command.verb) return &command;
    }
    return nullptr;
}

}  // namespace

// Splits at spaces, tabs and carriage returns, the last so that lines ending in CR LF work. Double
// quotes group text, and escapes are read only inside them. On failure `words` may hold the words
// found so far.
bool splitWords(std::string_view line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        // A # starts a comment only where a word would begin: in "a#b" it is an ordinary
        // character, and so is one after an opening quote.
        if (i == line.size() || line[i] == '#') break;
        std::string word;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (!quoted && (c == ' ' || c == '\t' || c == '\r')) break;
            // Quotes switch the mode and are not kept, and they need not surround the whole word:
            // NAME="a b" becomes the single word NAME=a b.
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            // Outside quotes a backslash is an ordinary character, so it can be written there
            // without doubling.
            if (!quoted || c != '\\') {
                word += c;
                continue;
            }
            // A backslash at the very end of the line leaves the quote open, so the check after
            // the loop reports it as unterminated.
            if (++i == line.size()) break;
            switch (line[i]) {
                case 'n':
                    word += '\n';
                    break;
                case 't':
                    word += '\t';
                    break;
                case '"':
                case '\\':
                    word += line[i];
                    break;
                case 'x': {
                    // The bounds are tested before each digit is read, so a line that ends inside
                    // the escape gives -1 and the error below, not a read past the end.
                    const int high = i + 1 < line.size() ? onu::hexDigitValue(line[i + 1]) : -1;
                    const int low = i + 2 < line.size() ? onu::hexDigitValue(line[i + 2]) : -1;
                    if (high < 0 || low < 0) {
                        error = "\\x takes two hexadecimal digits";
                        return false;
                    }
                    // The two digits form one byte: \x41 gives 4 * 16 + 1 = 65, the letter A.
                    // Skipping two here leaves the loop's own step to pass the last digit.
                    word += static_cast<char>(high * 16 + low);
                    i += 2;
                    break;
                }
                default:
                    error = std::string("unknown escape \\") + line[i];
                    return false;
            }
        }
        if (quoted) {
            error = "unterminated quote";
            return false;
        }
        // Reached for an empty pair of quotes too, so "" passes an empty word, for instance as a
        // config value.
        words.push_back(std::move(word));
    }
    return true;
}

// Checks the form of a line without running anything. Blank and comment lines succeed with an
// empty verb, which runLine treats as nothing to do.
bool parseLine(std::string_view line, ScriptLine& parsed, std::string& error) {
    parsed = ScriptLine{};
    if (line.size() > kMaxLineLength) {
        error = "line longer than " + std::to_string(kMaxLineLength) + " characters";
        return false;
    }
    std::vector<std::string> words;
    if (!splitWords(line, words, error)) return false;
    if (words.empty()) return true;
    const CommandSpec* command = findCommand(words[0]);
    if (command == nullptr) {
        error = "unknown command " + words[0];
        return false;
    }
    parsed.verb = words[0];
    for (std::size_t i = 1; i < words.size(); ++i) {
        // The first equals sign splits the word, so values may contain more of them: A=b=c is
        // attribute A with value b=c.
        const std::size_t equals = words[i].find('=');
        // Words count as values only once the positional ones are filled, so an equals sign in a
        // table name or a load path has no special meaning.
        const bool isValue = command->takesValues && parsed.words.size() >= command->minWords;
        if (!isValue) {
            parsed.words.push_back(words[i]);
        } else if (equals == std::string::npos || equals == 0) {
            error = "'" + words[i] + "' is not ATTR=VALUE; usage: " + command->usage;
            return false;
        } else {
            parsed.values.emplace_back(words[i].substr(0, equals), words[i].substr(equals + 1));
        }
    }
    // For commands that take values only the lower limit can fail here, since surplus words have
    // already gone to `values` or been refused.
    if (parsed.words.size() < command->minWords || parsed.words.size() > command->maxWords) {
        error = std::string("usage: ") + command->usage;
        return false;
    }
    return true;
}

bool runLine(const ScriptLine& line, std::string& error) {
    if (line.verb.empty()) return true;
    // The lookup is used without a null check: the verb must come from a line that parseLine
    // accepted.
    return findCommand(line.verb)->run(line, error);
}

// Runs the lines in order and stops at the first one that fails, so later lines never run against
// a state the script did not expect.
bool runScript(std::FILE* in, const std::string& name) {
    std::string line;
    int number = 0;
    // An int, not a char, so that EOF stays distinct from every byte value. It also carries the
    // end of input from the inner loop to the outer one.
    int c = 0;
    while (c != EOF) {
        line.clear();
        while ((c = std::fgetc(in)) != EOF && c != '\n') {
            // Stores at most one character more than the limit and reads on without keeping the
            // rest. A stored length of 65537 is enough for parseLine to refuse the line, while
            // memory use stays bounded.
            if (line.size() <= kMaxLineLength) line += static_cast<char>(c);
        }
        // After a final newline there is no further line to count, but a last line without a
        // newline is still run.
        if (c == EOF && line.empty()) break;
        ++number;
        ScriptLine parsed;
        std::string error;
        bool ok = parseLine(line, parsed, error);
        // Blank and comment lines are counted, so that error positions match the file, but are
        // neither echoed nor run.
        if (ok && !parsed.verb.empty()) {
            std::printf("> %s\n", line.c_str());
            ok = runLine(parsed, error);
        }
        if (!ok) {
            // Flushing first puts the output of earlier commands ahead of the error message when
            // both streams go to the same place.
            std::fflush(stdout);
            std::fprintf(stderr, "%s:%d: %s\n", name.c_str(), number, error.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace onu::omci::host
