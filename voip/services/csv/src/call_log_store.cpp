// The call-log store: one line per call, written at its start and finished at its end.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "callmgr/csv_stores.h"
#include "store_sequence.h"

namespace store = callmgr::csv::store;
using store::Outcome;

namespace {

// Keeps calls as lines of seven texts, found again by their first field. A call's start appends a
// line with the status "active" and an empty end, and its end finds that line by key and fills in
// both fields in place. The work on the lines is done in callbacks given to store::run, which
// report through an Outcome whether they changed anything. New keys are derived from the newest
// numeric key in the log, and the reset closes lines still marked active.
constexpr int kKey = CSV_STORE_CALL_LOG;

// Fields of a call-log line.
enum Column { kKeyColumn, kStatus, kFrom, kTo, kDirection, kStart, kEnd, kColumns };

// The final status of each call-end result.
constexpr const char* kResultStatus[] = {"success", "missed", "aborted"};

// The search takes 0 as a match, so keys are compared as text: "7" does not find "07".
int exactCompare(const char* a, const char* b) {
    return std::strcmp(a, b);
}

// A missing or empty field gives 0, which is how the empty end of an unfinished call reads.
unsigned long toSeconds(const char* text) {
    return text ? std::strtoul(text, nullptr, 10) : 0;
}

}  // namespace

// The text sits in one static buffer, so it holds only until the next call; copy it before
// converting a second number.
extern "C" const char* csv_api_uint_to_str(unsigned int value) {
    static char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return text;
}

extern "C" int csv_api_call_start(const char* key, const char* from, const char* to,
                                  const char* direction, unsigned int start) {
    char startText[16];
    std::snprintf(startText, sizeof startText, "%u", start);
    // The order must follow Column, since the other functions pick fields by those positions.
    const char* fields[kColumns] = {key, "active", from, to, direction, startText, ""};
    return store::addLine(kKey, fields, kColumns);
}

extern "C" int csv_api_call_end(const char* key, unsigned int end, int result) {
    if (!key) return -1;
    return store::run(kKey, [&](csv_cf& cf) {
        int index = -1;
        // The search runs from the oldest line and stops at the first match, so with duplicate
        // keys only the oldest line is touched.
        if (!csv_search_line_by_item(&cf, kKeyColumn, key, exactCompare, &index)) {
            return Outcome::Unchanged;
        }
        // The bounds match the three entries of kResultStatus, which result indexes below.
        if (result < 0 || result > 2) {
            std::printf("CDBG: (%04d)%s  other case\n", 85, "csv_api_call_end");
        } else {
            char endText[16];
            std::snprintf(endText, sizeof endText, "%u", end);
            // The -1 ends the column and value pairs; without it csv_replace_items would read past
            // the arguments.
            csv_replace_items(&cf, index, kStatus, kResultStatus[result], kEnd, endText, -1);
        }
        return Outcome::Changed;
    });
}

// With the keys "7", "9" and "abc" from oldest to newest, "abc" is passed over and the result is
// 10. A log without a usable key gives 0.
extern "C" int csv_api_call_log_next_key(unsigned int* key) {
    if (!key) return -1;
    return store::run(kKey, [&](csv_cf& cf) {
        *key = 0;
        // Lines go oldest first: the newest line that holds a key gives the next one, which
        // wraps after the largest key and so stays clear of the few lines the store keeps.
        for (int i = cf.content.count - 1; i >= 0; --i) {
            const char* text = store::fieldAt(cf.content.lines[i], kKeyColumn);
            // strtoul would accept leading blanks and a sign, so the first character has to be a
            // digit.
            if (!text || *text < '0' || *text > '9') continue;  // not a key of ours
            char* end = nullptr;
            errno = 0;
            const unsigned long value = std::strtoul(text, &end, 10);
            // Refuses trailing text such as "12a" and values out of range. ERANGE is needed where
            // unsigned long is as wide as unsigned int, because the overflow result then equals
            // UINT_MAX.
            if (*end != '\0' || errno == ERANGE || value > UINT_MAX) continue;
            *key = static_cast<unsigned int>(value) + 1u;
            break;
        }
        return Outcome::Unchanged;
    });
}

