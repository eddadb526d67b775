// The call manager's log file: line format, size accounting, rotation and syslog copy.
#include "callmgr/log_writer.h"

#include <fcntl.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "callmgr/system_log.h"
#include "onu/atomic_file.h"
#include "onu/rooted_path.h"

namespace callmgr {
namespace {

// The categories the writer keeps; 16 ("[DEBUG]") and 32 ("[DSP]") are never written.
constexpr unsigned kEnabledMask = 15;
constexpr std::size_t kLineSize = 6000;
constexpr std::size_t kStampSize = 32;

struct CategoryTag {
    unsigned mask;
    const char* tag;
};
constexpr CategoryTag kTags[] = {
    {QLX_LOG_SLIC, "[SLIC]"},           {QLX_LOG_SIPC, "[SIPC]"},   {QLX_LOG_CM, "[CM]"},
    {QLX_LOG_VOIP_MISC, "[VOIP_MISC]"}, {QLX_LOG_DEBUG, "[DEBUG]"}, {QLX_LOG_DSP, "[DSP]"},
};

// The match is exact, not bit by bit. write() passes the mask already reduced by kEnabledMask, so
// 16 arrives as 0 and 17 as 1. A value equal to no table entry gives nullptr, and write() then
// drops the line from both the file and the sink.
const char* tagOf(unsigned category) {
    for (const CategoryTag& entry : kTags) {
        if (entry.mask == category) return entry.tag;
    }
    return nullptr;
}

// The sink used when the constructor gets none. The longest case, 31 + 1 + 5999 characters, fits
// the buffer of 6033; min() is there because snprintf() returns the wanted length, not the stored
// one.
void systemLog(int priority, const char* stamp, const char* line) {
    char message[kStampSize + kLineSize + 1];
    const int length = std::snprintf(message, sizeof message, "%s %s", stamp, line);
    if (length < 0) return;
    processSystemLog().send(
        priority,
        std::string_view(message, std::min(static_cast<std::size_t>(length), sizeof message - 1)));
}

// Writes both pieces, retrying after signals and short writes; false on a write error.
bool writeBoth(int fd, const char* first, std::size_t firstSize, const char* second,
               std::size_t secondSize) {
    iovec pieces[2] = {{const_cast<char*>(first), firstSize},
                       {const_cast<char*>(second), secondSize}};
    iovec* next = pieces;
    int count = 2;
    while (count > 0) {
        const ssize_t n = ::writev(fd, next, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        std::size_t done = static_cast<std::size_t>(n);
        // Finished pieces are dropped, then the current one is moved forward. With pieces of 12
        // and 50 bytes and a result of 20, the first uses up 12, the remaining 8 move the second
        // one's start, and 42 bytes are left for the next call.
        while (count > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    return true;
}

// "%d:%02d:%02d.%03ld" of the local time of day; its length.
std::size_t formatTimeStamp(char* out, std::size_t size) {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    const int length = std::snprintf(out, size, "%d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                                     local.tm_sec, static_cast<long>(now.tv_usec / 1000));
    return length < 0 ? 0 : std::min(static_cast<std::size_t>(length), size - 1);
}

// A decimal environment value the way the unit's start scripts give it, kept within
// [lowest, highest] (beyond that the settings' arithmetic would overflow).
bool environmentNumber(const char* key, long long& out, const char* message, long long lowest,
                       long long highest) {
    const char* value = std::getenv(key);
    if (!value) return false;
    if (message) std::fprintf(stderr, message, value);
    // Text that does not begin with a number counts as 0, and "12k" gives 12. Numbers beyond long
    // long saturate in strtoll() and are then clamped, so the raw text in the message can differ
    // from the value kept.
    out = std::clamp(std::strtoll(value, nullptr, 10), lowest, highest);
    return true;
}

}  // namespace

LogWriter::LogWriter(SyslogSink sink) : sink_(sink ? sink : systemLog) {}

LogWriter::~LogWriter() {
    closeLocked();
}

LogSettings LogWriter::settings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

// Only variables that are set change a setting. A file already open stays open, so a new path
// takes effect when write() next opens one, after startNewFile() or a rotation by size.
void LogWriter::applyEnvironment() {
    std::lock_guard<std::mutex> lock(mutex_);
    long long number = 0;
    if (environmentNumber("QLX_LOG_ONOFF", number, nullptr, INT_MIN, INT_MAX)) {
        settings_.onoff = static_cast<int>(number);
    }
    // With -1 the loop in rotateLocked() does not run and no file is renamed; with 0 only path.0
    // is kept.
    if (environmentNumber("QLX_LOG_FILE_MAX_NUM", number, "QLX_LOG_FILE_MAX_NUM is %s\n", -1,
                          kMaxRotationSuffix)) {
        settings_.maxNum = static_cast<int>(number);
    }
    if (environmentNumber("QLX_LOG_FILE_MAX_SIZE", number, "QLX_LOG_FILE_MAX_SIZE is %s\n",
                          -kMaxSizeKb, kMaxSizeKb)) {
        settings_.maxSizeKb = number;
    }
    if (const char* name = std::getenv("QLX_NAME")) {
        // The name is a file name inside /var/log: a '/' could put the log (and the
        // rotation's renames) anywhere on the unit.
        const std::string path = "/var/log/" + std::string(name) + ".log";
        if (std::strchr(name, '/') || path.size() > kMaxPathLength) {
            std::fprintf(stderr, "QLX_NAME %s ignored, log file stays at %s\n", name,
                         settings_.path.c_str());
        } else {
            settings_.path = path;
            std::fprintf(stderr, "QLX_NAME is %s, log file is stored at %s\n", name, path.c_str());
        }
    }
}

// The file is closed before the renames because an open descriptor follows a renamed file; the
// next write() then opens the configured path afresh.
int LogWriter::startNewFile() {
    std::lock_guard<std::mutex> lock(mutex_);
    closeLocked();
    return rotateLocked();
}

int LogWriter::rotate() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rotateLocked();
}

// Callers other than the destructor hold mutex_. written_ restarts at 0 here, so it counts the
// bytes added since the file was opened, not what an existing file already held.
void LogWriter::closeLocked() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    written_ = 0;
}

int LogWriter::rotateLocked() {
    const std::string path = onu::rootedPath(settings_.path);
    int result = 0;
    // The highest suffix goes first, so that a file is moved on before its name is reused. With
    // maxNum 2, path.1 becomes path.2 and replaces the oldest, path.0 becomes path.1, and path
    // becomes path.0.
    for (int n = settings_.maxNum; n >= 0; --n) {
        const std::string from = n == 0 ? path : path + "." + std::to_string(n - 1);
        const std::string to = path + "." + std::to_string(n);
        // A missing file is normal until enough rotations have happened. Other failures are
        // reported, but the lower suffixes are still tried.
        if (std::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) {
            const int error = errno;
            std::fprintf(stderr, "%s(err=%d)\n", std::strerror(error), error);
            result = -1;
        }
    }
    return result;
}

// The lock is held through formatting, file output, rotation and the sink, so file and sink get
// the lines in one order. A sink must not log through the same writer, since mutex_ is not
// recursive.
void LogWriter::write(unsigned int mask, const char* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (settings_.onoff == 0) return;
    const char* tag = tagOf(mask & kEnabledMask);
    if (!tag) return;

    char stamp[kStampSize];
    const std::size_t stampLength = formatTimeStamp(stamp, sizeof stamp);
    char line[kLineSize];
    // No line end is added: the text brings its own, and a text too long for the buffer loses it
    // in the cut to 5999 characters, tag included.
    const int wanted = std::snprintf(line, sizeof line, "%s %s", tag, text ? text : "");
    const std::size_t lineLength =
        wanted < 0 ? 0 : std::min(static_cast<std::size_t>(wanted), sizeof line - 1);

    // A failed open is tried again with the next line, and the present line still reaches the
    // sink.
    if (fd_ < 0) {
        const std::string path = onu::rootedPath(settings_.path);
        fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) std::perror("Could not open file");
    }
    if (fd_ >= 0) {
        // The time stamp directly followed by "<tag> <text>", in one write.
        if (!writeBoth(fd_, stamp, stampLength, line, lineLength)) {
            std::perror("Failed to write");
        } else {
            written_ += static_cast<long long>(stampLength + lineLength);
            // Checked after the write, so a file can pass the limit by its last line and the
            // marker. With maxSizeKb 1, 1000 bytes plus a line of 40 give 1040 > 1024 and rotate,
            // while exactly 1024 does not.
            if (written_ > settings_.maxSizeKb * 1024) {
                static constexpr std::string_view kRotated = "QLX LOG ROTATED!\n";
                if (!onu::writeAll(fd_, kRotated.data(), kRotated.size())) {
                    std::perror("Failed to write");
                }
                closeLocked();
                rotateLocked();
            }
        }
    }
    sink_(LOG_LOCAL1 | LOG_INFO, stamp, line);
}

LogWriter& processLog() {
    // Never destroyed: the SIP worker thread may still log while the process exits.
    static LogWriter* const writer = new LogWriter;
    return *writer;
}

}  // namespace callmgr

extern "C" int qlx_log_write(unsigned int mask, const char* text) {
    callmgr::processLog().write(mask, text);
    return 0;
}

extern "C" int qlx_log_printf(unsigned int mask, const char* format, ...) {
    char text[6000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return qlx_log_write(mask, text);
}

extern "C" int qlx_log_chan_vprintf(unsigned int mask, int chid, const char* format, va_list args) {
    char text[6000];
    const int prefix = std::snprintf(text, sizeof text, "[CH%d] ", chid);
    // The prefix takes at most 16 characters, even for the lowest int, so the remaining size
    // cannot wrap. The caller started args and has to end it.
    std::vsnprintf(text + prefix, sizeof text - static_cast<std::size_t>(prefix), format, args);
    return qlx_log_write(mask, text);
}

extern "C" int qlx_log_rotate(void) {
    return callmgr::processLog().rotate();
}
