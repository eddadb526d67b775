// Opening and checking a private folder of this user's.
#include "onu/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "onu/atomic_file.h"

namespace onu {

int openPrivateFolder(const std::string& root, std::string_view folder, bool create,
                      const char** why, bool noGroupWrite) {
    const char* ignored = nullptr;
    const char*& reason = why ? *why : ignored;
    const std::string path = root + std::string(folder);
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int opened = ::open(path.c_str(), kFlags);
    if (opened < 0 && errno == ENOENT && create) {
        // Only a missing folder is made (the usual case finds it in place).
        for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
            const std::string component = root + std::string(folder.substr(0, at));
            if (::mkdir(component.c_str(), 0700) != 0 && errno != EEXIST) {
                reason = std::strerror(errno);
                return -1;
            }
            if (at == std::string_view::npos) break;
        }
        opened = ::open(path.c_str(), kFlags);
    }
    if (opened < 0) {
        reason = std::strerror(errno);
        struct stat info {};
        if ((errno == ENOTDIR || errno == ELOOP) && ::lstat(path.c_str(), &info) == 0) {
            reason = S_ISLNK(info.st_mode) ? "is a symbolic link" : "is not a folder";
        }
        return -1;
    }
    UniqueFd fd(opened);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        reason = std::strerror(errno);
        return -1;
    }
    if (info.st_uid != ::geteuid()) {
        reason = "is not owned by this user";
        return -1;
    }
    if ((info.st_mode & S_IWOTH) != 0 || (noGroupWrite && (info.st_mode & S_IWGRP) != 0)) {
        reason = "is writable by other users";
        return -1;
    }
    return fd.release();
}

}  // namespace onu