extern "C" int csv_api_call_log_reset(void) {
    // A block must be freed by the partner of the function that allocated it, so the hooks are set
    // before the lines are worked on.
    csv_malloc = std::malloc;
    csv_free = std::free;
    return store::run(kKey, [](csv_cf& cf) {
        bool changed = false;
        for (int i = 0; i < cf.content.count; ++i) {
            const char* status = store::fieldAt(cf.content.lines[i], kStatus);
            if (status && std::strcmp(status, "active") == 0) {
                // The end field stays empty, so such a call later shows a duration of 00:00:00.
                csv_replace_items(&cf, i, kStatus, "success", -1);
                changed = true;
            }
        }
        return changed ? Outcome::Changed : Outcome::Unchanged;
    });
}

extern "C" int csv_api_call_log_get_total_num(int* count) {
    return store::totalLines(kKey, count, "csv_api_call_log_get_total_num");
}

// Index 0 is the oldest line. A null output buffer is skipped by copyOut, and a field the line
// lacks comes out as empty text.
extern "C" int csv_api_call_log_get_by_line_num(int index, char* status, char* from, char* to,
                                                char* direction, char* start_text, char* duration) {
    return store::run(kKey, [&](csv_cf& cf) {
        if (index < 0 || index >= cf.content.count) {
            std::printf("%s(%d) line_no=%d too large\n", "csv_api_call_log_get_by_line_num",
                        __LINE__, index);
            return Outcome::Failed;
        }
        const char* fields[kColumns] = {};
        for (int i = 0; i < kColumns; ++i) fields[i] = store::fieldAt(cf.content.lines[index], i);
        store::copyOut(status, CSV_API_STATUS_SIZE, fields[kStatus]);
        store::copyOut(from, CSV_API_PARTY_SIZE, fields[kFrom]);
        store::copyOut(to, CSV_API_PARTY_SIZE, fields[kTo]);
        store::copyOut(direction, CSV_API_DIRECTION_SIZE, fields[kDirection]);
        const time_t start = static_cast<time_t>(toSeconds(fields[kStart]));
        char calendar[32] = "";
        // ctime_r returns null for a time it cannot express, and the buffer is then emptied rather
        // than used.
        if (!ctime_r(&start, calendar)) calendar[0] = '\0';
        store::copyOut(start_text, CSV_API_TIME_TEXT_SIZE, calendar);
        const bool active = fields[kStatus] && std::strcmp(fields[kStatus], "active") == 0;
        // A call still active is measured up to now, so its duration grows from one query to the
        // next.
        const long long stop = active ? static_cast<long long>(std::time(nullptr))
                                      : static_cast<long long>(toSeconds(fields[kEnd]));
        long long seconds = stop - static_cast<long long>(start);
        // An empty end counts as 0 and would give a negative duration; a clock set back during a
        // call does the same.
        if (seconds < 0) seconds = 0;
        char elapsed[32];
        // 3725 seconds give 01:02:05. Hours are not wrapped at 24, so 360000 seconds give
        // 100:00:00.
        std::snprintf(elapsed, sizeof elapsed, "%02lld:%02lld:%02lld", seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
        store::copyOut(duration, CSV_API_DURATION_SIZE, elapsed);
        return Outcome::Unchanged;
    });
}

extern "C" int csv_api_call_log_del_by_key(const char* key) {
    if (!key) return -1;
    return store::run(kKey, [&](csv_cf& cf) {
        int index = -1;
        if (!csv_search_line_by_item(&cf, kKeyColumn, key, exactCompare, &index)) {
            return Outcome::Unchanged;
        }
        csv_remove_a_line(&cf, index);
        return Outcome::Changed;
    });
}

extern "C" int csv_api_call_log_del_by_line_num(int index) {
    return store::removeLine(kKey, index);
}

// The static buffer is overwritten by the next call, and is empty when no name could be found.
extern "C" const char* csv_api_call_log_get_filename(void) {
    static char path[CSV_API_FILENAME_SIZE];
    return store::fileName(kKey, path, sizeof path);
}
