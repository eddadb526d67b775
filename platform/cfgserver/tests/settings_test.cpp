// The configuration server stand-in's settings lines and its start on a bad file.
#include "settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "callmgr/flash_config_layout.h"
#include "onu/testing/child_process.h"
#include "onu/testing/temp_root.h"

namespace {

using cfgserver::Outcome;

// Checks applySetting directly with a table of lines, then runs the server program as a child
// process under a temporary root. The program tests judge it by its exit status, its output and
// the System V objects found under its keys. Those keys come from ftok on the key file, so the
// tests can compute them only while that file exists.
TEST(CfgserverSettings, LinesAreAppliedBigEndianOrRejectedWithTheReason) {
    // `error` is looked for as a substring, so an empty one matches whatever text is there.
    // `offset` and `bytes` count for Applied lines only.
    struct Case {
        const char* line;
        Outcome outcome;
        std::size_t offset;  // where the first written byte lies
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // Offsets are spelled out as sums instead of being taken from fieldOffset, so a mistake in the
    // layout shows. The first 2923 bytes belong to the segment, followed by 7558 per line:
    // line1.proxy1.port lies at 2923 + 7558 + 773 + 631 = 11885. Elements of ring_on_ms are two
    // bytes wide, so [7] is 14 behind 789.
    const Case cases[] = {
        {"rfc_flags=0x01020304", Outcome::Applied, 756, {1, 2, 3, 4}, ""},
        {"ring_on_ms[7]=400", Outcome::Applied, 789 + 14, {0x01, 0x90}, ""},
        {"line1.proxy1.port=5061", Outcome::Applied, 2923 + 7558 + 773 + 631, {0x13, 0xc5}, ""},
        {"line0.vad_arg7=-3", Outcome::Applied, 2923 + 6918, {0xfd}, ""},
        {"flash_code=*99", Outcome::Applied, 824, {'*', '9', '9'}, ""},
        {"line0.speed_dial_key[1]=12\r", Outcome::Applied, 2923 + 7092 + 66, {'1', '2', 0}, ""},
        {"# a comment", Outcome::Ignored, 0, {}, ""},
        {"", Outcome::Ignored, 0, {}, ""},
        {"country", Outcome::Rejected, 0, {}, "no '='"},
        {"colour=1", Outcome::Rejected, 0, {}, "unknown field colour"},
        {"line0.country=1", Outcome::Rejected, 0, {}, "takes no line prefix"},
        {"sip_port=5060", Outcome::Rejected, 0, {}, "needs lineN. in front"},
        {"line0.host=x", Outcome::Rejected, 0, {}, "needs lineN.proxyK. in front"},
        {"line2.sip_port=5060", Outcome::Rejected, 0, {}, "the unit has 2 line(s)"},
        {"line0.proxy2.host=x", Outcome::Rejected, 0, {}, "proxy block 0 or 1"},
        {"ring_on_ms=1", Outcome::Rejected, 0, {}, "needs an index [0..7]"},
        {"ring_on_ms[8]=1", Outcome::Rejected, 0, {}, "needs an index [0..7]"},
        {"country[0]=1", Outcome::Rejected, 0, {}, "takes no index"},
        {"ring_on_ms[x]=1", Outcome::Rejected, 0, {}, "malformed element index"},
        {"country=256", Outcome::Rejected, 0, {}, "not a 8-bit number: 256"},
        {"country=-129", Outcome::Rejected, 0, {}, "not a 8-bit number"},
        {"rfc_flags=0x100000000", Outcome::Rejected, 0, {}, "not a 32-bit number"},
        {"line0.sip_port=50a", Outcome::Rejected, 0, {}, "not a 16-bit number"},
        {"line0.dial_prefix=123456", Outcome::Rejected, 0, {}, "holds at most 5 bytes"},
        {"linex.sip_port=1", Outcome::Rejected, 0, {}, "malformed line or proxy prefix"},
    };
    for (const Case& c : cases) {
        // Filled with 0xee so that written zeros show: the 0 expected behind "12" can come only
        // from the field being cleared.
        std::vector<uint8_t> segment(callmgr::flash::segmentSize(2), 0xee);
        const std::vector<uint8_t> before = segment;
        std::string error;
        const Outcome outcome =
            cfgserver::applySetting(segment.data(), segment.size(), 2, c.line, error);
        EXPECT_EQ(outcome, c.outcome) << c.line;
        EXPECT_THAT(error, testing::HasSubstr(c.error)) << c.line;
        if (c.outcome != Outcome::Applied) {
            EXPECT_EQ(segment, before) << c.line;
            continue;
        }
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            EXPECT_EQ(segment[c.offset + i], c.bytes[i]) << c.line << " byte " << i;
        }
    }
}

// The first line applies, but 99999 exceeds the 65535 of a 16-bit field. The server thus fails
// with its segment already created and partly filled, and must remove it on the way out.
TEST(CfgserverProgram, BadSettingsFileStopsTheStartAndLeavesNothing) {
    onu::testing::TempRoot root;
    const auto file = root.path() / "settings.txt";
    std::ofstream(file) << "country=6\nline0.sip_port=99999\n";
    const onu::testing::ChildRun run =
        onu::testing::runProgram({VOIP_CFGSERVER_PATH, "-f", file.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The server has created the key file by now, so ftok yields the key it used.
    const key_t key = ftok((root.path() / "bin/VoIP_pelagon").c_str(), 63);
    // Size 0 without IPC_CREAT is a pure lookup; -1 means that nothing exists under the key.
    EXPECT_EQ(shmget(key, 0, 0), -1);
    EXPECT_EQ(semget(key, 0, 0), -1);
    // Only 1 or 2 lines are accepted, and the usage error (status 2) comes before any object is
    // made.
    EXPECT_EQ(onu::testing::runProgram({VOIP_CFGSERVER_PATH, "-l", "3"}).status, 2);
}

// Objects an earlier unit left under this root's keys (the line-state share, the
// configuration segment and its semaphores), made as a killed process leaves them.
void leaveObjects(const std::filesystem::path& root, key_t* share, key_t* config) {
    std::filesystem::create_directories(root / "bin");
    // ftok needs an existing file and derives the key from its inode. The server opens this file
    // without replacing it, so it arrives at the same keys.
    std::ofstream(root / "bin/VoIP_pelagon") << "";
    *share = ftok((root / "bin/VoIP_pelagon").c_str(), 64);
    *config = ftok((root / "bin/VoIP_pelagon").c_str(), 63);
    // 64 bytes will do, as the server looks leftovers up with size 0 before removing them.
    // ASSERT_NE returns from the enclosing function on failure, which is why this helper must
    // return void.
    ASSERT_NE(shmget(*share, 64, IPC_CREAT | 0600), -1);
    ASSERT_NE(shmget(*config, 64, IPC_CREAT | 0600), -1);
    ASSERT_NE(semget(*config, 2, IPC_CREAT | 0600), -1);
}

TEST(CfgserverProgram, AUnitStartsAndEndsWithoutWhatAnEarlierOneLeft) {
    // The keys live outside the block because the last checks run after `root` and its key file
    // are gone, when ftok could no longer compute them.
    key_t share = -1;
    key_t config = -1;
    {
        onu::testing::TempRoot root;
        leaveObjects(root.path(), &share, &config);
        // The server starts clean, then ends at the end of its input and removes its own.
        const onu::testing::ChildRun run = onu::testing::runProgram({VOIP_CFGSERVER_PATH});
        // Status 0 already shows that the old configuration objects were removed at the start: the
        // server creates its own with IPC_EXCL and would otherwise end with 1.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "ready\n");
        EXPECT_EQ(shmget(share, 0, 0), -1);
        EXPECT_EQ(shmget(config, 0, 0), -1);
        EXPECT_EQ(semget(config, 0, 0), -1);
        // What a call manager killed under the root leaves goes with the test's folder.
        leaveObjects(root.path(), &share, &config);
    }
    EXPECT_EQ(shmget(share, 0, 0), -1);
    EXPECT_EQ(shmget(config, 0, 0), -1);
    EXPECT_EQ(semget(config, 0, 0), -1);
}

}  // namespace
