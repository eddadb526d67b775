// Version-1 (time-based) UUID generator with state kept across runs, and the
// version-3 (name-based) form.
//
// The generator keeps the last timestamp, node identifier and clock sequence in
// "/tmp/ipdr/state" and the node identifier in "/tmp/ipdr/nodeid" (both under ONU_ROOT).
#pragma once

#include <cstddef>
#include <cstdint>

// One UUID in the field layout of RFC 4122.
struct UUIDRecord {
    std::uint32_t time_low;
    std::uint16_t time_mid;
    std::uint16_t time_hi_and_version;
    std::uint8_t clock_seq_hi_and_reserved;
    std::uint8_t clock_seq_low;
    std::uint8_t node[6];
};

// The saved generator state; the state file holds it as 16 big-endian bytes.
struct UUIDState {
    std::uint64_t ts;      // timestamp of the last UUID (100 ns since 1582-10-15)
    std::uint8_t node[6];  // node identifier of the last UUID
    std::uint16_t cs;      // clock sequence of the last UUID
};

// Writes a new version-1 UUID as 36 lower-case characters and a terminator into `text`
// (at least 37 bytes). Always 0; `errorCode` is never written.
int getUUID(char* text, int* errorCode);

// Makes a new version-1 UUID and updates the saved state. Always 1.
int generateUUIDv1(UUIDRecord* uuid);

// Writes the 36-character text of `uuid` and a terminator into `text` (37 bytes).
void formatUUID(UUIDRecord uuid, char* text);

// The timestamp for the next UUID: up to 1025 distinct values per clock reading.
void getUUIDTimestamp(std::uint64_t* timestamp);

// The current time in 100-nanosecond intervals since 1582-10-15T00:00:00 UTC.
void getUUIDClock(std::uint64_t* clock);

// A pseudo-random clock sequence from 0 to 0xFFFF.
std::uint16_t getRandomClockSequence();

// The node identifier: read from the node file, or made once and saved there.
void getNodeIdentifier(std::uint8_t node[6]);

// An MD5 digest of system information, time of day and host name (a random seed).
void getNodeSeed(std::uint8_t seed[16]);

// The saved clock sequence, timestamp and node: 1; 0 when there is no saved state.
int readUUIDState(std::uint16_t* clockSeq, std::uint64_t* timestamp, std::uint8_t node[6]);

// Keeps the state in memory and saves it when 10 seconds of UUID time have passed since
// the last save (the first call of a process always saves).
void writeUUIDState(std::uint16_t clockSeq, std::uint64_t timestamp, const std::uint8_t node[6]);

// Fills a version-1 record from the clock sequence, timestamp and node.
void setUUIDv1Fields(UUIDRecord* uuid, std::uint16_t clockSeq, std::uint64_t timestamp,
                     const std::uint8_t node[6]);

// Makes the name-based (MD5, version 3) UUID of `name` in the namespace `nsid`.
void generateUUIDv3(UUIDRecord* uuid, UUIDRecord nsid, const void* name, std::size_t nameLength);

// Fills a version-3 record from a 16-byte MD5 digest.
void setUUIDv3Fields(UUIDRecord* uuid, const std::uint8_t digest[16]);

// -1, 0 or 1 as `a` orders before, equal to or after `b`, field by field.
int compareUUID(const UUIDRecord* a, const UUIDRecord* b);
