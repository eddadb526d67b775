// Opening and checking a private folder of this user's.
#include "onu/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "onu/atomic_file.h"

namespace onu {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The phrase for a folder that cannot be opened (errno as open left it).
const char* openFailure(const std::string& path) {
    const int error = errno;
    const char* reason = std::strerror(error);
    struct stat info {};
    if ((error == ENOTDIR || error == ELOOP) && ::lstat(path.c_str(), &info) == 0) {
        reason = S_ISLNK(info.st_mode) ? "is a symbolic link" : "is not a folder";
    }
    errno = error;
    return reason;
}

// Checks the folder just opened (or not) as `opened`; the descriptor, or -1 with the reason.
int checked(int opened, const std::string& path, const char*& reason, bool noGroupWrite) {
    if (opened < 0) {
        reason = openFailure(path);
        return -1;
    }
    UniqueFd fd(opened);
    if (const char* why = foreignFolderReason(fd.get(), noGroupWrite)) {
        reason = why;
        errno = EPERM;
        return -1;
    }
    return fd.release();
}

}  // namespace

const char* foreignFolderReason(int fd, bool noGroupWrite) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return "is not a folder";
    if (info.st_uid != ::geteuid()) return "is not owned by this user";
    if ((info.st_mode & S_IWOTH) != 0 || (noGroupWrite && (info.st_mode & S_IWGRP) != 0)) {
        return "is writable by other users";
    }
    return nullptr;
}

int openPrivateFolder(const std::string& root, std::string_view folder, bool create,
                      const char** why, bool noGroupWrite) {
    const char* ignored = nullptr;
    const char*& reason = why ? *why : ignored;
    const std::string path = root + std::string(folder);
    int opened = ::open(path.c_str(), kFolderFlags);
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
        opened = ::open(path.c_str(), kFolderFlags);
    }
    return checked(opened, path, reason, noGroupWrite);
}

int openOwnFolder(const std::string& path, mode_t createMode, const char** why) {
    const char* ignored = nullptr;
    const char*& reason = why ? *why : ignored;
    int opened = ::open(path.c_str(), kFolderFlags);
    if (opened < 0 && errno == ENOENT && createMode != 0) {
        // A failed make shows in the open that follows (a folder made meanwhile is fine).
        ::mkdir(path.c_str(), createMode);
        opened = ::open(path.c_str(), kFolderFlags);
    }
    return checked(opened, path, reason, true);
}

}  // namespace onu
