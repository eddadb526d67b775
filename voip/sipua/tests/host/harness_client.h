// Driving the layer's harness program against sipp on the loopback: the harness in a
// child process with the lines it prints for the test, and sipp runs of the scenarios.
// IPv4 or IPv6 by the address text.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "onu/testing/child_process.h"

namespace sua_host {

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

// The layer in its harness, with the lines it printed for the test; extra arguments go
// to the harness (--address, --transport ...).
class Harness {
  public:
    explicit Harness(const std::vector<std::string>& arguments = {}) : child_(argv(arguments)) {
        const std::optional<std::string> listening = expect("listening", 10s);
        if (!listening) throw std::runtime_error("harness did not start");
        std::istringstream words(*listening);
        std::string at, verb;
        words >> at >> verb >> address_ >> port_;
    }
    ~Harness() { stop(); }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    void send(const std::string& command) { child_.send(command + "\n"); }

    // The next line "@@ <prefix>...", skipping the others; none after the timeout.
    std::optional<std::string> expect(const std::string& prefix,
                                      std::chrono::milliseconds timeout = 10s) {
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
    static std::vector<std::string> argv(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{SUA_HARNESS_PATH};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }

    ChildProcess child_;
    std::string address_;
    int port_ = 0;
    bool stopped_ = false;
    int status_ = -1;
};

// A port of that type free on that address now.
inline int freePort(const std::string& address, int type = SOCK_DGRAM) {
    sockaddr_storage where{};
    socklen_t length = 0;
    if (isIpv6(address)) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&where);
        in6->sin6_family = AF_INET6;
        inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
        length = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&where);
        in4->sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &in4->sin_addr);
        length = sizeof *in4;
    }
    const int sock = socket(where.ss_family, type, 0);
    bind(sock, reinterpret_cast<sockaddr*>(&where), length);
    getsockname(sock, reinterpret_cast<sockaddr*>(&where), &length);
    close(sock);
    return where.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&where)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&where)->sin_port);
}

// sipp with one scenario for one call, on its own address; "t1" runs it over TCP.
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
            "15s",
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

}  // namespace sua_host
