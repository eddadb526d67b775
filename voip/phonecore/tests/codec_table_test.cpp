// The codec table, the "AV profile" and the map of dynamic payload types.
#include <gtest/gtest.h>

#include <string>

#include "phonecore/codec_table.h"

namespace {

// The profile and the payload type map are globals shared by all tests of the process, so both are
// put back to their defaults around each test.
class CodecTable : public ::testing::Test {
  protected:
    void SetUp() override {
        // Teardown comes first because set-up leaves a filled profile alone; an entry changed by
        // an earlier test would otherwise survive.
        tessivo_rtp_profile_teardown();
        tessivo_rtp_profile_setup();
        dynamic_pt_reset();
    }
    void TearDown() override { dynamic_pt_reset(); }
};

TEST_F(CodecTable, CodecNumbersAndNamesByPayloadType) {
    EXPECT_EQ(codec_index_by_pt(18), 2);
    EXPECT_EQ(codec_index_by_pt(96), 0);  // telephone events carry no codec
    EXPECT_EQ(codec_index_by_pt(100), CODEC_NONE);

    char name[CODEC_DISPLAY_NAME_SIZE] = "untouched";
    // An unknown type returns -1 and leaves the buffer as it was, so the result must be checked
    // before the name is used.
    EXPECT_EQ(codec_name_by_pt(100, name), -1);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(codec_name_by_pt(104, name), 6);
    EXPECT_STREQ(name, "G.726");
}

TEST_F(CodecTable, RtpmapLookupIgnoresCaseAndChannelsButNotTheRate) {
    const struct {
        const char* rtpmap;
        int slot;
    } cases[] = {
        {"PCMU/8000", 0},
        {"pcmu/8000", 0},
        {"PCMU-WB/16000", 124},
        {"PCMU-WB/8000", -1},
        {"telephone-event/8000/1", 96},
        {"PCMU", -1},
        {"G726-32/8000", 104},
        {"red/8000/1", 121},
    };
    // The rate must be present and equal: "PCMU" alone and "PCMU-WB/8000" find nothing, while a
    // trailing "/1" is ignored.
    for (const auto& c : cases)
        EXPECT_EQ(media_profile_find_rtpmap(&av_profile, c.rtpmap), c.slot) << c.rtpmap;
}

TEST_F(CodecTable, DynamicPayloadTypesAreSetFrom96AndChecked) {
    EXPECT_EQ(dynamic_pt_set(124, 95), -1);
    // As an int8_t 130 becomes -126, so it is refused for being below 96.
    EXPECT_EQ(dynamic_pt_set(124, static_cast<int8_t>(130)), -1);
    EXPECT_EQ(dynamic_pt_set(99, 110), -1);  // not a key of the map
    // Refused settings leave the default in place.
    EXPECT_EQ(dynamic_pt_get(124), 99);
    EXPECT_EQ(dynamic_pt_set(124, 110), 0);
    EXPECT_EQ(dynamic_pt_get(124), 110);
    EXPECT_EQ(dynamic_pt_check(), 0);

    dynamic_pt_reset();
    // Setting accepts a duplicate; only dynamic_pt_check() finds it, so it has to run after the
    // last change.
    EXPECT_EQ(dynamic_pt_set(125, 99), 0);  // key 124 holds 99 already
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(dynamic_pt_check(), -1);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "dynamic_pt_check: pt3 and pt4 are the same 99"),
              std::string::npos);
}

TEST_F(CodecTable, ProfileIsFilledOnceUntilTornDown) {
    EXPECT_STREQ(av_profile.name, "AV profile");
    EXPECT_EQ(av_profile.payload[8], tessivo_codec_table[1].payload);
    // The null serves as a mark: a set-up that refilled the table would overwrite it.
    av_profile.payload[8] = nullptr;
    tessivo_rtp_profile_setup();  // a second set-up changes nothing
    EXPECT_EQ(av_profile.payload[8], nullptr);
    tessivo_rtp_profile_teardown();
    EXPECT_EQ(av_profile.name, nullptr);
    tessivo_rtp_profile_setup();
    EXPECT_EQ(av_profile.payload[8], tessivo_codec_table[1].payload);
}

TEST_F(CodecTable, ClonesOwnTheirTexts) {
    payload_desc* copy = payload_desc_clone(av_profile.payload[97]);
    EXPECT_STREQ(copy->mime_name, "iLBC");
    // Different pointers with equal text show a real copy, which payload_desc_destroy() can free
    // without touching the table.
    EXPECT_NE(copy->mime_name, av_profile.payload[97]->mime_name);
    EXPECT_TRUE(copy->flags & PAYLOAD_FLAG_ALLOCATED);
    payload_desc_destroy(copy);
}

}  // namespace
