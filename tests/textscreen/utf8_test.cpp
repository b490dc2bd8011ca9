// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Gives the bytes from begin up to but not including end as hex, so sequences compare as text and
// show readably in failures; an empty range gives an empty string. Without the cast, a char that
// is signed would widen 0xc3 to FFFFFFC3.
std::string Bytes(const char *begin, const char *end) {
    std::string hex;
    for (const char *p = begin; p < end; ++p) {
        // Two digits, a space and the terminator.
        char byte[4];
        std::snprintf(byte, sizeof(byte), "%02X ", static_cast<unsigned char>(*p));
        hex += byte;
    }
    return hex;
}

TEST(Utf8Test, EncodeWritesOneToFourBytesWithoutTerminator) {
    struct Case {
        unsigned int code_point;
        const char *expected;
    };
    // The values sit on both sides of each change of length, such as 0x7ff (two bytes) and 0x800
    // (three). The upper limit is the 21 bits four bytes can carry, 0x1fffff, not Unicode's own
    // 0x10ffff.
    const Case cases[] = {
        {0x41, "A"},
        {0x7f, "\x7f"},
        {0x80, "\xc2\x80"},
        {0xe9, "\xc3\xa9"},
        {0x7ff, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0x20ac, "\xe2\x82\xac"},
        {0xffff, "\xef\xbf\xbf"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x1fffff, "\xf7\xbf\xbf\xbf"},
        {0x200000, ""},
        {0xffffffff, ""},
    };
    for (const Case &c : cases) {
        char buffer[8];
        // The fill makes a terminator or other stray byte just after the sequence visible. For
        // 0x200000 the expected length is 0, so even buffer[0] must still be 'X'.
        std::memset(buffer, 'X', sizeof(buffer));
        const char *end = TS_EncodeUTF8(buffer, c.code_point);
        const size_t length = std::strlen(c.expected);
        EXPECT_EQ(Bytes(buffer, end), Bytes(c.expected, c.expected + length))
            << "U+" << std::hex << c.code_point;
        EXPECT_EQ(buffer[length], 'X') << "U+" << std::hex << c.code_point;
    }
}

TEST(Utf8Test, DecodeAcceptsWellFormedAndOverlongAndRejectsTheRestInPlace) {
    struct Case {
        const char *text;
        unsigned int expected;
        int advance;
    };
    // A rejected sequence gives 0 and an advance of 0, so a caller looping on the pointer must
    // stop there itself. The overlong C1 81 decodes as (1 << 6) | 1 = 0x41.
    const Case cases[] = {
        {"A", 0x41, 1},
        {"\xc3\xa9x", 0xe9, 2},
        {"\xe2\x82\xac", 0x20ac, 3},
        {"\xf0\x9f\x98\x80", 0x1f600, 4},
        {"\xf7\xbf\xbf\xbf", 0x1fffff, 4},
        {"\xc1\x81", 0x41, 2}, // overlong forms are accepted
        {"\xe0\x81\x81", 0x41, 3},
        {"\x80", 0, 0},     // stray continuation byte
        {"\xbf\x41", 0, 0}, // stray continuation byte
        {"\xf8\x88\x80\x80\x80", 0, 0},
        {"\xff", 0, 0},
        {"\xc3", 0, 0},     // missing continuation at the end
        {"\xc3\x41", 0, 0}, // continuation replaced by ASCII
        {"\xe2\x82", 0, 0},
        {"\xf0\x9f\x98", 0, 0},
    };
    for (const Case &c : cases) {
        const char *p = c.text;
        EXPECT_EQ(TS_DecodeUTF8(&p), c.expected) << Bytes(c.text, c.text + std::strlen(c.text));
        EXPECT_EQ(p - c.text, c.advance) << Bytes(c.text, c.text + std::strlen(c.text));
    }
}

TEST(Utf8Test, LengthCountsCharactersBeforeTheFirstMalformedSequence) {
    struct Case {
        const char *text;
        unsigned int expected;
    };
    // Some literals are split because a hex escape takes every hex digit after it: "\x80abc" would
    // be read as one escape.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xc3\xa9\xe2\x82\xac"
         "x",
         3},
        {"\xc3\xa9\xff"
         "x",
         1},
        {"\x80"
         "abc",
         0},
        {"ab\xe2\x82", 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TS_UTF8Length(c.text), c.expected) << Bytes(c.text, c.text + std::strlen(c.text));
    }
}

TEST(Utf8Test, SkipStopsAtTheTerminatorOrAMalformedSequence) {
    struct Case {
        const char *text;
        unsigned int n;
        int expected_offset;
    };
    // Counts are in characters, offsets in bytes: skipping one passes the two bytes of C3 A9,
    // skipping two also passes the three of E2 82 AC, giving 5.
    const Case cases[] = {
        {"\xc3\xa9\xe2\x82\xac", 0, 0},
        {"\xc3\xa9\xe2\x82\xac", 1, 2},
        {"\xc3\xa9\xe2\x82\xac", 2, 5},
        {"\xc3\xa9\xe2\x82\xac", 5, 5}, // the terminator
        {"a\xff"
         "b",
         3, 1},
        {"", 4, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TS_UTF8Skip(c.text, c.n) - c.text, c.expected_offset)
            << Bytes(c.text, c.text + std::strlen(c.text)) << " n=" << c.n;
    }
}

} // namespace
