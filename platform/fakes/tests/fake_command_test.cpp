// The fake route program and `host`: calls recorded word for word under the fixed
// environment the route program gets, answers and exit statuses as given, a hanging fake
// that its caller can kill.
#include "onu/fakes/fake_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "onu/testing/file_text.h"
#include "onu/testing/temp_root.h"

namespace {

using onu::fakes::FakeCommand;
using Words = std::vector<std::string>;

// Starts `argv` with standard output into `out`; `env` none: the test's own environment.
pid_t start(Words argv, const std::filesystem::path& out, const Words* env = nullptr,
            bool searchPath = false) {
    // The pointers refer to the by-value argv, which lives until the spawn call is done; the list
    // must end in a null pointer.
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    // Copied because the spawn call takes non-const char pointers while env is const.
    Words envCopy = env ? *env : Words{};
    std::vector<char*> envp;
    for (std::string& entry : envCopy) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child as descriptor 1 and truncated, so a second start with the same file
    // leaves only the later output.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawnp looks up a bare name in PATH, which the `host` test relies on; posix_spawn
    // takes args[0] as a path.
    const int failed = searchPath ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(),
                                                 env ? envp.data() : environ)
                                  : posix_spawn(&pid, args[0], &actions, nullptr, args.data(),
                                                env ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn becomes -1, which finish() turns into -2.
    return failed ? -1 : pid;
}

// Gives the exit status, -1 for a process ended by a signal, or -2 if it never started or cannot
// be waited for. It blocks without a limit and reaps the process, so call it once per pid.
int finish(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FakeRoute, RecordsEveryWordAndAnswersAsToldUnderAFixedEnvironment) {
    onu::testing::TempRoot root;
    const FakeCommand route = onu::fakes::installRouteProgram(root.path());
    EXPECT_EQ(route.path(), root.path() / "bin" / "route");
    route.answer({"add", "-net", "192.0.2.10", "netmask", "255.255.255.255", "dev", "eth1"}, "", 7);
    route.answer({}, "default answer\n");

    // With PATH as the sole variable, the fake cannot learn its log or answer folder from the
    // environment.
    const Words fixedEnv = {"PATH=/bin:/usr/bin:/etc:/sbin:/usr/sbin"};
    const Words added = {"add", "-net", "192.0.2.10", "netmask", "255.255.255.255", "dev", "eth1"};
    // Words that careless shell quoting would split, drop or expand; each must reach the log
    // unchanged.
    const Words odd = {"del", "a word with blanks", "", "quote'd", "*"};
    const std::filesystem::path out = root.path() / "out";

    Words argv = {route.path().string()};
    argv.insert(argv.end(), added.begin(), added.end());
    EXPECT_EQ(finish(start(argv, out, &fixedEnv)), 7);
    // Empty output together with status 7 shows that the exact answer wins over the default one.
    EXPECT_EQ(onu::testing::readFile(out), "");

    argv = {route.path().string()};
    argv.insert(argv.end(), odd.begin(), odd.end());
    // No answer was given for these words, so the default text and its status 0 apply.
    EXPECT_EQ(finish(start(argv, out, &fixedEnv)), 0);
    EXPECT_EQ(onu::testing::readFile(out), "default answer\n");

    const std::vector<Words> calls = route.calls();
    ASSERT_EQ(calls.size(), 2u);
    Words first = {"route"};
    first.insert(first.end(), added.begin(), added.end());
    Words second = {"route"};
    second.insert(second.end(), odd.begin(), odd.end());
    EXPECT_EQ(calls[0], first);
    EXPECT_EQ(calls[1], second);
}

TEST(FakeRoute, AHangingFakeEndsWhenItsPidIsKilled) {
    onu::testing::TempRoot root;
    const FakeCommand route = onu::fakes::installRouteProgram(root.path());
    // An empty argument list delays any call, here far longer than the check below needs.
    route.delay({}, 30);
    const pid_t pid = start({route.path().string(), "add"}, root.path() / "out");
    ASSERT_GT(pid, 0);
    // The call is recorded before the wait starts (however late the fake runs).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (route.calls().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(route.calls().size(), 1u);
    int status = 0;
    // With WNOHANG, 0 means the child is still running; it is not reaped, so finish() can still
    // wait for it.
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the fake should still be waiting";
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so the fake ends by signal and not with an exit status.
    EXPECT_EQ(finish(pid), -1);
}

TEST(FakeHost, FoundOnPathAndPathRestoredAfterwards) {
    onu::testing::TempDir dir;
    // Copied, because setenv may invalidate the pointer; an unset PATH is treated like an empty
    // one.
    const std::string before = std::getenv("PATH") ? std::getenv("PATH") : "";
    {
        onu::fakes::HostOnPath host(dir.path());
        host.command().answer({"-t", "naptr", "4.3.2.1.e164.arpa"},
                              "4.3.2.1.e164.arpa has NAPTR record 10 100 \"u\" "
                              "\"E2U+sip\" \"!^.*$!sip:1234@example.net!\" .\n");
        // Any other query prints nothing and exits with 1.
        host.command().answer({}, "", 1);
        const std::filesystem::path out = dir.path() / "out";
        // A null environment passes on the test's own, and the search finds the fake because
        // HostOnPath put its folder first.
        EXPECT_EQ(finish(start({"host", "-t", "naptr", "4.3.2.1.e164.arpa"}, out, nullptr, true)),
                  0);
        EXPECT_NE(onu::testing::readFile(out).find("!sip:1234@example.net!"), std::string::npos);
        EXPECT_EQ(finish(start({"host", "-t", "naptr", "other"}, out, nullptr, true)), 1);
        // Both calls are in the log, so neither went to another `host` further along PATH.
        EXPECT_EQ(host.command().calls().size(), 2u);
    }
    EXPECT_EQ(std::string(std::getenv("PATH") ? std::getenv("PATH") : ""), before);
}

}  // namespace
