// The generator's saved state: loaded once per process from the state file (16 bytes,
// big-endian integers) and saved again at most every 10 seconds of UUID time.
#include <cstring>

#include "ipdr/uuid.h"
#include "uuid_files.h"
#include "uuid_paths.h"

namespace {

// Least distance between two saves: 10 seconds in 100-nanosecond intervals.
constexpr std::uint64_t kSaveInterval = 100000000;

// Process-lifetime state.
UUIDState g_state{};
bool g_stateLoaded = false;
std::uint64_t g_nextSave = 0;
bool g_nextSaveSet = false;

void decodeState(const std::uint8_t bytes[16], UUIDState* state) {
    state->ts = 0;
    for (int i = 0; i < 8; ++i) state->ts = state->ts << 8 | bytes[i];
    std::memcpy(state->node, bytes + 8, 6);
    state->cs = static_cast<std::uint16_t>(bytes[14] << 8 | bytes[15]);
}

void encodeState(const UUIDState& state, std::uint8_t bytes[16]) {
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(state.ts >> (56 - 8 * i));
    std::memcpy(bytes + 8, state.node, 6);
    bytes[14] = static_cast<std::uint8_t>(state.cs >> 8);
    bytes[15] = static_cast<std::uint8_t>(state.cs);
}

}  // namespace

int readUUIDState(std::uint16_t* clockSeq, std::uint64_t* timestamp, std::uint8_t node[6]) {
    if (!g_stateLoaded) {
        std::uint8_t bytes[16];
        if (!ipdr::detail::readUuidFile(ipdr::detail::kUuidStatePath, bytes, sizeof bytes)) {
            return 0;  // no saved state; the next call tries again
        }
        decodeState(bytes, &g_state);
        g_stateLoaded = true;
    }
    *clockSeq = g_state.cs;
    *timestamp = g_state.ts;
    std::memcpy(node, g_state.node, 6);
    return 1;
}

void writeUUIDState(std::uint16_t clockSeq, std::uint64_t timestamp, const std::uint8_t node[6]) {
    if (!g_nextSaveSet) {
        g_nextSave = timestamp;  // the first UUID of a process always saves
        g_nextSaveSet = true;
    }
    g_state.cs = clockSeq;
    g_state.ts = timestamp;
    std::memcpy(g_state.node, node, 6);

    if (timestamp >= g_nextSave) {
        std::uint8_t bytes[16];
        encodeState(g_state, bytes);
        if (ipdr::detail::replaceUuidFile(ipdr::detail::kUuidStatePath, bytes, sizeof bytes)) {
            g_nextSave = timestamp + kSaveInterval;
        }
    }
}
