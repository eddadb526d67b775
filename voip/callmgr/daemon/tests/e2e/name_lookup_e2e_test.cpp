// A registrar given by a name whose DNS server never answers: the look-up must cost the
// handsets nothing. The device's namespace gets a resolver configuration of its own
// (/etc/netns/<namespace>/resolv.conf, which `ip netns exec` puts in place of
// /etc/resolv.conf for the programs it starts there) naming a DNS server in that namespace
// that takes every query and answers none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "solar_bed.h"

namespace {

using solar_e2e::kReady;
using solar_e2e::SolarBed;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The resolver configuration `ip netns exec` gives every program it starts in `ns`. The
// folder is the machine's, shared by every namespace: it is never reached through a link
// or taken over from another owner, and only this namespace's part of it is removed.
class NamespaceResolvConf {
  public:
    NamespaceResolvConf(const std::string& ns, const std::string& text)
        : folder_(fs::path("/etc/netns") / ns) {
        const fs::path shared = folder_.parent_path();
        fs::create_directories(shared);
        if (!fs::is_directory(fs::symlink_status(shared)))
            throw std::runtime_error(shared.string() + " is not a folder");
        if (!fs::create_directory(folder_))
            throw std::runtime_error(folder_.string() + " is there already");
        const fs::path file = folder_ / "resolv.conf";
        const int fd =
            open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot write " + file.string());
        const bool written =
            write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        if (!written) throw std::runtime_error("cannot write " + file.string());
    }
    ~NamespaceResolvConf() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        fs::remove(folder_.parent_path(), ignored);  // only when no other namespace has one
    }
    NamespaceResolvConf(const NamespaceResolvConf&) = delete;
    NamespaceResolvConf& operator=(const NamespaceResolvConf&) = delete;

  private:
    fs::path folder_;
};

// A DNS server on 127.0.0.1 port 53 of a namespace that reads every query and answers
// none. Its socket is made by a thread that enters the namespace and ends; the socket
// stays in that namespace.
class SilentDns {
  public:
    explicit SilentDns(const std::string& ns) {
        std::thread([&] {
            const int netns = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
            if (netns < 0) return;
            const bool entered = setns(netns, CLONE_NEWNET) == 0;
            close(netns);
            if (!entered) return;
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in self{};
            self.sin_family = AF_INET;
            self.sin_port = htons(53);
            self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) == 0) {
                fd_ = fd;
            } else if (fd >= 0) {
                close(fd);
            }
        }).join();
    }
    ~SilentDns() {
        if (fd_ >= 0) close(fd_);
    }
    SilentDns(const SilentDns&) = delete;
    SilentDns& operator=(const SilentDns&) = delete;

    bool listening() const { return fd_ >= 0; }
    // Waits for the next query (read and left unanswered); false when none came in time.
    bool waitQuery(std::chrono::milliseconds timeout) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return false;
        char query[512];
        return recv(fd_, query, sizeof query, 0) > 0;
    }

  private:
    int fd_ = -1;
};

TEST(NameLookup, SilentDnsServerCostsTheHandsetsNothing) {
    ONU_NEED(SolarBed::missing());
    solar_e2e::SolarBedOptions options;
    // Line 0 registers with a registrar given by name; line 1 with one given by address.
    options.settings = {"line0.proxy0.host=registrar.bed.test"};
    SolarBed unit(options);
    NamespaceResolvConf resolver(unit.bed().ns(0),
                                 "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n");
    SilentDns dns(unit.bed().ns(0));
    ASSERT_TRUE(dns.listening());
    unit.start({}, {{"VOICE_RTP", "1"}});
    ASSERT_TRUE(dns.waitQuery(kReady)) << "the registrar's name was never looked up";
    // While that look-up hangs: line 1 registers, gives dial tone and calls baresip through
    // the proxy it knows by address.
    // The status file has a character per line and account: '1' registered.
    const auto lineRegistered = [&](int line) {
        const std::string status = unit.status();
        return status.size() == 4 && status[static_cast<std::size_t>(2 * line)] == '1';
    };
    ASSERT_TRUE(solar_e2e::waitUntil([&] { return lineRegistered(1); }, kReady))
        << "status file: " << unit.status();
    const onu::testbed::Handset phone = unit.handset(1);
    ASSERT_TRUE(phone.offHook().ok());
    EXPECT_TRUE(unit.journal().waitFor(
        "\"call\":\"vnh_SetPlayTone\",\"chid\":1,\"sid\":0,\"tone\":12,\"play\":1", kReady))
        << "no dial tone";
    ASSERT_TRUE(phone.dial("1002").ok());
    EXPECT_TRUE(unit.journal().waitFor(
        "\"call\":\"vnh_SetRtpSessionState\",\"chid\":1,\"sid\":0,\"state\":3", kReady))
        << "the call did not connect";
    ASSERT_TRUE(phone.onHook().ok());
    // And line 0's handset is served as well: the tone of a line without registrar.
    ASSERT_TRUE(unit.handset(0).offHook().ok());
    EXPECT_TRUE(unit.journal().waitFor(
        "\"call\":\"vnh_SetPlayTone\",\"chid\":0,\"sid\":0,\"tone\":1[28],\"play\":1", kReady))
        << "no tone on line 0";
    ASSERT_TRUE(unit.handset(0).onHook().ok());
    EXPECT_FALSE(lineRegistered(0)) << "the unanswered name registered nothing";
}

}  // namespace
