// The control FIFO: made safely, opened and read by the main loop.
#include "callmgr/control_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "callmgr/daemon_state.h"
#include "callmgr/fifo_command.h"
#include "callmgr/fifo_commands.h"
#include "callmgr/fifo_line_buffer.h"
#include "callmgr/product_test.h"
#include "callmgr/timer_table.h"
#include "onu/rooted_path.h"
#include "phonecore/uglib.h"

namespace callmgr {
namespace {

// The most one call of serveControlFifo takes; anything beyond it stays in the FIFO for the next
// call.
constexpr std::size_t kReadSize = 256;

// One buffer lives for the whole process, because a command line may be split over two reads.
FifoLineBuffer& lineBuffer() {
    static FifoLineBuffer buffer;
    return buffer;
}

}  // namespace

std::string controlFifoPath() {
    return onu::rootedPath("/var/run/doroz_odevera.fifo");
}

int openControlFifo(const std::string& path) {
    struct stat status {};
    // lstat looks at the name itself, so a symbolic link is refused below even when it points to a
    // FIFO.
    if (lstat(path.c_str(), &status) != 0) {
        // Only a missing name leads to mkfifo. If another process creates the name in between,
        // mkfifo fails and the FIFO is not used.
        if (errno != ENOENT || mkfifo(path.c_str(), 0600) != 0) {
            QLX_SIP_LOG(QLX_LOG_ERROR, "access %s failed: %s\n", path.c_str(),
                        std::strerror(errno));
            return -1;
        }
    } else if (!S_ISFIFO(status.st_mode)) {
        QLX_SIP_LOG(QLX_LOG_ERROR, "%s exists and is not a FIFO: not used\n", path.c_str());
        return -1;
    }
    // Opening for writing as well means the daemon holds a write end itself, so a departing writer
    // does not cause an end of file. O_NONBLOCK lets a read on an empty FIFO return at once.
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        QLX_SIP_LOG(QLX_LOG_ERROR, "open %s failed\n", path.c_str());
        return -1;
    }
    // What was opened must still be a FIFO of ours: anyone who may write it commands the
    // daemon.
    if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode) || status.st_uid != geteuid() ||
        fchmod(fd, 0600) != 0) {
        QLX_SIP_LOG(QLX_LOG_ERROR, "%s is not a FIFO of this user: not used\n", path.c_str());
        close(fd);
        return -1;
    }
    // Bytes left over from an earlier descriptor must not be joined to the first command read from
    // this one.
    lineBuffer().clear();
    return fd;
}

void serveControlFifo() {
    DaemonState& state = daemonState();
    char bytes[kReadSize];
    const ssize_t got = read(state.fifoFd, bytes, sizeof bytes);
    const std::string path = controlFifoPath();
    if (got == 0) {
        // End of file: the FIFO is opened anew, and fifoFd becomes -1 if that fails.
        close(state.fifoFd);
        state.fifoFd = openControlFifo(path);
        if (state.fifoFd < 0) QLX_SIP_LOG(QLX_LOG_ERROR, "open %s failed\n", path.c_str());
        return;
    }
    if (got < 0) {
        // An empty FIFO or an interrupted read is ordinary and goes unlogged.
        if (errno != EAGAIN && errno != EINTR)
            QLX_SIP_LOG(QLX_LOG_ERROR, "read %s failed\n", path.c_str());
        return;
    }
    FifoLineBuffer::Result result =
        lineBuffer().feed(std::string_view(bytes, static_cast<std::size_t>(got)));
    if (result.dropped > 0)
        QLX_SIP_LOG(QLX_LOG_ERROR, "%s: %d command line(s) longer than %zu bytes dropped\n",
                    path.c_str(), result.dropped, FifoLineBuffer::kMaxLine);
    std::size_t first = 0;
    if (!result.lines.empty()) {
        const int request = productTestRequest(result.lines[0]);
        if (request >= 0) {
            timeval now{};
            qlx_timer_now(&now);
            productTest().request(request == 1, now);
            first = 1;
        }
    }
    for (std::size_t i = first; i < result.lines.size(); ++i) runFifoCommand(result.lines[i]);
}

}  // namespace callmgr
