// Safe reading and atomic replacement of the UUID generator's files.
#include "uuid_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "onu/atomic_file.h"
#include "onu/private_folder.h"
#include "onu/rooted_path.h"

namespace ipdr::detail {
namespace {

using Fd = onu::UniqueFd;

struct SplitPath {
    std::string folder;  // fixed folder path, e.g. "/tmp/ipdr"
    std::string leaf;    // file name in it
};

SplitPath splitFixedPath(std::string_view fixedPath) {
    const std::size_t slash = fixedPath.rfind('/');
    return {std::string(fixedPath.substr(0, slash)), std::string(fixedPath.substr(slash + 1))};
}

// Opens the folder, creating missing components below the root with mode 0700. The
// folder must be a real directory (no symlink), owned by this user and not writable by
// everyone: otherwise anyone could swap the files. -1 when it cannot be used.
int openFolder(const std::string& fixedFolder) {
    return onu::openPrivateFolder(onu::rootPrefix(), fixedFolder, true, nullptr);
}

}  // namespace

bool readUuidFile(const char* fixedPath, std::uint8_t* bytes, std::size_t size) {
    const SplitPath path = splitFixedPath(fixedPath);
    Fd folder(openFolder(path.folder));
    if (folder.get() < 0) return false;
    // O_NONBLOCK: a FIFO planted in the folder must not stall the run.
    Fd fd(
        ::openat(folder.get(), path.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd.get(), bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    for (; got < size; ++got) bytes[got] = 0;
    return true;
}

bool replaceUuidFile(const char* fixedPath, const std::uint8_t* bytes, std::size_t size) {
    const SplitPath path = splitFixedPath(fixedPath);
    Fd folder(openFolder(path.folder));
    if (folder.get() < 0) return false;

    const std::string temp = path.leaf + "." + std::to_string(::getpid()) + ".tmp";
    ::unlinkat(folder.get(), temp.c_str(), 0);  // a leftover of an earlier run with our pid
    Fd fd(::openat(folder.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600));
    if (fd.get() < 0) return false;
    return onu::commitReplacement(fd, folder.get(), temp, path.leaf, [bytes, size](int out) {
        return onu::writeAll(out, bytes, size);
    });
}

}  // namespace ipdr::detail
