// The lock that makes exporter runs take turns.
#pragma once

namespace ipdr::exporter {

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

    // Waits until the lock is free and takes it. false (after a message on standard error)
    // only when the lock file cannot be opened, never because another run holds it.
    bool acquire();

  private:
    int fd_ = -1;
};

}  // namespace ipdr::exporter
