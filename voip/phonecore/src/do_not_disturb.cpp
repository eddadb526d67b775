// Do-not-disturb: always, or within a daily window of the line's settings.
#include "callmgr/flash_config.h"
#include "phonecore/incoming_calls.h"
#include "phonecore/local_time.h"

namespace {

namespace flash = callmgr::flash;

enum DndMode { kDndOff = 0, kDndWindow = 1, kDndAlways = 2 };

// Minutes since midnight.
int minuteOfDay(int hour, int minute) {
    return hour * 60 + minute;
}

}  // namespace

int tessivo_dnd_active(int chid) {
    const uint32_t mode = flash::read(flash::dnd_mode, chid);
    if (mode == kDndAlways) return 1;
    if (mode != kDndWindow) return 0;
    const std::tm now = phonecore::localNow();
    const int current = minuteOfDay(now.tm_hour, now.tm_min);
    const int start = minuteOfDay(static_cast<int>(flash::read(flash::dnd_window, chid, 0, 0)),
                                  static_cast<int>(flash::read(flash::dnd_window, chid, 0, 1)));
    const int end = minuteOfDay(static_cast<int>(flash::read(flash::dnd_window, chid, 0, 2)),
                                static_cast<int>(flash::read(flash::dnd_window, chid, 0, 3)));
    // The minutes of the start and of the end themselves are outside the window.
    if (start < end) return current > start && current < end ? 1 : 0;
    if (start == end) return 0;  // an empty window
    // A window that wraps past midnight covers the evening after its start and the
    // morning before its end.
    return current > start || current < end ? 1 : 0;
}
