// The lines of a csv file in memory: reading, writing, appending with roll-out, removing,
// replacing, searching and sorting.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "callmgr/csv.h"
#include "csv_record.h"
#include "onu/rooted_path.h"

using callmgr::csv::detail::copyLine;
using callmgr::csv::detail::copyText;
using callmgr::csv::detail::fieldCount;
using callmgr::csv::detail::freeLine;

extern "C" {
// Holds a csv file as a table of lines, each a null-terminated array of texts, with tables and
// texts allocated through the two hooks here. csv_cf_init makes an empty table of fixed capacity
// and has to come first; reading fills the table, the edits change it in place, and csv_cf_release
// gives it back. Appending to a full table drops its first line. Edits copy the new texts before
// they free the old ones, so running out of memory leaves the old data standing.
void* (*csv_malloc)(size_t size) = std::malloc;
// Change both hooks together and only while no content is held, or blocks would be freed by the
// wrong partner.
void (*csv_free)(void* block) = std::free;
}

namespace {

bool validIndex(const csv_content* content, int index) {
    return content && content->lines && index >= 0 && index < content->count;
}

// The field texts of a variable argument list up to a null one (at most CSV_MAX_FIELDS).
std::vector<const char*> fieldArguments(va_list args) {
    std::vector<const char*> fields;
    // The list must end in a null pointer. Fields past the limit are still read, but dropped.
    while (const char* field = va_arg(args, const char*)) {
        if (fields.size() < CSV_MAX_FIELDS) fields.push_back(field);
    }
    return fields;
}

// Releases the present lines; the line table stays.
void clearLines(csv_content* content) {
    for (int i = 0; i < content->count; ++i) {
        freeLine(content->lines[i]);
        content->lines[i] = nullptr;
    }
    content->count = 0;
}

}  // namespace

// The old contents of cf are overwritten without being freed, so a context in use has to be
// released first.
extern "C" int csv_cf_init(csv_cf* cf, const char* key_text, const char* path, int max_lines) {
    if (!cf) return -1;
    *cf = csv_cf{};
    if (max_lines < 0) max_lines = 0;
    // Base 0 accepts C notation: "0x10" gives 16 and "010" gives 8.
    cf->key = key_text ? static_cast<int>(std::strtol(key_text, nullptr, 0)) : 0;
    // Only the pointer is kept, so the path text must outlive the context.
    cf->path = path;
    // The extra slot keeps the allocation above zero bytes for a capacity of 0 and leaves a null
    // behind the last line of a full table.
    const size_t slots = static_cast<size_t>(max_lines) + 1;
    cf->content.lines = static_cast<char***>(csv_malloc(sizeof(char**) * slots));
    if (!cf->content.lines) return -1;
    for (size_t i = 0; i < slots; ++i) cf->content.lines[i] = nullptr;
    cf->content.max_lines = max_lines;
    return 0;
}

// The old lines go first, so a failure midway leaves just the lines read so far.
extern "C" int csv_cf_read_all_content(csv_content* content, FILE* in) {
    if (!content || !content->lines || !in) return -1;
    clearLines(content);
    callmgr::csv::detail::LineReader reader(in);
    std::string text;
    // Reading stops at the capacity: of 25 lines in a file, a table for 20 takes the first 20 and
    // ignores the rest.
    while (content->count < content->max_lines && reader.next(text)) {
        char** line = callmgr::csv::detail::parseLine(text);
        if (!line) return -1;
        content->lines[content->count++] = line;
    }
    return 0;
}

extern "C" int csv_cf_read_all(csv_cf* cf) {
    if (!cf || !cf->path) return -1;
    const std::string path = onu::rootedPath(cf->path);
    FILE* in = std::fopen(path.c_str(), "re");
    if (!in) {
        // A file that cannot be opened leaves no lines behind, so old content is not taken for the
        // file's.
        if (cf->content.lines) clearLines(&cf->content);
        return -1;
    }
    const int result = csv_cf_read_all_content(&cf->content, in);
    std::fclose(in);
    return result;
}

extern "C" int csv_cf_write_all_content(const csv_content* content, FILE* out) {
    if (!content || !out) return -1;
    const std::string text = callmgr::csv::detail::contentText(*content);
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) return -1;
    // Flushing here brings out write errors that buffering would otherwise hide until later.
    return std::fflush(out) == 0 ? 0 : -1;
}

// Removes the line and closes the gap: a, b, c without index 1 becomes a, c. Later lines change
// their index, so a caller removing several should go from the highest down.
extern "C" int csv_cf_move_line_up(csv_content* content, int index) {
    if (!validIndex(content, index)) return -1;
    freeLine(content->lines[index]);
    for (int i = index; i + 1 < content->count; ++i) content->lines[i] = content->lines[i + 1];
    // The vacated slot still holds a copy of the last pointer; clearing it keeps unused slots
    // null.
    content->lines[--content->count] = nullptr;
    return 0;
}

