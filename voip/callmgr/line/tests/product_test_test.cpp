// The FXS product test: ring until off hook, then every key in order within its window,
// finished by hanging up after '#'.
#include <gmock/gmock.h>

#include "line_fixture.h"

namespace {

using linetest::LineTest;
using testing::ElementsAre;
using testing::HasSubstr;

class ProductTest : public LineTest {
  protected:
    void SetUp() override {
        LineTest::SetUp();
        setenv("VOICE_FXS", "1", 1);
        voicesim_reset();
        vnh_GetVoIPFeature();
    }
    // Rounds of the test until it ends or `rounds` are done; what it printed.
    std::string rounds(int count, int* result) {
        testing::internal::CaptureStdout();
        for (int i = 0; i < count; ++i) {
            *result = qlx_fxs_product_test(1);
            if (*result == 0) break;
        }
        return testing::internal::GetCapturedStdout();
    }
    void press(const std::string& keys) {
        for (const char c : keys) {
            voice(std::string("digits 0 ") + c);
            int result = 1;
            rounds(1, &result);
            ASSERT_EQ(result, 1);
        }
    }
};

TEST_F(ProductTest, EveryKeyInOrderThenOnHookFinishes) {
    int result = 0;
    rounds(3, &result);
    EXPECT_EQ(result, 1);
    voice("hook 0 off");
    rounds(2, &result);
    // Rung at the start, stopped by the off-hook, and rung once more in the next round.
    EXPECT_THAT(
        journal("vnh_SetRingFxs"),
        ElementsAre("\"chid\":0,\"ring\":1", "\"chid\":0,\"ring\":0", "\"chid\":0,\"ring\":1"));
    press("0123456789*#");
    rounds(5, &result);
    EXPECT_EQ(result, 1);
    voice("hook 0 on");
    EXPECT_EQ(rounds(1, &result), "Chan0 is finished\n");
    EXPECT_EQ(result, 0);
    EXPECT_THAT(tones(0, 1), ElementsAre("0:12", "0:0"));
    EXPECT_THAT(tones(0, 0), ElementsAre("0:12", "0:0", "0:12"));
    qlx_fxs_product_test(0);
}

TEST_F(ProductTest, AKeyTooLateOrMissingIsReportedOnce) {
    int result = 0;
    // 0 must come within 20 polls of the off-hook, 1 within 20 more.
    voice("hook 0 off");
    rounds(1, &result);
    std::string printed = rounds(18, &result);
    EXPECT_EQ(printed, "");
    printed = rounds(1, &result);
    EXPECT_EQ(printed, "Chan0 step4 timeout for DTMF0\n");
    printed = rounds(20, &result);
    EXPECT_EQ(printed, "Chan0 step6 timeout for DTMF1\n");
    EXPECT_EQ(result, 1);
    // Hanging up without '#' does not finish the test.
    voice("hook 0 on");
    EXPECT_EQ(rounds(1, &result), "");
    EXPECT_EQ(result, 1);
}

TEST_F(ProductTest, NoOffHookWithinTwentySecondsEndsTheTest) {
    int result = 1;
    const std::string printed = rounds(300, &result);
    EXPECT_EQ(printed, "Chan0 step0 timeout for off hook \n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(journal("vnh_SetRingFxs").back(), "\"chid\":0,\"ring\":0");
    // Ending it clears the state: the next test starts by ringing again.
    qlx_fxs_product_test(0);
    const std::size_t from = journalSize();
    rounds(1, &result);
    EXPECT_THAT(journal("vnh_SetRingFxs", from), ElementsAre("\"chid\":0,\"ring\":1"));
}

}  // namespace
