// The OMCI request library stand-in: each request journaled with its fields decoded
// big-endian and any other non-zero bytes shown; the answer as OMCIREQ_RESULT says.
#include "omcireq.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "onu/big_endian.h"
#include "onu/testing/file_text.h"
#include "onu/testing/scoped_env.h"
#include "onu/testing/temp_root.h"

namespace {

using onu::testing::ScopedEnv;

// Sends requests through omci_SendCmdAndGet and checks both its answer and the JSON lines it
// appends to a journal in a temporary folder. Alarm builds the request with fixed message and
// class values and leaves the other bytes zero, so "extra" stays empty unless a test sets more.
// The library reads its environment variables on each call, so a ScopedEnv made between calls is
// enough to change the answer.
struct Alarm {
    uint8_t bytes[OMCIREQ_REQUEST_SIZE] = {};
    Alarm(uint32_t state, uint32_t alarm, uint16_t chid) {
        onu::storeBigEndian(bytes + 0, 46, 4);
        onu::storeBigEndian(bytes + 4, state, 4);
        onu::storeBigEndian(bytes + 8, alarm, 4);
        onu::storeBigEndian(bytes + 20, 153, 4);
        onu::storeBigEndian(bytes + 24, chid, 2);
    }
};

TEST(OmciRequest, AlarmRequestsAreJournaledDecoded) {
    onu::testing::TempDir dir;
    const std::string journal = (dir / "omci.jsonl").string();
    ScopedEnv path("OMCIREQ_JOURNAL", journal);
    ScopedEnv result("OMCIREQ_RESULT", std::nullopt);

    Alarm declare(1, 2, 1);
    EXPECT_EQ(omci_SendCmdAndGet(declare.bytes), 0);
    // The two bytes of 0x0102 differ, so the expected 258 proves the byte order; read the other
    // way round it would be 513.
    Alarm clear(0, 0, 0x0102);
    clear.bytes[13] = 0xab;  // bytes outside the named fields show as runs of hex
    clear.bytes[14] = 0x01;
    // The last byte of the request, so this run is ended by the end of the buffer and not by a
    // zero byte.
    clear.bytes[239] = 0xff;
    EXPECT_EQ(omci_SendCmdAndGet(clear.bytes), 0);

    EXPECT_EQ(onu::testing::readFile(journal),
              "{\"request\":{\"message\":46,\"state\":1,\"alarm\":2,\"class\":153,\"chid\":1,"
              "\"extra\":{}},\"result\":0}\n"
              "{\"request\":{\"message\":46,\"state\":0,\"alarm\":0,\"class\":153,\"chid\":258,"
              "\"extra\":{\"13\":\"ab01\",\"239\":\"ff\"}},\"result\":0}\n");
}

TEST(OmciRequest, ResultAsConfiguredAndBadInputReported) {
    onu::testing::TempDir dir;
    const std::string journal = (dir / "omci.jsonl").string();
    ScopedEnv path("OMCIREQ_JOURNAL", journal);
    Alarm request(1, 0, 0);
    // "one" has no leading digits and "7x" has text left after the 7; either way the whole setting
    // is refused and the answer is 0.
    const struct {
        const char* setting;
        int expected;
    } cases[] = {{"1", 1}, {"-3", -3}, {"0", 0}, {"one", 0}, {"7x", 0}};
    for (const auto& c : cases) {
        ScopedEnv result("OMCIREQ_RESULT", c.setting);
        EXPECT_EQ(omci_SendCmdAndGet(request.bytes), c.expected) << c.setting;
    }
    // A null request is answered -1 without looking at OMCIREQ_RESULT, yet is still journaled,
    // which makes the sixth line.
    EXPECT_EQ(omci_SendCmdAndGet(nullptr), -1);

    const auto lines = onu::testing::linesOf(onu::testing::readFile(journal));
    ASSERT_EQ(lines.size(), 6u);
    // The closing brace straight after the result shows that a valid setting adds no "error"
    // member.
    EXPECT_NE(lines[0].find("\"result\":1}"), std::string::npos) << lines[0];
    EXPECT_NE(lines[3].find("\"error\":\"OMCIREQ_RESULT is not an integer"), std::string::npos)
        << lines[3];
    EXPECT_EQ(lines[5], "{\"request\":null,\"result\":-1}");
}

TEST(OmciRequest, WithoutJournalRequestsAreStillAnswered) {
    ScopedEnv path("OMCIREQ_JOURNAL", std::nullopt);
    ScopedEnv result("OMCIREQ_RESULT", "1");
    Alarm request(1, 1, 0);
    EXPECT_EQ(omci_SendCmdAndGet(request.bytes), 1);
}

}  // namespace
