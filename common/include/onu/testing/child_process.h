// Test support: the project's own programs run as child processes, with a pipe to their
// standard input and one from their standard output.
//
// In a tree built for the target and run under an emulator, ONU_TEST_EMULATOR holds the
// emulator's command (words separated by blanks); it is put in front of the program.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "onu/testing/emulator.h"

extern char** environ;

namespace onu::testing {

// One running program. Its standard error is the test's own. Destroying a child that
// still runs kills it.
class ChildProcess {
  public:
    explicit ChildProcess(std::vector<std::string> program) {
        // A child that ends before reading its input must not end the test.
        signal(SIGPIPE, SIG_IGN);
        std::vector<std::string> argv = withEmulator(program);
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        const int failed = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (failed != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + argv[0]);
        }
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        closeInput();
        if (output_ >= 0) close(output_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Writes `text` to the child's standard input; false when the pipe is closed.
    bool send(std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = write(input_, text.data(), text.size());
            if (n <= 0) return false;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    void closeInput() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }

    // The next line of standard output without its line feed; none at the end of the
    // output or when nothing came within `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const std::size_t end = buffered_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd ready{output_, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t n = read(output_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Everything the child writes until it ends, then its exit status (-1 when a signal
    // ended it).
    int finish(std::string* rest = nullptr) {
        closeInput();
        std::string all = buffered_;
        buffered_.clear();
        char chunk[4096];
        ssize_t n;
        while ((n = read(output_, chunk, sizeof chunk)) > 0) {
            all.append(chunk, static_cast<std::size_t>(n));
        }
        if (rest) *rest = all;
        int status = 0;
        const pid_t pid = pid_;
        pid_ = -1;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
};

// What a program that ran to its end printed on standard output, and its exit status (named
// apart from program_run.h's record, which also keeps standard error: one name for two
// layouts in one test program would break the one-definition rule).
struct ChildRun {
    int status = -1;
    std::string out;
};

inline ChildRun runProgram(std::vector<std::string> argv, std::string_view input = {}) {
    ChildProcess child(std::move(argv));
    child.send(input);
    ChildRun run;
    run.status = child.finish(&run.out);
    return run;
}

}  // namespace onu::testing
