// SPDX-License-Identifier: GPL-2.0-or-later
// A thin layer over the system allocator: every block carries a header and sits in the list of
// its tag, so that purgeable blocks can be released when memory runs out.
#pragma once

#include <cstddef>

inline constexpr int ZONEID = 0x1d4a11;

enum {
    PU_STATIC = 1,     // what the program itself allocates
    PU_PURGELEVEL = 7, // tags from here on are purgeable and need an owner
    PU_CACHE = 8,      // released, oldest first, when an allocation fails
    PU_NUM_TAGS = 9,
};

// Returns the block's bytes, never null. With an owner, *owner is set to the block and cleared
// when the block is freed or purged.
void *Z_Malloc(int size, int tag, void *owner);
void Z_Free(void *ptr);
