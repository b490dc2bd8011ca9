// The zone's seam for tests: the function it asks for memory, so that allocation failure (and the
// purging of cache blocks it triggers) can be provoked.
#pragma once

#include <cstddef>

using ZoneSystemAllocator = void *(*)(size_t size);

// Makes the zone ask `allocator` for memory (null restores malloc) and returns the previous one.
// Blocks are always given back with free, so the allocator must hand out malloc memory.
ZoneSystemAllocator Z_SetSystemAllocator(ZoneSystemAllocator allocator);
