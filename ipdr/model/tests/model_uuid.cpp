// UUID records in one process: field layout and text form, name-based UUIDs, ordering,
// and the timestamp source.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ipdr/uuid.h"
#include "onu/testing/temp_root.h"

namespace {

UUIDRecord parse(const char* text) {
    unsigned a, b, c, d, e, n[6];
    UUIDRecord r{};
    EXPECT_EQ(std::sscanf(text, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &a, &b, &c, &d, &e, &n[0],
                          &n[1], &n[2], &n[3], &n[4], &n[5]),
              11);
    r.time_low = a;
    r.time_mid = static_cast<std::uint16_t>(b);
    r.time_hi_and_version = static_cast<std::uint16_t>(c);
    r.clock_seq_hi_and_reserved = static_cast<std::uint8_t>(d);
    r.clock_seq_low = static_cast<std::uint8_t>(e);
    for (int i = 0; i < 6; ++i) r.node[i] = static_cast<std::uint8_t>(n[i]);
    return r;
}

std::string text(const UUIDRecord& r) {
    char buffer[37];
    std::memset(buffer, '#', sizeof buffer);
    formatUUID(r, buffer);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

TEST(Uuid, Version1FieldsAndText) {
    const std::uint8_t node[6] = {0x80, 0x01, 0x02, 0x03, 0x04, 0x05};
    UUIDRecord r{};
    // The timestamp of 1970-01-01T00:00:00Z; the top two bits of the sequence are dropped.
    setUUIDv1Fields(&r, 0xFFFF, 0x01B21DD213814000ull, node);
    EXPECT_EQ(text(r), "13814000-1dd2-11b2-bfff-800102030405");
    setUUIDv1Fields(&r, 0x0102, 0x0FEDCBA987654321ull, node);
    EXPECT_EQ(text(r), "87654321-cba9-1fed-8102-800102030405");
}

TEST(Uuid, Version3MatchesKnownNames) {
    const UUIDRecord dns = parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    UUIDRecord r{};
    generateUUIDv3(&r, dns, "www.widgets.com", 15);
    EXPECT_EQ(text(r), "3d813cbb-47fb-32ba-91df-831e1593ac29");
    const UUIDRecord url = parse("6ba7b811-9dad-11d1-80b4-00c04fd430c8");
    generateUUIDv3(&r, url, "", 0);
    EXPECT_EQ(text(r), "14cdb9b4-de01-3faa-aff5-65bc2f771745");
}

TEST(Uuid, OrderingGoesFieldByField) {
    const UUIDRecord a = parse("00000001-0000-1000-8000-000000000000");
    const UUIDRecord b = parse("00000000-ffff-1fff-bfff-ffffffffffff");
    const UUIDRecord c = parse("00000001-0000-1000-8000-000000000001");
    EXPECT_EQ(compareUUID(&a, &b), 1);
    EXPECT_EQ(compareUUID(&b, &a), -1);
    EXPECT_EQ(compareUUID(&a, &c), -1);
    EXPECT_EQ(compareUUID(&c, &c), 0);
}

TEST(Uuid, TimestampsFollowTheClock) {
    std::uint64_t before = 0;
    getUUIDClock(&before);
    std::uint64_t ts = 0;
    for (int i = 0; i < 100; ++i) getUUIDTimestamp(&ts);
    std::uint64_t after = 0;
    getUUIDClock(&after);
    EXPECT_GE(ts, before);
    EXPECT_LE(ts, after + 1024);
    // 100-nanosecond intervals since 1582: the 1970 offset plus some 1.7e9 seconds.
    EXPECT_GT(before, 0x01B21DD213814000ull + 10000000ull * 1700000000ull);
}

// A burst hands out many timestamps per microsecond reading, so a new reading can repeat
// the last timestamp given; the UUIDs must stay distinct all the same.
TEST(Uuid, BurstInOneProcessGivesDistinctUuids) {
    onu::testing::TempRoot root;
    std::vector<UUIDRecord> made(50000);
    for (UUIDRecord& r : made) generateUUIDv1(&r);
    std::set<std::string> seen;
    for (const UUIDRecord& r : made) ASSERT_TRUE(seen.insert(text(r)).second) << text(r);
}

}  // namespace
