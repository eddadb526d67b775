// The layer's pipes: one byte on the event pipe signals a queued event to the main
// thread, one on the wake-up pipe makes the worker leave its wait.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "sipcore/alloc.h"
#include "sipcore/trace.h"
#include "sipua/sua_events.h"

namespace {
constexpr const char* kTraceSource = "sua_pipe";
constexpr int kDrainChunk = 499;
}  // namespace

sua_pipe* sua_pipe_create() {
    auto* made = static_cast<sua_pipe*>(sipc_mem_alloc(sizeof(sua_pipe)));
    if (made == nullptr) return nullptr;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        sipc_mem_release(made);
        return nullptr;
    }
    made->read_fd = fds[0];
    made->write_fd = fds[1];
    const int flags = fcntl(made->write_fd, F_GETFL);
    if (flags < 0 || fcntl(made->write_fd, F_SETFL, flags | O_NONBLOCK) != 0)
        SIPC_TRACE(1, "cannot set O_NONBLOCK to the pipe[1]!\n");
    return made;
}

int sua_pipe_destroy(sua_pipe* pipe) {
    if (pipe == nullptr) return -2;
    close(pipe->read_fd);
    close(pipe->write_fd);
    sipc_mem_release(pipe);
    return 0;
}

int sua_pipe_send(sua_pipe* pipe, const void* bytes, int count) {
    if (pipe == nullptr) return -2;
    return static_cast<int>(write(pipe->write_fd, bytes, static_cast<size_t>(count)));
}

int sua_pipe_recv(sua_pipe* pipe, void* buffer, int count) {
    if (pipe == nullptr) return -2;
    return static_cast<int>(read(pipe->read_fd, buffer, static_cast<size_t>(count)));
}

int sua_pipe_read_fd(const sua_pipe* pipe) {
    return pipe == nullptr ? -2 : pipe->read_fd;
}

void sua_pipe_drain(sua_pipe* pipe) {
    if (pipe == nullptr) return;
    // The read end blocks: read once, and only when a byte is waiting.
    pollfd ready{pipe->read_fd, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) return;
    char discard[kDrainChunk];
    (void)!read(pipe->read_fd, discard, sizeof discard);
}
