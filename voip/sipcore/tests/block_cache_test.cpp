// The default allocator of the SIP layers: a per-thread cache of C library blocks.
#include <malloc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "alloc_probe.h"
#include "block_cache.h"
#include "sipcore/alloc.h"

namespace {

using sipc_detail::cachedAlloc;
using sipc_detail::cachedRealloc;
using sipc_detail::cachedRelease;

// Sizes around every kind of boundary: zero, class steps, the largest class and beyond.
constexpr std::size_t kSizes[] = {0,   1,   15,  16,   17,   24,   100,  255,  256,  257,
                                  320, 513, 999, 1024, 1500, 3000, 4095, 4096, 4097, 6000};

TEST(SipBlockCache, EveryBlockHoldsWhatWasAskedEvenWhenReusedFromForeignBlocks) {
    // Blocks of odd sizes from malloc, released into the cache, must only serve requests
    // they can hold.
    for (std::size_t size : kSizes) cachedRelease(std::malloc(size + 3));
    std::vector<void*> blocks;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t size : kSizes) {
            void* block = cachedAlloc(size);
            ASSERT_NE(block, nullptr);
            EXPECT_GE(malloc_usable_size(block), size) << size;
            std::memset(block, 0xA5, size);
            blocks.push_back(block);
        }
        for (void* block : blocks) cachedRelease(block);
        blocks.clear();
    }
}

TEST(SipBlockCache, AReleasedBlockIsHandedOutAgain) {
    void* first = cachedAlloc(40);
    cachedRelease(first);
    void* second = cachedAlloc(33);  // the same class
    EXPECT_EQ(second, first);
    cachedRelease(second);
}

TEST(SipBlockCache, ReallocationKeepsTheBytesInPlaceOrMoved) {
    auto* text = static_cast<char*>(cachedAlloc(10));
    std::memcpy(text, "abcdefghi", 10);
    for (std::size_t size : {12u, 16u, 200u, 5000u, 20u}) {
        text = static_cast<char*>(cachedRealloc(text, size));
        ASSERT_NE(text, nullptr);
        EXPECT_GE(malloc_usable_size(text), size);
        EXPECT_STREQ(text, "abcdefghi") << size;
    }
    cachedRelease(text);
    void* fresh = cachedRealloc(nullptr, 64);
    ASSERT_NE(fresh, nullptr);
    cachedRelease(fresh);
}

TEST(SipBlockCache, TheCLibraryAndHooksInstalledLaterReleaseItsBlocks) {
    void* viaFree = cachedAlloc(48);
    std::free(viaFree);

    void* taken = sipc_mem_alloc(64);  // through the default allocator
    {
        sipc_test::AllocProbe probe;  // hooks on malloc and free
        sipc_mem_release(taken);
        EXPECT_EQ(probe.outstanding(), -1);
    }
}

TEST(SipBlockCache, TheBytesHeldFollowEveryBlockTakenAndGivenBack) {
    const std::size_t before = sipc_mem_in_use();
    void* grown = sipc_mem_alloc(100);
    EXPECT_GE(sipc_mem_in_use(), before + 100);
    grown = sipc_mem_realloc(grown, 5000);
    ASSERT_NE(grown, nullptr);
    EXPECT_GE(sipc_mem_in_use(), before + 5000);
    void* small = sipc_mem_alloc(24);
    const std::size_t highest = sipc_mem_in_use();
    EXPECT_GE(sipc_mem_peak(), highest);
    sipc_mem_release(grown);
    sipc_mem_release(small);
    EXPECT_EQ(sipc_mem_in_use(), before);  // the cache's free lists do not count
    EXPECT_GE(sipc_mem_peak(), highest) << "the peak stays when the blocks are given back";
    sipc_test::AllocProbe probe;
    EXPECT_EQ(sipc_mem_in_use(), 0u) << "installed hooks count for themselves";
}

TEST(SipBlockCache, BlocksCrossThreadsAndAnEndingThreadGivesItsCacheBack) {
    // Taken on one thread, released on another that then ends: the leak checker of the
    // sanitizer build sees any block the ending thread kept.
    std::vector<void*> blocks;
    std::thread taker([&] {
        for (int i = 0; i < 3000; ++i)
            blocks.push_back(cachedAlloc(static_cast<std::size_t>(i % 700)));
    });
    taker.join();
    std::thread releaser([&] {
        for (void* block : blocks) cachedRelease(block);
    });
    releaser.join();

    std::thread both([] {
        std::vector<void*> own;
        for (int i = 0; i < 100; ++i) own.push_back(cachedAlloc(24));
        for (void* block : own) cachedRelease(block);
        for (int i = 0; i < 100; ++i) own[static_cast<std::size_t>(i)] = cachedAlloc(24);
        for (void* block : own) cachedRelease(block);
    });
    both.join();
}

}  // namespace
