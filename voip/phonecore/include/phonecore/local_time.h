// The wall clock the phone core reads for what people see: caller-ID dates, call-log
// dates and the do-not-disturb window. Timers and durations use the monotonic clock
// instead (callmgr/timer_table.h).
#pragma once

#include <ctime>

namespace phonecore {

// Seconds since 1970 now.
std::time_t wallNow();
// The local time now.
std::tm localNow();

namespace testing {
// Replaces the clock; null restores time().
void setWallClock(std::time_t (*clock)());
}  // namespace testing

}  // namespace phonecore
