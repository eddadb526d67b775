// Control socket of the line simulator.
#include "control_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "script_line.h"

namespace voicesim {

ControlSocket::~ControlSocket() {
    close();
}

std::string ControlSocket::open(const std::string& path) {
    close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return "VOICE_CONTROL path is empty or too long: " + path;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("control socket: ") + std::strerror(errno);
    // Only a socket left behind by an earlier run is replaced, never another kind of file.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
    const mode_t old = umask(0177);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindErrno = errno;
    umask(old);
    if (bound != 0) {
        ::close(fd);
        return "control socket " + path + ": " + std::strerror(bindErrno);
    }
    fd_ = fd;
    path_ = path;
    return {};
}

void ControlSocket::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    unlink(path_.c_str());
    fd_ = -1;
    path_.clear();
}

std::vector<std::string> ControlSocket::receive() {
    std::vector<std::string> lines;
    if (fd_ < 0) return lines;
    char buffer[kMaxLineLength + 2];
    while (lines.size() < kMaxDatagrams) {
        const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_TRUNC);
        if (n < 0) break;
        // A datagram longer than a line arrives cut to the buffer, still too long for the
        // parser, which rejects it.
        lines.emplace_back(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer));
    }
    return lines;
}

}  // namespace voicesim
