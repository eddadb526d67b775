// The line-state share: each item's rule as the dump tool reads it back, the big-endian
// layout at fixed offsets, and the start when the segment already exists.
#include "callmgr/line_state_share.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "onu/testing/child_process.h"
#include "onu/testing/temp_root.h"

namespace {

namespace fs = std::filesystem;

// Drives the line-state share through its C functions and checks the result from two sides: the
// dump tool, run as a child process and parsed into a map, and the attached bytes read at fixed
// offsets. The order of calls matters: init has to succeed before set or get find a segment, and
// the key file under the temporary root has to exist before init. Each test therefore starts with
// a new root and that file, and stops the share at the end so that the next test begins detached.
class LineStateShareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root.path() / "bin");
        // An empty file is enough: ftok builds the key from the file's inode and device number,
        // not from its content. Without the file no key can be made and the start fails.
        std::ofstream(root.path() / "bin/VoIP_pelagon") << "";
    }
    void TearDown() override { voip_line_state_share_stop(); }

    unsigned char* share() {
        unsigned char* attached = nullptr;
        EXPECT_EQ(voip_line_state_share_get(&attached), 0);
        return attached;
    }

    // The dump tool's view: item name -> value text.
    std::map<std::string, std::string> dump(int line = 0) {
        // The child process sees only what is really in shared memory, so a value that had stayed
        // in this process's own variables would not pass.
        const onu::testing::ChildRun run =
            onu::testing::runProgram({LINESHARE_DUMP_PATH, "-l", std::to_string(line)});
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(run.status, 0);
        std::map<std::string, std::string> items;
        std::istringstream in(run.out);
        for (std::string text; std::getline(in, text);) {
            std::istringstream fields(text);
            std::string first, name, value;
            fields >> first;
            // Two line shapes are told apart by their first word. These two names are followed
            // directly by their value; on the other lines the first word is skipped and the name
            // comes second.
            if (first == "codec_suporrt_list" || first == "line") {
                fields >> value;
                items[first] = value;
                continue;
            }
            fields >> name;
            // Takes the whole rest of the line after the blanks, so a quoted text stays one value
            // with its quotes.
            std::getline(fields >> std::ws, value);
            items[name] = value;
        }
        return items;
    }

    onu::testing::TempRoot root;
};

// Reads an unsigned big-endian number of up to four bytes by shifting the earlier bytes up. The
// bytes 00 01 00 01 give 0x00010001, which is 65537.
uint32_t be(const unsigned char* bytes, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Each item follows one of several rules: keep the last value, keep the largest, add up, or count
// calls. The values below are picked so that a wrong rule gives a different number.
TEST_F(LineStateShareTest, EachRuleAsTheDumpToolReadsIt) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(voip_line_state_share_init(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "voip omci line state share size = 1152\ncodec_suporrt_list 1279\n");

    // Values are handed over by address, so the variable's type has to match the width that the
    // item reads: one byte for the hook and line states, two for the codec and the packet period.
    const uint16_t codec = 18;
    const uint8_t offHook = 1;
    const uint8_t conference = 2;
    const uint16_t period = 20;
    const char* address = "2001:db8:1:2:3:4:5:6:7:8:9";  // longer than the 25-byte field
    const uint32_t setupA = 500, setupB = 300, setupC = 700;
    const uint32_t rtpA = 5, rtpB = 7;
    // These 16-bit inputs are summed in a 32-bit counter: 65535 + 2 = 65537. A sum kept in 16 bits
    // would wrap to 1.
    const uint16_t overruns = 65535, more = 2;
    voip_line_state_share_id_set(0, VOIP_LS_CODEC_USED, &codec);
    voip_line_state_share_id_set(0, VOIP_LS_HOOK_STATE, &offHook);
    voip_line_state_share_id_set(0, VOIP_LS_LINE_STATE, &conference);
    voip_line_state_share_id_set(0, VOIP_LS_PACKET_PERIOD_1, &period);
    voip_line_state_share_id_set(0, VOIP_LS_REMOTE_MEDIA_0, address);
    voip_line_state_share_id_set(0, VOIP_LS_REMOTE_MEDIA_1, "10.0.0.9");
    // The largest value wins. 300 comes last, after 700, so an item that kept the latest value
    // would show 300 instead of 700.
    for (const uint32_t* ms : {&setupA, &setupB, &setupC, &setupB}) {
        voip_line_state_share_id_set(0, VOIP_LS_MAX_CALL_SETUP_MS, ms);
    }
    // Item 14 adds up, 5 + 7 = 12, while item 16 gets the same two numbers in falling order and
    // stays at 7.
    voip_line_state_share_id_set(0, 14, &rtpA);
    voip_line_state_share_id_set(0, 14, &rtpB);
    voip_line_state_share_id_set(0, 16, &rtpB);
    voip_line_state_share_id_set(0, 16, &rtpA);
    voip_line_state_share_id_set(0, VOIP_LS_JITTER_OVERRUNS, &overruns);
    voip_line_state_share_id_set(0, VOIP_LS_JITTER_OVERRUNS, &more);
    // This item counts calls and needs no value, so a null pointer is accepted here, unlike for
    // the failed-calls item further down.
    for (int i = 0; i < 3; ++i) voip_line_state_share_id_set(0, VOIP_LS_INVITE_RECEIVED, nullptr);
    voip_line_state_share_id_set(0, VOIP_LS_RESPONSE_SENT, &setupA);  // the value is ignored

    // Changes nothing: another line, a code past the table, a missing value.
    voip_line_state_share_id_set(1, VOIP_LS_INVITE_RECEIVED, nullptr);
    voip_line_state_share_id_set(1, VOIP_LS_CODEC_USED, &period);
    // The dump still lists item43, so 44 is the first code past the table and checks the exact
    // limit; 1000 is far beyond it.
    voip_line_state_share_id_set(0, 44, &setupA);
    voip_line_state_share_id_set(0, 1000, &setupA);
    voip_line_state_share_id_set(0, VOIP_LS_FAILED_OUTGOING_CALLS, nullptr);

    const std::map<std::string, std::string> items = dump();
    const std::map<std::string, std::string> expected = {
        {"codec_suporrt_list", "1279"},
        {"codec_used", "18"},
        {"hook_state", "1"},
        {"line_state", "2"},
        {"packet_period_session0", "0"},
        {"packet_period_session1", "20"},
        {"remote_media_session0", "\"" + std::string(address, 25) + "\""},
        {"remote_media_session1", "\"10.0.0.9\""},
        {"max_call_setup_ms", "700"},
        {"rtp_stat14", "12"},
        {"rtp_stat16", "7"},
        {"jitter_buffer_overruns", "65537"},
        {"invite_received", "3"},
        {"response_sent", "1"},
        {"failed_outgoing_calls", "0"},
        {"item43", "0"},
    };
    // Looks up only the expected names, so additional dump items do not fail the test. The count
    // check comes first because at() throws on a missing name.
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(items.count(name)) << name;
        EXPECT_EQ(items.at(name), value) << name;
    }
    for (const auto& [name, value] : dump(1)) {
        if (name != "codec_suporrt_list" && name != "line") {
            EXPECT_TRUE(value == "0" || value == "\"\"") << name << " of line 1 is " << value;
        }
    }

    // The OMCI side's format: big-endian at fixed offsets, texts without terminator.
    const unsigned char* bytes = share();
    EXPECT_EQ(be(bytes + 144, 1), 1u);
    EXPECT_EQ(be(bytes + 150, 2), 18u);
    EXPECT_EQ(be(bytes + 156, 2), 20u);
    // The address has 26 characters, so the field is filled completely and the final 9 is lost.
    // The length must be given explicitly, since no zero byte ends the text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 158), 25),
              std::string(address, 25));
    EXPECT_EQ(be(bytes + 278, 4), 700u);
    EXPECT_EQ(be(bytes + 330, 4), 65537u);
    EXPECT_EQ(be(bytes + 366, 4), 3u);
    // The same codec list that init printed in decimal: 0x4ff is 1279.
    EXPECT_EQ(be(bytes + 844, 4), 0x4ffu);
}

