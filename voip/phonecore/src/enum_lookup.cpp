// ENUM lookup: a "sip:" target made of a bare telephone number resolved through the NAPTR
// records of its ENUM domain, fetched by running the system's "host" command.
#include "phonecore/enum_lookup.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "onu/atomic_file.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"

// Turns a "sip:" target holding a bare number into a list of SIP addresses. The target is checked
// and its digits are reversed into a domain; the lookup then runs "host" on that domain as a child
// process, gathers its output through a pipe and cuts the addresses out of the text. The caller
// carries the domain from the first step to the second and owns both the domain and the list. The
// limits in g_limits bound the time and output of a run.
extern char** environ;

namespace {

// The ENUM apex domain (RFC 6116).
constexpr std::string_view kApex = "e164.arpa";

phonecore::enumlookup::Limits g_limits;

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// Uses the same allocator as the list itself, since enum_result_release hands each address to
// sipc_mem_release.
char* copyOf(std::string_view text) {
    char* copy = static_cast<char*>(sipc_mem_alloc(text.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// Memory for the answer list ran out: the process cannot go on.
[[noreturn]] void outOfMemory() {
    std::fprintf(stderr, "enum_lookup: out of memory\n");
    std::exit(EXIT_FAILURE);
}

// The monotonic clock keeps a change of the wall clock from stretching or cutting a deadline. For
// example, 2 s and 500000000 ns give 2500.
long long monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Done says only that the output was read to its end; whether the command succeeded is told by
// HostRun's status.
enum class Run { Done, NotStarted, TimedOut, TooLong };

struct HostRun {
    // The early returns of runHost, for a failed pipe or spawn, rely on this start value.
    Run outcome = Run::NotStarted;
    int status = -1;  // exit status; -1 when it did not exit by itself
    std::string output;
};

// Reaps the child, killing it first when it has not ended by the deadline.
void reap(pid_t pid, long long deadline, HostRun& run) {
    int wstatus = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) break;
        // With no child to wait for, status stays -1, which enum_lookup treats as a failed
        // command.
        if (done < 0 && errno != EINTR) return;
        // After a time-out or too much output runHost passes a deadline of 0, so this test holds
        // at once and a child still running is killed without further waiting.
        if (monotonicMs() >= deadline) {
            kill(pid, SIGKILL);
            // This wait blocks until the killed child is collected, so that it does not stay
            // behind as a zombie.
            while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
            }
            // An earlier TooLong is kept, so the log names the first cause.
            if (run.outcome == Run::Done) run.outcome = Run::TimedOut;
            return;
        }
        const timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    // A child ended by a signal has no exit status and leaves the -1 in place.
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
}

// Runs {"host", "-t", "naptr", domain} from PATH, no shell, and reads its standard output
// within the time and size limits.
HostRun runHost(const char* domain) {
    HostRun run;
    int out[2];
    // Close-on-exec keeps both pipe ends out of the command; its descriptor 1, made by dup2, does
    // not inherit the flag and stays open.
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    onu::UniqueFd reader(out[0]);
    onu::UniqueFd writer(out[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char host[] = "host";
    char type[] = "-t";
    char naptr[] = "naptr";
    std::string name = domain;
    char* argv[] = {host, type, naptr, name.data(), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, host, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading: while it is open the pipe still has a
    // writer, and read would never report the end of the output.
    writer.close();
    if (failed != 0) return run;

    run.outcome = Run::Done;
    // One deadline covers both the reading and the wait for the exit, so a slow answer leaves less
    // time to end.
    const long long deadline = monotonicMs() + g_limits.timeoutMs;
    char buffer[4096];
    for (;;) {
        const long long left = deadline - monotonicMs();
        if (left <= 0) {
            run.outcome = Run::TimedOut;
            break;
        }
        pollfd ready{reader.get(), POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left));
        if (polled == 0 || (polled < 0 && errno == EINTR)) continue;  // deadline checked above
        if (polled < 0) {
            run.outcome = Run::TimedOut;
            break;
        }
        const ssize_t n = read(reader.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // end of its output
        // Tested before the append, so the stored output never exceeds maxOutput; exactly
        // maxOutput bytes are still accepted.
        if (run.output.size() + static_cast<std::size_t>(n) > g_limits.maxOutput) {
            run.outcome = Run::TooLong;
            break;
        }
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    // A command that is done with its output gets the rest of the time to end.
    reap(pid, run.outcome == Run::Done ? deadline : 0, run);
    return run;
}

}  // namespace

namespace phonecore::enumlookup {

void setLimits(const Limits& limits) {
    g_limits = limits;
}

}  // namespace phonecore::enumlookup

// Writes the characters last to first, each followed by a dot: "123" becomes "3.2.1.e164.arpa".
// That takes 2 * 3 + 9 characters and a NUL, the 2 * length + 10 allocated. The characters are not
// checked here. Null comes back for a null number or when memory runs out; otherwise the caller
// owns the text.
extern "C" char* create_enum_domain(const char* number) {
    if (!number) return nullptr;
    const std::size_t length = std::strlen(number);
    char* domain = static_cast<char*>(sipc_mem_alloc(2 * length + 10));
    if (!domain) return nullptr;
    char* write = domain;
    for (std::size_t i = length; i > 0; --i) {
        *write++ = number[i - 1];
        *write++ = '.';
    }
    std::memcpy(write, kApex.data(), kApex.size());
    write[kApex.size()] = '\0';
    QLX_SIP_LOG(QLX_LOG_INFO, "enum domain for %s is %s\n", number, domain);
    return domain;
}

// The result tells only whether the target qualifies. With a null `domain` it is a pure test;
// otherwise *domain can be null despite a result of 1, when the allocation failed, and it is left
// untouched on a result of 0.
extern "C" int tessivo_enum_domain_of_uri(const char* target, char** domain) {
    if (!target) return 0;
    const char* sip = std::strstr(target, "sip:");
    if (!sip) return 0;
    const char* number = sip + 4;
    const char* c = number;
    bool digits = false;
    bool blank = false;
    for (; *c && !isControl(static_cast<unsigned char>(*c)); ++c) {
        if (*c >= '0' && *c <= '9') {
            if (blank) return 0;  // a digit after a blank
            digits = true;
        } else if (*c == ' ') {
            blank = true;
        } else {
            return 0;
        }
    }
    // The loop also stops at a control character, so "sip:123" followed by a line break is refused
    // here, as is "sip:" without a digit.
    if (*c != '\0' || !digits) return 0;
    if (domain) *domain = create_enum_domain(number);
    return 1;
}

// Returns the number of addresses, at least 1, or -1 with *list set to null whenever `list` itself
// was given.
extern "C" int enum_lookup(const char* domain, enum_answer_list** list) {
    if (list) *list = nullptr;
    if (!domain || !list) return -1;
    const HostRun run = runHost(domain);
    switch (run.outcome) {
        case Run::NotStarted:
            QLX_SIP_LOG(QLX_LOG_WARNING, "Could not spawn the 'host' command.\n");
            return -1;
        case Run::TimedOut:
            QLX_SIP_LOG(QLX_LOG_WARNING, "The 'host' command did not end within %d ms.\n",
                        g_limits.timeoutMs);
            return -1;
        case Run::TooLong:
            QLX_SIP_LOG(QLX_LOG_WARNING, "The 'host' command wrote more than %lu bytes.\n",
                        g_limits.maxOutput);
            return -1;
        case Run::Done:
            break;
    }
    if (run.status != 0) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "Host exited with %i error status.\n", run.status);
        return -1;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "Answer received from dns (err=%i): %s\n", 0, run.output.c_str());
    const std::string_view answer = run.output;
    std::size_t sip = answer.find("sip:");
    if (sip == std::string_view::npos) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "No sip address found in dns naptr answer.\n");
        return -1;
    }
    auto* answers = static_cast<enum_answer_list*>(sipc_mem_alloc(sizeof(enum_answer_list)));
    if (!answers) outOfMemory();
    *answers = enum_answer_list{};
    *list = answers;
    int count = 0;
    // Addresses beyond ENUM_MAX_ANSWERS are ignored.
    while (sip != std::string_view::npos && count < ENUM_MAX_ANSWERS) {
        // The address runs up to the next '!', the delimiter in the record's substitution text:
        // "sip:100@host!" yields "sip:100@host". An address without one fails the whole lookup,
        // even when earlier ones were already copied.
        const std::size_t bang = answer.find('!', sip);
        if (bang == std::string_view::npos) {
            enum_result_release(answers);
            *list = nullptr;
            QLX_SIP_LOG(QLX_LOG_WARNING, "Parse error in enum_lookup().\n");
            return -1;
        }
        answers->sip_address[count] = copyOf(answer.substr(sip, bang - sip));
        if (!answers->sip_address[count]) outOfMemory();
        ++count;
        sip = answer.find("sip:", bang + 1);
    }
    return count;
}

extern "C" void enum_result_release(enum_answer_list* list) {
    if (!list) return;
    // Goes through every slot, including those the lookup left null.
    for (char* address : list->sip_address) sipc_mem_release(address);
    sipc_mem_release(list);
}
