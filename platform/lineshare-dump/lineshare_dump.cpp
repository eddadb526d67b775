// lineshare_dump: prints the call manager's line-state share item by item.
//
// Stands in for what the OMCI side reads of the share, for tests and for people looking
// at a unit: it attaches the segment read only (key from ftok of /bin/VoIP_pelagon under
// ONU_ROOT, id 64) and prints, for one line, every item as "<code> <name> <value>":
// numbers in decimal, texts in double quotes. It changes nothing.
//
//   lineshare_dump [-l line]
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "callmgr/line_state_layout.h"
#include "onu/big_endian.h"
#include "onu/rooted_path.h"

namespace ls = callmgr::line_state;

namespace {

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s [-l line]   (line 0 to %d)\n", program, ls::kLines - 1);
    return 2;
}

void printItem(const uint8_t* share, const ls::Item& item, int line) {
    const uint8_t* field = share + ls::itemOffset(item, line);
    std::printf("%u %s ", item.code, item.name);
    if (item.rule == ls::Rule::Copy) {
        std::printf("\"%.*s\"\n",
                    static_cast<int>(strnlen(reinterpret_cast<const char*>(field), item.width)),
                    reinterpret_cast<const char*>(field));
    } else {
        std::printf("%lu\n", static_cast<unsigned long>(onu::loadBigEndian(field, item.width)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    int line = 0;
    int option;
    while ((option = getopt(argc, argv, "l:")) != -1) {
        if (option != 'l') return usage(argv[0]);
        char* end = nullptr;
        const long value = std::strtol(optarg, &end, 10);
        if (*optarg == '\0' || *end != '\0' || value < 0 || value >= ls::kLines) {
            return usage(argv[0]);
        }
        line = static_cast<int>(value);
    }
    if (optind != argc) return usage(argv[0]);

    const std::string keyPath = onu::rootedPath(ls::kKeyPath);
    const key_t key = ftok(keyPath.c_str(), ls::kKeyId);
    if (key == -1) {
        std::fprintf(stderr, "lineshare_dump: ftok %s: %s\n", keyPath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const int id = shmget(key, 0, 0);
    if (id == -1) {
        std::fprintf(stderr, "lineshare_dump: no line-state share: %s\n", std::strerror(errno));
        return 1;
    }
    shmid_ds info{};
    if (shmctl(id, IPC_STAT, &info) == -1 || info.shm_segsz < ls::kUsedSize) {
        std::fprintf(stderr, "lineshare_dump: the segment is smaller than %zu bytes\n",
                     ls::kUsedSize);
        return 1;
    }
    void* attached = shmat(id, nullptr, SHM_RDONLY);
    if (attached == reinterpret_cast<void*>(-1)) {
        std::fprintf(stderr, "lineshare_dump: shmat: %s\n", std::strerror(errno));
        return 1;
    }
    const auto* share = static_cast<const uint8_t*>(attached);
    std::printf("codec_suporrt_list %lu\n", static_cast<unsigned long>(onu::loadBigEndian(
                                                share + ls::kCodecSupportListOffset, 4)));
    std::printf("line %d\n", line);
    for (const ls::Item& item : ls::kItems) printItem(share, item, line);
    shmdt(attached);
    return 0;
}
