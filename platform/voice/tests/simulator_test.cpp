// The stand-in's answers, its checks of what callers pass, its clock and its control
// channels.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "simulator_fixture.h"
#include "voiceapi.h"
#include "voicesim/testing.h"

namespace {

namespace fs = std::filesystem;
using voicesim::testing::readLines;
using voicesim::testing::runProcess;

// Each test configures the simulator through environment variables, calls the voice API and the
// clock functions as a phone program would, and compares return values, events and journal lines.
// Simulated events come from a script file, from voicesim_command or from datagrams on the control
// socket. Settings count from the reset inside start, so start comes before the calls under test.
// Tests on the virtual clock make delayed events due by sleeping, which moves that clock without
// depending on real time.
bool contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST_F(Simulator, FeatureWordComesFromTheEnvironment) {
    // A null error means that no complaint is looked for, not that the journal is checked to be
    // empty.
    struct Case {
        std::map<std::string, std::string> env;
        uint32_t word0, word1;
        bool channel1;  // whether channel 1 exists
        const char* error;
    };
    const std::vector<Case> cases = {
        {{}, 0x205, 0x020, true, nullptr},
        {{{"VOICE_FXS", "1"}}, 0x205, 0x010, false, nullptr},
        {{{"VOICE_FXS", "1"}, {"VOICE_FIRST_FXS", "1"}}, 0x205, 0x210, true, nullptr},
        {{{"VOICE_FXS", "1"}, {"VOICE_FXO", "1"}, {"VOICE_CODECS", "0x1"}},
         0x1,
         0x011,
         true,
         nullptr},
        {{{"VOICE_FEATURE_FLAGS", "0x20008000"}}, 0x205, 0x20008020, true, nullptr},
        {{{"VOICE_FXS", "two"}},
         0x205,
         0x020,
         true,
         "VOICE_FXS='two' is not a number from 0 to 31; using 2"},
        {{{"VOICE_FIRST_FXS", "8"}}, 0x205, 0x020, true, "VOICE_FIRST_FXS='8'"},
        {{{"VOICE_FEATURE_FLAGS", "1"}}, 0x205, 0x020, true, "may only set bits 14, 15 and 29"},
    };
    for (const Case& c : cases) {
        auto env = c.env;
        const fs::path journal = dir_ / "journal";
        // The cases share one journal path; removing the file keeps one case's complaint from
        // satisfying the search in the next.
        fs::remove(journal);
        env["VOICE_JOURNAL"] = journal.string();
        start(env);
        // The global words are read after this call, which reports them for the environment just
        // set.
        ASSERT_EQ(vnh_GetVoIPFeature(), 0);
        EXPECT_EQ(g_VoIP_Feature[0], c.word0);
        EXPECT_EQ(g_VoIP_Feature[1], c.word1);
        int event = 0;
        // The return value shows whether the channel exists; the event must read as none in both
        // cases.
        EXPECT_EQ(vnh_GetFxsEvent(1, &event), c.channel1 ? 0 : -1);
        EXPECT_EQ(event, VNH_EVENT_NONE);
        if (c.error) {
            EXPECT_TRUE(contains(readLines(journal), c.error)) << c.error;
        }
        // The fixture runs TearDown once per test, not per case, so it is called here to clear
        // this case's variables. The fixture's later call unsets names that are already gone,
        // which has no effect.
        TearDown();
    }
}

TEST_F(Simulator, BadArgumentsFailAndAreJournaled) {
    const fs::path journal = dir_ / "journal";
    start({{"VOICE_JOURNAL", journal.string()}});
    int event = 0;
    EXPECT_EQ(vnh_GetFxsEvent(0, nullptr), -1);
    // The default is two FXS lines, channels 0 and 1, so 2 is the first channel out of range.
    EXPECT_EQ(vnh_GetFxsEvent(2, &event), -1);
    EXPECT_EQ(vnh_SetRingFxs(5, 1), -1);
    EXPECT_EQ(vnh_SetPlayTone(0, -1, VNH_TONE_DIAL, 1, 0), -1);  // no active session
    EXPECT_EQ(vnh_SetTranSessionID(0, 255, 0), 0);               // frees the channel
    EXPECT_EQ(vnh_SetTranSessionID(0, 255, 1), -1);
    EXPECT_EQ(vnh_SetRtpConfig(nullptr), -1);
    vnh_rtp_config_t rtp{};
    rtp.chid = 7;
    EXPECT_EQ(vnh_SetRtpConfig(&rtp), -1);
    EXPECT_EQ(vnh_Print(1, nullptr, nullptr), -1);
    // The whole journal is compared, so order and number of lines count. The two failed
    // vnh_GetFxsEvent calls leave no line, and the one successful call is written without a
    // result. A rejected RTP record is still written out field by field.
    EXPECT_EQ(
        readLines(journal),
        (std::vector<std::string>{
            R"({"call":"vnh_SetRingFxs","chid":5,"ring":1,"result":-1})",
            R"({"call":"vnh_SetPlayTone","chid":0,"sid":-1,"tone":12,"play":1,"dir":0,"result":-1})",
            R"({"call":"vnh_SetTranSessionID","chid":0,"sid":255,"enable":0})",
            R"({"call":"vnh_SetTranSessionID","chid":0,"sid":255,"enable":1,"result":-1})",
            R"({"call":"vnh_SetRtpConfig","record":null,"result":-1})",
            R"({"call":"vnh_SetRtpConfig","record":{"chid":7,"sid":0,"ipv6":0,"remIp":"0.0.0.0","extIp":"0.0.0.0","remPort":0,"extPort":0,"rfc2833_local_pt":0,"rfc2833_remote_pt":0,"faxmodem_local_pt":0,"faxmodem_remote_pt":0,"red_local_pt":0,"red_remote_pt":0,"red_audio_depth":0,"red_rfc2833_depth":0,"dsp_initial_values":0,"init_seqno":0,"init_ssrc":0,"init_timestamp":0},"result":-1})",
            R"({"call":"vnh_Print","level":1,"module":null,"text":null,"result":-1})",
        }));
}

TEST_F(Simulator, BadScriptLinesAreReportedAndTheRestRuns) {
    const fs::path script = dir_ / "script";
    const fs::path journal = dir_ / "journal";
    voicesim::testing::writeText(script, "hook 0 off\nhook 9 off\nbogus\n+10 hook 0 on\n");
    start({{"VOICE_SCRIPT", script.string()},
           {"VOICE_JOURNAL", journal.string()},
           {"VOICE_CLOCK", "virtual"}});
    int first = 0;
    int second = 0;
    vnh_GetFxsEvent(0, &first);
    // Moves the virtual clock by exactly the 10 ms after which the on-hook event is due.
    usleep(10000);
    vnh_GetFxsEvent(0, &second);
    EXPECT_EQ(first, VNH_FXS_OFF_HOOK);
    EXPECT_EQ(second, VNH_FXS_ON_HOOK);
    const std::vector<std::string> lines = readLines(journal);
    // The number after the colon is the line's position in the script, counted from 1.
    EXPECT_TRUE(contains(lines, ":2: hook: channel must be a number from 0 to 7: '9'"));
    EXPECT_TRUE(contains(lines, ":3: unknown command 'bogus'"));
}

TEST_F(Simulator, MissingScriptAndJournalAreReported) {
    start({{"VOICE_SCRIPT", (dir_ / "absent").string()},
           {"VOICE_JOURNAL", (dir_ / "no" / "such" / "folder").string()}});
    ::testing::internal::CaptureStderr();
    // start has already reset the simulator once, before stderr was captured. The variables are
    // still set, so this second reset meets the same two bad paths and its messages are caught.
    voicesim_reset();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("voiceapi: journal "), std::string::npos) << err;
    EXPECT_NE(err.find("voiceapi: script "), std::string::npos) << err;
    EXPECT_EQ(vnh_SetRingFxs(0, 1), 0);  // the library goes on without them
}

