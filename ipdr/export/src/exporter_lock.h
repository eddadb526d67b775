// The lock that makes exporter runs take turns.
#pragma once

#include <chrono>

namespace ipdr::exporter {

// How long a run waits for its turn before it gives up: far longer than any run takes, so
// only a run that hangs (or a lock held by something else) makes the next ones fail.
inline constexpr std::chrono::milliseconds kDefaultLockWait{60000};
// The environment variable that sets another bound, in milliseconds (tests use short ones).
inline constexpr const char* kLockWaitVariable = "IPDR_LOCK_WAIT_MS";

// The bound in force: kLockWaitVariable when it holds a whole number of milliseconds, else
// kDefaultLockWait. A number too large for a milliseconds count is the largest one.
std::chrono::milliseconds lockWaitBound();

// When a wait of `bound` that starts at `now` ends: time_point::max() (a wait for ever) when
// the bound reaches past the clock's range.
std::chrono::steady_clock::time_point lockDeadline(std::chrono::steady_clock::time_point now,
                                                   std::chrono::milliseconds bound);

// Holds the advisory lock (flock) on the lock file beside the capability file for as long
// as it lives. Every run that reads or changes the capability file, a group's range and
// control files or its documents holds it, so runs started at the same instant (one per
// finished call) take their turns instead of mixing their changes.
class RunLock {
  public:
    RunLock() = default;
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Waits until the lock is free, at most lockWaitBound() (for ever when that bound is past
    // the clock's range), and takes it. false (after a message on standard error) when the
    // lock file cannot be opened or the wait ran out.
    [[nodiscard]] bool acquire();

  private:
    int fd_ = -1;
};

}  // namespace ipdr::exporter
