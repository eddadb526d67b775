// Name-based (MD5, version 3) UUIDs and the ordering of UUIDs.
#include <cstring>

#include "ipdr/uuid.h"
#include "onu/md5.h"

namespace {

// The 16 bytes of a UUID in network byte order.
void toBytes(const UUIDRecord& uuid, std::uint8_t bytes[16]) {
    // The loop writes the most significant byte first whatever the host's byte order, so
    // 0x01020304 becomes 01 02 03 04.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(uuid.time_low >> (24 - 8 * i));
    bytes[4] = static_cast<std::uint8_t>(uuid.time_mid >> 8);
    bytes[5] = static_cast<std::uint8_t>(uuid.time_mid);
    bytes[6] = static_cast<std::uint8_t>(uuid.time_hi_and_version >> 8);
    bytes[7] = static_cast<std::uint8_t>(uuid.time_hi_and_version);
    bytes[8] = uuid.clock_seq_hi_and_reserved;
    bytes[9] = uuid.clock_seq_low;
    std::memcpy(bytes + 10, uuid.node, 6);
}

// Compares rather than subtracts, because an unsigned difference wraps: 0 against 0xFFFFFFFF gives
// -1 here.
int compareField(unsigned a, unsigned b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

// The hash runs over the 16 namespace bytes and then the name. Feeding them in another order or in
// host byte order would give different UUIDs for the same input.
void generateUUIDv3(UUIDRecord* uuid, UUIDRecord nsid, const void* name, std::size_t nameLength) {
    std::uint8_t nsBytes[16];
    toBytes(nsid, nsBytes);
    sipc_md5_state md5;
    sipc_md5_start(&md5);
    sipc_md5_feed(&md5, nsBytes, sizeof nsBytes);
    sipc_md5_feed(&md5, name, nameLength);
    std::uint8_t digest[16];
    sipc_md5_finish(digest, &md5);
    setUUIDv3Fields(uuid, digest);
}

void setUUIDv3Fields(UUIDRecord* uuid, const std::uint8_t digest[16]) {
    uuid->time_low = std::uint32_t{digest[0]} << 24 | std::uint32_t{digest[1]} << 16 |
                     std::uint32_t{digest[2]} << 8 | digest[3];
    uuid->time_mid = static_cast<std::uint16_t>(digest[4] << 8 | digest[5]);
    const unsigned timeHigh = static_cast<unsigned>(digest[6] << 8 | digest[7]);
    // The low 12 bits of the digest stay and the top four become 3, the version: 0xABCD turns into
    // 0x3BCD.
    uuid->time_hi_and_version = static_cast<std::uint16_t>((timeHigh & 0x0FFF) | 0x3000);
    // Six digest bits stay and the top two are forced to binary 10, the variant: 0xFF turns into
    // 0xBF and 0x00 into 0x80.
    uuid->clock_seq_hi_and_reserved = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);
    uuid->clock_seq_low = digest[9];
    std::memcpy(uuid->node, digest + 10, 6);
}

// The first field that differs decides, and later fields are not looked at. Neither pointer may be
// null.
int compareUUID(const UUIDRecord* a, const UUIDRecord* b) {
    int order = compareField(a->time_low, b->time_low);
    if (order == 0) order = compareField(a->time_mid, b->time_mid);
    if (order == 0) order = compareField(a->time_hi_and_version, b->time_hi_and_version);
    if (order == 0)
        order = compareField(a->clock_seq_hi_and_reserved, b->clock_seq_hi_and_reserved);
    if (order == 0) order = compareField(a->clock_seq_low, b->clock_seq_low);
    for (int i = 0; order == 0 && i < 6; ++i) order = compareField(a->node[i], b->node[i]);
    return order;
}
