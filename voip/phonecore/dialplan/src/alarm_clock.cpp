// The alarm-clock ring of a line: once a calendar day at the configured minute, for ten
// seconds on the monotonic clock, waiting while the line is busy.
#include "callmgr/alarm_clock.h"

#include <time.h>

#include "callmgr/flash_config.h"
#include "callmgr/line_state.h"
#include "phonecore/line_core.h"
#include "voiceapi.h"

namespace flash = callmgr::flash;

namespace {

struct AlarmState {
    unsigned char lastDay = 0;  // day of the month the alarm last fired; 0: none
    bool pending = false;       // the minute came while the line was busy
    bool ringing = false;
    long long ringStart = 0;  // monotonic seconds
};

AlarmState g_alarms[MAX_VOIP_PORTS];

long long systemMonotonic() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec);
}

std::tm systemLocalTime() {
    const time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

callmgr::alarm::Clock g_clock{systemMonotonic, systemLocalTime};

// The alarm applies to this line: a line of the table, an FXS line, the alarm switched on.
AlarmState* alarmOf(int chid) {
    if (chid < 0 || chid >= MAX_VOIP_PORTS) return nullptr;
    if (!VNH_VOIP_IS_FXS(g_VoIP_Feature, chid)) return nullptr;
    if (flash::read(flash::alarm_enable, chid) == 0) return nullptr;
    return &g_alarms[chid];
}

}  // namespace

namespace callmgr::alarm {

void setClock(const Clock& clock) {
    g_clock.monotonicSeconds = clock.monotonicSeconds ? clock.monotonicSeconds : systemMonotonic;
    g_clock.localTime = clock.localTime ? clock.localTime : systemLocalTime;
}

}  // namespace callmgr::alarm

extern "C" void qlx_alarm_ring_reset(void) {
    for (AlarmState& alarm : g_alarms) {
        alarm.lastDay = 0;
        alarm.pending = false;
        alarm.ringing = false;
    }
}

extern "C" void qlx_alarm_ring_stop(TessivoCore* lc) {
    if (!lc) return;
    AlarmState* alarm = alarmOf(lc->chid);
    if (!alarm || !alarm->ringing) return;
    alarm->ringing = false;
    vnh_SetRingFxs(lc->chid, 0);
}

extern "C" void qlx_alarm_ring_check(TessivoCore* lc) {
    if (!lc) return;
    const int chid = lc->chid;
    AlarmState* alarm = alarmOf(chid);
    if (!alarm) return;
    if (alarm->ringing) {
        if (g_clock.monotonicSeconds() - alarm->ringStart >= QLX_ALARM_RING_SECONDS) {
            qlx_alarm_ring_stop(lc);
        }
        return;
    }
    if (!alarm->pending) {
        const std::tm local = g_clock.localTime();
        if (local.tm_mday == alarm->lastDay ||
            local.tm_hour != static_cast<int>(flash::read(flash::alarm_hour, chid)) ||
            local.tm_min != static_cast<int>(flash::read(flash::alarm_minute, chid))) {
            return;
        }
        alarm->lastDay = static_cast<unsigned char>(local.tm_mday);
        alarm->pending = true;
    }
    if (GetSysState(chid) != SYS_STATE_IDLE) return;  // tried again in the next pass
    vnh_SetRingFxs(chid, 1);
    alarm->pending = false;
    alarm->ringing = true;
    alarm->ringStart = g_clock.monotonicSeconds();
}
