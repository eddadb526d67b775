// The test bed driven through its scripts, and programs started inside it.
#include "onu/testbed/bed.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "bed_registry.h"
#include "onu/testing/host_tools.h"

namespace onu::testbed {
namespace {

// "e<pid><letter>": no two beds of the machine share a prefix while their processes run.
std::string uniquePrefix() {
    // The atomic counter gives beds made on different threads of this process different numbers.
    static std::atomic<unsigned> beds{0};
    const unsigned n = beds.fetch_add(1);
    std::string suffix;
    // Counts a to z, then aa, ab and so on. The - 1 is needed because there is no zero letter: 26
    // gives 'a', then 26 / 26 - 1 = 0 gives another 'a', so "aa"; without it "aa" would be skipped
    // for "ba".
    for (unsigned i = n;; i = i / 26 - 1) {
        suffix.insert(suffix.begin(), static_cast<char>('a' + i % 26));
        if (i < 26) break;
    }
    return "e" + std::to_string(getpid()) + suffix;
}

// The program name in /proc/PID/stat stands in brackets and may itself hold blanks or brackets, so
// the state letter is found two places after the last ')'. A zombie (Z) counts as ended.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace

Bed::Bed() : prefix_(uniquePrefix()), ownRun_(std::make_unique<onu::testing::TempDir>()) {
    // Set here and not in the initialiser list because run_ is declared before ownRun_, which
    // would not be constructed yet.
    run_ = ownRun_->path();
    registry::sweepOrphans();
    // Enlisted before up() can make any namespace, so a process that dies at any later point
    // leaves an entry for the next bed to clean up.
    registry::enlist(prefix_, run_, true);
}

Bed::Bed(std::string prefix, std::filesystem::path run)
    : prefix_(std::move(prefix)), run_(std::move(run)) {
    registry::sweepOrphans();
    registry::enlist(prefix_, run_, false);
}

// The registry entry goes last, so a process killed during the teardown still leaves the bed
// listed. A temporary run folder outlives this body, as members are destroyed after it, so the
// scripts can still use it.
Bed::~Bed() {
    peersDown();
    down();
    registry::remove(prefix_);
}

std::string Bed::missing() {
    std::string reason = onu::testing::missingRoot();
    if (!reason.empty()) return reason;
    return onu::testing::missingTools(
        {"ip", "ping", "ss", "kamailio", "kamcmd", "baresip", "sipp", "tshark", "dumpcap"});
}

Environment Bed::environment() const {
    return {{"PREFIX", prefix_}, {"RUN", run_.string()}};
}

CommandRun Bed::script(const std::string& name, const std::vector<std::string>& args,
                       std::chrono::milliseconds timeout) const {
    std::vector<std::string> argv = {(e2eDir() / name).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runHostCommand(argv, environment(), run_, timeout);
}

CommandRun Bed::up() {
    return script("netns.sh", {"up"}, std::chrono::seconds(30));
}

// Calls runHostCommand itself because script() has no way to add KAM_ARGS to the environment.
CommandRun Bed::peersUp(const std::string& kamailioArgs) {
    std::vector<std::string> argv = {(e2eDir() / "peers.sh").string(), "up"};
    Environment env = environment();
    env.emplace_back("KAM_ARGS", kamailioArgs);
    return runHostCommand(argv, env, run_, std::chrono::seconds(30));
}

void Bed::peersDown() {
    script("peers.sh", {"down"}, std::chrono::seconds(30));
}

void Bed::down() {
    script("netns.sh", {"down"}, std::chrono::seconds(30));
}

CommandRun Bed::sipp(int host, const std::string& scenario, const std::vector<std::string>& args,
                     std::chrono::milliseconds timeout) const {
    std::vector<std::string> all = {std::to_string(host), scenario};
    all.insert(all.end(), args.begin(), args.end());
    return script("sipp.sh", all, timeout);
}

CommandRun Bed::kamcmd(const std::vector<std::string>& args) const {
    // Needs no "ip netns exec": the control socket is a path in the run folder, and network
    // namespaces do not separate such sockets.
    std::vector<std::string> argv = {onu::testing::findTool("kamcmd"), "-s",
                                     "unix:" + (run_ / "kamailio_ctl").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runHostCommand(argv, {}, run_, std::chrono::seconds(10));
}

CommandRun Bed::baresip(const std::string& command, const std::string& params) const {
    return script("bs-cmd.sh", {command, params}, std::chrono::seconds(15));
}

std::vector<pid_t> Bed::peerPids() const {
    std::vector<pid_t> pids;
    for (const char* file : {"kamailio.pid", "baresip.pid"}) {
        std::ifstream in(run_ / file);
        pid_t pid = 0;
        // A missing or unreadable PID file just leaves that peer out. Zero and negative numbers
        // are refused because kill() would take them for process groups.
        if (in >> pid && pid > 0) pids.push_back(pid);
    }
    return pids;
}

BedProcess::BedProcess(const std::string& ns, const std::vector<std::string>& argv,
                       const Environment& env, const std::filesystem::path& folder,
                       const std::string& name)
    : folder_(folder), name_(name) {
    std::vector<std::string> words;
    // "ip netns exec" replaces itself with the program, so pid_ is the program's own PID and
    // signals reach it directly.
    if (!ns.empty()) words = {onu::testing::findTool("ip"), "netns", "exec", ns};
    words.insert(words.end(), argv.begin(), argv.end());
    std::filesystem::create_directories(folder);
    std::string error;
    // A failed start shows only as pid_ being -1: running() is then false, wait() gives none and
    // stop() gives -1.
    pid_ = spawnHostCommand(words, env, out().string(), err().string(), false, error);
}

BedProcess::~BedProcess() {
    stop(SIGKILL);
}

bool BedProcess::running() {
    // wait(0) comes before alive() so that a program that has just ended is reaped and its status
    // kept.
    return pid_ > 0 && !status_ && !wait(std::chrono::milliseconds(0)).has_value() && alive(pid_);
}

std::optional<int> BedProcess::wait(std::chrono::milliseconds timeout) {
    // Once reaped, the PID may be given to another process, so the stored status is answered
    // without asking the system again.
    if (status_ || pid_ <= 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int wstatus = 0;
        const pid_t done = waitpid(pid_, &wstatus, WNOHANG);
        if (done == pid_) {
            status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
            return status_;
        }
        // Errors such as ECHILD, when there is no such child to wait for, are kept as -1;
        // otherwise the loop would poll until the deadline for nothing.
        if (done < 0 && errno != EINTR) {
            status_ = -1;
            return status_;
        }
        // Tested after waitpid, so a timeout of 0 still polls once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        const timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

int BedProcess::stop(int signal) {
    if (pid_ <= 0) return -1;
    // Signals go out only while no status is known, since a reaped PID may belong to a stranger.
    // The program gets one second to obey `signal`, then SIGKILL and up to five seconds to be
    // reaped.
    if (!status_) {
        kill(pid_, signal);
        if (!wait(std::chrono::seconds(1))) {
            kill(pid_, SIGKILL);
            wait(std::chrono::seconds(5));
        }
    }
    return status_.value_or(-1);
}

}  // namespace onu::testbed
