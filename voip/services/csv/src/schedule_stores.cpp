// The wake-up call store (five texts per line) and the ringing-schedule store (two texts per
// line), both in order of addition.
#include "callmgr/csv_stores.h"
#include "store_sequence.h"

namespace store = callmgr::csv::store;

namespace {

// Gives two stores the same set of operations, each passing its own key to the shared functions in
// callmgr::csv::store. The wrappers only pack their arguments into arrays in column order, so
// reading, adding and modifying must agree on that order and on the field count. Lines are
// addressed by index from 0, and a removal shifts the later ones down by one.
constexpr int kWakeup = CSV_STORE_WAKEUP_CALL;
constexpr int kRinging = CSV_STORE_RINGING_SCHEDULE;

}  // namespace

extern "C" int csv_api_wakeup_call_get_total_num(int* count) {
    return store::totalLines(kWakeup, count, "csv_api_wakeup_call_get_total_num");
}

// Each buffer must hold CSV_API_ITEM_SIZE bytes; longer texts are cut to fit, and a null buffer is
// skipped.
extern "C" int csv_api_wakeup_call_get_by_line_num(int index, char* a, char* b, char* c, char* d,
                                                   char* e) {
    char* const out[] = {a, b, c, d, e};
    return store::readLine(kWakeup, index, out, 5, CSV_API_ITEM_SIZE,
                           "csv_api_wakeup_call_get_by_line_num");
}

// A full store drops its oldest line to make room, which also shifts every index.
extern "C" int csv_api_wakeup_call_add(const char* a, const char* b, const char* c, const char* d,
                                       const char* e) {
    const char* fields[] = {a, b, c, d, e};
    return store::addLine(kWakeup, fields, 5);
}

extern "C" int csv_api_wakeup_call_del_by_line_num(int index) {
    return store::removeLine(kWakeup, index);
}

// The whole line is replaced: a null text becomes an empty field and does not keep the old value.
extern "C" int csv_api_wakeup_call_modify_by_line_num(int index, const char* a, const char* b,
                                                      const char* c, const char* d, const char* e) {
    const char* fields[] = {a, b, c, d, e};
    return store::replaceLine(kWakeup, index, fields, 5);
}

extern "C" const char* csv_api_wakeup_call_get_filename(void) {
    // Shared by all calls of this function, so the name has to be copied if it is needed after the
    // next one.
    static char path[CSV_API_FILENAME_SIZE];
    return store::fileName(kWakeup, path, sizeof path);
}

// A null count prints the total instead of storing it.
extern "C" int csv_api_ringing_schedule_get_total_num(int* count) {
    return store::totalLines(kRinging, count, "csv_api_ringing_schedule_get_total_num");
}

extern "C" int csv_api_ringing_schedule_get_by_line_num(int index, char* a, char* b) {
    char* const out[] = {a, b};
    return store::readLine(kRinging, index, out, 2, CSV_API_ITEM_SIZE,
                           "csv_api_ringing_schedule_get_by_line_num");
}

extern "C" int csv_api_ringing_schedule_add(const char* a, const char* b) {
    const char* fields[] = {a, b};
    return store::addLine(kRinging, fields, 2);
}

extern "C" int csv_api_ringing_schedule_del_by_line_num(int index) {
    return store::removeLine(kRinging, index);
}

// Both texts have to be passed, even when only one changes.
extern "C" int csv_api_ringing_schedule_modify_by_line_num(int index, const char* a,
                                                           const char* b) {
    const char* fields[] = {a, b};
    return store::replaceLine(kRinging, index, fields, 2);
}

extern "C" const char* csv_api_ringing_schedule_get_filename(void) {
    static char path[CSV_API_FILENAME_SIZE];
    return store::fileName(kRinging, path, sizeof path);
}