TEST_F(LineStateShareTest, SecondStartKeepsTheCountersAndAddsTheCodecList) {
    // Path and project number must equal those used by init, otherwise the test would prepare a
    // segment that init never finds.
    const key_t key = ftok((root.path() / "bin/VoIP_pelagon").c_str(), 64);
    // New System V segments are filled with zeros, so only the two bytes set below differ from
    // zero. The size must not be below what init asks for, because shmget refuses a request larger
    // than the existing segment.
    const int id = shmget(key, 10481, IPC_CREAT | 0666);
    ASSERT_NE(id, -1);
    auto* earlier = static_cast<unsigned char*>(shmat(id, nullptr, 0));
    // The counter occupies bytes 366 to 369 with the highest byte first, so 369 is its lowest byte
    // and the counter reads 41. One more INVITE must give 42, not 1.
    earlier[369] = 41;    // 41 INVITEs counted by the earlier run
    // This is the top byte of the codec list, so the stored value is 0x10000000. Init has to merge
    // its own bits in: 0x10000000 | 0x4ff = 0x100004ff.
    earlier[844] = 0x10;  // and a codec bit of the OMCI side
    // Detaching leaves the segment and its content in the system, which is what lets init meet it
    // as one that already exists.
    shmdt(earlier);

    testing::internal::CaptureStdout();
    ASSERT_EQ(voip_line_state_share_init(), 0);
    testing::internal::GetCapturedStdout();
    voip_line_state_share_id_set(0, VOIP_LS_INVITE_RECEIVED, nullptr);
    const std::map<std::string, std::string> items = dump();
    EXPECT_EQ(items.at("invite_received"), "42");
    EXPECT_EQ(items.at("codec_suporrt_list"), std::to_string(0x100004ff));
}

// Init is deliberately not called first, so both set and get meet a null segment pointer. Each
// reports this with its own line on standard error, and get also returns -1.
TEST_F(LineStateShareTest, WithoutSegmentNothingIsWritten) {
    testing::internal::CaptureStderr();
    voip_line_state_share_id_set(0, VOIP_LS_INVITE_RECEIVED, nullptr);
    unsigned char* attached = nullptr;
    EXPECT_EQ(voip_line_state_share_get(&attached), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "set voip_line_state_share_id_set g_shmVoIPstate = NULL\n"
              "get g_shmVoIPstate = NULL\n");

    // No key file: the start fails and the dump tool finds no segment.
    fs::remove(root.path() / "bin/VoIP_pelagon");
    testing::internal::CaptureStderr();
    EXPECT_EQ(voip_line_state_share_init(), -1);
    // Only the start of the message is compared, as the rest depends on the system's error text.
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::StartsWith("ftok failed: "));
    EXPECT_EQ(onu::testing::runProgram({LINESHARE_DUMP_PATH}).status, 1);
}

}  // namespace
