// A line core built from the configuration: its DSP set-up in the voice journal, the
// settings it copies, and the NAT address and Contact of its registrations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "phonecore/proxies.h"
#include "phonecore_testing/whole_line.h"

namespace {

using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;
using testing::HasSubstr;

TEST(CoreInit, SmokeStartsAWholeLine) {
    WholeLine line;
    EXPECT_EQ(line.line(0).chid, 0);
    EXPECT_FALSE(line.voiceCalls("vnh_SetDtmfMode").empty());
}

}  // namespace
