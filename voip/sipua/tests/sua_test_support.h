// Test support for the user-agent layer: the layer brought up in a private root with the
// call manager's services, a virtual clock, a UDP peer on the loopback that speaks raw
// SIP to it, and message helpers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "callmgr/debug_mask.h"
#include "callmgr/line_state_share.h"
#include "callmgr/log_writer.h"
#include "onu/rooted_path.h"
#include "onu/testing/temp_root.h"
#include "sipcore/alloc.h"
#include "sipcore/clock.h"
#include "sipcore/message.h"
#include "sipcore/parser.h"
#include "sipcore/serializer.h"
#include "sipua/sua.h"
#include "sipua/sua_events.h"
#include "sipua/sua_services.h"

namespace sua_test {

// The layer clock, moved by hand.
inline std::atomic<long long> g_virtual_us{1000000000LL};
inline void virtualClock(sipc_timeval* now) {
    const long long us = g_virtual_us.load();
    now->sec = static_cast<int32_t>(us / 1000000);
    now->usec = static_cast<int32_t>(us % 1000000);
}
inline void advanceSeconds(double seconds) {
    g_virtual_us += static_cast<long long>(seconds * 1e6);
    sua_wakeup();
}

// Holds the layer lock for a scope.
struct Locked {
    Locked() { sua_lock_context(); }
    ~Locked() { sua_unlock_context(); }
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The layer initialised in a private root, with its log there and the line-state share
// attached; stopped and cleared at the end. With a virtual clock when asked.
class Layer {
  public:
    explicit Layer(bool virtualTime = false) {
        qlx_debug_mask = 7;
        std::filesystem::create_directories(onu::rootedPath("/var/log"));
        // The process's log keeps its file open across layers: this layer's lines go to
        // the log of its own root, not to the file of an earlier test's removed root.
        callmgr::processLog().startNewFile();
        const std::filesystem::path key = onu::rootedPath("/bin/VoIP_pelagon");
        std::filesystem::create_directories(key.parent_path());
        std::ofstream(key).put('\n');
        voip_line_state_share_init();
        if (virtualTime) sipc_clock_set(virtualClock);
        if (sua_init() != 0) throw std::runtime_error("sua_init failed");
        sua_set_itf_count(1);
    }
    ~Layer() {
        sua_quit();
        sipc_clock_set(nullptr);
        voip_line_state_share_stop();
        sua_set_itf_count(0);
    }
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Opens UDP on 127.0.0.2 with a system-chosen port (starting the worker); the socket.
    int listen(const char* address = "127.0.0.2") {
        socket_ = sua_open_listener(17, address, 0, 2, 0, 0);
        if (socket_ < 0) throw std::runtime_error("no listener");
        sua_option_set(8, const_cast<char*>(address), 0);
        sua_set_public_contact(address, sua_tl_udp.port, 0);
        return socket_;
    }
    int socket() const { return socket_; }
    int port() const { return sua_tl_udp.port; }
    std::string log() const { return readFile(onu::rootedPath("/var/log/pelagon.log")); }

  private:
    onu::testing::TempRoot root_;
    int socket_ = -1;
};

// A SIP peer on a loopback address: sends raw text to the layer and reads what comes.
class Peer {
  public:
    explicit Peer(const char* address = "127.0.0.1") : address_(address) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        inet_pton(AF_INET, address, &self.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0)
            throw std::runtime_error("peer bind failed");
        socklen_t length = sizeof self;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&self), &length);
        port_ = ntohs(self.sin_port);
    }
    ~Peer() { close(fd_); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    int port() const { return port_; }
    const std::string& address() const { return address_; }
    std::string hostPort() const { return address_ + ":" + std::to_string(port_); }

    // Sends text (LF line ends become CR LF) to the layer's port on 127.0.0.2.
    void send(std::string text, int port, const char* to = "127.0.0.2") const {
        std::string wire;
        for (char c : text) {
            if (c == '\n') wire += '\r';
            wire += c;
        }
        sockaddr_in layer{};
        layer.sin_family = AF_INET;
        layer.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, to, &layer.sin_addr);
        sendto(fd_, wire.data(), wire.size(), 0, reinterpret_cast<sockaddr*>(&layer), sizeof layer);
    }

    // The next datagram, or none within the timeout.
    std::optional<std::string> receive(
        std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) return std::nullopt;
        return std::string(buffer, static_cast<std::size_t>(got));
    }

    // The next datagram whose first line starts with `start` (others are skipped).
    std::optional<std::string> receiveStarting(
        const std::string& start, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            std::optional<std::string> got = receive(left);
            if (!got) return std::nullopt;
            if (got->rfind(start, 0) == 0) return got;
        }
    }

  private:
    std::string address_;
    int fd_ = -1;
    int port_ = 0;
};

// The next event of that type (others are released), or null after the timeout.
inline sua_event* waitEvent(int type, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (sua_event* event = sua_event_fetch(0, 50)) {
            if (event->type == type) return event;
            sua_event_release(event);
        }
    }
    return nullptr;
}

struct EventGuard {
    sua_event* event;
    ~EventGuard() { sua_event_release(event); }
};

// A message parsed from text (LF line ends become CR LF); null when it does not parse.
inline sipc_message_record* parse(const std::string& text) {
    std::string wire;
    for (char c : text) {
        if (c == '\n') wire += '\r';
        wire += c;
    }
    sipc_message_record* message = nullptr;
    if (sipc_message_create(&message) != 0) return nullptr;
    if (sipc_message_parse_text(message, wire.data(), wire.size()) != 0) {
        sipc_message_destroy(message);
        return nullptr;
    }
    return message;
}

inline std::string format(sipc_message_record* message) {
    char* text = nullptr;
    std::size_t length = 0;
    if (sipc_message_format(message, &text, &length) != 0) return {};
    std::string out(text, length);
    sipc_mem_release(text);
    return out;
}

// The value of the first header line of that name in a message text, or none.
inline std::optional<std::string> header(const std::string& text, const std::string& name) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        if (line.size() > name.size() &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 && line[name.size()] == ':') {
            std::string value = line.substr(name.size() + 1);
            return value.substr(value.find_first_not_of(' '));
        }
    }
    return std::nullopt;
}

inline std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\r'));
}

}  // namespace sua_test
