// SIP allocation hooks, and the default allocator behind them: a per-thread cache of
// small C library blocks (the C library itself in sanitizer builds).
#include "sipcore/alloc.h"

#include <malloc.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "block_cache.h"

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClassSizes[] = {
    16,  32,  48,  64,  80,  96,  112, 128,  144,  160,  176,  192,  208,  224,  240,  256,
    320, 384, 448, 512, 640, 768, 896, 1024, 1280, 1536, 1792, 2048, 2560, 3072, 3584, 4096,
};
constexpr std::size_t kClasses = std::size(kClassSizes);
constexpr std::size_t kLargestClass = kClassSizes[kClasses - 1];
// A released block much larger than the largest class would waste what lies beyond it.
constexpr std::size_t kLargestCached = kLargestClass + kLargestClass / 4;
// What one thread keeps per class: this many bytes, but at least two blocks; some 140 KiB
// per thread at the most.
constexpr std::size_t kBytesPerClass = 4096;
constexpr std::size_t kMinBlocksPerClass = 2;

constexpr std::uint8_t kNoClass = 0xFF;

// By size in granules (rounded up): the smallest class that holds it.
constexpr auto kClassHolding = [] {
    std::array<std::uint8_t, kLargestClass / kGranule + 1> table{};
    std::size_t c = 0;
    for (std::size_t g = 0; g < table.size(); ++g) {
        while (kClassSizes[c] < g * kGranule) ++c;
        table[g] = static_cast<std::uint8_t>(c);
    }
    return table;
}();

// By usable size in granules (rounded down): the largest class it can serve, or none.
constexpr auto kClassServed = [] {
    std::array<std::uint8_t, kLargestCached / kGranule + 1> table{};
    for (std::size_t g = 0; g < table.size(); ++g) {
        table[g] = kNoClass;
        for (std::size_t c = 0; c < kClasses && kClassSizes[c] <= g * kGranule; ++c)
            table[g] = static_cast<std::uint8_t>(c);
    }
    return table;
}();

constexpr auto kClassLimit = [] {
    std::array<std::uint16_t, kClasses> limit{};
    for (std::size_t c = 0; c < kClasses; ++c) {
        std::size_t blocks = kBytesPerClass / kClassSizes[c];
        limit[c] =
            static_cast<std::uint16_t>(blocks > kMinBlocksPerClass ? blocks : kMinBlocksPerClass);
    }
    return limit;
}();

struct FreeBlock {
    FreeBlock* next;
};

enum class CacheState : std::uint8_t {
    Fresh,   // nothing cached yet: the drain at thread end is still to be arranged
    Active,  // caching; the lists go back to free() when the thread ends
    Closed,  // the thread is ending: blocks go straight to free()
};

struct ThreadCache {
    FreeBlock* head[kClasses];
    std::uint16_t count[kClasses];
    CacheState state;
};

// Trivial, so reaching it costs no initialisation check.
constinit thread_local ThreadCache t_cache{};

void drain(ThreadCache& cache) {
    for (std::size_t c = 0; c < kClasses; ++c) {
        while (FreeBlock* block = cache.head[c]) {
            cache.head[c] = block->next;
            std::free(block);
        }
        cache.count[c] = 0;
    }
}

struct ExitDrain {
    ExitDrain() noexcept {}
    ~ExitDrain() {
        drain(t_cache);
        t_cache.state = CacheState::Closed;
    }
};

// On the thread's first cached release: the drain object is built, and destroyed (the
// lists freed) when the thread ends.
void arrangeDrain() {
    thread_local ExitDrain exitDrain;
    (void)&exitDrain;
    t_cache.state = CacheState::Active;
}

}  // namespace

