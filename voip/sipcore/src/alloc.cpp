// SIP allocation hooks, defaulting to the C library.
#include "sipcore/alloc.h"

#include <cstdlib>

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
    return g_allocate ? g_allocate(size) : std::malloc(size);
}

void* sipc_mem_realloc(void* memory, std::size_t size) {
    return g_reallocate ? g_reallocate(memory, size) : std::realloc(memory, size);
}

void sipc_mem_release(void* memory) {
    if (memory == nullptr) return;
    if (g_release)
        g_release(memory);
    else
        std::free(memory);
}
