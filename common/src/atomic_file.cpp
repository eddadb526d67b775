// Descriptor ownership and the sync-and-rename steps that replace a file atomically.
#include "onu/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace onu {
namespace {

// The folder of a path given relative to the working folder.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Syncs the folder that holds `target` so that a rename in it is durable; a folder that
// cannot be opened is left as it is (the rename itself has succeeded).
void syncFolder(int folderFd, const std::string& target) {
    if (folderFd != AT_FDCWD) {
        ::fsync(folderFd);
        return;
    }
    UniqueFd folder(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
}

}  // namespace

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

bool UniqueFd::close() noexcept {
    return ::close(release()) == 0;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool commitReplacement(UniqueFd& temp, int folderFd, const std::string& tempName,
                       const std::string& target, const std::function<bool(int fd)>& fill) {
    bool saved = fill(temp.get()) && ::fsync(temp.get()) == 0;
    saved = temp.close() && saved;
    if (saved) {
        saved = ::renameat(folderFd, tempName.c_str(), folderFd, target.c_str()) == 0;
    }
    if (!saved) {
        const int error = errno;
        ::unlinkat(folderFd, tempName.c_str(), 0);
        errno = error;
        return false;
    }
    syncFolder(folderFd, target);
    return true;
}

}  // namespace onu
