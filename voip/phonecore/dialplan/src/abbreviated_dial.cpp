// Abbreviated dialling: short keys of a line mapped to stored numbers.
#include <cstring>

#include "callmgr/alarm_clock.h"
#include "callmgr/flash_config.h"
#include "flash_text.h"

namespace {

constexpr int kSpeedDialEntries = 5;

}  // namespace

extern "C" const char* qlx_abbreviated_dial_lookup(int chid, const char* dialled) {
    if (!dialled) return nullptr;
    namespace flash = callmgr::flash;
    using callmgr::dialplan::detail::flashText;
    // Static storage keeps these buffers alive after the return, so a result that points into one
    // stays readable, though a later lookup may overwrite it.
    static char keySpare[8];
    static char numberSpare[64];
    for (int i = 0; i < kSpeedDialEntries; ++i) {
        const char* key = flashText(flash::speed_dial_key, chid, i, keySpare);
        const char* number = flashText(flash::speed_dial_number, chid, i, numberSpare);
        // An entry lacking key or number is skipped; on duplicate keys the lowest index wins.
        if (key && number && std::strcmp(key, dialled) == 0) return number;
    }
    return nullptr;
}
