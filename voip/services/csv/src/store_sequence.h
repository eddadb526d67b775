// One operation of a record store: the whole csv sequence under the master file's lock, and
// the operations that every store shares (count, read a line, add, remove, replace, path).
#pragma once

#include <cstddef>

#include "callmgr/csv.h"
#include "callmgr/csv_stores.h"

namespace callmgr::csv::store {

// A change the operation made, telling the sequence to write the store back.
enum class Outcome { Unchanged, Changed, Failed };

// Loads the master file, finds the store `key` (read from its file) and runs `work` on it;
// writes the store back when work says Changed; releases everything. 0 when the store was
// found and work did not fail (and any write-back succeeded), else -1.
template <typename Work>
int run(int key, Work&& work) {
    int result = -1;
    if (csv_load_config(CSV_API_MASTER_FILE) == 0) {
        if (csv_cf* cf = csv_lookup_csv_file(key, 1)) {
            switch (work(*cf)) {
                case Outcome::Changed:
                    result = csv_write_back(cf);
                    break;
                case Outcome::Unchanged:
                    result = 0;
                    break;
                case Outcome::Failed:
                    break;
            }
        }
    }
    csv_done();
    return result;
}

// The number of lines into *count; without count it is printed with the operation's name.
int totalLines(int key, int* count, const char* operation);
// Copies the n fields of line `index` into the n buffers (each `size` bytes; null buffers
// are passed over); an index past the end is printed with the operation's name.
int readLine(int key, int index, char* const* out, int n, std::size_t size, const char* operation);
int addLine(int key, const char* const* fields, int n);
int removeLine(int key, int index);
int replaceLine(int key, int index, const char* const* fields, int n);
// The store's path as the master names it, in `buffer` (empty when not listed).
const char* fileName(int key, char* buffer, std::size_t size);
// Field `column` of a line, or null when the line is shorter.
const char* fieldAt(char** line, int column);
// Copies at most size - 1 characters and terminates.
void copyOut(char* out, std::size_t size, const char* text);

}  // namespace callmgr::csv::store
