// SPDX-License-Identifier: GPL-2.0-or-later
// The zone's seam for tests: the function it asks for memory, so that allocation failure (and the
// purging of cache blocks it triggers) can be provoked.
#pragma once

#include <cstddef>

using ZoneSystemAllocator = void *(*)(size_t size);

// Makes the zone ask `allocator` for memory (null restores malloc) and returns the previous one.
// Blocks are always given back with free, so the allocator must hand out malloc memory.
ZoneSystemAllocator Z_SetSystemAllocator(ZoneSystemAllocator allocator);

// Releases every block of `tag`, as Z_Free would one by one. Fuzz targets use it to give back
// what one input's run allocated for the rest of the process.
void Z_FreeTag(int tag);
