// The layer's harness against sipp on the loopback: the harness program runs the layer on
// 127.0.0.2 and sipp plays the peer on an address of its own in 127.0.1.0/24, so that
// tests running side by side never share an address and port. Addresses may be IPv6.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "onu/testing/bound_port.h"
#include "onu/testing/child_process.h"

namespace sua_sipp {

using namespace std::chrono_literals;
using onu::testing::ChildProcess;

inline const std::string kScenarios = SUA_SIPP_SCENARIOS;

inline bool isIpv6(const std::string& address) {
    return address.find(':') != std::string::npos;
}

// "address:port", with brackets around an IPv6 address.
inline std::string hostPort(const std::string& address, int port) {
    return (isIpv6(address) ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// The layer in its harness, with the lines it printed for the test; arguments go to the
// harness (--address, --transport ...).
class Harness {
  public:
    explicit Harness(const std::vector<std::string>& arguments = {})
        : child_(withProgram(arguments)) {
        const std::optional<std::string> listening = expect("listening", 60s);
        if (!listening) throw std::runtime_error("harness did not say it listens within 60 s");
        std::istringstream words(*listening);
        std::string at, verb;
        words >> at >> verb >> address_ >> port_;
    }
    ~Harness() { stop(); }

    void send(const std::string& command) { child_.send(command + "\n"); }

    // The next line "@@ <prefix>...", skipping the others; none after the timeout (by
    // default long enough for a loaded machine: only a line that never comes fails).
    std::optional<std::string> expect(const std::string& prefix,
                                      std::chrono::milliseconds timeout = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            std::optional<std::string> line = child_.readLine(left);
            if (!line) return std::nullopt;
            if (line->rfind("@@ " + prefix, 0) == 0) return line;
        }
    }

    // Stops the harness; its exit status (a sanitizer's finding at exit makes it fail).
    int stop() {
        if (stopped_) return status_;
        stopped_ = true;
        send("quit");
        status_ = child_.finish();
        return status_;
    }

    std::string uri() const { return "sip:unit@" + hostPort(address_, port_); }
    const std::string& address() const { return address_; }
    int port() const { return port_; }

  private:
    static std::vector<std::string> withProgram(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{SUA_HARNESS_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }

    ChildProcess child_;
    std::string address_;
    int port_ = 0;
    bool stopped_ = false;
    int status_ = -1;
};

// A port of that socket type (UDP unless told) free on that address now.
inline int freePort(const std::string& address, int type = SOCK_DGRAM) {
    sockaddr_storage where{};
    socklen_t length = sizeof(sockaddr_in);
    if (isIpv6(address)) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&where);
        in6->sin6_family = AF_INET6;
        inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
        length = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&where);
        in4->sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &in4->sin_addr);
    }
    const int sock = socket(where.ss_family, type, 0);
    bind(sock, reinterpret_cast<sockaddr*>(&where), length);
    getsockname(sock, reinterpret_cast<sockaddr*>(&where), &length);
    close(sock);
    return where.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&where)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&where)->sin_port);
}

// sipp with one scenario for one call; transport "t1" makes it speak TCP. Its time limit is
// well above what any scenario takes on a loaded machine: only a wrong exchange fails it.
inline std::vector<std::string> sippArguments(const std::string& scenario,
                                              const std::string& address,
                                              const std::string& transport = "u1") {
    return {"/usr/bin/sipp",
            "-sf",
            kScenarios + "/" + scenario,
            "-i",
            address,
            "-t",
            transport,
            "-m",
            "1",
            "-timeout",
            "120s",
            "-timeout_error",
            "-nostdin",
            "-max_recv_loops",
            "1000"};
}

// sipp calling the harness with one scenario; its exit status.
inline int callHarness(const Harness& harness, const std::string& scenario,
                       const std::string& address, const std::string& transport = "u1") {
    std::vector<std::string> argv = sippArguments(scenario, address, transport);
    argv.insert(argv.end(), {"-s", "unit", hostPort(harness.address(), harness.port())});
    return onu::testing::runProgram(argv).status;
}

inline std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace sua_sipp
