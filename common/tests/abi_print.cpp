// abi_print: prints abiText() of its own process, for the tests that start a program of the
// build as a child.
#include <cstdio>

#include "abi_text.h"

int main() {
    std::printf("%s\n", onu::testing::abiText().c_str());
    return 0;
}
