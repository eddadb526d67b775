// The SDP handler's number formatter.
#include "phonecore/sdp_handler.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "sipcore/alloc.h"

namespace {

// Runs the number formatter over a replaced allocation hook that records each requested size and
// can refuse. Five values, up to the eleven characters of INT_MIN, must each ask for 16 bytes
// exactly once; a refusal must then come back as a null text.
std::vector<std::size_t> g_sizes;
bool g_refuse = false;
void* recordAlloc(std::size_t size) {
    g_sizes.push_back(size);
    return g_refuse ? nullptr : std::malloc(size);
}

TEST(SdpHandler, NumbersBecomeNewDecimalTextsThroughTheHooks) {
    sipc_alloc_hooks_set(recordAlloc, nullptr, nullptr);
    const std::pair<int, const char*> cases[] = {
        {0, "0"}, {5004, "5004"}, {-1, "-1"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
    };
    for (const auto& [value, text] : cases) {
        char* formatted = sdp_handler_int_to_str(value);
        ASSERT_NE(formatted, nullptr);
        EXPECT_STREQ(formatted, text);
        sipc_mem_release(formatted);
    }
    // Compared before the refused call, because that one records its size too.
    EXPECT_EQ(g_sizes, std::vector<std::size_t>(5, 16));
    g_refuse = true;
    EXPECT_EQ(sdp_handler_int_to_str(7), nullptr);
    sipc_alloc_hooks_set(nullptr, nullptr, nullptr);
}

}  // namespace
