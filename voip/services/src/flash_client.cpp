// The configuration segment client: waiting for the server, attaching, copying under the
// access lock.
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "callmgr/flash_config.h"
#include "onu/big_endian.h"
#include "onu/rooted_path.h"
#include "sipcore/url.h"

namespace callmgr::flash {
namespace {

// The attached segment, its size, the copy and the semaphore set; main thread only.
const uint8_t* g_segment = nullptr;
uint8_t* g_copy = nullptr;
std::size_t g_size = 0;
int g_semaphores = -1;
void (*g_sleep)(unsigned) = nullptr;

// The feature flag that asks for "#" in the user parts of SIP URIs to be escaped.
constexpr uint32_t kEscapeHashFlag = 0x400000;

// Hands the settings the protocol core keeps of its own to it, each time the copy changes.
void copyChanged() {
    sipc_url_set_escape_hash((rfcFlags() & kEscapeHashFlag) != 0);
}

void pollSleep(unsigned seconds) {
    if (g_sleep)
        g_sleep(seconds);
    else
        sleep(seconds);
}

// One semaphore operation with SEM_UNDO, so that an exit gives back what the process held.
bool semaphoreStep(int number, short delta) {
    sembuf step{static_cast<unsigned short>(number), delta, SEM_UNDO};
    while (semop(g_semaphores, &step, 1) == -1) {
        if (errno != EINTR) return false;
    }
    return true;
}

// The semaphore set of `key`; waits while the server has not made it yet.
int waitForServer(key_t key) {
    for (int tries = 1;; ++tries) {
        const int id = semget(key, 2, 0);
        if (id != -1) return id;
        if (errno != ENOENT) {
            std::fprintf(stderr, "semget failed(%s)\n", std::strerror(errno));
            return -1;
        }
        std::printf("waiting voip flash server start... (%d)\n", tries);
        std::fflush(stdout);
        pollSleep(tries <= 3 ? 1 : 3);
    }
}

// Where a place of the copy lies; false when it names no element of the field (line, proxy
// block or index outside the field) or lies outside the copy.
bool placeOf(const Field& field, int line, int proxy, int index, std::size_t& at) {
    if (!g_copy || line < 0 || line >= kMaxLines || proxy < 0 || proxy >= kProxiesPerLine ||
        index < 0 || index >= field.count) {
        return false;
    }
    at = fieldOffset(field, line, proxy, index);
    return field.size <= g_size && at <= g_size - field.size;
}

}  // namespace

const uint8_t* copy() {
    return g_copy;
}
std::size_t copySize() {
    return g_copy ? g_size : 0;
}

uint32_t read(const Field& field, int line, int proxy, int index) {
    std::size_t at = 0;
    if (field.type == Type::Text || !placeOf(field, line, proxy, index, at)) return 0;
    return onu::loadBigEndian(g_copy + at, field.size);
}

int32_t readSigned(const Field& field, int line, int proxy, int index) {
    const uint32_t value = read(field, line, proxy, index);
    switch (field.size) {
        case 1:
            return static_cast<int8_t>(value);
        case 2:
            return static_cast<int16_t>(value);
        default:
            return static_cast<int32_t>(value);
    }
}

std::string_view readText(const Field& field, int line, int proxy, int index) {
    std::size_t at = 0;
    if (field.type != Type::Text || !placeOf(field, line, proxy, index, at)) return {};
    const char* text = reinterpret_cast<const char*>(g_copy + at);
    return {text, strnlen(text, field.size)};
}

void write(const Field& field, uint32_t value, int line, int proxy, int index) {
    std::size_t at = 0;
    if (field.type == Type::Text || !placeOf(field, line, proxy, index, at)) return;
    onu::storeBigEndian(g_copy + at, value, field.size);
    copyChanged();
}

void writeText(const Field& field, std::string_view text, int line, int proxy, int index) {
    std::size_t at = 0;
    if (field.type != Type::Text || !placeOf(field, line, proxy, index, at)) return;
    const std::size_t kept = text.size() < field.size ? text.size() : field.size - 1u;
    std::memset(g_copy + at, 0, field.size);
    std::memcpy(g_copy + at, text.data(), kept);
}

namespace testing {
void setPollSleep(void (*sleeper)(unsigned)) {
    g_sleep = sleeper;
}
}  // namespace testing

}  // namespace callmgr::flash

using namespace callmgr::flash;

extern "C" int voip_flash_client_init(uint8_t** copyOut, int ports) {
    const std::size_t size = segmentSize(ports);
    std::fprintf(stderr, "voip flash client share size = %d\n", static_cast<int>(size));
    if (ports < 1 || ports > kMaxLines) {
        std::fprintf(stderr, "voip flash client: %d lines are not supported\n", ports);
        return -1;
    }
    if (g_segment) voip_flash_client_close();

    const std::string keyPath = onu::rootedPath(kKeyPath);
    const key_t key = ftok(keyPath.c_str(), kKeyId);
    if (key == -1) {
        std::fprintf(stderr, "ftok failed(%s)\n", std::strerror(errno));
        return -1;
    }
    g_semaphores = waitForServer(key);
    if (g_semaphores == -1) return -1;
    std::printf("waiting voip flash server init...)\n");
    std::fflush(stdout);
    if (!semaphoreStep(kInitGate, -1)) {
        std::fprintf(stderr, "semop failed(%s)\n", std::strerror(errno));
        voip_flash_client_close();
        return -1;
    }

    const int id = shmget(key, size, 0);
    if (id == -1) {
        std::fprintf(stderr, "shmget failed: %s\n", std::strerror(errno));
        voip_flash_client_close();
        return -1;
    }
    void* attached = shmat(id, nullptr, SHM_RDONLY);
    if (attached == reinterpret_cast<void*>(-1)) {
        std::fprintf(stderr, "shmat failed: %s\n", std::strerror(errno));
        voip_flash_client_close();
        return -1;
    }
    g_segment = static_cast<const uint8_t*>(attached);
    g_size = size;
    g_copy = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!g_copy) {
        std::fprintf(stderr, "malloc voip cfg failed\n");
        voip_flash_client_close();
        return -1;
    }
    if (copyOut) *copyOut = g_copy;
    voip_flash_client_update();
    return 0;
}

extern "C" int voip_flash_client_update(void) {
    if (!g_segment || !g_copy || !semaphoreStep(kAccessLock, -1)) return -1;
    std::memcpy(g_copy, g_segment, g_size);
    semaphoreStep(kAccessLock, 1);
    copyChanged();
    return 0;
}

extern "C" void voip_flash_client_close(void) {
    std::free(g_copy);
    g_copy = nullptr;
    if (g_segment && shmdt(g_segment) == -1) {
        std::fprintf(stderr, "shmdt failed: %s\n", std::strerror(errno));
    }
    g_segment = nullptr;
    g_size = 0;
    g_semaphores = -1;
    copyChanged();
}
