// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A buffer holding exactly `bytes`.
NET_Buffer *BufferOf(const std::string &bytes) {
    NET_Buffer *buffer = NET_NewBuffer(static_cast<uint32_t>(bytes.size()));
    memcpy(buffer->data, bytes.data(), bytes.size());
    // memcpy bypasses the NET_Write functions, so the length has to be set by hand before the
    // reads can see the bytes.
    buffer->len = static_cast<uint32_t>(bytes.size());
    return buffer;
}

TEST(NetBuffer, IntegersAreBigEndianAndNeverReadPastTheEnd) {
    // The explicit length is needed because the data starts with a zero byte; built from the bare
    // literal, the string would be empty.
    NET_Buffer *buffer = BufferOf(std::string("\x00\x0e\xff", 3));
    unsigned int value = 0;
    EXPECT_TRUE(NET_ReadU16(buffer, &value));
    EXPECT_EQ(value, 14u);
    // A failed read must consume nothing: pos stays at 2, so the remaining byte can still be read
    // as a single 255.
    EXPECT_FALSE(NET_ReadU16(buffer, &value)); // one byte left
    EXPECT_EQ(buffer->pos, 2u);
    EXPECT_TRUE(NET_ReadU8(buffer, &value));
    EXPECT_EQ(value, 255u);
    EXPECT_FALSE(NET_ReadU8(buffer, &value));
    EXPECT_EQ(buffer->pos, 3u);
    NET_FreeBuffer(buffer);

    buffer = BufferOf("\x01");
    // The marker value shows that a failed read leaves the caller's variable untouched.
    value = 77;
    EXPECT_FALSE(NET_ReadU16(buffer, &value));
    EXPECT_EQ(buffer->pos, 0u);
    EXPECT_EQ(value, 77u);
    NET_FreeBuffer(buffer);

    buffer = BufferOf("");
    EXPECT_FALSE(NET_ReadU8(buffer, &value));
    EXPECT_FALSE(NET_ReadU16(buffer, &value));
    EXPECT_EQ(NET_ReadString(buffer), nullptr);
    NET_FreeBuffer(buffer);
}

TEST(NetBuffer, StringsPointIntoTheBufferAndAnUnendedOneEndsReading) {
    // "ab" and its zero byte take pos from 0 to 3, and the empty string's zero byte takes it to 4,
    // where "cd" starts.
    NET_Buffer *buffer = BufferOf(std::string("ab\0\0cd", 6));
    const char *first = NET_ReadString(buffer);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "ab");
    EXPECT_EQ(first, reinterpret_cast<char *>(buffer->data));
    const char *empty = NET_ReadString(buffer);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(buffer->pos, 4u);

    // "cd" has no zero byte: the read fails, pos goes to the end, every later read fails.
    EXPECT_EQ(NET_ReadString(buffer), nullptr);
    EXPECT_EQ(buffer->pos, 6u);
    unsigned int value;
    EXPECT_FALSE(NET_ReadU8(buffer, &value));
    EXPECT_EQ(NET_ReadString(buffer), nullptr);
    EXPECT_EQ(buffer->pos, 6u);
    NET_FreeBuffer(buffer);
}

TEST(NetBuffer, WritingGrowsTheCapacityAsNeeded) {
    NET_Buffer *buffer = NET_NewBuffer(0);
    EXPECT_EQ(buffer->capacity, 256u);
    NET_FreeBuffer(buffer);

    buffer = NET_NewBuffer(1);
    // The value is wider than 16 bits, so only its low half, 0x234e, is stored, high byte first.
    NET_WriteU16(buffer, 0x1234e);
    EXPECT_EQ(buffer->capacity, 2u);
    ASSERT_EQ(buffer->len, 2u);
    EXPECT_EQ(buffer->data[0], 0x23);
    EXPECT_EQ(buffer->data[1], 0x4e);
    NET_FreeBuffer(buffer);

    // One byte held in a capacity of 1: a single doubling would leave no room for two more.
    buffer = BufferOf("x");
    NET_WriteU16(buffer, 13);
    // The exact growth step is left open; what counts is room for 1 + 2 bytes and that the first
    // byte survives the move to a larger block.
    EXPECT_GE(buffer->capacity, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer->data), buffer->len),
              std::string("x\x00\x0d", 3));
    NET_FreeBuffer(buffer);
}

} // namespace