namespace sipc_detail {

void* cachedAlloc(std::size_t size) {
    if (size > kLargestClass) return std::malloc(size);
    std::size_t c = kClassHolding[(size + kGranule - 1) / kGranule];
    ThreadCache& cache = t_cache;
    if (FreeBlock* block = cache.head[c]) {
        cache.head[c] = block->next;
        --cache.count[c];
        return block;
    }
    return std::malloc(kClassSizes[c]);
}

void* cachedRealloc(void* memory, std::size_t size) {
    if (memory == nullptr) return cachedAlloc(size);
    if (size != 0 && size <= malloc_usable_size(memory)) return memory;
    return std::realloc(memory, size);
}

void cachedRelease(void* memory) {
    if (memory == nullptr) return;
    std::size_t granules = malloc_usable_size(memory) / kGranule;
    ThreadCache& cache = t_cache;
    if (cache.state != CacheState::Active) {
        if (cache.state == CacheState::Closed) {
            std::free(memory);
            return;
        }
        arrangeDrain();
    }
    std::uint8_t c = granules < kClassServed.size() ? kClassServed[granules] : kNoClass;
    if (c == kNoClass || cache.count[c] >= kClassLimit[c]) {
        std::free(memory);
        return;
    }
    auto* block = static_cast<FreeBlock*>(memory);
    block->next = cache.head[c];
    cache.head[c] = block;
    ++cache.count[c];
}

}  // namespace sipc_detail

namespace {
sipc_alloc_fn g_allocate = nullptr;
sipc_realloc_fn g_reallocate = nullptr;
sipc_release_fn g_release = nullptr;

// Usable bytes of the default allocator's blocks now out (the cache's free lists count as
// given back). Signed: a C library block given back here, or one of ours given to free(),
// may move it either way. Relaxed: a reader wants a level, not an order.
std::atomic<long long> g_in_use{0};
std::atomic<long long> g_peak{0};

long long usable(void* memory) {
    return static_cast<long long>(malloc_usable_size(memory));
}

void countTaken(void* memory) {
    if (memory == nullptr) return;
    const long long size = usable(memory);
    const long long held = g_in_use.fetch_add(size, std::memory_order_relaxed) + size;
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (held > peak && !g_peak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

void countGiven(void* memory) {
    g_in_use.fetch_sub(usable(memory), std::memory_order_relaxed);
}

void* defaultAlloc(std::size_t size) {
    return sipc_detail::kBlockCacheIsDefault ? sipc_detail::cachedAlloc(size) : std::malloc(size);
}
}  // namespace

void sipc_alloc_hooks_set(sipc_alloc_fn allocate, sipc_realloc_fn reallocate,
                          sipc_release_fn release) {
    g_allocate = allocate;
    g_reallocate = reallocate;
    g_release = release;
}

void* sipc_mem_alloc(std::size_t size) {
    if (g_allocate) return g_allocate(size);
    void* memory = defaultAlloc(size);
    countTaken(memory);
    return memory;
}

void* sipc_mem_realloc(void* memory, std::size_t size) {
    if (g_reallocate) return g_reallocate(memory, size);
    if (memory == nullptr) return sipc_mem_alloc(size);
    const long long before = usable(memory);
    void* moved = sipc_detail::kBlockCacheIsDefault ? sipc_detail::cachedRealloc(memory, size)
                                                    : std::realloc(memory, size);
    if (moved != nullptr) {
        g_in_use.fetch_sub(before, std::memory_order_relaxed);
        countTaken(moved);
    }
    return moved;
}

void sipc_mem_release(void* memory) {
    if (memory == nullptr) return;
    if (g_release) {
        g_release(memory);
        return;
    }
    countGiven(memory);
    if (sipc_detail::kBlockCacheIsDefault)
        sipc_detail::cachedRelease(memory);
    else
        std::free(memory);
}

std::size_t sipc_mem_in_use() {
    if (g_allocate != nullptr) return 0;
    const long long held = g_in_use.load(std::memory_order_relaxed);
    return held > 0 ? static_cast<std::size_t>(held) : 0;
}

std::size_t sipc_mem_peak() {
    return static_cast<std::size_t>(g_peak.load(std::memory_order_relaxed));
}
