// The alarm-clock ring on an injected clock: the minute match, once a day, pending while
// the line is busy, the ten-second ring and its stop by an incoming call.
#include <ctime>
#include <string>
#include <vector>

#include "callmgr/alarm_clock.h"
#include "line_fixture.h"
#include "onu/testing/file_text.h"
#include "onu/testing/scoped_env.h"
#include "voicesim.h"

namespace {

using dialplantest::LineFixture;
namespace flash = callmgr::flash;

long long g_monotonic = 1000;
std::tm g_local{};

long long monotonic() {
    return g_monotonic;
}
std::tm localTime() {
    return g_local;
}

void setLocal(int day, int hour, int minute) {
    g_local = {};
    g_local.tm_mday = day;
    g_local.tm_hour = hour;
    g_local.tm_min = minute;
}

class AlarmClockTest : public LineFixture {
  protected:
    void SetUp() override {
        LineFixture::SetUp();
        voicesim_reset();
        callmgr::alarm::setClock({monotonic, localTime});
        qlx_alarm_ring_reset();
        flash::write(flash::alarm_enable, 1, 0);
        flash::write(flash::alarm_hour, 7, 0);
        flash::write(flash::alarm_minute, 30, 0);
        g_monotonic = 1000;
    }
    void TearDown() override {
        callmgr::alarm::setClock({});
        LineFixture::TearDown();
    }
    // The ring changes the voice library was asked for since the last look.
    std::vector<std::string> rings() {
        std::vector<std::string> seen;
        for (const std::string& line : onu::testing::linesOf(onu::testing::readFile(journal))) {
            if (line.find("vnh_SetRingFxs") == std::string::npos) continue;
            seen.push_back(line.find("\"ring\":1") != std::string::npos ? "on" : "off");
        }
        std::vector<std::string> fresh(seen.begin() + static_cast<long>(seenSoFar), seen.end());
        seenSoFar = seen.size();
        return fresh;
    }
    void check(int chid = 0) { qlx_alarm_ring_check(&ports[chid]); }

    std::string journal = (root.path() / "voice.journal").string();
    onu::testing::ScopedEnv journalEnv{"VOICE_JOURNAL", journal};
    std::size_t seenSoFar = 0;
};

using Rings = std::vector<std::string>;

TEST_F(AlarmClockTest, RingsOnceADayAtItsMinuteForTenSeconds) {
    setLocal(5, 7, 29);
    check();
    EXPECT_EQ(rings(), Rings{});
    setLocal(5, 7, 30);
    check();
    EXPECT_EQ(rings(), Rings{"on"});
    g_monotonic += 9;
    check();
    EXPECT_EQ(rings(), Rings{});
    g_monotonic += 1;
    check();
    EXPECT_EQ(rings(), Rings{"off"});
    // Still the alarm minute, the same day: no second ring.
    check();
    g_monotonic += 30;
    check();
    EXPECT_EQ(rings(), Rings{});
    // The next day it rings again.
    setLocal(6, 7, 30);
    check();
    EXPECT_EQ(rings(), Rings{"on"});
}

TEST_F(AlarmClockTest, ABusyLineRingsOnceIdleTheSameDay) {
    SetSysStateLedOnly(0, SYS_STATE_CONNECT);  // in a call at the alarm minute
    setLocal(5, 7, 30);
    check();
    setLocal(5, 9, 12);
    check();
    EXPECT_EQ(rings(), Rings{});
    SetSysStateLedOnly(0, SYS_STATE_IDLE);
    check();
    EXPECT_EQ(rings(), Rings{"on"});
    g_monotonic += 10;
    check();
    setLocal(5, 7, 30);
    check();
    EXPECT_EQ(rings(), Rings{"off"});
}

TEST_F(AlarmClockTest, AnIncomingCallStopsTheRingAndAResetForgetsTheDay) {
    setLocal(5, 7, 30);
    check();
    EXPECT_EQ(rings(), Rings{"on"});
    qlx_alarm_ring_stop(&ports[0]);
    qlx_alarm_ring_stop(&ports[0]);  // not ringing any more: nothing
    EXPECT_EQ(rings(), Rings{"off"});
    check();
    EXPECT_EQ(rings(), Rings{});
    // After a reset within the alarm minute the alarm fires again.
    qlx_alarm_ring_reset();
    check();
    EXPECT_EQ(rings(), Rings{"on"});
}

TEST_F(AlarmClockTest, OnlyEnabledFxsLinesRing) {
    setLocal(5, 7, 30);
    flash::write(flash::alarm_hour, 7, 1);
    flash::write(flash::alarm_minute, 30, 1);
    check(1);  // alarm off on line 1
    flash::write(flash::alarm_enable, 1, 1);
    g_VoIP_Feature[1] = 1u << 4;  // one FXS line: line 1 is not one
    check(1);
    EXPECT_EQ(rings(), Rings{});
    g_VoIP_Feature[1] = 2u << 4;
    check(1);
    EXPECT_EQ(rings(), Rings{"on"});
}

}  // namespace
