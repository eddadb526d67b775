// The configuration file: the key table against a file with long, empty, duplicated,
// unknown and malformed lines; the debug-only reading; the SIP layer's bound keys.
#include "callmgr/config_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "callmgr/debug_mask.h"
#include "onu/testing/temp_root.h"

namespace {

namespace fs = std::filesystem;

// A global, because the binding takes a plain function without a context argument.
std::vector<std::string> g_userAgents;
void storeUserAgent(const char* value) {
    g_userAgents.push_back(value);
}

class ConfigFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root.path() / "etc");
        // The configuration and the debug mask are global to the process, so each test starts from
        // cleared values and a mask of 15.
        app_config_clear();
        g_userAgents.clear();
        qlx_debug_mask = 15;
        app_config_sip_targets targets{&ivrTransfer, blindTransfer, attendedTransfer,
                                       storeUserAgent};
        app_config_bind_sip_layer(&targets);
    }
    void TearDown() override {
        // The bound targets are members of this fixture and must not stay bound after it is gone.
        app_config_bind_sip_layer(nullptr);
        qlx_debug_mask = 15;
    }
    void writeFile(const std::string& text) {
        // The temporary stream closes at the end of the statement, so the whole text is in the
        // file before read() opens it. Binary mode keeps "\r\n" as written.
        std::ofstream(root.path() / "etc/riroz.avod", std::ios::binary) << text;
    }
    // Reads the file; what the reading logged.
    std::string read(int debugOnly) {
        testing::internal::CaptureStdout();
        app_read_config_file(debugOnly);
        return testing::internal::GetCapturedStdout();
    }

    onu::testing::TempRoot root;
    uint8_t ivrTransfer = 0;
    char blindTransfer[20] = {};
    char attendedTransfer[20] = {};
};

TEST_F(ConfigFileTest, KeysAreTakenByTypeAndEverythingElseIsSkipped) {
    writeFile(
        "user_agent=ONU-1000\n"
        "ivr_conference=*99#\n"
        "ivr_transfer=1\n"
        "ivr_blind_transfer=*98\n"
        "ivr_attended_transfer=1234567890123456789012345\n"  // 25 characters: 19 kept
        "\n"
        "fxo_redial=1\n"
        "fxo_redial=0\n"  // a later 0 does not undo a flag
        "g726_32_pt=110\n"
        "g726_32_pt=111\n"  // a later number does
        "seqno=65535\n"
        "ssrc=-1\n"
        "timestamp=3000000000\n"
        "rtp_init=99999999999\n"
        "red_audio=abc\n"
        "silence_dbov=-30\n"
        " max_strict_delay=5\n"
        "#max_strict_delay=6\n"
        "max_strict_delay =7\n"
        "\tred_demo=1\n"
        "colour=blue\n"
        "debug=0\n"
        "modem_lec=1\r\n"
        "ivr_delay=12");  // no line end at the end of the file
    const std::string logged = read(0);

    EXPECT_EQ(g_userAgents, std::vector<std::string>{"ONU-1000"});
    EXPECT_STREQ(g_app_config.ivr_conference, "*99#");
    EXPECT_EQ(ivrTransfer, 1);
    EXPECT_STREQ(blindTransfer, "*98");
    // The target has 20 bytes, room for 19 characters and the terminating zero.
    EXPECT_STREQ(attendedTransfer, "1234567890123456789");
    EXPECT_EQ(g_app_config.fxo_redial, 1);
    EXPECT_EQ(g_app_config.g726_32_pt, 111);
    EXPECT_EQ(g_app_config.seqno, 65535u);
    // In the unsigned keys -1 wraps to the highest value, and 3000000000 is kept although it is
    // above INT32_MAX. The signed rtp_init stops at INT32_MAX instead.
    EXPECT_EQ(g_app_config.ssrc, 0xFFFFFFFFu);
    EXPECT_EQ(g_app_config.timestamp, 3000000000u);
    EXPECT_EQ(g_app_config.rtp_init, INT32_MAX);
    EXPECT_EQ(g_app_config.red_audio, 0);
    EXPECT_EQ(g_app_config.silence_dbov, -30);
    // The three spellings, with a leading space, with a '#' and with a space before '=', do not
    // match the key, so none of 5, 6 and 7 is stored.
    EXPECT_EQ(g_app_config.max_strict_delay, 0);
    EXPECT_EQ(g_app_config.red_demo, 0);
    EXPECT_EQ(qlx_debug_mask, 15) << "debug= belongs to the first reading only";
    EXPECT_EQ(g_app_config.modem_lec, 1);
    EXPECT_EQ(g_app_config.ivr_delay, 12);

    // What stands between "Call:" and the configured name is left open, hence two checks.
    EXPECT_THAT(logged, testing::HasSubstr("CFG: user_agent=Call:"));
    EXPECT_THAT(logged, testing::HasSubstr(",ONU-1000\n"));
    EXPECT_THAT(logged, testing::HasSubstr("CFG: ivr_conference=*99#\n"));
    // The second line logs the value kept, 1, not the 0 that was read.
    EXPECT_THAT(logged, testing::HasSubstr("CFG: fxo_redial=1\nCFG: fxo_redial=1\n"));
    EXPECT_THAT(logged, testing::HasSubstr("CFG: ssrc=4294967295\n"));
    EXPECT_THAT(logged, testing::Not(testing::HasSubstr("max_strict_delay")));
    EXPECT_THAT(logged, testing::Not(testing::HasSubstr("colour")));
}

