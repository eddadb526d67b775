// Per-thread cache of small blocks in front of the C library.
#include "block_cache.h"

#include <malloc.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>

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
// What one thread keeps per class: this many bytes, but at least a few blocks.
constexpr std::size_t kBytesPerClass = 8192;
constexpr std::size_t kMinBlocksPerClass = 4;

constexpr std::size_t kGranules = kLargestClass / kGranule + 1;
constexpr std::uint8_t kNoClass = 0xFF;

// By size in granules (rounded up): the smallest class that holds it.
constexpr auto kClassHolding = [] {
    std::array<std::uint8_t, kGranules> table{};
    std::size_t c = 0;
    for (std::size_t g = 0; g < kGranules; ++g) {
        while (kClassSizes[c] < g * kGranule) ++c;
        table[g] = static_cast<std::uint8_t>(c);
    }
    return table;
}();

// By usable size in granules (rounded down): the largest class it can serve.
constexpr auto kClassServed = [] {
    std::array<std::uint8_t, kGranules> table{};
    for (std::size_t g = 0; g < kGranules; ++g) {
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

struct ThreadCache {
    FreeBlock* head[kClasses];
    std::uint16_t count[kClasses];
    bool drainArranged;  // the lists go back to free() when the thread ends
    bool closed;         // the thread is ending: blocks go straight to free()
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
        t_cache.closed = true;
    }
};

void arrangeDrain() {
    // Built on the thread's first cached release; destroyed when the thread ends.
    thread_local ExitDrain exitDrain;
    (void)&exitDrain;
    t_cache.drainArranged = true;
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
    std::size_t usable = malloc_usable_size(memory);
    ThreadCache& cache = t_cache;
    std::size_t c = usable >= kLargestClass ? kClasses - 1 : kClassServed[usable / kGranule];
    if (c == kNoClass || usable > kLargestCached || cache.closed ||
        cache.count[c] >= kClassLimit[c]) {
        std::free(memory);
        return;
    }
    if (!cache.drainArranged) arrangeDrain();
    auto* block = static_cast<FreeBlock*>(memory);
    block->next = cache.head[c];
    cache.head[c] = block;
    ++cache.count[c];
}

}  // namespace sipc_detail
