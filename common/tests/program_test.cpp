// Starting a program of the build as a child process: in a cross-built tree it runs under the
// emulator named by ONU_TEST_EMULATOR and sees the same machine as the test itself.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "abi_text.h"
#include "onu/testing/program.h"
#include "onu/testing/temp_root.h"

// A spawned helper program writes its description of the machine to a file, which is compared with
// the description computed in this process. The second test checks only how the command line is
// assembled, by changing the emulator variable and restoring it afterwards.
extern char** environ;

TEST(Program, ChildRunsOnTheSameMachineAsTheTest) {
    onu::testing::TempDir dir;
    const std::string out = (dir / "out").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is replaced in the child only; the test's own output is unaffected.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = onu::testing::programArgv(ABI_PRINT_PATH);
    std::vector<char*> argv = onu::testing::argvPointers(words);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waiting first ensures that the child has finished writing before the file is read.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(out);
    const std::string printed{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(printed, onu::testing::abiText() + "\n");
}

TEST(Program, ArgvPutsTheEmulatorFirst) {
    const char* saved = std::getenv("ONU_TEST_EMULATOR");
    // The text is copied because setenv may invalidate the pointer from getenv; afterwards saved
    // only tells unset from set.
    const std::string previous = saved != nullptr ? saved : "";
    // The extra spaces must not produce empty words, while the argument "a b" must stay whole.
    setenv("ONU_TEST_EMULATOR", " /usr/bin/qemu-mips  -L /usr/mips-linux-gnu ", 1);
    const std::vector<std::string> emulated = onu::testing::programArgv("/b/prog", {"-x", "a b"});
    setenv("ONU_TEST_EMULATOR", "", 1);
    const std::vector<std::string> direct = onu::testing::programArgv("/b/prog", {"-x"});
    // Restoring comes before the checks, and an unset variable becomes unset again rather than
    // empty.
    if (saved != nullptr) {
        setenv("ONU_TEST_EMULATOR", previous.c_str(), 1);
    } else {
        unsetenv("ONU_TEST_EMULATOR");
    }
    EXPECT_EQ(emulated, (std::vector<std::string>{"/usr/bin/qemu-mips", "-L", "/usr/mips-linux-gnu",
                                                  "/b/prog", "-x", "a b"}));
    EXPECT_EQ(direct, (std::vector<std::string>{"/b/prog", "-x"}));
}
