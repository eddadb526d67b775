// The simulated telephone lines: timed commands waiting for their moment, the events each
// line has ready for the library's polls, and the answers the library gives.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "script_line.h"

namespace voicesim {

inline constexpr std::size_t kMaxPending = 100000;  // queued commands, all lines together
inline constexpr int64_t kCallerIdMs = 200;         // how long a caller ID takes to send
inline constexpr uint32_t kDspDtmfCidEnd = 0x40000a;
inline constexpr uint32_t kDspFskCidEnd = 0x40000b;

struct DspEvent {
    uint32_t event = 0;
    uint32_t payload = 0;
};

struct FaxEvent {
    uint32_t detection = 0;
    uint32_t event = 0;
};

// What one channel has ready and how it answers.
struct Line {
    std::deque<int> fxs;
    std::deque<int> fxo;
    std::deque<DspEvent> dsp[kSessions];
    std::deque<uint32_t> rfc2833[kSessions];
    std::deque<FaxEvent> fax;
    int faxEnds = 0;  // fax ends to report
    long hook = 0;    // 1 off hook, from the hook events delivered
    bool resourcesFree = true;
    int daaResult = 0;  // answer of vnh_DaaOffHook
    uint32_t portStatus = 0;
    int64_t callerIdUntil = -1;  // caller ID being sent until this time
    uint32_t callerIdRound = 0;  // tells a stopped caller ID's end event from a live one's
};

class LineSimulator {
  public:
    // Queues `command` for time `due` (ms); commands due at the same time keep their order.
    // false when the queue is full.
    bool schedule(int64_t due, const Command& command);

    // Applies every command due at `now`: events become ready, answers change. Returns the
    // exit status of an `end` command that came due, if any (the rest stays queued).
    std::optional<int> apply(int64_t now);

    Line& line(int chid) { return lines_[chid]; }
    uint32_t linkStatus() const { return linkStatus_; }

    // A caller ID starts on `chid`: it is being sent for kCallerIdMs (or the time set),
    // then the DSP reports its end on session 0 (DTMF or FSK).
    void startCallerId(int chid, bool fsk, int64_t now);
    void stopCallerId(int chid);
    void setCallerIdMs(int64_t ms) { callerIdMs_ = ms; }
    bool callerIdSending(int chid, int64_t now) const;

    std::size_t pending() const { return pending_.size(); }

  private:
    struct Pending {
        Command command;
        uint32_t callerIdRound = 0;  // non-zero: the end event of that caller ID
    };
    void applyOne(const Pending& pending);

    std::multimap<int64_t, Pending> pending_;
    int64_t callerIdMs_ = kCallerIdMs;
    Line lines_[kMaxChannels];
    uint32_t linkStatus_ = 1;
};

}  // namespace voicesim
