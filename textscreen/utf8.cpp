// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/utf8.h"

// Converts between code points and UTF-8 bytes, and counts or skips characters by decoding them
// one at a time. The decoder leaves the pointer where it was on a malformed sequence, so the two
// walkers take an unmoved pointer, not a zero result, as their signal to stop.
char *TS_EncodeUTF8(char *p, unsigned int c) {
    auto put = [&p](unsigned int byte) { *p++ = static_cast<char>(byte); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        // U+00E9 takes this branch: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29, giving
        // 0xA9.
        put(0xc0 | (c >> 6));
        put(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        put(0xe0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3f));
        put(0x80 | (c & 0x3f));
    } else if (c <= 0x1fffff) {
        put(0xf0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3f));
        put(0x80 | ((c >> 6) & 0x3f));
        put(0x80 | (c & 0x3f));
    }
    return p;
}

unsigned int TS_DecodeUTF8(const char **ptr) {
    const auto *s = reinterpret_cast<const unsigned char *>(*ptr);
    unsigned int c = s[0];
    int continuation;
    if (c < 0x80) {
        *ptr += 1;
        return c;
    } else if ((c & 0xe0) == 0xc0) {
        c &= 0x1f;
        continuation = 1;
    } else if ((c & 0xf0) == 0xe0) {
        c &= 0x0f;
        continuation = 2;
    } else if ((c & 0xf8) == 0xf0) {
        c &= 0x07;
        continuation = 3;
    } else {
        // A stray continuation byte (0x80 to 0xBF) or a lead byte from 0xF8 up ends here, before
        // *ptr has moved.
        return 0;
    }
    // A terminator fails the continuation test, so this never reads past the end of the text.
    for (int i = 1; i <= continuation; ++i) {
        if ((s[i] & 0xc0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (s[i] & 0x3f);
    }
    *ptr += 1 + continuation;
    return c;
}

unsigned int TS_UTF8Length(const char *s) {
    unsigned int length = 0;
    while (*s != '\0') {
        const char *before = s;
        TS_DecodeUTF8(&s);
        // Without this test a malformed byte would keep the loop running forever.
        if (s == before) {
            break;
        }
        ++length;
    }
    return length;
}

const char *TS_UTF8Skip(const char *s, unsigned int n) {
    for (unsigned int i = 0; i < n && *s != '\0'; ++i) {
        const char *before = s;
        TS_DecodeUTF8(&s);
        if (s == before) {
            break;
        }
    }
    return s;
}
