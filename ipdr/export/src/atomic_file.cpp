// Whole-file replacement through a synced temporary file and rename.
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "onu/atomic_file.h"

namespace ipdr::detail {
namespace {

using onu::UniqueFd;
using onu::writeAll;

// Reads `fd` to its end, handing each chunk read to `consume`; false on a read error or
// when `consume` refuses a chunk.
template <typename Consume>
bool readChunks(int fd, Consume consume) {
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!consume(buffer, static_cast<size_t>(n))) return false;
    }
}

// The mode the new text of `path` gets: the mode of the file it replaces, so that a file made
// read-only (or opened to a collector's group) stays so; for a new file the mode a plain
// create would give it (0666 less the umask), so that a collector can read what it lists.
mode_t replacementMode(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        return static_cast<mode_t>(info.st_mode & 0777);
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// Creates the temporary file next to `path`, lets `fill` write it and renames it over `path`.
bool replaceWith(const std::string& path, const std::function<bool(int fd)>& fill) {
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmpl = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                       "." + base + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) return false;
    // Without its mode a collector might not read the file: the replacement is given up.
    auto fillWithMode = [&path, &fill](int out) {
        return ::fchmod(out, replacementMode(path)) == 0 && fill(out);
    };
    return onu::commitReplacement(fd, AT_FDCWD, name.data(), path, fillWithMode);
}

}  // namespace

bool replaceFileAtomically(const std::string& path, std::string_view content) {
    return replaceWith(path,
                       [content](int fd) { return writeAll(fd, content.data(), content.size()); });
}

int openRegularFile(const std::string& path, uint64_t limit, bool followLink) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    UniqueFd fd(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    if (fd.get() < 0) return -1;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    if (static_cast<uint64_t>(info.st_size) > limit) {
        errno = EFBIG;
        return -1;
    }
    // Reads of a regular file never wait; the flag goes so that nothing else sees it.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd.release();
}

bool readWholeFile(const std::string& path, std::string* out, uint64_t limit) {
    UniqueFd in(openRegularFile(path, limit));
    if (in.get() < 0) return false;
    out->clear();
    bool read = readChunks(in.get(), [out, limit](const char* data, size_t size) {
        if (out->size() + size > limit) {
            errno = EFBIG;
            return false;
        }
        out->append(data, size);
        return true;
    });
    return read;
}

int openInputFile(const std::string& path) {
    int fd = openRegularFile(path, kMaxInputFile, true);
    if (fd >= 0) return fd;
    if (errno == EINVAL) {
        std::fprintf(stderr, "input data file %s is not a regular file\n", path.c_str());
    } else if (errno == EFBIG) {
        std::fprintf(stderr, "input data file %s is larger than %llu bytes\n", path.c_str(),
                     static_cast<unsigned long long>(kMaxInputFile));
    } else {
        std::fprintf(stderr, "input data file %s cannot be opened: %s\n", path.c_str(),
                     std::strerror(errno));
    }
    return -1;
}

bool copyRegularFile(int source, int fd, uint64_t limit) {
    uint64_t copied = 0;
    return readChunks(source, [fd, limit, &copied](const char* data, size_t size) {
        copied += size;
        if (copied > limit) {
            errno = EFBIG;
            return false;
        }
        return writeAll(fd, data, size);
    });
}

bool makeDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    // Every run passes here: a folder that is there costs one look, and only missing
    // folders (after a reboot, say) are made, parents first.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    if (errno != ENOENT) return false;
    size_t slash = path.find_last_not_of('/');
    slash = slash == std::string::npos ? std::string::npos : path.rfind('/', slash);
    if (slash != std::string::npos && slash > 0 && !makeDirectories(path.substr(0, slash), mode)) {
        return false;
    }
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace ipdr::detail
