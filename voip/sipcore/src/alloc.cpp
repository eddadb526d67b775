// SIP allocation hooks. Without hooks, SIP memory comes from the per-thread block cache
// in front of the C library (the C library itself in sanitizer builds).
#include "sipcore/alloc.h"

#include <cstdlib>

#include "block_cache.h"

namespace {
sipc_alloc_fn g_allocate = nullptr;
sipc_realloc_fn g_reallocate = nullptr;
sipc_release_fn g_release = nullptr;
}  // namespace

void sipc_alloc_hooks_set(sipc_alloc_fn allocate, sipc_realloc_fn reallocate,
                          sipc_release_fn release) {
    g_allocate = allocate;
    g_reallocate = reallocate;
    g_release = release;
}

void* sipc_mem_alloc(std::size_t size) {
    if (g_allocate) return g_allocate(size);
    return sipc_detail::kBlockCacheIsDefault ? sipc_detail::cachedAlloc(size) : std::malloc(size);
}

void* sipc_mem_realloc(void* memory, std::size_t size) {
    if (g_reallocate) return g_reallocate(memory, size);
    return sipc_detail::kBlockCacheIsDefault ? sipc_detail::cachedRealloc(memory, size)
                                             : std::realloc(memory, size);
}

void sipc_mem_release(void* memory) {
    if (memory == nullptr) return;
    if (g_release)
        g_release(memory);
    else if (sipc_detail::kBlockCacheIsDefault)
        sipc_detail::cachedRelease(memory);
    else
        std::free(memory);
}
