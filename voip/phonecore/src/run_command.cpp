// Running a system program as a child process with a fixed environment, waiting for it at
// most a bounded time.
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
    // Made before the fork: the child of a threaded process may only make async-signal-safe
    // calls.
    char execFailed[256];
    const int formatted = snprintf(execFailed, sizeof execFailed, "exec %s failed\n", path);
    const size_t execFailedLength =
        formatted < 0 ? 0 : std::min(static_cast<size_t>(formatted), sizeof execFailed - 1);
    // Every signal stays blocked from the fork until the child has set its dispositions, so
    // none reaches the daemon's handlers inside the child.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    const pid_t pid = fork();
    if (pid == 0) {
        // A Ctrl-C meant for the daemon leaves the route program alone (ignored dispositions
        // survive the exec; handled ones become default there). SIGPIPE, which the daemon
        // ignores, is the program's to take as usual.
        struct sigaction action = {};
        sigemptyset(&action.sa_mask);
        action.sa_handler = SIG_IGN;
        sigaction(SIGINT, &action, nullptr);
        action.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &action, nullptr);
        // In a process group of its own, so that a program killed at the bound takes its
        // children with it.
        setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(path, argv, kEnvironment);
        (void)!write(STDOUT_FILENO, execFailed, execFailedLength);
        _exit(2);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        printf("fork of %s failed\n", path);
        return 255;
    }
    // Also set from this side: a kill at the bound must not miss a child that has not yet
    // run its own setpgid.
    setpgid(pid, pid);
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
