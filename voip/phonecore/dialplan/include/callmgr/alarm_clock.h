// The alarm-clock ring and abbreviated dialling of a line, driven by its line record.
//
// The alarm rings an idle FXS line once a calendar day at alarm_hour:alarm_minute (local
// time) for ten seconds, timed on the monotonic clock: when the minute comes while the
// line is busy, the alarm waits, pending, until the line is idle again (the same day or
// later). The main loop runs qlx_alarm_ring_check() for its line in every pass; an incoming
// call stops the ring with qlx_alarm_ring_stop(). Main thread only.
#pragma once

#ifdef __cplusplus
#include <ctime>

extern "C" {
#endif

struct TessivoCore;

// Seconds an alarm rings.
#define QLX_ALARM_RING_SECONDS 10

// Forgets the day each alarm last fired and stops tracking pending or ringing alarms.
void qlx_alarm_ring_reset(void);
// The alarm step of line lc->chid.
void qlx_alarm_ring_check(struct TessivoCore* lc);
// Turns the alarm ring of the line off when it rings.
void qlx_alarm_ring_stop(struct TessivoCore* lc);
// The number of the first speed-dial entry of line `chid` whose key equals the dialled
// text (key and number both non-empty), or null. The text points into the configuration
// copy.
const char* qlx_abbreviated_dial_lookup(int chid, const char* dialled);

#ifdef __cplusplus
}  // extern "C"

namespace callmgr::alarm {

// The clocks of the alarm: the monotonic seconds that time the ring and the local time
// that the alarm minute is matched against. Tests install their own; null members restore
// the system's.
struct Clock {
    long long (*monotonicSeconds)() = nullptr;
    std::tm (*localTime)() = nullptr;
};
void setClock(const Clock& clock);

}  // namespace callmgr::alarm
#endif
