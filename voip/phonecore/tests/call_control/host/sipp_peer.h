// sipp as the far party of the line's calls: one scenario, one call, on an address and
// ports of its own on the loopback, started before the line acts and watched while the
// line's events are pumped.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace call_test {

// sipp's address; tests of the line run one at a time per process, ports keep them apart.
inline constexpr const char* kPeerAddress = "127.0.1.30";

// A port of that socket type free on the address now.
inline int freePort(const std::string& address, int type = SOCK_DGRAM) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    const int sock = socket(AF_INET, type, 0);
    bind(sock, reinterpret_cast<sockaddr*>(&where), sizeof where);
    socklen_t length = sizeof where;
    getsockname(sock, reinterpret_cast<sockaddr*>(&where), &length);
    close(sock);
    return ntohs(where.sin_port);
}

// True when sipp can be run here; under CI its absence is a failure, elsewhere a skip.
inline bool haveSipp() {
    if (access("/usr/bin/sipp", X_OK) == 0) return true;
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") ADD_FAILURE() << "sipp is missing";
    return false;
}

class SippPeer {
  public:
    // `scenario` is a file of the call-control scenarios, or a path.
    SippPeer(const std::string& scenario, const std::filesystem::path& scratch)
        : scratch_(scratch), port_(freePort(kPeerAddress)) {
        std::filesystem::create_directories(scratch_);
        const std::string file = scenario.find('/') == std::string::npos
                                     ? std::string(CALL_SIPP_SCENARIOS) + "/" + scenario
                                     : scenario;
        start({"/usr/bin/sipp",
               "-sf",
               file,
               "-i",
               kPeerAddress,
               "-p",
               std::to_string(port_),
               "-mp",
               std::to_string(freePort(kPeerAddress)),
               "-m",
               "1",
               "-timeout",
               "30s",
               "-timeout_error",
               "-nostdin",
               "-max_recv_loops",
               "1000",
               "-trace_err",
               "-error_file",
               (scratch_ / "errors.log").string()});
        // sipp binds its socket before it reads its first message.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ~SippPeer() {
        if (running()) {
            kill(pid_, SIGTERM);
            finish();
        }
    }
    SippPeer(const SippPeer&) = delete;
    SippPeer& operator=(const SippPeer&) = delete;

    std::string uri(const std::string& user = "peer") const {
        return "sip:" + user + "@" + kPeerAddress + ":" + std::to_string(port_);
    }
    int port() const { return port_; }

    // Whether sipp still runs (reaps it once it ended).
    bool running() {
        if (pid_ <= 0) return false;
        int wstatus = 0;
        if (waitpid(pid_, &wstatus, WNOHANG) != pid_) return true;
        status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        pid_ = -1;
        return false;
    }
    // sipp's exit status (0: the scenario passed), waiting for its end.
    int finish() {
        if (pid_ > 0) {
            int wstatus = 0;
            waitpid(pid_, &wstatus, 0);
            status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
            pid_ = -1;
        }
        return status_;
    }
    // What sipp reported about unexpected messages and failed checks.
    std::string errors() const {
        std::ifstream in(scratch_ / "errors.log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    // Starts sipp with its screen going to a file (a pipe nobody reads would stop it).
    void start(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        const std::string screen = (scratch_ / "screen").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    std::filesystem::path scratch_;
    int port_;
    pid_t pid_ = -1;
    int status_ = -1;
};

}  // namespace call_test
