// The phone-book store: name, a second text and number per line, sorted by name.
#include <cstring>

#include "callmgr/csv_stores.h"
#include "store_sequence.h"

namespace store = callmgr::csv::store;

namespace {

// Keeps three texts per line and sorts the lines by the first after each addition, so an index is
// valid only until the next addition or removal.
constexpr int kKey = CSV_STORE_PHONEBOOK;

// Bytes are compared, so capitals come before small letters: "Zoe" sorts ahead of "adam".
int byteOrder(const char* a, const char* b) {
    return std::strcmp(a, b);
}

}  // namespace

extern "C" int csv_api_phonebook_add(const char* name, const char* second, const char* number) {
    const char* fields[] = {name, second, number};
    return store::run(kKey, [&](csv_cf& cf) {
        // Added before sorting, so a full book drops the line that is first in name order, not the
        // oldest entry.
        if (csv_roll_in_a_line(&cf, fields, 3) != 0) return store::Outcome::Failed;
        csv_sort_line_by_item(&cf, 0, byteOrder);
        return store::Outcome::Changed;
    });
}

extern "C" int csv_api_phonebook_del_by_line_num(int index) {
    return store::removeLine(kKey, index);
}

extern "C" int csv_api_phonebook_modify_by_line_num(int index, const char* name, const char* second,
                                                    const char* number) {
    const char* fields[] = {name, second, number};
    return store::replaceLine(kKey, index, fields, 3);
}

extern "C" const char* csv_api_phonebook_get_filename(void) {
    static char path[CSV_API_FILENAME_SIZE];
    return store::fileName(kKey, path, sizeof path);
}