TEST_F(Simulator, VirtualClockMovesOnlyThroughSleeps) {
    start({{"VOICE_CLOCK", "virtual"}, {"VOICE_CLOCK_START", "1704067259"}});
    timespec mono{};
    timespec wall{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    clock_gettime(CLOCK_REALTIME, &wall);
    // The monotonic clock starts at 1000 s whatever the wall clock start is. Exact comparisons
    // work because reading the virtual clock does not advance it.
    EXPECT_EQ(mono.tv_sec, 1000);
    EXPECT_EQ(mono.tv_nsec, 0);
    EXPECT_EQ(wall.tv_sec, 1704067259);
    EXPECT_EQ(time(nullptr), 1704067259);

    usleep(1500000);
    const timespec half{0, 250000000};
    nanosleep(&half, nullptr);
    sleep(2);
    // The sleeps so far add 1.5, 0.25 and 2 s, which makes 1003.75. This deadline is absolute, so
    // it adds just the missing 1.25 s.
    timespec until{1000 + 5, 0};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    EXPECT_EQ(mono.tv_sec, 1005);
    EXPECT_EQ(mono.tv_nsec, 0);
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // Both clocks move together: the wall clock is also 5 s past its start.
    EXPECT_EQ(tv.tv_sec, 1704067264);
    EXPECT_EQ(tv.tv_usec, 0);

    // One more than the largest valid nanosecond count, 999999999. nanosleep reports this with -1,
    // while clock_nanosleep returns the error number itself.
    const timespec bad{0, 1000000000};
    EXPECT_EQ(nanosleep(&bad, nullptr), -1);
    EXPECT_EQ(clock_nanosleep(CLOCK_MONOTONIC, 0, &bad, nullptr), EINVAL);
}

TEST_F(Simulator, RealClockWithoutTheOption) {
    start({{"VOICE_CLOCK", "real"}});
    timespec before{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    usleep(2000);
    timespec after{};
    clock_gettime(CLOCK_MONOTONIC, &after);
    const int64_t ns =
        (after.tv_sec - before.tv_sec) * 1000000000LL + after.tv_nsec - before.tv_nsec;
    // Only a lower bound, because a real sleep may last longer than asked.
    EXPECT_GE(ns, 2000000);
    timespec kernel{};  // the wall clock asked of the kernel itself
    // The raw system call bypasses the library function clock_gettime, which the simulator can
    // answer with virtual time.
    syscall(SYS_clock_gettime, CLOCK_REALTIME, &kernel);
    // The second may change between the two readings, so a difference of 1 is accepted.
    EXPECT_LT(std::abs(time(nullptr) - kernel.tv_sec), 2);
}

TEST_F(Simulator, BadClockStartIsReported) {
    const fs::path journal = dir_ / "journal";
    start({{"VOICE_CLOCK", "virtual"},
           {"VOICE_CLOCK_START", "yesterday"},
           {"VOICE_JOURNAL", journal.string()}});
    // An unreadable start falls back to a fixed default and the clock stays virtual, which is why
    // the exact second can be expected.
    EXPECT_EQ(time(nullptr), 1704067200);
    EXPECT_TRUE(contains(readLines(journal), "VOICE_CLOCK_START must be seconds since 1970"));
}

TEST_F(Simulator, FlushDropsReadyEventsOnly) {
    start({{"VOICE_CLOCK", "virtual"}});
    char error[100];
    ASSERT_EQ(voicesim_command("hook 0 off", error, sizeof error), 0);
    // Due 100 ms from now, so it is not yet ready when the flush below runs.
    ASSERT_EQ(voicesim_command("+100 digits 0 5", error, sizeof error), 0);
    vnh_SetFlushFifo(0);
    int event = 0;
    vnh_GetFxsEvent(0, &event);
    EXPECT_EQ(event, VNH_EVENT_NONE);
    // Reaches the due time of the digit, which shows that the flush left it queued.
    usleep(100000);
    vnh_GetFxsEvent(0, &event);
    EXPECT_EQ(event, 5);
    EXPECT_EQ(voicesim_command("hook 0 sideways", error, sizeof error), -1);
    EXPECT_STREQ(error, "hook: expected 'off' or 'on': 'sideways'");
    // With room for 5 bytes the message is cut to 4 characters and a NUL.
    EXPECT_EQ(voicesim_command("hook 0 sideways", error, 5), -1);
    EXPECT_STREQ(error, "hook");
}

TEST_F(Simulator, CannedAnswersFollowTheScript) {
    start({{"VOICE_CLOCK", "virtual"}});
    char error[100];
    // Here 1 means that resources are free and 0 that they are busy, while the off-hook call below
    // returns 0 for success.
    EXPECT_EQ(vnh_VoipResourceCheck(1, 8), 1);
    EXPECT_EQ(vnh_DaaOffHook(1), 0);
    EXPECT_EQ(vnh_GetPortStatus(1), 0);
    // Starts at a value that is no link state, so an answer that was not written would show.
    int link = -1;
    vnh_GetPortLinkStatus(&link);
    EXPECT_EQ(link, 1);
    // Lines without a time take effect at once, so the checks below need no sleep.
    for (const char* line : {"resources 1 busy", "daa 1 fail", "portstatus 1 3", "link 0"}) {
        ASSERT_EQ(voicesim_command(line, error, sizeof error), 0) << error;
    }
    EXPECT_EQ(vnh_VoipResourceCheck(1, 8), 0);
    EXPECT_EQ(vnh_DaaOffHook(1), VNH_DAA_FAILURE);
    EXPECT_EQ(vnh_GetPortStatus(1), 3);
    vnh_GetPortLinkStatus(&link);
    EXPECT_EQ(link, 0);

    vnh_rtp_statistics_t stats{};
    vnh_GetRtpRtcpStatistics(1, 1, 0, &stats);
    EXPECT_EQ(stats.tx_packets, 1610u);
    EXPECT_EQ(stats.jb_underruns, 2);
    vnh_rtcp_logger_t logger{};
    vnh_GetRtcpLogger(1, 0, &logger);
    EXPECT_EQ(logger.chid, 1u);
    EXPECT_EQ(logger.rx_mos_avg_x10, 42);

    // A caller ID stopped while it is sent never reports its end.
    vnh_GenCidAndFxsRing(1, 0, "1001", nullptr, nullptr, 0, 0);
    vnh_StopCid(1, 2);
    // Gives an end event, had one stayed queued, half a virtual second to become due.
    usleep(500000);
    // Starts nonzero so that the 0 expected below must have been written by the call.
    uint32_t event = 1;
    vnh_GetDspEvent(1, 0, &event, nullptr);
    EXPECT_EQ(event, 0u);
    int state = -1;
    vnh_GetFskCidState(1, &state);
    EXPECT_EQ(state, 0);
}

// voicectl against a live control socket.
TEST_F(Simulator, VoicectlDrivesTheLines) {
    const fs::path socket = dir_ / "control";
    start({{"VOICE_CONTROL", socket.string()}});
    vnh_InitDsp(0);  // sets the simulator up: the socket is bound
    ASSERT_TRUE(fs::is_socket(socket));
    // Access is limited to the owner, for reading and writing.
    EXPECT_EQ(fs::status(socket).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const auto ok = runProcess({VOICECTL_PATH, "digits", "1", "42#"},
                               {{"VOICE_CONTROL", socket.string()}}, dir_ / "run1");
    EXPECT_EQ(ok.status, 0) << ok.err;
    std::vector<int> keys;
    // This test runs on the real clock, and the keys are collected one event per call. The limit
    // of 1000 tries, each with a 1 ms sleep, keeps a lost key from hanging the test.
    for (int tries = 0; tries < 1000 && keys.size() < 3; ++tries) {
        int event = VNH_EVENT_NONE;
        vnh_GetFxsEvent(1, &event);
        if (event != VNH_EVENT_NONE) keys.push_back(event);
        usleep(1000);
    }
    // The # key arrives as code 11.
    EXPECT_EQ(keys, (std::vector<int>{4, 2, 11}));

    // Here -s names the socket in place of the environment variable. A faulty command ends with
    // status 1, as does a socket that cannot be reached, while a call without arguments ends with
    // 2.
    const auto bad =
        runProcess({VOICECTL_PATH, "-s", socket.string(), "hook", "0"}, {}, dir_ / "run2");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "voicectl: hook: usage: hook <channel> off|on\n");

    const auto absent = runProcess({VOICECTL_PATH, "-s", (dir_ / "absent").string(), "link", "0"},
                                   {}, dir_ / "run3");
    EXPECT_EQ(absent.status, 1);
    EXPECT_NE(absent.err.find("voicectl: cannot send to"), std::string::npos) << absent.err;

    const auto usage = runProcess({VOICECTL_PATH}, {}, dir_ / "run4");
    EXPECT_EQ(usage.status, 2);
    // rfind from position 0 that returns 0 means that the text starts with the usage line.
    EXPECT_EQ(usage.err.rfind("usage: voicectl", 0), 0u) << usage.err;
}

TEST_F(Simulator, ControlSocketReportsBadDatagrams) {
    const fs::path socket = dir_ / "control";
    const fs::path journal = dir_ / "journal";
    start({{"VOICE_CONTROL", socket.string()}, {"VOICE_JOURNAL", journal.string()}});
    // The socket has to be bound before the datagrams below can be sent to it.
    vnh_InitDsp(0);
    // voicectl checks its lines, so a raw datagram stands for a program that does not.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    // The first text is a misspelt command; the second, at 3000 bytes, is far over the limit of
    // 1024 characters.
    for (const std::string& text : {std::string("hook 0 offf"), std::string(3000, 'x')}) {
        ASSERT_GE(sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&address),
                         sizeof address),
                  0);
    }
    // Datagrams already sent stay queued at the receiving socket after the sender closes.
    close(fd);
    ::testing::internal::CaptureStderr();
    // The complaints about both waiting datagrams are expected on stderr during this call, so the
    // capture has to begin before it.
    vnh_InitDsp(0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("control socket: hook: expected 'off' or 'on': 'offf'"), std::string::npos)
        << err;
    EXPECT_NE(err.find("control socket: line longer than 1024 characters"), std::string::npos)
        << err;
}

}  // namespace
