// The csv library's lines in memory and in text: field syntax, physical lines, allocation.
#include "csv_record.h"

#include <cstring>
#include <vector>

namespace callmgr::csv::detail {
namespace {

// Characters that make a written field quoted (besides a leading double quote).
bool needsQuotes(std::string_view field) {
    // parseLine takes a quote as an opening one only at the start of a field, so a"b can be
    // written as it is but "ab cannot.
    if (!field.empty() && field.front() == '"') return true;
    return field.find_first_of(",\n\x07") != std::string_view::npos;
}

}  // namespace

char* copyText(std::string_view text) {
    // One byte more for the terminator, which a string_view need not have.
    char* copy = static_cast<char*>(csv_malloc(text.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

char** copyLine(const char* const* fields, int n) {
    if (n < 0) n = 0;
    char** line = static_cast<char**>(csv_malloc(sizeof(char*) * (static_cast<size_t>(n) + 1)));
    if (!line) return nullptr;
    // Clearing every slot first lets freeLine stop at the right place: if the second of three
    // copies fails, slot 0 is freed and the null in slot 1 ends the walk.
    for (int i = 0; i <= n; ++i) line[i] = nullptr;
    for (int i = 0; i < n; ++i) {
        line[i] = copyText(fields[i] ? fields[i] : "");
        if (!line[i]) {
            freeLine(line);
            return nullptr;
        }
    }
    return line;
}

void freeLine(char** line) {
    if (!line) return;
    for (char** field = line; *field; ++field) csv_free(*field);
    csv_free(line);
}

int fieldCount(char** line) {
    int n = 0;
    while (line && line[n]) ++n;
    return n;
}

// The text "x,""y""",7 gives the fields x,"y" and 7. An empty line gives one empty field, and a
// trailing comma adds an empty field at the end.
char** parseLine(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        std::string field;
        // Characters beyond the field limit are read over and dropped.
        auto add = [&field](char c) {
            if (field.size() < CSV_MAX_FIELD_CHARS) field.push_back(c);
        };
        if (at < line.size() && line[at] == '"') {
            ++at;
            while (at < line.size()) {
                const char c = line[at++];
                if (c != '"') {
                    add(c);
                } else if (at < line.size() && line[at] == '"') {
                    // Two quotes in a row inside a quoted field stand for one; the second is
                    // skipped so that it does not close the field.
                    add('"');
                    ++at;
                } else {
                    break;  // the closing quote; the rest up to ',' still belongs here
                }
            }
        }
        while (at < line.size() && line[at] != ',') add(line[at++]);
        // Fields beyond the limit are still parsed to keep the position right, then dropped.
        if (fields.size() < CSV_MAX_FIELDS) fields.push_back(std::move(field));
        if (at >= line.size()) break;
        ++at;  // the ','
    }
    std::vector<const char*> texts;
    texts.reserve(fields.size());
    // The pointers are taken only once the vector is complete, because its growth would move the
    // strings and leave them dangling.
    for (const std::string& field : fields) texts.push_back(field.c_str());
    return copyLine(texts.data(), static_cast<int>(texts.size()));
}

void appendLine(std::string& out, char** line) {
    for (int i = 0; line && line[i]; ++i) {
        if (i) out += ',';
        // A record stays on one line: carriage returns and line feeds become blanks.
        std::string field = line[i];
        for (char& c : field) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        if (!needsQuotes(field)) {
            out += field;
            continue;
        }
        out += '"';
        for (const char c : field) {
            // Inner quotes are doubled, the form parseLine undoes: the field a,"b is written as
            // "a,""b".
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
}

std::string contentText(const csv_content& content) {
    std::string text;
    for (int i = 0; i < content.count && content.lines && content.lines[i]; ++i) {
        appendLine(text, content.lines[i]);
    }
    return text;
}

int LineReader::get() {
    if (back_.empty()) return std::getc(in_);
    // Without the cast, a byte 0xFF could turn into -1 and pass for EOF.
    const int c = static_cast<unsigned char>(back_.back());
    back_.pop_back();
    return c;
}

bool LineReader::next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        const int c = get();
        // A last line without a line end is still delivered, while a file ending in a line end
        // yields no extra empty line.
        if (c == EOF) return any;
        any = true;
        if (c == '\n') return true;
        if (c == '\r') {
            const int after = get();
            if (after == '\n') return true;
            // A lone carriage return stays in the text and the character after it is put back. EOF
            // is not, since it would come back as an ordinary character.
            if (after != EOF) unget(after);
        }
        if (line.size() == CSV_MAX_LINE_CHARS) {
            // The character put back last is read first, so a carriage return here comes out ahead
            // of the one read after it. Line ends are tested earlier, so a line of exactly the
            // maximum length is not followed by an empty one.
            unget(c);  // a longer line goes on as the next one
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace callmgr::csv::detail
