// SPDX-License-Identifier: GPL-2.0-or-later
// Datagram buffers: a growable byte array with a fill length and a read position. Writers append
// big-endian integers; readers never go past `len` and report failure instead.
#pragma once

#include <cstdint>

struct NET_Buffer {
    uint8_t *data;
    uint32_t len;
    uint32_t capacity;
    uint32_t pos;
};

// Capacity 0 means 256. The record and its bytes come from the zone.
NET_Buffer *NET_NewBuffer(uint32_t capacity);
void NET_FreeBuffer(NET_Buffer *buffer);

// Doubles the capacity, keeping the first `len` bytes.
void NET_GrowBuffer(NET_Buffer *buffer);

void NET_WriteU16(NET_Buffer *buffer, unsigned int value);

// False, with nothing changed, when the value would reach past `len`.
bool NET_ReadU8(NET_Buffer *buffer, unsigned int *value);
bool NET_ReadU16(NET_Buffer *buffer, unsigned int *value);

// The zero-ended string at `pos`, inside the buffer (valid while the buffer lives), or null when
// there is none; a string without its zero byte moves `pos` to `len`, so later reads fail too.
const char *NET_ReadString(NET_Buffer *buffer);
