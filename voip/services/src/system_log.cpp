// The system-log client: one kept datagram connection to the log daemon's socket.
#include "callmgr/system_log.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "onu/rooted_path.h"

namespace callmgr {
namespace {

constexpr const char* kSocketPath = "/dev/log";
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

SystemLogClient::~SystemLogClient() {
    closeLocked();
}

void SystemLogClient::open(const char* ident, int options, int facility) {
    std::lock_guard<std::mutex> lock(mutex_);
    ident_ = ident ? ident : "";
    withPid_ = (options & LOG_PID) != 0;
    // A facility of 0, or one with bits outside the facility field, keeps the former one. Nothing
    // is connected here; the first send() does that.
    if (facility != 0 && (facility & ~LOG_FACMASK) == 0) facility_ = facility;
}

int SystemLogClient::connectAttempts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attempts_;
}

bool SystemLogClient::send(int priority, std::string_view text, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0 && !connectLocked(now)) return false;
    // The errno tested next comes from sendLocked(), so no other call may come between the two.
    if (sendLocked(priority, text)) return true;
    // A full queue is the daemon's load, not a lost connection: the line is dropped.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR) return false;
    // Other errors, such as the socket of a restarted daemon, get one new connection and one more
    // try if the reconnect interval allows it; otherwise the line is dropped.
    closeLocked();
    return connectLocked(now) && sendLocked(priority, text);
}

bool SystemLogClient::connectLocked(Clock::time_point now) {
    // Failed attempts count too, so a missing daemon costs at most one attempt per interval.
    // attempted_ lets the very first one through without regard to lastAttempt_.
    if (attempted_ && now - lastAttempt_ < kReconnectInterval) return false;
    attempted_ = true;
    lastAttempt_ = now;
    ++attempts_;
    // The path is taken at each attempt: the root may change while the process runs.
    const std::string path = onu::rootedPath(kSocketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero needs a byte as well: with the 108 bytes of Linux, 107 characters fit.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closeLocked();
        return false;
    }
    return true;
}

void SystemLogClient::closeLocked() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SystemLogClient::sendLocked(int priority, std::string_view text) {
    priority &= LOG_PRIMASK | LOG_FACMASK;
    // A priority without a facility gets facility_. LOG_LOCAL1 | LOG_INFO keeps its own and is
    // sent as 136 + 6, "<142>".
    if ((priority & LOG_FACMASK) == 0) priority |= facility_;
    const time_t seconds = std::time(nullptr);
    tm local{};
    localtime_r(&seconds, &local);
    const char* ident = ident_.empty() ? program_invocation_short_name : ident_.c_str();
    char pid[16] = "";
    if (withPid_) std::snprintf(pid, sizeof pid, "[%d]", static_cast<int>(getpid()));
    char head[128];
    // The ident is cut to 60 characters, so the head stays below 128 bytes with the longest
    // process number and keeps the ": " before the text.
    int length = std::snprintf(head, sizeof head, "<%d>%s %2d %02d:%02d:%02d %.60s%s: ", priority,
                               kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour,
                               local.tm_min, local.tm_sec, ident, pid);
    if (length < 0) length = 0;
    if (static_cast<std::size_t>(length) >= sizeof head) length = sizeof head - 1;
    iovec pieces[2] = {{head, static_cast<std::size_t>(length)},
                       {const_cast<char*>(text.data()), text.size()}};
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = 2;
    // MSG_DONTWAIT keeps a full queue from blocking the threads that wait for mutex_, and
    // MSG_NOSIGNAL turns a broken connection into an error that send() can handle. Both pieces
    // leave as one datagram.
    return ::sendmsg(fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0;
}

SystemLogClient& processSystemLog() {
    // Never destroyed: any thread may still log while the process exits.
    static SystemLogClient* const client = new SystemLogClient;
    return *client;
}

}  // namespace callmgr
