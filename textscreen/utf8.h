// SPDX-License-Identifier: GPL-2.0-or-later
// The toolkit's UTF-8 codec: every text it is given or shows is UTF-8, and widths on screen count
// characters, not bytes. It reads leniently (overlong forms pass) but never past a terminator.
//
//   unsigned int cells = TS_UTF8Length("déjà vu");   // 7, though it is 9 bytes
//   const char *rest = TS_UTF8Skip("déjà vu", 5);    // "vu"
//   const char *p = rest;
//   unsigned int v = TS_DecodeUTF8(&p);              // 'v'; p now points at "u"
#pragma once

// Writes the UTF-8 form of `code_point` (at most U+1FFFFF; nothing beyond) without a
// terminator and returns the position after it.
char *TS_EncodeUTF8(char *p, unsigned int code_point);

// Reads one character at *ptr and moves *ptr past it; the terminator reads as 0 like any other
// byte below 0x80. A malformed sequence gives 0 and leaves *ptr where it was.
unsigned int TS_DecodeUTF8(const char **ptr);

// Characters before the terminator or the first malformed sequence.
unsigned int TS_UTF8Length(const char *s);

// The position after the first n characters, stopping early at the terminator or at a
// malformed sequence.
const char *TS_UTF8Skip(const char *s, unsigned int n);
