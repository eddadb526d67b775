// The private working folder "/tmp/ipdr" and the files of a run's own in it.
#include "work_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "exporter_paths.h"
#include "onu/private_folder.h"
#include "onu/rooted_path.h"

namespace ipdr::exporter {

int openWorkFolder(bool create) {
    const char* why = nullptr;
    // No other user may write it, not even one of its group: the documents are made here.
    const int fd = onu::openPrivateFolder(onu::rootPrefix(), kWorkFolder, create, &why, true);
    if (fd < 0) {
        std::fprintf(stderr, "[VN-IPDR-FTP] Working folder %s %s: refused\n", workFolder().c_str(),
                     why);
    }
    return fd;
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
            // A copy that keeps its name could be opened by name: it is not used. A name
            // already gone (another process of the user removed it, or put a link of its own
            // there that the unlink removes) leaves the descriptor just as unnamed.
            if (::unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT) return fd;
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace ipdr::exporter
