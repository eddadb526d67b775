// The lock that makes exporter runs take turns: flock on a file beside the capability file.
#include "exporter_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "exporter_paths.h"

namespace ipdr::exporter {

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
    if (fd_ >= 0) {
        // The wait has no bound: a run never fails because another one is going.
        int result;
        do {
            result = ::flock(fd_, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result == 0) return true;
    }
    std::fprintf(stderr, "[VN-IPDR-FTP] Cannot lock %s: %s\n", path.c_str(), std::strerror(errno));
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
}

}  // namespace ipdr::exporter
