// The system-log client: lines sent as datagrams to the log daemon's socket on one kept
// connection, reconnected only after a failure and then at most once per interval.
//
// The C library's syslog() opens, connects and closes a socket for every line while no
// daemon listens, which under load costs more than the rest of the log; here a missing
// daemon costs one connect attempt per interval, and the lines in between are dropped
// (they are in the log file). A daemon that restarts gets the next line at once: the first
// failed send on a connection that worked reconnects and sends again, unless the last
// attempt was within the interval. A daemon whose queue is full drops the line instead of
// holding the caller. The socket is "/dev/log" under ONU_ROOT. Safe to use from any thread.
#pragma once

#include <syslog.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace callmgr {

class SystemLogClient {
  public:
    using Clock = std::chrono::steady_clock;
    // The least time between two connect attempts.
    static constexpr std::chrono::seconds kReconnectInterval{5};

    SystemLogClient() = default;
    ~SystemLogClient();
    SystemLogClient(const SystemLogClient&) = delete;
    SystemLogClient& operator=(const SystemLogClient&) = delete;

    // What openlog() sets: the name before each line (empty: the program's short name),
    // the options (LOG_PID adds "[pid]"; the others are ignored: LOG_CONS would copy every
    // undelivered line to the console) and the facility of priorities that name none.
    void open(const char* ident, int options, int facility);
    // Sends "<priority>Mmm dd hh:mm:ss ident: text"; true when the daemon took it.
    bool send(int priority, std::string_view text, Clock::time_point now = Clock::now());
    // Connect attempts made so far (each one a socket and a connect).
    int connectAttempts() const;

  private:
    bool connectLocked(Clock::time_point now);
    void closeLocked();
    bool sendLocked(int priority, std::string_view text);

    mutable std::mutex mutex_;
    int fd_ = -1;
    bool attempted_ = false;  // whether lastAttempt_ holds an attempt
    Clock::time_point lastAttempt_{};
    int attempts_ = 0;
    std::string ident_;
    bool withPid_ = false;
    int facility_ = LOG_USER;
};

// The process's client, as syslog() is the process's.
SystemLogClient& processSystemLog();

}  // namespace callmgr
