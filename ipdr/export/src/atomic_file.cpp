// Whole-file replacement through a synced temporary file and rename.
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ipdr::detail {
namespace {

// Closes a descriptor on scope exit unless released.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the close's result.
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Syncs the folder so that a rename in it survives a power loss.
void syncFolder(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

// Creates the temporary file, lets `fill` write it, syncs and renames it over `path`.
template <typename Fill>
bool replaceWith(const std::string& path, Fill fill) {
    const std::string folder = folderOf(path);
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmpl = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                       "." + base + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    Fd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) return false;
    auto fail = [&name] {
        int saved = errno;
        ::unlink(name.data());
        errno = saved;
        return false;
    };
    // The file gets the mode a plain create would give it (0666 less the umask), so that
    // a collector can read what it lists.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd.get(), static_cast<mode_t>(0666 & ~mask));
    if (!fill(fd.get()) || ::fsync(fd.get()) != 0 || !fd.close()) return fail();
    if (::rename(name.data(), path.c_str()) != 0) return fail();
    syncFolder(folder);
    return true;
}

}  // namespace

bool replaceFileAtomically(const std::string& path, std::string_view content) {
    return replaceWith(path,
                       [content](int fd) { return writeAll(fd, content.data(), content.size()); });
}

bool copyFileAtomically(const std::string& source, const std::string& path) {
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return false;
    return replaceWith(path, [&in](int fd) {
        char buffer[8192];
        for (;;) {
            ssize_t n = ::read(in.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            if (!writeAll(fd, buffer, static_cast<size_t>(n))) return false;
        }
    });
}

bool readWholeFile(const std::string& path, std::string* out) {
    Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return false;
    out->clear();
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out->append(buffer, static_cast<size_t>(n));
    }
}

bool makeDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace ipdr::detail
