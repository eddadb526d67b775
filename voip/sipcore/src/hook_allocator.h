// An allocator for the core's own containers that takes its memory from the layer's
// allocation hooks like every record, and reports a refusal as std::bad_alloc.
#pragma once

#include <cstddef>
#include <new>

#include "sipcore/alloc.h"

namespace sipc_detail {

template <class T>
struct HookAllocator {
    using value_type = T;
    HookAllocator() = default;
    template <class U>
    HookAllocator(const HookAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        void* memory = sipc_mem_alloc(n * sizeof(T));
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) noexcept { sipc_mem_release(memory); }
    friend bool operator==(const HookAllocator&, const HookAllocator&) { return true; }
};

}  // namespace sipc_detail
