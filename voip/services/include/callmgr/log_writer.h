// The call manager's log file: time-stamped lines tagged by category, rotated by size
// and count, each line copied to syslog.
//
// qlx_log_write() is the one writer of the process: the SIP protocol core's trace writes
// under QLX_LOG_SIPC, the phone core's leveled log (qlx_sip_log) under QLX_LOG_CM and the
// line logic under QLX_LOG_SLIC. A line in the file is the local time of day
// ("9:05:03.042"), the category tag, a blank and the caller's text; callers end their
// texts with a newline. When the bytes written to the file pass the size limit, the file
// ends with "QLX LOG ROTATED!\n" and is renamed to path.0 (path.0 to path.1 and so on, up
// to path.N); the next line starts a new file.
//
// The settings come from the environment (QLX_LOG_ONOFF, QLX_LOG_FILE_MAX_NUM,
// QLX_LOG_FILE_MAX_SIZE in KB, QLX_NAME for "/var/log/<name>.log"), read by
// LogWriter::applyEnvironment() at each full initialisation; the defaults are: on, four
// rotated files, 128 KB, "/var/log/pelagon.log" under ONU_ROOT. Safe to call from any
// thread: one mutex serialises every write and rotation.
#pragma once

#include <stdarg.h>

#ifdef __cplusplus
#include <cstddef>
#include <mutex>
#include <string>

extern "C" {
#endif

// Category masks of qlx_log_write(); 16 and 32 are known but never enabled.
enum qlx_log_category {
    QLX_LOG_SLIC = 1,
    QLX_LOG_SIPC = 2,
    QLX_LOG_CM = 4,
    QLX_LOG_VOIP_MISC = 8,
    QLX_LOG_DEBUG = 16,
    QLX_LOG_DSP = 32,
};

// Writes one line of category `mask` to the process's log. Returns 0.
int qlx_log_write(unsigned int mask, const char* text);

// qlx_log_write() of a printf-formatted text (at most 5999 bytes are kept).
int qlx_log_printf(unsigned int mask, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// qlx_log_write() of a printf-formatted text prefixed with "[CH<chid>] ", the form of the
// per-line messages (qlx_log_chan_printf, callmgr/line_log.h, gives the chid of a line core).
int qlx_log_chan_vprintf(unsigned int mask, int chid, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Renames path.(N-1) to path.N ... path to path.0. 0, or -1 when a rename failed for
// another reason than a missing file (reported on standard error; the others still run).
int qlx_log_rotate(void);

#ifdef __cplusplus
}  // extern "C"

namespace callmgr {

// Settings of a log writer; the defaults are those of a unit without environment keys.
struct LogSettings {
    int onoff = 1;              // 0 writes nothing
    int maxNum = 4;             // highest rotation suffix N (path.0 .. path.N are kept)
    long long maxSizeKb = 128;  // the file rotates when more than this many KB were written
    std::string path = "/var/log/pelagon.log";  // fixed path, taken under ONU_ROOT
};

// One log file with its settings, descriptor and mutex. The process's log (used by the
// C functions above) is processLog(); tests make their own writers.
class LogWriter {
  public:
    // Receives each line for the system log, which gets "<time stamp> <tag> <text>".
    using SyslogSink = void (*)(int priority, const char* stamp, const char* line);

    // The highest rotation suffix the environment may ask for: every rotation renames
    // this many files under the log mutex, so an absurd count would stall both threads.
    static constexpr int kMaxRotationSuffix = 999;
    // The largest size limit taken from the environment, in KB (a petabyte).
    static constexpr long long kMaxSizeKb = 1LL << 40;
    // The longest fixed log path.
    static constexpr std::size_t kMaxPathLength = 4095;

    explicit LogWriter(SyslogSink sink = nullptr);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Takes the environment keys that are set (an unset key keeps the setting) and prints
    // the messages of the log set-up on standard error.
    void applyEnvironment();
    // Closes the current file and rotates, so that the next line starts a new file.
    // Returns the rotation's result.
    int startNewFile();
    // Writes one line (see qlx_log_write).
    void write(unsigned int mask, const char* text);
    // Renames the files (see qlx_log_rotate).
    int rotate();

    LogSettings settings() const;

  private:
    int rotateLocked();
    void closeLocked();

    mutable std::mutex mutex_;
    LogSettings settings_;
    SyslogSink sink_;
    int fd_ = -1;
    long long written_ = 0;  // bytes written since the file was opened
};

// The process's log writer.
LogWriter& processLog();

}  // namespace callmgr
#endif
