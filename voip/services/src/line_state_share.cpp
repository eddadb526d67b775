// The line-state share: segment set-up and the one setter of its items.
#include "callmgr/line_state_share.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "callmgr/line_state_layout.h"
#include "onu/big_endian.h"
#include "onu/rooted_path.h"

namespace {

using callmgr::line_state::Item;
using callmgr::line_state::Rule;

// The attached segment; written on the main thread at start only.
uint8_t* g_shmVoIPstate = nullptr;
// Kept after attaching because removing the segment needs it; -1 means there is none.
int g_shmId = -1;

// Reads a caller's value in host byte order; memcpy allows any alignment. Widths other than 1 and
// 2 read 4 bytes, so the pointer must offer that many.
uint32_t readHostValue(const void* value, std::size_t width) {
    switch (width) {
        case 1: {
            uint8_t v;
            std::memcpy(&v, value, 1);
            return v;
        }
        case 2: {
            uint16_t v;
            std::memcpy(&v, value, 2);
            return v;
        }
        default: {
            uint32_t v;
            std::memcpy(&v, value, 4);
            return v;
        }
    }
}

void apply(uint8_t* field, const Item& item, const void* value) {
    // Handled before the null check because counting up needs no value; for the other rules null
    // leaves the field as it is.
    if (item.rule == Rule::Increment) {
        onu::storeBigEndian(field, onu::loadBigEndian(field, 4) + 1, 4);
        return;
    }
    if (!value) return;
    switch (item.rule) {
        case Rule::Set:
            onu::storeBigEndian(field, readHostValue(value, item.width), item.width);
            break;
        case Rule::Copy:
            // Shorter texts are padded with zeros. A text that fills the whole width gets no
            // terminator, so the width bounds it.
            std::strncpy(reinterpret_cast<char*>(field), static_cast<const char*>(value),
                         item.width);
            break;
        // Keeps the highest value seen: with 7 stored, 5 changes nothing and 9 replaces it.
        case Rule::Max: {
            const uint32_t v = readHostValue(value, 4);
            if (v > onu::loadBigEndian(field, 4)) onu::storeBigEndian(field, v, 4);
            break;
        }
        case Rule::Add:
            onu::storeBigEndian(field, onu::loadBigEndian(field, 4) + readHostValue(value, 4), 4);
            break;
        // Only the value is 16 bits wide; the total has 32, so 65530 plus 10 gives 65540 instead
        // of wrapping.
        case Rule::Add16:
            onu::storeBigEndian(field, onu::loadBigEndian(field, 4) + readHostValue(value, 2), 4);
            break;
        case Rule::Increment:
            break;
    }
}

}  // namespace

extern "C" int voip_line_state_share_init(void) {
    namespace ls = callmgr::line_state;
    const std::string keyPath = onu::rootedPath(ls::kKeyPath);
    const key_t key = ftok(keyPath.c_str(), ls::kKeyId);
    if (key == -1) {
        std::fprintf(stderr, "ftok failed: %s\n", std::strerror(errno));
        return -1;
    }
    std::printf("voip omci line state share size = %d\n", static_cast<int>(ls::kUsedSize));
    // Opens the segment if it exists and creates it otherwise, so values already in it survive a
    // new start.
    g_shmId = shmget(key, ls::kSegmentSize, IPC_CREAT | 0666);
    if (g_shmId == -1) {
        std::fprintf(stderr, "get share memory ID shmget failed: %s\n", std::strerror(errno));
    } else if (g_shmVoIPstate) {
        // Already attached by an earlier call; attaching again would add a second mapping that
        // stop() does not detach.
        return 0;
    } else {
        void* attached = shmat(g_shmId, nullptr, 0);
        if (attached != reinterpret_cast<void*>(-1)) {
            g_shmVoIPstate = static_cast<uint8_t*>(attached);
            uint8_t* list = g_shmVoIPstate + ls::kCodecSupportListOffset;
            // Adds this program's codec bits to those already in the list: 0x1 present and 0x4
            // added would give 0x5.
            const uint32_t codecs = onu::loadBigEndian(list, 4) | ls::kCodecSupport;
            onu::storeBigEndian(list, codecs, 4);
            std::printf("codec_suporrt_list %lu\n", static_cast<unsigned long>(codecs));
            return 0;
        }
        std::fprintf(stderr, "attach share memory shmat failed: %s\n", std::strerror(errno));
    }
    std::fprintf(stderr, "voip_line_state_init_failed \n");
    // Resets the state after either failure, and removes the segment too if its id was obtained.
    voip_line_state_share_stop();
    return -1;
}

// Hands out the attached segment itself, not a copy, so the pointer is no longer usable after
// voip_line_state_share_stop().
extern "C" int voip_line_state_share_get(unsigned char** share) {
    if (!g_shmVoIPstate) {
        std::fprintf(stderr, "get g_shmVoIPstate = NULL\n");
        return -1;
    }
    if (share) *share = g_shmVoIPstate;
    return 0;
}

extern "C" void voip_line_state_share_id_set(int line, unsigned int code, const void* value) {
    namespace ls = callmgr::line_state;
    if (!g_shmVoIPstate) {
        std::fprintf(stderr, "set %s g_shmVoIPstate = NULL\n", "voip_line_state_share_id_set");
        return;
    }
    // Only line 0's slots are kept: the OMCI side reads one line.
    if (code >= ls::kCodeCount || line != 0) return;
    const Item& item = ls::kItems[code];
    apply(g_shmVoIPstate + ls::itemOffset(item, line), item, value);
}

extern "C" void voip_line_state_share_stop(void) {
    if (g_shmVoIPstate && shmdt(g_shmVoIPstate) == -1) {
        std::fprintf(stderr, "shmdt failed: %s\n", std::strerror(errno));
    }
    g_shmVoIPstate = nullptr;
    // Marks the segment for removal; processes still attached keep their mapping until they
    // detach.
    if (g_shmId != -1 && shmctl(g_shmId, IPC_RMID, nullptr) == -1) {
        std::fprintf(stderr, "shmctl failed: %s\n", std::strerror(errno));
    }
    // With pointer and id both reset, a second stop does nothing and init can start afresh.
    g_shmId = -1;
}
