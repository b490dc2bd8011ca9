// SPDX-License-Identifier: GPL-2.0-or-later
// The three code page 437 bitmap fonts: 256 glyphs in code order, pixels row by row, left to
// right, least significant bit first, the bit position running on across rows.
//
//   // Glyph 'A' of the normal font: 16 rows of 8 pixels, 16 bytes from byte 'A' * 16.
//   const unsigned char *glyph = TS_FontNormalData + 'A' * 8 * 16 / 8;
#pragma once

inline constexpr int TS_FONT_SMALL_BYTES = 4 * 8 * 256 / 8;
inline constexpr int TS_FONT_NORMAL_BYTES = 8 * 16 * 256 / 8;
inline constexpr int TS_FONT_LARGE_BYTES = 16 * 32 * 256 / 8;

extern const unsigned char TS_FontSmallData[TS_FONT_SMALL_BYTES];   // 4 x 8 cells
extern const unsigned char TS_FontNormalData[TS_FONT_NORMAL_BYTES]; // 8 x 16 cells
extern const unsigned char TS_FontLargeData[TS_FONT_LARGE_BYTES];   // 16 x 32 cells
