// SPDX-License-Identifier: GPL-2.0-or-later
#include "foundation/zone.h"

#include "foundation/error.h"
#include "foundation/zone_internal.h"

#include <cstddef>
#include <cstdlib>

namespace {

struct MemBlock {
    int id; // ZONEID
    int tag;
    int size; // bytes requested, header excluded
    void **owner;
    MemBlock *newer;
    MemBlock *older;
};

// The header area is rounded up so that the bytes handed out keep the system allocator's
// alignment (48 bytes on x86_64).
constexpr size_t kHeaderSize = (sizeof(MemBlock) + alignof(std::max_align_t) - 1) /
                               alignof(std::max_align_t) * alignof(std::max_align_t);

// Newest block of each tag.
MemBlock *newest_block[PU_NUM_TAGS] = {};

ZoneSystemAllocator system_allocator = malloc;

void *BlockData(MemBlock *block) {
    return reinterpret_cast<unsigned char *>(block) + kHeaderSize;
}

MemBlock *BlockOf(void *data) {
    return reinterpret_cast<MemBlock *>(static_cast<unsigned char *>(data) - kHeaderSize);
}

void Unlink(MemBlock *block) {
    if (block->newer != nullptr) {
        block->newer->older = block->older;
    } else {
        newest_block[block->tag] = block->older;
    }
    if (block->older != nullptr) {
        block->older->newer = block->newer;
    }
}

void Release(MemBlock *block) {
    if (block->owner != nullptr) {
        *block->owner = nullptr;
    }
    Unlink(block);
    block->id = 0; // a second Z_Free of the same block is then caught while the memory lasts
    free(block);
}

// Releases cache blocks, oldest first, until `wanted` bytes are given back or none is left.
void PurgeCache(size_t wanted) {
    MemBlock *oldest = newest_block[PU_CACHE];
    while (oldest != nullptr && oldest->older != nullptr) {
        oldest = oldest->older;
    }
    size_t released = 0;
    while (oldest != nullptr && released < wanted) {
        MemBlock *next = oldest->newer;
        released += static_cast<size_t>(oldest->size);
        Release(oldest);
        oldest = next;
    }
}

} // namespace

ZoneSystemAllocator Z_SetSystemAllocator(ZoneSystemAllocator allocator) {
    ZoneSystemAllocator previous = system_allocator;
    system_allocator = allocator != nullptr ? allocator : malloc;
    return previous;
}

void *Z_Malloc(int size, int tag, void *owner) {
    if (tag < 0 || tag >= PU_NUM_TAGS || tag == 4) {
        I_Error("Z_Malloc: attempted to allocate a block with an invalid tag: %i", tag);
    }
    if (owner == nullptr && tag >= PU_PURGELEVEL) {
        I_Error("Z_Malloc: an owner is required for purgable blocks");
    }
    // No allocator can satisfy a negative size; purging the cache for it would be in vain.
    if (size < 0) {
        I_Error("Z_Malloc: failed on allocation of %i bytes", size);
    }

    size_t total = static_cast<size_t>(size) + kHeaderSize;
    void *memory;
    while ((memory = system_allocator(total)) == nullptr) {
        if (newest_block[PU_CACHE] == nullptr) {
            I_Error("Z_Malloc: failed on allocation of %i bytes", size);
        }
        PurgeCache(total);
    }

    MemBlock *block = static_cast<MemBlock *>(memory);
    block->id = ZONEID;
    block->tag = tag;
    block->size = size;
    block->owner = static_cast<void **>(owner);
    block->newer = nullptr;
    block->older = newest_block[tag];
    if (block->older != nullptr) {
        block->older->newer = block;
    }
    newest_block[tag] = block;

    void *data = BlockData(block);
    if (block->owner != nullptr) {
        *block->owner = data;
    }
    return data;
}

void Z_Free(void *ptr) {
    MemBlock *block = BlockOf(ptr);
    if (block->id != ZONEID) {
        I_Error("Z_Free: freed a pointer without ZONEID");
    }
    Release(block);
}

void Z_FreeTag(int tag) {
    while (tag >= 0 && tag < PU_NUM_TAGS && newest_block[tag] != nullptr) {
        Release(newest_block[tag]);
    }
}
