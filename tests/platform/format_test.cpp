// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/format.h"

#include "tests/support/encoding_error.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>

namespace {

int Format(char *buf, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

int Format(char *buf, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int result = PL_FormatBounded(buf, size, format, args);
    va_end(args);
    return result;
}

struct Case {
    size_t size;
    const char *expected;
    int result;
};

// The buffer past `size` is never touched, and what is inside is always terminated.
template <typename FormatInto>
void ExpectCase(const Case &c, FormatInto format_into) {
    char buffer[40];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(format_into(buffer, c.size), c.result) << "size " << c.size;
    if (c.size > 0) {
        EXPECT_STREQ(buffer, c.expected) << "size " << c.size;
    }
    EXPECT_EQ(buffer[c.size], '#') << "size " << c.size;
}

TEST(BoundedFormat, CutsToTheBufferAndReportsTheLengthWritten) {
    // "port %s" with "2342": 9 characters.
    const Case cases[] = {
        {32, "port 2342", 9}, {10, "port 2342", 9}, {9, "port 234", 8},
        {5, "port", 4},       {1, "", 0},           {0, "", 0},
    };
    for (const Case &c : cases) {
        ExpectCase(c, [](char *buf, size_t size) { return Format(buf, size, "port %s", "2342"); });
    }
}

TEST(BoundedFormat, EncodingErrorKeepsTheTextWrittenBeforeIt) {
    if (!CLibraryReportsEncodingErrors()) {
        GTEST_SKIP() << "this C library reports no encoding error for an unwritable character";
    }
    // The result is the length of what the buffer holds, not the size - 1 of a cut text.
    const Case cases[] = {
        {32, "abc", 3},
        {3, "ab", 2},
        {1, "", 0},
    };
    for (const Case &c : cases) {
        ExpectCase(c, [](char *buf, size_t size) {
            return Format(buf, size, kEncodingErrorFormat, kUnwritableText);
        });
    }
}

} // namespace