TEST_F(ConfigFileTest, LongLinesAreCutAndTheirRestIsNotALine) {
    const std::string filler(600, 'x');
    // In the second and third lines the embedded key starts after exactly 511 characters (1 + 510
    // and 19 + 492). A reader that took up the rest of a cut line as a new one at that point would
    // set the key, and the zeros below would fail.
    writeFile("ivr_conference=" + filler + "\n" +                                //
              "#" + std::string(510, '#') + "fxo_redial=1\n" +                   // a long comment
              "ivr_blind_transfer=" + std::string(492, 'y') + "modem_lec=1\n" +  //
              "stutter_tone=1\r\n" +                                             //
              "ivr_attended_transfer=#5\r\n");
    read(0);
    EXPECT_EQ(std::string(g_app_config.ivr_conference), std::string(19, 'x'));
    EXPECT_EQ(g_app_config.fxo_redial, 0);
    EXPECT_EQ(g_app_config.modem_lec, 0);
    EXPECT_EQ(g_app_config.stutter_tone, 1) << "numbers are unaffected by CR LF";
    EXPECT_STREQ(attendedTransfer, "#5\r") << "texts keep the carriage return";
}

TEST_F(ConfigFileTest, DebugReadingTakesOnlyTheDebugMask) {
    writeFile("fxo_redial=1\ndebug=7\n");
    // fxo_redial stands before debug in the file, so its zero below shows that the key was passed
    // over, not that the reading ended early.
    read(1);
    EXPECT_EQ(qlx_debug_mask, 7);
    EXPECT_EQ(g_app_config.fxo_redial, 0);
}

TEST_F(ConfigFileTest, WithoutFileOrBindingNothingChanges) {
    // A value other than the cleared one shows that a missing file does not reset the
    // configuration either.
    g_app_config.g726_16_pt = 100;
    EXPECT_EQ(read(0), "");
    EXPECT_EQ(read(1), "");
    EXPECT_EQ(g_app_config.g726_16_pt, 100);
    EXPECT_EQ(qlx_debug_mask, 15);

    // Keys of an unbound SIP layer match and are skipped.
    app_config_bind_sip_layer(nullptr);
    // The last key stands after the unbound ones, so 101 shows that the reading goes on past them.
    writeFile("user_agent=x\nivr_transfer=1\nivr_blind_transfer=*1\ng726_16_pt=101\n");
    read(0);
    EXPECT_TRUE(g_userAgents.empty());
    EXPECT_EQ(ivrTransfer, 0);
    EXPECT_EQ(g_app_config.g726_16_pt, 101);
}

}  // namespace