extern "C" int csv_cf_replace_line(csv_content* content, int index, const char* const* fields,
                                   int n) {
    if (!validIndex(content, index)) return -1;
    // Copied before the old line is freed, so the new fields may point into that line.
    char** line = copyLine(fields, n);
    if (!line) return -1;
    freeLine(content->lines[index]);
    content->lines[index] = line;
    return 0;
}

extern "C" void csv_cf_free_content(csv_content* content) {
    if (!content) return;
    if (content->lines) {
        for (int i = 0; i < content->count; ++i) freeLine(content->lines[i]);
        csv_free(content->lines);
    }
    // The cleared state makes a second release harmless.
    content->lines = nullptr;
    content->max_lines = 0;
    content->count = 0;
}

extern "C" void csv_cf_release(csv_cf* cf) {
    if (!cf) return;
    csv_cf_free_content(&cf->content);
    cf->key = 0;
    // The path is not freed, since the context never owned it.
    cf->path = nullptr;
}

extern "C" int csv_roll_in_a_line(csv_cf* cf, const char* const* fields, int n) {
    if (!cf || !cf->content.lines || cf->content.max_lines <= 0) return -1;
    // The copy comes before the roll-out, so a failed allocation does not cost the oldest line.
    char** line = copyLine(fields, n);
    if (!line) return -1;
    csv_content& content = cf->content;
    // With a capacity of 3, adding d to a, b, c gives b, c, d.
    if (content.count >= content.max_lines) csv_cf_move_line_up(&content, 0);
    content.lines[content.count++] = line;
    return 0;
}

// A null ends the field list, so an empty field has to be passed as "".
extern "C" int csv_roll_in_a_line_arg(csv_cf* cf, ...) {
    va_list args;
    va_start(args, cf);
    const std::vector<const char*> fields = fieldArguments(args);
    va_end(args);
    return csv_roll_in_a_line(cf, fields.data(), static_cast<int>(fields.size()));
}

extern "C" int csv_remove_a_line(csv_cf* cf, int index) {
    return cf ? csv_cf_move_line_up(&cf->content, index) : -1;
}

extern "C" int csv_replace_a_line(csv_cf* cf, int index, const char* const* fields, int n) {
    return cf ? csv_cf_replace_line(&cf->content, index, fields, n) : -1;
}

extern "C" int csv_replace_a_line_arg(csv_cf* cf, int index, ...) {
    va_list args;
    va_start(args, index);
    const std::vector<const char*> fields = fieldArguments(args);
    va_end(args);
    return csv_replace_a_line(cf, index, fields.data(), static_cast<int>(fields.size()));
}

// Takes pairs of an int column and a text, ended by a negative column. Pairs are applied one at a
// time, so those before a failed allocation stay in effect.
extern "C" int csv_replace_items(csv_cf* cf, int index, ...) {
    if (!cf || !validIndex(&cf->content, index)) return -1;
    char** line = cf->content.lines[index];
    const int fields = fieldCount(line);
    va_list args;
    va_start(args, index);
    int result = 0;
    for (;;) {
        const int column = va_arg(args, int);
        // A column beyond the line's fields ends the list too, without an error: this function
        // cannot lengthen a line.
        if (column < 0 || column >= fields) break;
        const char* value = va_arg(args, const char*);
        if (!value) break;
        char* copy = copyText(value);
        if (!copy) {
            result = -1;
            break;
        }
        csv_free(line[column]);
        line[column] = copy;
    }
    va_end(args);
    return result;
}

// The wanted value is the first argument of compare and the field the second. The returned line
// still belongs to the content and is valid until it is removed, replaced or released.
extern "C" char** csv_search_line_by_item(csv_cf* cf, int column, const char* value,
                                          csv_item_compare compare, int* out_index) {
    if (out_index) *out_index = -1;
    if (!cf || !cf->content.lines || column < 0 || !value || !compare) return nullptr;
    for (int i = 0; i < cf->content.count; ++i) {
        char** line = cf->content.lines[i];
        if (column >= fieldCount(line)) continue;
        if (compare(value, line[column]) == 0) {
            if (out_index) *out_index = i;
            return line;
        }
    }
    return nullptr;
}

// compare receives the addresses of the two line pointers, as a qsort comparison would. Equal
// lines keep their order.
extern "C" int csv_sort_line_by_line(csv_cf* cf, csv_line_compare compare) {
    if (!cf || !cf->content.lines || !compare) return -1;
    char*** lines = cf->content.lines;
    std::stable_sort(lines, lines + cf->content.count,
                     [compare](char** a, char** b) { return compare(&a, &b) < 0; });
    return 0;
}

extern "C" int csv_sort_line_by_item(csv_cf* cf, int column, csv_item_compare compare) {
    if (!cf || !cf->content.lines || column < 0 || !compare) return -1;
    // A line too short for the column sorts as if it held an empty text.
    auto item = [column](char** line) { return column < fieldCount(line) ? line[column] : ""; };
    char*** lines = cf->content.lines;
    std::stable_sort(lines, lines + cf->content.count,
                     [&](char** a, char** b) { return compare(item(a), item(b)) < 0; });
    return 0;
}
