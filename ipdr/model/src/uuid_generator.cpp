// Version-1 UUIDs: timestamps from the clock (up to 1025 per reading), the clock
// sequence kept across runs, the record fields and the text form.
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ipdr/uuid.h"

namespace {

// 100-nanosecond intervals from 1582-10-15 to 1970-01-01.
constexpr std::uint64_t kUuidEpochOffset = 0x01B21DD213814000ull;
// Highest per-reading count: counts 0 to 1024 share one clock reading.
constexpr unsigned kUuidsPerReading = 1024;

// Process-lifetime state of the timestamp source and the random generator.
bool g_timestampPrimed = false;
std::uint64_t g_lastReading = 0;
unsigned g_readingCount = 0;
bool g_randomSeeded = false;

void trace(int line) {
    std::fprintf(stderr, "%s:%d\n", "getUUID", line);
    std::fflush(stderr);
}

}  // namespace

int getUUID(char* text, int* /*errorCode*/) {
    trace(49);
    UUIDRecord uuid{};
    generateUUIDv1(&uuid);
    trace(52);
    if (text) formatUUID(uuid, text);
    trace(55);
    return 0;
}

int generateUUIDv1(UUIDRecord* uuid) {
    std::uint64_t timestamp = 0;
    getUUIDTimestamp(&timestamp);
    std::uint8_t node[6];
    getNodeIdentifier(node);

    std::uint16_t clockSeq = 0;
    std::uint64_t lastTimestamp = 0;
    std::uint8_t lastNode[6] = {};
    if (!readUUIDState(&clockSeq, &lastTimestamp, lastNode) ||
        std::memcmp(node, lastNode, sizeof node) != 0) {
        clockSeq = getRandomClockSequence();
    } else if (timestamp <= lastTimestamp) {
        // The clock went back, or repeats the last timestamp: readings advance by 10
        // intervals per microsecond while up to 1025 timestamps share one reading, so a
        // burst can meet its own last timestamp again. A new sequence keeps UUIDs apart.
        ++clockSeq;
    }
    setUUIDv1Fields(uuid, clockSeq, timestamp, node);
    writeUUIDState(clockSeq, timestamp, node);
    return 1;
}

void setUUIDv1Fields(UUIDRecord* uuid, std::uint16_t clockSeq, std::uint64_t timestamp,
                     const std::uint8_t node[6]) {
    uuid->time_low = static_cast<std::uint32_t>(timestamp & 0xFFFFFFFFu);
    uuid->time_mid = static_cast<std::uint16_t>((timestamp >> 32) & 0xFFFF);
    uuid->time_hi_and_version = static_cast<std::uint16_t>(((timestamp >> 48) & 0x0FFF) | 0x1000);
    uuid->clock_seq_hi_and_reserved = static_cast<std::uint8_t>(((clockSeq & 0x3F00) >> 8) | 0x80);
    uuid->clock_seq_low = static_cast<std::uint8_t>(clockSeq & 0xFF);
    std::memcpy(uuid->node, node, 6);
}

void formatUUID(UUIDRecord uuid, char* text) {
    int n = std::snprintf(text, 37, "%8.8x-%4.4x-%4.4x-%2.2x%2.2x-", unsigned{uuid.time_low},
                          unsigned{uuid.time_mid}, unsigned{uuid.time_hi_and_version},
                          unsigned{uuid.clock_seq_hi_and_reserved}, unsigned{uuid.clock_seq_low});
    for (int i = 0; i < 6; ++i) {
        n += std::snprintf(text + n, static_cast<std::size_t>(37 - n), "%2.2x",
                           unsigned{uuid.node[i]});
    }
}

void getUUIDClock(std::uint64_t* clock) {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    *clock = static_cast<std::uint64_t>(now.tv_sec) * 10000000u +
             static_cast<std::uint64_t>(now.tv_usec) * 10u + kUuidEpochOffset;
}

void getUUIDTimestamp(std::uint64_t* timestamp) {
    if (!g_timestampPrimed) {
        std::uint64_t unused = 0;
        getUUIDClock(&unused);
        g_readingCount = kUuidsPerReading;
        g_timestampPrimed = true;
    }
    std::uint64_t reading = 0;
    while (true) {
        getUUIDClock(&reading);
        if (reading != g_lastReading) {
            g_lastReading = reading;
            g_readingCount = 0;
            break;
        }
        if (g_readingCount < kUuidsPerReading) {
            ++g_readingCount;
            break;
        }
        // All counts of this reading are used: wait for the clock to move.
    }
    *timestamp = reading + g_readingCount;
}

std::uint16_t getRandomClockSequence() {
    if (!g_randomSeeded) {
        std::uint64_t clock = 0;
        getUUIDClock(&clock);
        clock >>= 10;
        std::srand(static_cast<unsigned>((clock >> 32) ^ (clock & 0xFFFFFFFFu)));
        g_randomSeeded = true;
    }
    return static_cast<std::uint16_t>(std::rand() & 0xFFFF);
}
