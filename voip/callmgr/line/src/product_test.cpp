// The FXS product test: each FXS line is rung until its handset goes off hook, then the
// keys 0-9, '*' and '#' must be pressed in order, each within its window of 100 ms polls;
// hanging up after '#' ends the test.
#include <array>
#include <cstdint>
#include <cstdio>

#include "callmgr/line_timers.h"
#include "line_actions.h"
#include "voiceapi.h"

namespace {

namespace line = callmgr::line;

// Channels the test keeps state for.
constexpr int kChannels = 8;
// Keys 0-9, '*' (10) and '#' (11).
constexpr int kKeys = 12;
// Polls without off-hook before the test gives up (20 s).
constexpr int kOffHookPolls = 200;
// Each key's window ends 20 polls after the previous key's start; '#' is checked off 4
// polls after it came.
constexpr int kPollsPerKey = 20;
constexpr int kSharpToneEnd = 244;

enum KeyMark : uint8_t { kNotYet = 0, kReceived = 1, kMissed = 2, kSharpDone = 3 };

// The step messages of the keys, by key.
constexpr const char* kMissedKey[kKeys] = {
    "Chan%d step4 timeout for DTMF0\n",  "Chan%d step6 timeout for DTMF1\n",
    "Chan%d step7 timeout for DTMF2\n",  "Chan%d step8 timeout for DTMF3\n",
    "Chan%d step9 timeout for DTMF4\n",  "Chan%d step10 timeout for DTMF5\n",
    "Chan%d step11 timeout for DTMF6\n", "Chan%d step12 timeout for DTMF7\n",
    "Chan%d step13 timeout for DTMF8\n", "Chan%d step14 timeout for DTMF9\n",
    "Chan%d step15 timeout for DTMF*\n", "Chan%d step16 timeout for DTMF#\n",
};

struct ChannelTest {
    bool offHook = false;
    int waitPolls = 0;
    int clock = 0;
    bool dialToneStopped = false;
    std::array<uint8_t, kKeys> keys{};
};

std::array<ChannelTest, kChannels> g_tests{};

// The end of key k's window on the step clock.
constexpr int windowEnd(int key) {
    return (key + 1) * kPollsPerKey;
}

void keyPressed(int chid, ChannelTest& test, int key) {
    test.keys[key] = kReceived;
    test.clock = windowEnd(key);
    if (key == 0 && !test.dialToneStopped) {
        line::stopTone(chid, 0, line::kToneDial);
        test.dialToneStopped = true;
    }
    if (key == line::kKeySharp) line::playTone(chid, 0, line::kToneConfirm);
}

void checkWindows(int chid, ChannelTest& test) {
    for (int key = 0; key < kKeys; ++key) {
        if (test.keys[key] == kNotYet && test.clock >= windowEnd(key)) {
            std::printf(kMissedKey[key], chid);
            test.keys[key] = kMissed;
        }
    }
    if (test.keys[line::kKeySharp] == kReceived && test.clock > kSharpToneEnd) {
        line::stopTone(chid, 0, line::kToneConfirm);
        test.keys[line::kKeySharp] = kSharpDone;
    }
}

}  // namespace

int qlx_fxs_product_test(int mode) {
    const int first = static_cast<int>(VNH_VOIP_SLIC_FIRST(g_VoIP_Feature));
    const int end = first + static_cast<int>(VNH_VOIP_SLIC_NUM(g_VoIP_Feature));
    if (mode == 0) {
        for (int chid = first; chid < end && chid < kChannels; ++chid) {
            g_tests[chid] = ChannelTest{};
            line::stopTone(chid, 0, line::kToneDial);
            vnh_SetRingFxs(chid, 0);
        }
        return 1;
    }
    bool finished = false;
    for (int chid = first; chid < end && chid < kChannels; ++chid) {
        ChannelTest& test = g_tests[chid];
        if (test.waitPolls == 0) vnh_SetRingFxs(chid, 1);
        int event = -1;
        vnh_GetFxsEvent(chid, &event);
        if (event == VNH_FXS_OFF_HOOK) {
            test.offHook = true;
            test.waitPolls = 0;
            vnh_SetRingFxs(chid, 0);
            line::playTone(chid, 0, line::kToneDial);
        } else {
            ++test.waitPolls;
            if (!test.offHook && test.waitPolls >= kOffHookPolls) {
                std::printf("Chan%d step0 timeout for off hook \n", chid);
                vnh_SetRingFxs(chid, 0);
                return 0;
            }
        }
        if (event >= 0 && event < kKeys) keyPressed(chid, test, event);
        if (event == VNH_FXS_ON_HOOK) {
            test.offHook = false;
            line::stopTone(chid, 0, line::kToneDial);
            if (test.keys[line::kKeySharp] == kReceived ||
                test.keys[line::kKeySharp] == kSharpDone) {
                std::printf("Chan%d is finished\n", chid);
                finished = true;
            }
        }
        if (test.offHook) {
            ++test.clock;
            checkWindows(chid, test);
        }
    }
    return finished ? 0 : 1;
}
