// Local "file://" URLs: recognised and percent-decoded, and the file copied directly, with no
// transfer library involved.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "onu/integer_text.h"
#include "transfer.h"

namespace ipdr::ftp {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

std::optional<std::string> localFilePath(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    constexpr std::string_view kLocalHost = "localhost";
    if (!startsWithNoCase(url, kScheme)) return std::nullopt;
    url.remove_prefix(kScheme.size());
    if (startsWithNoCase(url, kLocalHost)) url.remove_prefix(kLocalHost.size());
    if (url.empty() || url.front() != '/') return std::nullopt;
    if (url.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    std::string path;
    path.reserve(url.size());
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] != '%') {
            path.push_back(url[i]);
            continue;
        }
        int high = i + 2 < url.size() ? onu::hexDigitValue(url[i + 1]) : -1;
        int low = i + 2 < url.size() ? onu::hexDigitValue(url[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        path.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return path;
}

int copyLocalFile(const std::string& path, DownloadTarget* target) {
    // O_NONBLOCK: a FIFO in the file's place must not stall the run. The files read through a
    // URL are the exporter's own (capability, range and control files), which are never
    // links: one would copy another file into the run's working copy.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return kCurlFileCouldntReadFile;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))) {
        ::close(fd);
        return kCurlFileCouldntReadFile;
    }
    // A directory gives no data, as libcurl's file transfer has it.
    int result = kCurlOk;
    char buffer[16384];
    while (S_ISREG(info.st_mode)) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = kCurlFileCouldntReadFile;
            break;
        }
        if (n == 0) break;
        size_t size = static_cast<size_t>(n);
        if (my_fwrite_(buffer, 1, size, target) != size) {
            result = kCurlWriteError;
            break;
        }
    }
    ::close(fd);
    return result;
}

}  // namespace ipdr::ftp
