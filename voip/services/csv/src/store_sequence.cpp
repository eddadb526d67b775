// The operations every record store shares, each one whole csv sequence.
#include "store_sequence.h"

#include <cstdio>
#include <cstring>

namespace callmgr::csv::store {

// Supplies the operations that the record stores have in common, addressed by a store's key. Each
// hands a callback to run, which gives it the loaded context and takes back an Outcome: Changed
// after a successful edit, Unchanged after a read, Failed otherwise. Texts leave through bounded
// copies, so callers hold no pointers into the lines.
void copyOut(char* out, std::size_t size, const char* text) {
    if (!out || size == 0) return;
    std::snprintf(out, size, "%s", text ? text : "");
}

// Walks from the start instead of indexing, so a short line or a negative column gives null.
const char* fieldAt(char** line, int column) {
    for (int i = 0; line && line[i]; ++i) {
        if (i == column) return line[i];
    }
    return nullptr;
}

int totalLines(int key, int* count, const char* operation) {
    return run(key, [&](csv_cf& cf) {
        if (count) {
            *count = cf.content.count;
        } else {
            std::printf("%s(%d) total=%d\n", operation, __LINE__, cf.content.count);
        }
        return Outcome::Unchanged;
    });
}

// The one size applies to all n buffers.
int readLine(int key, int index, char* const* out, int n, std::size_t size, const char* operation) {
    return run(key, [&](csv_cf& cf) {
        if (index < 0 || index >= cf.content.count) {
            std::printf("%s(%d) line_no=%d too large\n", operation, __LINE__, index);
            return Outcome::Failed;
        }
        for (int i = 0; i < n; ++i) copyOut(out[i], size, fieldAt(cf.content.lines[index], i));
        return Outcome::Unchanged;
    });
}

int addLine(int key, const char* const* fields, int n) {
    return run(key, [&](csv_cf& cf) {
        return csv_roll_in_a_line(&cf, fields, n) == 0 ? Outcome::Changed : Outcome::Failed;
    });
}

int removeLine(int key, int index) {
    return run(key, [&](csv_cf& cf) {
        return csv_remove_a_line(&cf, index) == 0 ? Outcome::Changed : Outcome::Failed;
    });
}

int replaceLine(int key, int index, const char* const* fields, int n) {
    return run(key, [&](csv_cf& cf) {
        return csv_replace_a_line(&cf, index, fields, n) == 0 ? Outcome::Changed : Outcome::Failed;
    });
}

// Needs room for at least one byte, as the buffer is emptied first and stays so on failure.
const char* fileName(int key, char* buffer, std::size_t size) {
    buffer[0] = '\0';
    // The name is copied before csv_done, which releases the master lines that the path points
    // into.
    if (csv_load_config(CSV_API_MASTER_FILE) == 0) copyOut(buffer, size, csv_get_key_filename(key));
    csv_done();
    return buffer;
}

}  // namespace callmgr::csv::store
