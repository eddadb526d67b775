// Running a system program as a child process with a fixed environment, waiting for it at
// most a bounded time.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <vector>

#include "phonecore/host_routes.h"
#include "phonecore/uglib.h"

namespace {

constexpr int kMaxArguments = 22;
char kPath[] = "PATH=/bin:/usr/bin:/etc:/sbin:/usr/sbin";
char* const kEnvironment[] = {kPath, nullptr};

int timeoutMs = ROUTE_PROGRAM_TIMEOUT_MS;

// Children started without waiting, reaped at the next run.
std::vector<pid_t> unwaited;

void reapUnwaited() {
    std::erase_if(unwaited, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Waits for the child at most the bound; a child still running then is killed. Its exit
// status, or -1 when it did not exit by itself.
int waitBounded(pid_t pid, const char* path) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    long pauseNs = 500000;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return -1;  // already reaped elsewhere
        if (Clock::now() >= deadline) {
            kill(-pid, SIGKILL);  // the program and whatever it started
            waitpid(pid, &status, 0);
            QLX_SIP_LOG(QLX_LOG_WARNING, "%s did not end within %d ms and was killed\n", path,
                        timeoutMs);
            return -1;
        }
        const timespec pause{0, pauseNs};
        nanosleep(&pause, nullptr);
        if (pauseNs < 20000000) pauseNs *= 2;
    }
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) != 0)
            QLX_SIP_LOG(QLX_LOG_WARNING, "%s exited with status %d\n", path, WEXITSTATUS(status));
        return WEXITSTATUS(status);
    }
    QLX_SIP_LOG(QLX_LOG_WARNING, "%s ended by signal %d\n", path, WTERMSIG(status));
    return -1;
}

}  // namespace

namespace phonecore::routes {
void setTimeoutMs(int milliseconds) {
    timeoutMs = milliseconds > 0 ? milliseconds : ROUTE_PROGRAM_TIMEOUT_MS;
}
}  // namespace phonecore::routes

int qlx_run_command(const char* path, char** argv, int wait) {
    reapUnwaited();
    argv[0] = const_cast<char*>(path);
    // The child starts with default SIGINT handling whatever the daemon does with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // In a process group of its own, so that a program killed at the bound takes its
    // children with it.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, path, nullptr, &attributes, argv, kEnvironment);
    posix_spawnattr_destroy(&attributes);
    if (failed == ENOENT || failed == EACCES || failed == ENOEXEC) {
        printf("exec %s failed\n", path);
        return 0;
    }
    if (failed != 0) {
        printf("fork of %s failed\n", path);
        return 255;
    }
    if (wait)
        waitBounded(pid, path);
    else
        unwaited.push_back(pid);
    return 0;
}

int qlx_run_commandl(const char* path, int count, int wait, ...) {
    char* argv[kMaxArguments + 2] = {};
    va_list arguments;
    va_start(arguments, wait);
    const int taken = count < 0 ? 0 : count > kMaxArguments ? kMaxArguments : count;
    for (int i = 0; i < taken; ++i) argv[i + 1] = va_arg(arguments, char*);
    va_end(arguments);
    return qlx_run_command(path, argv, wait);
}
