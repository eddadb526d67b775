// The lock that makes exporter runs take turns: flock on a file beside the capability file,
// waited for up to a bound.
#include "exporter_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "exporter_paths.h"

namespace ipdr::exporter {
namespace {

using Clock = std::chrono::steady_clock;

// Longest pause between two tries: a run waiting behind another starts at most this late.
constexpr std::chrono::milliseconds kLongestPause{20};

// Takes the lock on `fd`, trying again until `bound` has passed; false with errno
// EWOULDBLOCK when the wait ran out, or the error of flock.
bool lockWithin(int fd, std::chrono::milliseconds bound) {
    const Clock::time_point deadline = lockDeadline(Clock::now(), bound);
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
}

}  // namespace

std::chrono::milliseconds lockWaitBound() {
    const char* text = std::getenv(kLockWaitVariable);
    if (!text || !*text) return kDefaultLockWait;
    const std::string_view view(text);
    long long ms = 0;
    auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), ms);
    if (end != view.data() + view.size() || view.front() == '-') return kDefaultLockWait;
    if (error == std::errc::result_out_of_range) return std::chrono::milliseconds::max();
    if (error != std::errc()) return kDefaultLockWait;
    return std::chrono::milliseconds(ms);
}

Clock::time_point lockDeadline(Clock::time_point now, std::chrono::milliseconds bound) {
    // Compared in milliseconds, where the clock's whole range fits: the sum itself would
    // overflow the clock's finer count and end the wait at once.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
    if (bound >= left) return Clock::time_point::max();
    return now + bound;
}

RunLock::~RunLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool RunLock::acquire() {
    const std::string path = lockFilePath();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat info {};
    if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd_);
        fd_ = -1;
        errno = EINVAL;
    }
    const std::chrono::milliseconds bound = lockWaitBound();
    if (fd_ >= 0) {
        if (lockWithin(fd_, bound)) return true;
        if (errno == EWOULDBLOCK) {
            // A run that hangs while it holds the lock must not make every later run (one per
            // finished call) queue behind it for ever.
            std::fprintf(stderr,
                         "[VN-IPDR-FTP] Gave up waiting for %s after %lld ms: another run "
                         "holds it\n",
                         path.c_str(), static_cast<long long>(bound.count()));
            ::close(fd_);
            fd_ = -1;
            return false;
        }
    }
    std::fprintf(stderr, "[VN-IPDR-FTP] Cannot lock %s: %s\n", path.c_str(), std::strerror(errno));
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
}

}  // namespace ipdr::exporter
