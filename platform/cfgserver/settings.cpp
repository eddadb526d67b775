// The configuration server stand-in's settings lines.
#include "settings.h"

#include <charconv>
#include <cstring>

#include "callmgr/flash_config_layout.h"
#include "onu/big_endian.h"
#include "onu/integer_text.h"

namespace cfgserver {
namespace {

namespace flash = callmgr::flash;

// Turns one text line into a write at a computed place in the configuration segment. applySetting
// peels the name from both ends, first the line and proxy prefixes, then the element index, and
// looks up what is left in the layout's field table. The indexes are checked against the field's
// scope and count before an offset is computed from them. The segment is touched last, once the
// value has passed its size or range check, which is why a rejected line changes nothing.
const flash::Field* findField(std::string_view name) {
    for (const flash::Field* field : flash::kFields) {
        if (name == field->name) return field;
    }
    return nullptr;
}

// Takes "<prefix><decimal>." off the front of `name`; -1 when absent, -2 when malformed.
int takeIndexPrefix(std::string_view& name, std::string_view prefix) {
    // The letters alone decide, so a segment field's name must not itself begin with "line": it
    // would be read as a malformed prefix.
    if (name.substr(0, prefix.size()) != prefix) return -1;
    const std::size_t dot = name.find('.');
    int value = -1;
    const char* begin = name.data() + prefix.size();
    const char* end = dot == std::string_view::npos ? name.data() + name.size() : name.data() + dot;
    const auto [next, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || next != end || begin == end || dot == std::string_view::npos) {
        return -2;
    }
    name.remove_prefix(dot + 1);
    return value;
}

}  // namespace

Outcome applySetting(uint8_t* segment, std::size_t size, int lines, std::string_view line,
                     std::string& error) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return Outcome::Ignored;
    // The first '=' splits the line, so a text value may contain more of them.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        error = "no '=' in the line";
        return Outcome::Rejected;
    }
    std::string_view name = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);

    const int lineIndex = takeIndexPrefix(name, "line");
    // A proxy prefix is looked for only behind a line prefix; without one, "proxy0.host" goes
    // whole to the field lookup.
    const int proxyIndex = lineIndex >= 0 ? takeIndexPrefix(name, "proxy") : -1;
    if (lineIndex == -2 || proxyIndex == -2) {
        error = "malformed line or proxy prefix";
        return Outcome::Rejected;
    }
    int element = -1;
    if (!name.empty() && name.back() == ']') {
        const std::size_t open = name.rfind('[');
        // Points at the ']', and the digits must run right up to it, so "[]" and "[3x]" are
        // malformed.
        const char* end = name.data() + name.size() - 1;
        const bool parsed = open != std::string_view::npos && [&] {
            const auto [next, ec] = std::from_chars(name.data() + open + 1, end, element);
            return ec == std::errc() && next == end;
        }();
        if (!parsed) {
            error = "malformed element index";
            return Outcome::Rejected;
        }
        name = name.substr(0, open);
    }

    const flash::Field* field = findField(name);
    if (!field) {
        error = "unknown field " + std::string(name);
        return Outcome::Rejected;
    }
    const bool wantsLine = field->scope != flash::Scope::Segment;
    const bool wantsProxy = field->scope == flash::Scope::Proxy;
    // A Segment field takes neither prefix, a Proxy field needs both, and a field of another scope
    // needs the line prefix alone.
    if (wantsLine != (lineIndex >= 0) || wantsProxy != (proxyIndex >= 0)) {
        error = std::string(field->name) + (wantsProxy  ? " needs lineN.proxyK. in front"
                                            : wantsLine ? " needs lineN. in front"
                                                        : " takes no line prefix");
        return Outcome::Rejected;
    }
    if (wantsLine && lineIndex >= lines) {
        error = "the unit has " + std::to_string(lines) + " line(s)";
        return Outcome::Rejected;
    }
    if (proxyIndex >= flash::kProxiesPerLine) {
        error = "proxy block 0 or 1";
        return Outcome::Rejected;
    }
    // With a count of 8, no index and [8] are turned down; with a count of 1, [0] is.
    if ((field->count > 1) != (element >= 0) || element >= field->count) {
        error = field->count > 1 ? std::string(field->name) + " needs an index [0.." +
                                       std::to_string(field->count - 1) + "]"
                                 : std::string(field->name) + " takes no index";
        return Outcome::Rejected;
    }

    const std::size_t at =
        flash::fieldOffset(*field, lineIndex < 0 ? 0 : lineIndex, proxyIndex < 0 ? 0 : proxyIndex,
                           element < 0 ? 0 : element);
    // `size` comes from the caller independently of `lines`, so a segment too short for its line
    // count is caught here.
    if (at + field->size > size) {
        error = "field outside the segment";
        return Outcome::Rejected;
    }
    if (field->type == flash::Type::Text) {
        if (value.size() > field->size) {
            error = std::string(field->name) + " holds at most " + std::to_string(field->size) +
                    " bytes";
            return Outcome::Rejected;
        }
        // Clearing the whole field keeps the tail of a longer old text from surviving; a text that
        // fills the field gets no terminating zero.
        std::memset(segment + at, 0, field->size);
        std::memcpy(segment + at, value.data(), value.size());
        return Outcome::Applied;
    }
    // Numbers fill the field's width: unsigned, or negative in two's complement.
    const int64_t highest = (int64_t{1} << (8 * field->size)) - 1;
    int64_t number = 0;
    // For a one-byte field highest is 255 and the lower bound -(255 + 1) / 2 = -128, so both -1
    // and 255 pass and store 0xff.
    if (!onu::parseInteger(value, -(highest + 1) / 2, highest, number)) {
        error = "not a " + std::to_string(8 * field->size) + "-bit number: " + std::string(value);
        return Outcome::Rejected;
    }
    onu::storeBigEndian(segment + at, static_cast<uint32_t>(number), field->size);
    return Outcome::Applied;
}

}  // namespace cfgserver
