// The csv data-file library: line-oriented comma-separated files shared by several
// processes, named in a master file and serialised by a lock on it.
//
// A master file ("/etc/config.csv" for the call manager's stores) lists the data files,
// one per line: key (C notation: decimal, 0x hexadecimal, leading-0 octal), path, maximum
// number of lines. One use of the library is one sequence under the master file's
// exclusive lock:
//
//     if (csv_load_config(master) == 0) {            // lock, read the master
//         csv_cf* cf = csv_lookup_csv_file(key, 1);   // read the data file
//         if (cf) { ...csv_roll_in_a_line(cf, ...)...; csv_write_back(cf); }
//     }
//     csv_done();                                     // release everything and the lock
//
// Data files: lines end with "\n" (a "\r" before it belongs to the line end; written lines
// end with "\r\n"), at most 8127 characters per physical line (longer ones read as several
// lines), at most 256 fields per line, fields of at most 1031 characters (longer ones are
// cut when read). A field that starts with a double quote is quoted: inside, two double
// quotes stand for one and ',' is data. A field is written quoted when it starts with a
// double quote or holds ',', a line feed or the byte 0x07; a carriage return or line feed
// inside a field is written as a blank, so every record stays one line.
//
// The lock is taken without blocking the caller's thread for long: csv_load_config() tries
// a bounded number of times (about a quarter of a second in all) and then fails, logging
// it. csv_write_back() replaces the file atomically (temporary file in the same folder,
// synced, renamed), so a reader or a crash sees the old or the new file, never a mix.
//
// Paths are fixed paths of the unit and are taken under ONU_ROOT (onu/rooted_path.h).
// Memory for fields, lines and line tables comes from csv_malloc and goes back through
// csv_free. One sequence at a time per process: the state is static. Returns are 0 or -1.
#pragma once

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Limits of the file format.
#define CSV_MAX_LINE_CHARS 8127
#define CSV_MAX_FIELDS 256
#define CSV_MAX_FIELD_CHARS 1031
#define CSV_MAX_DATA_FILES 10
#define CSV_MASTER_KEY 0x7fffffff

// The lines of one file: `lines` has max_lines + 1 slots; line i (i < count) is an array of
// field texts ended by a null entry; the slots from count on are null.
typedef struct csv_content {
    int max_lines;
    int count;
    char*** lines;
} csv_content;

// One file: its key, its path (owned by the master's content; null: standard input and
// output) and its lines.
typedef struct csv_cf {
    int key;
    const char* path;
    csv_content content;
} csv_cf;

// Allocation hooks for everything the library allocates; the C library's by default.
extern void* (*csv_malloc)(size_t size);
extern void (*csv_free)(void* block);

// Comparisons for searching and sorting.
typedef int (*csv_item_compare)(const char* a, const char* b);
typedef int (*csv_line_compare)(char** const* a, char** const* b);

// Forgets the data contexts, opens and locks the master file and creates one data context
// per usable master line (at most the first 10 lines are read). -1 when the master file
// cannot be opened or its lock cannot be had within the bound (nothing is loaded then).
int csv_load_config(const char* master_path);
// Releases every context, closes the master file and so drops the lock. 0.
int csv_done(void);
// The data context with that key or null; with load set, reads the file when its content is
// empty.
csv_cf* csv_lookup_csv_file(int key, int load);
// The content of a context, read from its file first when empty.
csv_content* csv_get_content(csv_cf* cf);
// The path of the data file with that key, as written in the master file, or null.
const char* csv_get_key_filename(int key);
// Writes every line back to the context's file (standard output without a path). 0 or -1.
int csv_write_back(csv_cf* cf);

// Appends a copy of the n fields as a new last line, first dropping the oldest line when
// the content is full. 0 (-1 only when memory runs out).
int csv_roll_in_a_line(csv_cf* cf, const char* const* fields, int n);
// The same with the fields as arguments, ended by a null one (at most 256).
int csv_roll_in_a_line_arg(csv_cf* cf, ...);
// Releases line `index`; later lines move up. -1 when there is no such line.
int csv_remove_a_line(csv_cf* cf, int index);
// Replaces line `index` by a copy of the n fields. -1 when there is no such line.
int csv_replace_a_line(csv_cf* cf, int index, const char* const* fields, int n);
// The same with the fields as arguments, ended by a null one.
int csv_replace_a_line_arg(csv_cf* cf, int index, ...);
// For each (int column, const char* value) pair up to a negative column: replaces that
// field of line `index`. The pairs also end at a column beyond the line's fields or at a
// null value. -1 when there is no such line.
int csv_replace_items(csv_cf* cf, int index, ...);
// The first line whose field at `column` compares equal (compare(value, field) == 0) and
// its index through out_index; null and -1 when none.
char** csv_search_line_by_item(csv_cf* cf, int column, const char* value, csv_item_compare compare,
                               int* out_index);
// Sorts the lines (stable) by a comparison of two lines.
int csv_sort_line_by_line(csv_cf* cf, csv_line_compare compare);
// Sorts the lines (stable) by the field at `column` (a missing field sorts as empty).
int csv_sort_line_by_item(csv_cf* cf, int column, csv_item_compare compare);

// Low level.
// Clears the context and sets key (number of the text), path and capacity with an empty
// line table. -1 when memory runs out.
int csv_cf_init(csv_cf* cf, const char* key_text, const char* path, int max_lines);
// Reads the context's file into its content. -1 when the file cannot be opened (the
// content is then empty) or without a path.
int csv_cf_read_all(csv_cf* cf);
// Releases the present lines and reads lines from `in` up to the end or max_lines.
int csv_cf_read_all_content(csv_content* content, FILE* in);
// Writes the lines in order (stopping at a missing line). 0, or -1 on a write error.
int csv_cf_write_all_content(const csv_content* content, FILE* out);
// Releases line `index` and moves the later lines up. -1 when there is no such line.
int csv_cf_move_line_up(csv_content* content, int index);
// Replaces line `index` by a copy of the n fields. -1 when there is no such line.
int csv_cf_replace_line(csv_content* content, int index, const char* const* fields, int n);
// Releases all lines and the line table; capacity and count become 0.
void csv_cf_free_content(csv_content* content);
// Frees the content and clears key and path.
void csv_cf_release(csv_cf* cf);

#ifdef __cplusplus
}  // extern "C"

namespace callmgr::csv {

// How long csv_load_config() tries for the master file's lock: `attempts` non-blocking
// tries `pauseMs` apart. Tests shorten it; the default is 25 tries 10 ms apart.
struct LockPolicy {
    int attempts = 25;
    int pauseMs = 10;
};
void setLockPolicy(const LockPolicy& policy);
LockPolicy lockPolicy();

}  // namespace callmgr::csv
#endif
