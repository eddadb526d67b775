// Built only for the target (a cross-built tree): proves that the tests of that tree really
// run as the unit's processor does, 32-bit and big-endian, and not on the build machine.
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <string>

#include "abi_text.h"

TEST(TargetMachine, IsBigEndianWith32BitWordsAndPointers) {
    EXPECT_EQ(onu::testing::abiText(), "big-endian 32-bit");
    EXPECT_EQ(sizeof(void*), 4u);
    EXPECT_EQ(sizeof(long), 4u);
    EXPECT_EQ(sizeof(std::size_t), 4u);
    EXPECT_EQ(sizeof(int), 4u);
    EXPECT_EQ(CHAR_BIT, 8);
}

TEST(TargetMachine, KernelReportsTheTargetProcessor) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(std::string(names.machine), ONU_TARGET_MACHINE);
}
