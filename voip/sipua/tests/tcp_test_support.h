// TCP peers of the user-agent layer on the loopback: a client connection that speaks raw
// SIP and reads whole messages back, and a listener that accepts the layer's connections.
// IPv4 or IPv6 by the address text.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "sua_test_support.h"

namespace sua_test {

inline std::string crlf(const std::string& text) {
    std::string wire;
    for (char c : text) {
        if (c == '\n') wire += '\r';
        wire += c;
    }
    return wire;
}

// A socket address of a numeric IPv4 or IPv6 text and a port.
inline socklen_t socketAddress(const std::string& address, int port, sockaddr_storage* out) {
    std::memset(out, 0, sizeof *out);
    if (address.find(':') != std::string::npos) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
        return sizeof *in6;
    }
    auto* in4 = reinterpret_cast<sockaddr_in*>(out);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &in4->sin_addr);
    return sizeof *in4;
}

inline int boundPort(int fd) {
    sockaddr_storage self{};
    socklen_t length = sizeof self;
    getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length);
    return self.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&self)->sin6_port)
                                      : ntohs(reinterpret_cast<sockaddr_in*>(&self)->sin_port);
}

// True when a TCP socket can be bound to ::1 here.
inline bool ipv6LoopbackUsable() {
    const int fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_storage address{};
    const socklen_t length = socketAddress("::1", 0, &address);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    close(fd);
    return bound;
}

// One TCP connection seen from the peer's side.
class TcpPeer {
  public:
    explicit TcpPeer(int fd) : fd_(fd) {}
    // Connects from `from` (port chosen by the system) to address:port; with a receive
    // buffer of that size when given (a small one makes a peer that stops reading fill up
    // soon).
    TcpPeer(const std::string& from, const std::string& address, int port, int receiveBuffer = 0) {
        sockaddr_storage to{};
        const socklen_t toLength = socketAddress(address, port, &to);
        fd_ = ::socket(to.ss_family, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_storage self{};
        const socklen_t selfLength = socketAddress(from, 0, &self);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&self), selfLength) != 0 ||
            connect(fd_, reinterpret_cast<sockaddr*>(&to), toLength) != 0)
            throw std::runtime_error("tcp peer cannot connect");
    }
    ~TcpPeer() {
        if (fd_ >= 0) close(fd_);
    }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    int fd() const { return fd_; }
    int port() const { return boundPort(fd_); }
    void hangUp() {
        close(fd_);
        fd_ = -1;
    }

    // Sends text as it stands (no line-end change).
    void sendRaw(const std::string& wire) const {
        std::size_t at = 0;
        while (at < wire.size()) {
            const ssize_t n = ::send(fd_, wire.data() + at, wire.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<std::size_t>(n);
        }
    }
    void send(const std::string& text) const { sendRaw(crlf(text)); }

    // Bytes received within the timeout; none when the peer closed or nothing came.
    std::optional<std::string> readSome(std::chrono::milliseconds timeout) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
        char chunk[8192];
        const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) {
            closed_ = true;
            return std::nullopt;
        }
        return std::string(chunk, static_cast<std::size_t>(got));
    }

    // The next whole message (keep-alives between messages are dropped), or none.
    std::optional<std::string> receive(
        std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (buffer_.rfind("\r\n\r\n", 0) == 0) {
                buffer_.erase(0, 4);
                ++keepAlives_;
            }
            const std::size_t end = buffer_.find("\r\n\r\n");
            if (end != std::string::npos) {
                const auto length = header(buffer_.substr(0, end + 2), "Content-Length");
                const std::size_t total = end + 4 + (length ? std::stoul(*length) : 0);
                if (buffer_.size() >= total) {
                    std::string message = buffer_.substr(0, total);
                    buffer_.erase(0, total);
                    return message;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            std::optional<std::string> more = readSome(left);
            if (!more) return std::nullopt;
            buffer_ += *more;
        }
    }

    // Whether the other side closed the connection within the timeout (bytes before the
    // end are dropped).
    bool closedWithin(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!closed_ && std::chrono::steady_clock::now() < deadline)
            readSome(std::chrono::milliseconds(50));
        return closed_;
    }

    // Keep-alives (CR LF CR LF) counted so far by receive().
    int keepAlives() const { return keepAlives_; }

  private:
    int fd_ = -1;
    std::string buffer_;
    bool closed_ = false;
    int keepAlives_ = 0;
};

// A listening TCP socket on an address with a system-chosen port.
class TcpListener {
  public:
    explicit TcpListener(const std::string& address) : address_(address) {
        sockaddr_storage self{};
        const socklen_t length = socketAddress(address, 0, &self);
        fd_ = ::socket(self.ss_family, SOCK_STREAM, 0);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&self), length) != 0 || listen(fd_, 16) != 0)
            throw std::runtime_error("tcp listener cannot listen");
    }
    ~TcpListener() { close(fd_); }
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    int port() const { return boundPort(fd_); }
    // "address:port", with brackets around an IPv6 address.
    std::string hostPort() const {
        return (address_.find(':') != std::string::npos ? "[" + address_ + "]" : address_) + ":" +
               std::to_string(port());
    }

    // The next connection within the timeout, or -1.
    int accept(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return -1;
        return ::accept(fd_, nullptr, nullptr);
    }

  private:
    std::string address_;
    int fd_ = -1;
};

// A 200 to a request text: its Via, From, To (tagged), Call-ID and CSeq.
inline std::string okFor(const std::string& received) {
    std::string answer = "SIP/2.0 200 OK\n";
    for (const char* name : {"Via", "From", "To", "Call-ID", "CSeq"})
        answer += std::string(name) + ": " + *header(received, name) +
                  (std::string(name) == "To" ? ";tag=peer" : "") + "\n";
    return answer + "Content-Length: 0\n\n";
}

}  // namespace sua_test
