// Each line's codec preferences from its codec_order bytes: the local payload list, the
// first choice, the bandwidth marks and the codecs the DSP offers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_segment.h"
#include "onu/testing/temp_root.h"
#include "phonecore/codec_table.h"
#include "phonecore/local_profile.h"
#include "voiceapi.h"

namespace {

using phonecore::testing::ConfigSegment;

// The MIME names of a line's list, in order.
std::string listed(TessivoCore& lc) {
    std::string names;
    for (int pos = 0; sipc_list_past_end(&lc.payloads, pos) == 0; ++pos) {
        auto* payload = static_cast<payload_desc*>(sipc_list_element_at(&lc.payloads, pos));
        names += (names.empty() ? "" : ",") + std::string(payload->mime_name);
    }
    return names;
}

std::vector<std::string> codecOrder(std::vector<int> bytes) {
    std::vector<std::string> settings;
    for (size_t i = 0; i < bytes.size(); ++i)
        settings.push_back("line0.codec_order[" + std::to_string(i) +
                           "]=" + std::to_string(bytes[i]));
    return settings;
}

class LocalProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        tessivo_rtp_profile_teardown();
        tessivo_rtp_profile_setup();
        for (payload_desc* payload : av_profile.payload) {
            if (payload) payload->flags = 0;
        }
        g_VoIP_Feature[0] = 0x3;  // G.729 and G.723 besides G.711
        ASSERT_EQ(codec_cfg_index_init(), 4);
        lc = TessivoCore{};
        lc.bandwidth = 10000000;
    }
    void TearDown() override { sipc_list_clear_with(&lc.payloads, nullptr); }

    onu::testing::TempRoot root;
    TessivoCore lc{};
};

TEST_F(LocalProfile, OrderFollowsTheBytesAndSkipsSwitchedOffCodecs) {
    const struct {
        std::vector<int> bytes;  // PCMU, PCMA, G.729, G.723
        const char* list;
        int first;
    } cases[] = {
        {{1, 0, 23, 2}, "PCMA,PCMU,G723", 8},
        // Two codecs on one position: the higher codec number stays; the first choice is
        // the first codec in codec-number order whose byte is 0.
        {{0, 0, 1, 2}, "PCMA,G729,G723", 0},
        // Position 5 lies beyond the four offered codecs.
        {{5, 1, 0, 2}, "G729,PCMA,G723", 18},
        {{1, 2, 3, 23}, "PCMU,PCMA,G729", -1},
    };
    for (const auto& c : cases) {
        ConfigSegment segment(root.path(), codecOrder(c.bytes));
        ASSERT_TRUE(segment.ready());
        tessivo_core_setup_local_rtp_profile(&lc);
        EXPECT_EQ(listed(lc), c.list);
        EXPECT_EQ(GetFirstCodecPayloadType(0), c.first);
    }
}

TEST_F(LocalProfile, RedundancyComesFirstAndBandwidthMarksFollowTheLimit) {
    ConfigSegment segment(root.path(), codecOrder({0, 23, 1, 23}));
    ASSERT_TRUE(segment.ready());
    lc.red_pt = 121;
    lc.bandwidth = 30000;
    tessivo_core_setup_local_rtp_profile(&lc);
    EXPECT_EQ(listed(lc), "red,PCMU,G729");
    EXPECT_FALSE(payload_fits_bandwidth(av_profile.payload[0]));  // needs 80000
    EXPECT_TRUE(payload_fits_bandwidth(av_profile.payload[18]));  // needs 24000
    EXPECT_TRUE(payload_is_enabled(av_profile.payload[0]));
    EXPECT_FALSE(payload_is_enabled(av_profile.payload[8]));
}

TEST_F(LocalProfile, PrecedenceRequestMustAskForEveryCodec) {
    int types[CODEC_NUMBERS] = {42};
    codec_precedence_req request{0, 22, types};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(GetCodecPrecedence(0, &request), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "cfg not match");
    EXPECT_EQ(types[0], 42);
}

TEST(CodecCfgIndex, OfferedCodecsTakeTheNextPositionsInCodecOrder) {
    g_VoIP_Feature[0] = 0x204;  // G.726 and G.722
    EXPECT_EQ(codec_cfg_index_init(), 7);
    const int expected[CODEC_NUMBERS] = {0,  1,  23, 23, 2,  3,  4,  5,  23, 23, 6, 23,
                                         23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23};
    for (int codec = 0; codec < CODEC_NUMBERS; ++codec)
        EXPECT_EQ(codec_cfg_index[codec], expected[codec]) << codec;
    g_VoIP_Feature[0] = 0;
    EXPECT_EQ(codec_cfg_index_init(), 2);
}

}  // namespace
