// Random numbers from the kernel (getrandom): identifiers a peer must not guess, such
// as tags and branches, never come from a seeded generator.
#include "sipcore/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

int sipc_random_get() {
    std::uint32_t word = 0;
    for (;;) {
        ssize_t got = getrandom(&word, sizeof word, 0);
        if (got == static_cast<ssize_t>(sizeof word)) break;
        if (got < 0 && errno != EINTR) break;  // no source: keep what was read
    }
    return static_cast<int>(word & 0x7fffffffu);
}
