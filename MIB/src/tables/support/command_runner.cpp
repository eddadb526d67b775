// Device commands run as child processes, never through a shell.
#include "command_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace omci_plugin {
namespace {

// Output is read in chunks of this size.
constexpr std::size_t kReadChunk = 512;

// A program that prints more than this has its pipe closed behind it: it gets SIGPIPE on
// its next write instead of holding the framework's thread for ever.
constexpr std::size_t kReadLimit = 64 * 1024;

// Closes a descriptor once, whatever way the function leaves.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// Reads the pipe to its end (or to the read limit), keeping the first `keep` bytes.
void drain(int fd, std::size_t keep, std::string& output) {
    char chunk[kReadChunk];
    for (std::size_t total = 0; total < kReadLimit;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        total += static_cast<std::size_t>(n);
        const std::size_t room = keep > output.size() ? keep - output.size() : 0;
        output.append(chunk, std::min(room, static_cast<std::size_t>(n)));
    }
}

int waitFor(pid_t pid) {
    int wstatus = 0;
    pid_t done;
    do {
        done = waitpid(pid, &wstatus, 0);
    } while (done < 0 && errno == EINTR);
    if (done != pid || !WIFEXITED(wstatus)) return -1;
    return WEXITSTATUS(wstatus);
}

}  // namespace

CommandRun runCommand(const CommandWords& words, std::size_t keepOutput) {
    CommandRun run;
    if (words.empty()) return run;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return run;
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);

    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return run;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.reset();
    if (failed != 0) return run;

    run.started = true;
    drain(readEnd.get(), keepOutput, run.output);
    readEnd.reset();
    run.status = waitFor(pid);
    return run;
}

std::string commandText(const CommandWords& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

}  // namespace omci_plugin
