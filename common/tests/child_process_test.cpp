// Starting a program of the build as a child process: in a cross-built tree it runs under the
// emulator named by ONU_TEST_EMULATOR and sees the same machine as the test itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "abi_text.h"
#include "onu/testing/child_process.h"
#include "onu/testing/emulator.h"

TEST(ChildProcess, ProgramOfTheBuildRunsOnTheSameMachineAsTheTest) {
    const onu::testing::ChildRun run = onu::testing::runProgram({ABI_PRINT_PATH});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, onu::testing::abiText() + "\n");
}

TEST(ChildProcess, EmulatorCommandGoesFirst) {
    const char* saved = std::getenv("ONU_TEST_EMULATOR");
    const std::string previous = saved != nullptr ? saved : "";
    setenv("ONU_TEST_EMULATOR", " /usr/bin/qemu-mips  -L /usr/mips-linux-gnu ", 1);
    const std::vector<std::string> emulated = onu::testing::withEmulator({"/b/prog", "-x", "a b"});
    const bool emulatedSeen = onu::testing::underEmulator();
    setenv("ONU_TEST_EMULATOR", "", 1);
    const std::vector<std::string> direct = onu::testing::withEmulator({"/b/prog", "-x"});
    const bool directSeen = onu::testing::underEmulator();
    if (saved != nullptr) {
        setenv("ONU_TEST_EMULATOR", previous.c_str(), 1);
    } else {
        unsetenv("ONU_TEST_EMULATOR");
    }
    EXPECT_EQ(emulated, (std::vector<std::string>{"/usr/bin/qemu-mips", "-L", "/usr/mips-linux-gnu",
                                                  "/b/prog", "-x", "a b"}));
    EXPECT_TRUE(emulatedSeen);
    EXPECT_EQ(direct, (std::vector<std::string>{"/b/prog", "-x"}));
    EXPECT_FALSE(directSeen);
}
