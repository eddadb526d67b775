// Ring test tool: the port state machine and its polling loop.
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "ringtest/ring_test.h"
#include "slic_commands.h"
#include "voiceapi.h"

namespace ringtest {
namespace {

enum PortState { kIdle = 0, kWaiting = 1, kRung = 2, kConnected = 3 };

constexpr int kPorts = 2;
constexpr useconds_t kPassPause = 100000;  // 100 ms between passes

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class RingTest {
  public:
    explicit RingTest(const Options& options) : options_(options) {
        vnh_GetVoIPFeature();
        for (int ch = 0; ch < kPorts; ++ch) {
            fxs_[ch] = VNH_VOIP_IS_FXS(g_VoIP_Feature, ch);
            if (!fxs_[ch]) continue;
            vnh_InitDsp(ch);
            vnh_SetFlushFifo(ch);
            vnh_SetDtmfMode(ch, 2);
        }
    }

    // One pass over the FXS ports; false on an impossible state.
    bool pass() {
        for (int ch = 0; ch < kPorts; ++ch) {
            if (!fxs_[ch]) continue;
            int event = VNH_EVENT_NONE;
            vnh_GetFxsEvent(ch, &event);
            if (!handle(ch, event)) return false;
        }
        return true;
    }

  private:
    bool handle(int ch, int event) {
        const int partner = 1 - ch;
        int& mine = state_[ch];
        int& theirs = state_[partner];
        if (mine < kIdle || mine > kConnected) {
            std::printf("unknown state\n");
            return false;
        }
        if (event == VNH_FXS_OFF_HOOK) {
            if (mine == kIdle) {
                offHookNs_ = monotonicNs();
                mine = kWaiting;
                if (options_.ringDelay == kRingDisabled) theirs = kRung;
            } else if (mine == kRung) {
                vnh_SetRingFxs(ch, 0);
                connect();
                mine = theirs = kConnected;
            }
        } else if (event == VNH_FXS_ON_HOOK) {
            if (mine == kWaiting) {
                vnh_SetRingFxs(partner, 0);
                mine = theirs = kIdle;
            } else if (mine == kConnected) {
                disconnect();
                mine = theirs = kIdle;
            }
        } else if (mine == kWaiting && theirs == kIdle && fxs_[partner] && delayPassed()) {
            // Only an FXS partner can be rung: with a single FXS port nothing rings.
            vnh_SetRingFxs(partner, 1);
            theirs = kRung;
        }
        return true;
    }

    // Whole seconds since the last off-hook, on the monotonic clock, reached the delay.
    bool delayPassed() const {
        return (monotonicNs() - offHookNs_) / 1000000000 >= options_.ringDelay;
    }

    void connect() {
        if (options_.mode == kModePcm) {
            vnh_SetPcmLoopMode(0, 1, 0, 1);
        } else {
            slicConnect();
        }
    }

    void disconnect() {
        if (options_.mode == kModePcm) {
            vnh_SetPcmLoopMode(0, 0, 0, 1);
        } else {
            slicDisconnect();
        }
    }

    Options options_;
    bool fxs_[kPorts] = {false, false};
    int state_[kPorts] = {kIdle, kIdle};
    int64_t offHookNs_ = 0;  // one start time for both ports: the last off-hook from idle
};

}  // namespace

int run(const Options& options) {
    RingTest test(options);
    while (test.pass()) usleep(kPassPause);
    return -1;
}

}  // namespace ringtest
