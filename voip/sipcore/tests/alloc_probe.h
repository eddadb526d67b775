// Test support: allocation hooks that count what the SIP layers take and give back, and
// can make the n-th allocation fail, to show that failures leave nothing half-built.
#pragma once

#include <cstdlib>

#include "sipcore/alloc.h"

namespace sipc_test {

struct AllocCounts {
    long attempts = 0;     // allocations and reallocations asked for
    long allocations = 0;  // blocks handed out
    long releases = 0;
    long fail_at = -1;  // 0-based allocation (or reallocation) number that fails; -1 none
};

inline AllocCounts g_counts;

inline void* probeAlloc(std::size_t size) {
    if (g_counts.attempts++ == g_counts.fail_at) return nullptr;
    ++g_counts.allocations;
    return std::malloc(size);
}
inline void* probeRealloc(void* memory, std::size_t size) {
    if (g_counts.attempts++ == g_counts.fail_at) return nullptr;
    ++g_counts.allocations;
    if (memory != nullptr) ++g_counts.releases;  // the old block counts as given back
    return std::realloc(memory, size);
}
inline void probeRelease(void* memory) {
    ++g_counts.releases;
    std::free(memory);
}

// Installs the probe for its lifetime; fail_at selects the failing allocation.
class AllocProbe {
  public:
    explicit AllocProbe(long fail_at = -1) {
        g_counts = AllocCounts{};
        g_counts.fail_at = fail_at;
        sipc_alloc_hooks_set(probeAlloc, probeRealloc, probeRelease);
    }
    ~AllocProbe() { sipc_alloc_hooks_set(nullptr, nullptr, nullptr); }
    AllocProbe(const AllocProbe&) = delete;
    AllocProbe& operator=(const AllocProbe&) = delete;

    long attempts() const { return g_counts.attempts; }
    long allocations() const { return g_counts.allocations; }
    long outstanding() const { return g_counts.allocations - g_counts.releases; }
};

}  // namespace sipc_test
