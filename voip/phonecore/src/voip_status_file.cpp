// The registration status file: opened without following symbolic links, only when it is
// a regular file, with its mode set on the descriptor.
#include "phonecore/voip_status_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "onu/rooted_path.h"

namespace {

constexpr mode_t kMode = 0666;

// The open descriptor of the status file, or -1 (errno set) when it cannot be opened or
// is not a regular file.
int openStatusFile(int flags) {
    const std::string path = onu::rootedPath(VOIP_STATUS_FILE);
    const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kMode);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

void warnCannotOpen() {
    const int error = errno;
    std::printf("Warning: cannot open %s. Limited output.\n", VOIP_STATUS_FILE);
    std::printf("\nerrno=%d\n", error);
}

bool writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int tessivo_voipstatus_reset(void) {
    const int fd = openStatusFile(O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) {
        warnCannotOpen();
        return -1;
    }
    const bool written = writeAll(fd, "0000", VOIP_STATUS_LENGTH);
    fchmod(fd, kMode);
    close(fd);
    return written ? 0 : -1;
}

int tessivo_voipstatus_put(int position, char c) {
    if (position < 0 || position >= VOIP_STATUS_LENGTH) return -3;
    const int fd = openStatusFile(O_RDWR);
    if (fd < 0) {
        warnCannotOpen();
        return -1;
    }
    char text[VOIP_STATUS_LENGTH];
    ssize_t got = 0;
    while (got < VOIP_STATUS_LENGTH) {
        const ssize_t n = read(fd, text + got, sizeof text - static_cast<std::size_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    int result = -2;
    if (got == VOIP_STATUS_LENGTH) {
        text[position] = c;
        result = lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, text, sizeof text) ? 0 : -1;
    }
    fchmod(fd, kMode);
    close(fd);
    return result;
}
