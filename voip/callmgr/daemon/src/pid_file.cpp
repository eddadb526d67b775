// The daemon's pid file: a lock held for the process's life, and the signal to an older
// daemon.
#include "callmgr/pid_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "onu/rooted_path.h"
#include "phonecore/uglib.h"

namespace callmgr {
namespace {

// Holds an exclusive flock on the pid file and writes this process's number into it, so the lock
// and not the mere existence of the file marks a running daemon. When the lock is taken,
// qlx_pid_file_setup reads the recorded number, checks that process's name and sends it SIGTERM,
// then polls for the lock through lockWithin. The lock lasts as long as the returned descriptor
// stays open, so the caller must keep it.
constexpr int kPollMs = 50;
constexpr std::size_t kPidText = 19;  // at most 19 characters of the first line are read

// The process id the file names, or 0 when its first line holds no number above 1.
int recordedPid(int fd) {
    // One byte more than is read, and zeroed, so the text is terminated whatever the file holds.
    char text[kPidText + 1] = {};
    const ssize_t got = pread(fd, text, kPidText, 0);
    if (got <= 0) return 0;
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(text, &end, 10);
    // 0 and negative numbers would make kill address process groups, and 1 is init; the upper
    // bound keeps the cast to int exact.
    if (end == text || errno != 0 || pid <= 1 || pid > 0x7fffffff) return 0;
    return static_cast<int>(pid);
}

// Tries at once and then after every pause, counting the pauses rather than measuring time: waitMs
// 120 gives tries at about 0, 50, 100 and 150 ms. An interrupted flock is retried, other errors
// end the wait.
bool lockWithin(int fd, int waitMs) {
    for (int waited = 0;; waited += kPollMs) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (waited >= waitMs) return false;
        const timespec pause{0, kPollMs * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

// The kernel keeps at most 15 characters of a process name in comm, so a longer name would not
// match. A process that is gone gives no line and so false.
bool processHasName(int pid, const char* name) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string command;
    return std::getline(comm, command) && command == name;
}

int qlx_pid_file_setup(const PidFileOptions& options) {
    const std::string path = onu::rootedPath(options.path);
    // No O_TRUNC here: the older daemon's number must stay readable until the lock is won.
    // O_NOFOLLOW refuses a symbolic link as the last part of the path.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::printf("Unable to open pidfile %s\n", path.c_str());
        return -1;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        std::printf("Unable to open pidfile %s\n", path.c_str());
        close(fd);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int old = recordedPid(fd);
        // A recorded number may have passed to an unrelated process, so the name must match before
        // the signal is sent.
        if (old > 1 && old != getpid() && processHasName(old, options.name)) {
            QLX_SIP_LOG(QLX_LOG_INFO, "pid file: stopping the running %s (pid %d)\n", options.name,
                        old);
            kill(old, SIGTERM);
        } else {
            QLX_SIP_LOG(QLX_LOG_WARNING,
                        "pid file %s is locked by a process that is not a %s (pid %d)\n",
                        path.c_str(), options.name, old);
        }
        if (!lockWithin(fd, options.waitMs)) {
            std::fprintf(stderr, "pid file %s stays locked: another %s runs\n", path.c_str(),
                         options.name);
            close(fd);
            return -1;
        }
    }
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%d\n", static_cast<int>(getpid()));
    // Emptied first because a shorter number would leave old digits behind: "678" written over
    // "12345" would read "678", newline, "5".
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text, length, 0) != length) {
        std::fprintf(stderr, "cannot write pidfile %s: %s\n", path.c_str(), std::strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace callmgr
