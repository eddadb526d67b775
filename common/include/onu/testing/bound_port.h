// Test support: waiting for a peer the test started (sipp, a daemon) to bind its port, before
// anything is sent to it. A datagram sent earlier is lost, and a TCP request is not sent again
// when its connect is refused.
//
//   ChildProcess sipp(argv);
//   ASSERT_TRUE(onu::testing::waitUntilBound(port)) << "sipp never bound UDP port " << port;
//
// The kernel's socket tables (/proc/net/udp, udp6, tcp, tcp6 of the test's own network
// namespace) are read, never a probe socket bound: a probe holding the port for a moment
// could make the peer's own bind fail.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace onu::testing {

// True when some socket of the namespace has bound UDP port `port` (any address), or listens
// on TCP port `port` with `type` SOCK_STREAM.
inline bool portBound(int port, int type = SOCK_DGRAM) {
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", static_cast<unsigned>(port));
    const bool tcp = type == SOCK_STREAM;
    static constexpr const char* kTcp[] = {"/proc/net/tcp", "/proc/net/tcp6"};
    static constexpr const char* kUdp[] = {"/proc/net/udp", "/proc/net/udp6"};
    for (const char* table : tcp ? kTcp : kUdp) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const bool onPort = local.size() > 5 && local.compare(local.size() - 5, 5, hex) == 0;
            if (onPort && (!tcp || state == "0A")) return true;  // 0A: listening
        }
    }
    return false;
}

// True when process `pid` has ended (or is a zombie not yet waited for).
inline bool processEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const std::size_t end = text.rfind(')');
    return end == std::string::npos || text.compare(end, 3, ") Z") == 0;
}

// Waits until portBound(port, type), looking every 20 ms; false after `timeout` (long enough
// by default for a peer starting on a loaded machine), or at once when `peer` (the pid of the
// process that is to bind it, when given) has ended.
inline bool waitUntilBound(int port, int type = SOCK_DGRAM,
                           std::chrono::milliseconds timeout = std::chrono::seconds(60),
                           pid_t peer = 0) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (portBound(port, type)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (peer > 0 && processEnded(peer)) return portBound(port, type);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace onu::testing
