// The default allocator behind the SIP allocation hooks: a per-thread cache of small
// blocks in front of the C library.
//
// Parsing one message takes some sixty small blocks (records, list nodes, texts) and
// destroying it gives them all back, so the same sizes are asked for over and over. Each
// thread keeps the blocks it releases in free lists, one per size class (16-byte steps
// up to 256 bytes, then four classes per doubling up to 4096), and hands them out again
// without a trip through malloc. A list keeps at most 4 KiB of blocks (two blocks at
// least), some 140 KiB per thread in all; blocks beyond that, larger blocks and the lists
// of a thread that ends go back to free().
//
// Every block is an ordinary C library block: its class is read from its usable size
// (malloc_usable_size), so this allocator and malloc/realloc/free may each release what
// the other took, and hooks installed later never meet a block they cannot release. No
// lock is taken: a block released on another thread than the one that took it simply
// joins the releasing thread's lists.
#pragma once

#include <cstddef>

namespace sipc_detail {

// Whether the SIP layers use the cache by default. Sanitizer builds use the C library, so
// that every SIP block is checked, leak-tracked and race-tracked on its own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kBlockCacheIsDefault = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
inline constexpr bool kBlockCacheIsDefault = false;
#else
inline constexpr bool kBlockCacheIsDefault = true;
#endif
#else
inline constexpr bool kBlockCacheIsDefault = true;
#endif

// Memory of at least size bytes, or null.
[[nodiscard]] void* cachedAlloc(std::size_t size);
// memory resized to size bytes (kept in place while it fits), or null with memory untouched.
[[nodiscard]] void* cachedRealloc(void* memory, std::size_t size);
// Gives a block back (one of the cache's or any other C library block); null is ignored.
void cachedRelease(void* memory);

}  // namespace sipc_detail
