// Build-machine commands run with a time limit, output through files.
#include "onu/testbed/host_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace onu::testbed {
namespace {

// A file that cannot be opened reads as an empty string.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string CommandRun::describe() const {
    return "status " + std::to_string(status) + (timedOut ? " (timed out)" : "") +
           "\n--- stdout\n" + out + "--- stderr\n" + err;
}

std::filesystem::path e2eDir() {
    return ONU_E2E_DIR;
}

// Starts the command and returns without waiting: the caller must reap the pid. On failure it
// returns -1 and puts the reason in `error`. `argv` must hold at least the program.
pid_t spawnHostCommand(const std::vector<std::string>& argv, const Environment& env,
                       const std::string& outPath, const std::string& errPath, bool ownGroup,
                       std::string& error) {
    std::vector<std::string> environment;
    // Inherited variables that `env` also names are left out, so the child sees one value for
    // each: with PREFIX=a inherited and PREFIX=b in `env`, it gets only PREFIX=b.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [key, value] : env) replaced = replaced || key == name;
        if (!replaced) environment.push_back(text);
    }
    for (const auto& [key, value] : env) environment.push_back(key + "=" + value);
    std::vector<char*> envp;
    // These pointers lead into the strings of `environment`, which must not grow or change until
    // the spawn is done.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A command that reads its standard input gets an end of file at once instead of waiting on
    // the test's.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Nothing else of the test's: a daemon the command leaves running (Kamailio, baresip) must
    // not hold one of the test's pipes open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose number is the child's own pid, which is what lets
        // runHostCommand() kill the whole group by -pid.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    // posix_spawnp looks the program up in PATH, so a bare "tshark" works, and it returns the
    // error number instead of setting errno.
    const int failed = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        error = "cannot start " + argv[0] + ": " + std::strerror(failed);
        return -1;
    }
    return pid;
}

CommandRun runHostCommand(const std::vector<std::string>& argv, const Environment& env,
                          const std::filesystem::path& scratch, std::chrono::milliseconds timeout) {
    // The pid keeps apart the files of processes that share a scratch folder, and the counter
    // those of threads and successive calls within one process.
    static std::atomic<unsigned> counter{0};
    CommandRun run;
    std::filesystem::create_directories(scratch);
    const std::string stem =
        (scratch / ("cmd-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1))))
            .string();
    const std::string outPath = stem + ".out";
    const std::string errPath = stem + ".err";
    // A group of its own, so that a command that runs too long is killed with its children.
    const pid_t pid = spawnHostCommand(argv, env, outPath, errPath, true, run.err);
    // The command never ran: `status` keeps its initial value and `err` holds the reason from the
    // spawn.
    if (pid < 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int wstatus = 0;
    for (;;) {
        // waitpid has no time limit of its own, so the child is polled without blocking, with a
        // pause of 5 ms between looks.
        const pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            run.timedOut = true;
            // The negative pid reaches the children in the group too; the blocking wait after it
            // reaps the killed command, so no zombie stays.
            kill(-pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            break;
        }
        const timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    // After a timeout or a death by signal there is no exit code, and `status` keeps its initial
    // value.
    if (!run.timedOut && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    run.out = readText(outPath);
    run.err = readText(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}

}  // namespace onu::testbed
