// The published registration status: the status file's characters by line and proxy
// block, the file refused when it is a link, the OMCI voice-server status, and the three
// registration alarms declared and cleared.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "phonecore/proxy_config.h"
#include "phonecore/registration_outcome.h"
#include "phonecore/voip_status_file.h"
#include "phonecore_testing/whole_line.h"

namespace {

using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;
using testing::ElementsAre;
using testing::HasSubstr;

// Builds the exact journal text of one alarm message. State 1 declares and 0 clears. The argument
// order is state, alarm, line, whereas regfail_alarm_omci takes the alarm and then the line.
std::string alarm(int state, int alarm, int chid) {
    return "{\"request\":{\"message\":46,\"state\":" + std::to_string(state) +
           ",\"alarm\":" + std::to_string(alarm) +
           ",\"class\":153,\"chid\":" + std::to_string(chid) + ",\"extra\":{}},\"result\":0}";
}

TEST(RegistrationStatus, EachLineAndBlockHasItsCharacter) {
    WholeLineOptions options;
    options.lines = 2;
    WholeLine line(options);
    tessivo_proxy_config main{}, backup{};
    main.index = 0;
    backup.index = 1;
    struct Step {
        int chid;
        tessivo_proxy_config* cfg;
        int code;
        const char* file;
    };
    // The steps build on one another, since each expected text keeps the characters left by
    // earlier steps; reordering them changes the expectations. Refreshing is written as 1, the
    // same as registered. Code 6 has no character, so "3411" stays.
    const Step steps[] = {
        {1, &backup, REG_STATUS_ONGOING, "0002"},
        {1, &backup, REG_STATUS_REGISTERED, "0001"},
        {0, &main, REG_STATUS_CHALLENGED, "5001"},
        {0, &main, REG_STATUS_FAILED, "3001"},
        {1, &main, REG_STATUS_REFRESHING, "3011"},
        {0, &backup, REG_STATUS_STOPPED, "3411"},
        {0, &main, 6, "3411"},
        {0, &main, REG_STATUS_NOT_REGISTERED, "0411"},
    };
    for (const Step& step : steps) {
        tessivo_update_and_display_registration_status(&line.line(step.chid), step.cfg, step.code);
        EXPECT_EQ(line.statusFile(), step.file) << step.code;
        // The configuration takes the code even when the file does not change, as with code 6.
        EXPECT_EQ(step.cfg->reg_status, step.code);
    }
    EXPECT_THAT(line.lineShare(0), HasSubstr("1 voice_server_status 0"));
    tessivo_update_and_display_registration_status(&line.line(0), &main, REG_STATUS_REFRESHING);
    EXPECT_THAT(line.lineShare(0), HasSubstr("1 voice_server_status 1"));
}

TEST(RegistrationStatus, FileIsNeitherFollowedNorCreatedNorGrown) {
    WholeLine line;
    tessivo_proxy_config cfg{};
    const std::string path = line.path("/tmp/voipstatus");
    const std::string target = line.path("/etc/shadow");
    std::ofstream(target) << "secret";
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    // The link now stands where the status file should be. Neither the target's text nor its write
    // permission for others may change through it.
    tessivo_update_and_display_registration_status(&line.line(0), &cfg, REG_STATUS_REGISTERED);
    EXPECT_EQ(line.fileText("/etc/shadow"), "secret");
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::others_write,
              std::filesystem::perms::none);

    // Removing the path takes away the link itself, not its target, so the next update finds no
    // file at all.
    std::filesystem::remove(path);
    tessivo_update_and_display_registration_status(&line.line(0), &cfg, REG_STATUS_FAILED);
    EXPECT_FALSE(std::filesystem::exists(path));

    std::ofstream(path) << "00";
    tessivo_update_and_display_registration_status(&line.line(0), &cfg, REG_STATUS_ONGOING);
    EXPECT_EQ(line.statusFile(), "00");

    // The reset is what brings the file to its full four characters. The mode is compared exactly,
    // so permissions narrowed by the umask would fail.
    ASSERT_EQ(tessivo_voipstatus_reset(), 0);
    EXPECT_EQ(line.statusFile(), "0000");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0666));
}

TEST(RegistrationAlarms, FailuresDeclareOneAlarmAndSuccessClearsThem) {
    WholeLineOptions options;
    options.lines = 2;
    WholeLine line(options);
    regfail_alarm_omci(REG_ALARM_TIMEOUT, 1);
    regfail_alarm_omci(REG_ALARM_TIMEOUT, 1);
    regfail_alarm_omci(REG_ALARM_NONE, 1);
    regfail_alarm_omci(REG_ALARM_NONE, 1);
    regfail_alarm_omci(REG_ALARM_FAILURE_RESPONSE, 0);
    regfail_alarm_omci(REG_ALARM_AUTHENTICATION, 0);
    EXPECT_THAT(line.omciJournal(), ElementsAre(alarm(1, 1, 1), alarm(1, 1, 1), alarm(0, 1, 1),
                                                alarm(1, 2, 0), alarm(1, 0, 0), alarm(0, 2, 0)));
}

}  // namespace
