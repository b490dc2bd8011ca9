// SPDX-License-Identifier: GPL-2.0-or-later
#include "foundation/zone.h"

#include "foundation/zone_internal.h"
#include "tests/foundation/arg_list.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the zone allocator on top of a system allocator that can be told to fail, to check that a
// refused request purges cache blocks, clears their owners' pointers and is then tried again. The
// fixture installs that allocator before each of its tests and puts the previous one back
// afterwards; a test sets the shared counter just before the allocation that should fail. Fatal
// errors end the process, so a table of cases runs each one in a child and compares its exit
// status and error text.
int failures_left = 0;

// Fails the next `failures_left` requests, then behaves like malloc.
void *FailingAllocator(size_t size) {
    if (failures_left > 0) {
        --failures_left;
        return nullptr;
    }
    return malloc(size);
}

// No amount of purging satisfies a request here, so Z_Malloc has to reach its fatal error.
void *AlwaysFailingAllocator(size_t) {
    return nullptr;
}

class Zone : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failure left pending by a test that stopped early would otherwise hit the next test's
        // first allocation.
        failures_left = 0;
        previous_ = Z_SetSystemAllocator(FailingAllocator);
    }
    void TearDown() override { Z_SetSystemAllocator(previous_); }

  private:
    ZoneSystemAllocator previous_ = nullptr;
};

TEST_F(Zone, BlocksAreUsableAlignedAndOwnersFollowThem) {
    // Tags 4, 7 and 8 are left out: 4 is invalid, and 7 and 8 are fatal without an owner.
    for (int tag : {0, 1, 2, 3, 5, 6}) {
        void *block = Z_Malloc(100, tag, nullptr);
        ASSERT_NE(block, nullptr) << tag;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u) << tag;
        memset(block, 0xab, 100);
        Z_Free(block);
    }
    void *owner = nullptr;
    void *block = Z_Malloc(0, PU_CACHE, &owner);
    EXPECT_EQ(owner, block);
    Z_Free(block);
    EXPECT_EQ(owner, nullptr);
}

TEST_F(Zone, FailedAllocationPurgesOldestCacheBlocksUntilEnoughIsReleased) {
    // Three cache blocks of 200 bytes; the new block needs 300 bytes plus its header (less than
    // 100), so the two oldest are enough and the newest stays.
    void *oldest = nullptr;
    void *middle = nullptr;
    void *newest = nullptr;
    Z_Malloc(200, PU_CACHE, &oldest);
    Z_Malloc(200, PU_CACHE, &middle);
    Z_Malloc(200, PU_CACHE, &newest);
    void *fixed = Z_Malloc(100, PU_STATIC, nullptr);
    memset(newest, 1, 200);

    // Set only now, so the four allocations above succeed. One purged block gives 200 bytes plus a
    // header, under 300 and too little; two give at least 400, which covers 300 plus a header.
    failures_left = 1;
    void *fresh = Z_Malloc(300, PU_STATIC, nullptr);
    EXPECT_EQ(failures_left, 0);
    EXPECT_EQ(oldest, nullptr);
    EXPECT_EQ(middle, nullptr);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(static_cast<unsigned char *>(newest)[199], 1);

    memset(fresh, 2, 300);
    memset(fixed, 3, 100);
    Z_Free(fresh);
    Z_Free(fixed);
    Z_Free(newest);
    EXPECT_EQ(newest, nullptr);
}

TEST_F(Zone, PurgeSkipsFreedBlocksAndEmptiesTheCacheWhenNothingSuffices) {
    void *owners[4] = {};
    // By reference, because the allocator keeps the address of the array slot and clears it later.
    for (void *&owner : owners) {
        Z_Malloc(10, PU_CACHE, &owner);
    }
    // Unlink one from the middle and the newest, then purge everything else.
    Z_Free(owners[1]);
    Z_Free(owners[3]);
    void *purgable_level = nullptr;
    Z_Malloc(10, PU_PURGELEVEL, &purgable_level); // tag 7 is never purged

    failures_left = 1;
    // The two cache blocks still linked hold far less than 10000 bytes, so the purge runs to the
    // end of the list; the retry succeeds because only one failure was set.
    void *big = Z_Malloc(10000, PU_STATIC, nullptr);
    for (void *owner : owners) {
        EXPECT_EQ(owner, nullptr);
    }
    EXPECT_NE(purgable_level, nullptr);

    // The cache list is empty now: a later purge only releases what comes after.
    void *later = nullptr;
    Z_Malloc(10, PU_CACHE, &later);
    failures_left = 1;
    void *again = Z_Malloc(10, PU_STATIC, nullptr);
    EXPECT_EQ(later, nullptr);

    Z_Free(again);
    Z_Free(big);
    Z_Free(purgable_level);
}

TEST(ZoneFatal, ReportsItsErrors) {
    struct Case {
        const char *name;
        void (*call)();
        std::string message;
    };
    // Static, so that a lambda without captures can name it and still convert to the plain
    // function pointer in Case.
    static void *owner = nullptr;
    const Case cases[] = {
        {"tag -1", [] { Z_Malloc(8, -1, nullptr); },
         "Z_Malloc: attempted to allocate a block with an invalid tag: -1"},
        {"tag 4", [] { Z_Malloc(8, 4, nullptr); },
         "Z_Malloc: attempted to allocate a block with an invalid tag: 4"},
        {"tag 9", [] { Z_Malloc(8, 9, nullptr); },
         "Z_Malloc: attempted to allocate a block with an invalid tag: 9"},
        {"invalid tag with owner", [] { Z_Malloc(8, 4, &owner); },
         "Z_Malloc: attempted to allocate a block with an invalid tag: 4"},
        {"tag 7 without owner", [] { Z_Malloc(8, PU_PURGELEVEL, nullptr); },
         "Z_Malloc: an owner is required for purgable blocks"},
        {"tag 8 without owner", [] { Z_Malloc(8, PU_CACHE, nullptr); },
         "Z_Malloc: an owner is required for purgable blocks"},
        {"negative size", [] { Z_Malloc(-1, PU_STATIC, nullptr); },
         "Z_Malloc: failed on allocation of -1 bytes"},
        {"no memory and no cache",
         [] {
             Z_SetSystemAllocator(AlwaysFailingAllocator);
             Z_Malloc(100, PU_STATIC, nullptr);
         },
         "Z_Malloc: failed on allocation of 100 bytes"},
        {"no memory after purging the whole cache",
         [] {
             static void *cached[2];
             Z_Malloc(1000, PU_CACHE, &cached[0]);
             Z_Malloc(1000, PU_CACHE, &cached[1]);
             // Swapped in only after both cache blocks exist. Purging them releases over 2000
             // bytes, yet the request for 100 still fails.
             Z_SetSystemAllocator(AlwaysFailingAllocator);
             Z_Malloc(100, PU_STATIC, nullptr);
         },
         "Z_Malloc: failed on allocation of 100 bytes"},
        {"foreign pointer",
         [] {
             // A pointer well inside a buffer, so the words before it are readable.
             static std::vector<char> buffer(256, 0);
             Z_Free(buffer.data() + 128);
         },
         "Z_Free: freed a pointer without ZONEID"},
    };
    for (const Case &c : cases) {
        ChildResult child = RunInChild([&] {
            ScopedArgs args({"prog", "-nogui"});
            c.call();
        });
        EXPECT_EQ(child.exit_status, 255) << c.name;
        // Compares the whole error output, so any extra text fails the case too.
        EXPECT_EQ(child.err, c.message + "\n\n") << c.name;
    }
}

} // namespace
