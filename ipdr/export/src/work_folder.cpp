// The private working folder "/tmp/ipdr" and the files of a run's own in it.
#include "work_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "atomic_file.h"
#include "exporter_paths.h"
#include "onu/atomic_file.h"

namespace ipdr::exporter {
namespace {

// What makes an open "/tmp/ipdr" unfit, or nullptr when it is fit.
const char* unfitness(const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) return "is not a folder";
    if (info.st_uid != ::geteuid()) return "is not owned by this user";
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return "is writable by other users";
    return nullptr;
}

}  // namespace

int openWorkFolder(bool create) {
    const std::string path = workFolder();
    if (create) {
        // The parents are made as for any fixed folder; the working folder itself only
        // here, private from the start.
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) {
            ipdr::detail::makeDirectories(path.substr(0, slash), 0755);
        }
        ::mkdir(path.c_str(), 0700);
    }
    onu::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        const char* why = std::strerror(errno);
        struct stat info {};
        if ((errno == ENOTDIR || errno == ELOOP) && ::lstat(path.c_str(), &info) == 0) {
            why = S_ISLNK(info.st_mode) ? "is a symbolic link" : "is not a folder";
        }
        std::fprintf(stderr, "[VN-IPDR-FTP] Working folder %s %s: refused\n", path.c_str(), why);
        return -1;
    }
    struct stat info {};
    const char* why = ::fstat(fd.get(), &info) != 0 ? std::strerror(errno) : unfitness(info);
    if (why) {
        std::fprintf(stderr, "[VN-IPDR-FTP] Working folder %s %s: refused\n", path.c_str(), why);
        return -1;
    }
    return fd.release();
}

int createUnnamedFile(int folderFd, std::string_view base) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::minstd_rand random(seed());
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "." + std::string(base) + ".";
        for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
        const int fd = ::openat(folderFd, name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::unlinkat(folderFd, name.c_str(), 0);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace ipdr::exporter
