// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/buffer.h"

#include "foundation/zone.h"

#include <cstring>

// Creates, grows, fills and reads datagram buffers. Writes append at `len` and double the byte
// array when it is full, while reads move `pos` towards `len`. The record and its bytes are
// separate zone blocks, and growing replaces only the bytes: the NET_Buffer pointer stays good,
// but strings from NET_ReadString do not.
NET_Buffer *NET_NewBuffer(uint32_t capacity) {
    if (capacity == 0) {
        capacity = 256;
    }
    auto *buffer = static_cast<NET_Buffer *>(Z_Malloc(sizeof(NET_Buffer), PU_STATIC, nullptr));
    buffer->data = static_cast<uint8_t *>(Z_Malloc(static_cast<int>(capacity), PU_STATIC, nullptr));
    buffer->len = 0;
    buffer->capacity = capacity;
    buffer->pos = 0;
    return buffer;
}

void NET_FreeBuffer(NET_Buffer *buffer) {
    // The bytes go first, because their pointer is lost with the record.
    Z_Free(buffer->data);
    Z_Free(buffer);
}

void NET_GrowBuffer(NET_Buffer *buffer) {
    const uint32_t capacity = buffer->capacity * 2;
    auto *data = static_cast<uint8_t *>(Z_Malloc(static_cast<int>(capacity), PU_STATIC, nullptr));
    // Must come before the old block is freed; `len` and `pos` are offsets and stay right.
    memcpy(data, buffer->data, buffer->len);
    Z_Free(buffer->data);
    buffer->data = data;
    buffer->capacity = capacity;
}

void NET_WriteU16(NET_Buffer *buffer, unsigned int value) {
    // One doubling is not always enough (one byte held in a capacity of 1).
    while (buffer->len + 2 > buffer->capacity) {
        NET_GrowBuffer(buffer);
    }
    // High byte first, and only the low 16 bits are kept: 0x1234 is stored as 0x12, 0x34.
    buffer->data[buffer->len] = static_cast<uint8_t>((value >> 8) & 0xff);
    buffer->data[buffer->len + 1] = static_cast<uint8_t>(value & 0xff);
    buffer->len += 2;
}

bool NET_ReadU8(NET_Buffer *buffer, unsigned int *value) {
    if (buffer->pos >= buffer->len) {
        return false;
    }
    *value = buffer->data[buffer->pos];
    buffer->pos += 1;
    return true;
}

bool NET_ReadU16(NET_Buffer *buffer, unsigned int *value) {
    // `len` is unsigned, so without the first test `len - 2` would wrap to a huge number for a
    // length of 0 or 1.
    if (buffer->len < 2 || buffer->pos > buffer->len - 2) {
        return false;
    }
    *value = buffer->data[buffer->pos] * 256u + buffer->data[buffer->pos + 1];
    buffer->pos += 2;
    return true;
}

const char *NET_ReadString(NET_Buffer *buffer) {
    if (buffer->pos >= buffer->len) {
        return nullptr;
    }
    const uint8_t *start = buffer->data + buffer->pos;
    const void *end = memchr(start, 0, buffer->len - buffer->pos);
    if (end == nullptr) {
        buffer->pos = buffer->len;
        return nullptr;
    }
    // Steps over the zero byte: with it at offset 4, the next read starts at 5.
    buffer->pos = static_cast<uint32_t>(static_cast<const uint8_t *>(end) - buffer->data) + 1;
    return reinterpret_cast<const char *>(start);
}
