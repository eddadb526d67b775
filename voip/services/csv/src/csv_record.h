// The csv library's lines in memory and in text: reading physical lines, splitting them into
// fields, writing fields back, and the allocation of fields and lines through the hooks.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "callmgr/csv.h"

namespace callmgr::csv::detail {

// A copy of the text through csv_malloc, or null when memory runs out.
char* copyText(std::string_view text);
// A line (null-terminated array of field texts) of copies of the n fields (a null field
// is copied as empty), or null when memory runs out.
char** copyLine(const char* const* fields, int n);
// Releases a line and its fields; null is ignored.
void freeLine(char** line);
// The number of fields of a line.
int fieldCount(char** line);

// The fields of one physical line (without its line end), at most CSV_MAX_FIELDS, each
// cut to CSV_MAX_FIELD_CHARS; null when memory runs out.
char** parseLine(std::string_view line);
// Appends a line's text with its "\r\n" line end.
void appendLine(std::string& out, char** line);
// The text of the lines in order, up to the first missing one.
std::string contentText(const csv_content& content);

// Reads physical lines of a file: the text before "\n" (a "\r" just before it belongs to
// the line end), at most CSV_MAX_LINE_CHARS characters (the rest of a longer line comes as
// the next line).
class LineReader {
  public:
    explicit LineReader(FILE* in) : in_(in) {}
    // The next line into `line`; false at the end of the file.
    bool next(std::string& line);

  private:
    int get();
    void unget(int c) { back_.push_back(static_cast<char>(c)); }

    FILE* in_;
    std::string back_;  // characters read ahead, last one first
};

}  // namespace callmgr::csv::detail
