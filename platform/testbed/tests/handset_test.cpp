// A handset and a journal watch on a program of the voice stand-in (the ring test tool,
// started as a process of the test): lifting line 0 rings line 1, lifting line 1 connects the
// two, hanging up line 0 disconnects them, each seen in the program's voice journal.
#include "onu/testbed/handset.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "onu/testbed/bed.h"
#include "onu/testbed/journal_watch.h"
#include "onu/testing/temp_root.h"

namespace {

using namespace std::chrono_literals;

TEST(Handset, DrivesTheLinesOfAProgramSeenInItsJournal) {
    onu::testing::TempDir dir;
    const std::filesystem::path socket = dir.path() / "lines";
    const std::filesystem::path journal = dir.path() / "voice.jsonl";
    onu::testbed::BedProcess ringtest(
        "", {RINGTEST_PATH, "0", "0"},
        {{"VOICE_CONTROL", socket.string()}, {"VOICE_JOURNAL", journal.string()}}, dir.path(),
        "ringtest");
    onu::testbed::JournalWatch watch(journal);
    ASSERT_TRUE(watch.waitFor("\"call\":\"vnh_SetDtmfMode\",\"chid\":1", 5s))
        << "the program did not start";

    const onu::testbed::Handset first(socket, 0);
    const onu::testbed::Handset second(socket, 1);
    ASSERT_TRUE(first.offHook().ok());
    EXPECT_TRUE(watch.waitFor("\"call\":\"vnh_SetRingFxs\",\"chid\":1,\"ring\":1", 5s));
    ASSERT_TRUE(second.offHook().ok());
    EXPECT_TRUE(watch.waitFor("\"vnh_SetPcmLoopMode\".*\"enable\":1", 5s));
    ASSERT_TRUE(first.onHook().ok());
    EXPECT_TRUE(watch.waitFor("\"vnh_SetPcmLoopMode\".*\"enable\":0", 5s));
    // Waits look only after the last line found: the ring seen before does not come again.
    EXPECT_FALSE(watch.waitFor("\"ring\":1", 100ms));

    EXPECT_FALSE(first.dial("12x").ok()) << "voicectl refuses a bad digit";
    EXPECT_TRUE(ringtest.running());
    ringtest.stop();
    EXPECT_FALSE(ringtest.running());
}

}  // namespace
