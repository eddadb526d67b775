// Allocation hooks of the SIP layers: every byte they take or give back goes through
// sipc_mem_alloc / sipc_mem_realloc / sipc_mem_release, which call the installed hooks or,
// while none are installed, the default allocator: the C library's malloc, realloc and
// free behind a per-thread cache of small blocks that keeps released blocks for reuse.
// Its blocks are plain C library blocks, so free() may release them and it may release
// what malloc() took.
//
// A hook is read at the moment of each call; memory taken through one hook set must be
// given back through the same set, so hooks are installed once, before any SIP work.
#pragma once

#include <cstddef>

using sipc_alloc_fn = void* (*)(std::size_t size);
using sipc_realloc_fn = void* (*)(void* memory, std::size_t size);
using sipc_release_fn = void (*)(void* memory);

// Installs the three hooks at once; a null hook means the default allocator's function.
void sipc_alloc_hooks_set(sipc_alloc_fn allocate, sipc_realloc_fn reallocate,
                          sipc_release_fn release);

// Memory of `size` bytes, or null.
[[nodiscard]] void* sipc_mem_alloc(std::size_t size);
// `memory` resized to `size` bytes (moved when needed), or null with `memory` untouched.
[[nodiscard]] void* sipc_mem_realloc(void* memory, std::size_t size);
// Gives memory back; null is ignored.
void sipc_mem_release(void* memory);

// The bytes the SIP layers hold through the default allocator (the usable size of each
// block taken and not yet given back), for the bounds that keep their memory within a
// ceiling. Blocks of installed hooks are not counted: 0 while hooks are installed.
[[nodiscard]] std::size_t sipc_mem_in_use();
// The most the SIP layers have held through the default allocator at once since the
// start (counted as sipc_mem_in_use), for the figures of load runs.
[[nodiscard]] std::size_t sipc_mem_peak();
