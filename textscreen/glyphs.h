// SPDX-License-Identifier: GPL-2.0-or-later
// The code page 437 characters and the attributes the toolkit draws its own parts with: window
// frames, separators, scroll bars, shadows and the desktop.
//
//   unsigned char *cell = TS_GetScreenData() + (y * TS_SCREEN_W + x) * 2;
//   cell[0] = TS_GLYPH_DESKTOP;  // the desktop's pattern, as TS_DrawDesktop fills it
//   cell[1] = TS_ATTR_DESKTOP;
#pragma once

inline constexpr unsigned char TS_GLYPH_VERTICAL_LINE = 179;   // │
inline constexpr unsigned char TS_GLYPH_HORIZONTAL_LINE = 196; // ─
inline constexpr unsigned char TS_GLYPH_LEFT_TEE = 195;        // ├
inline constexpr unsigned char TS_GLYPH_RIGHT_TEE = 180;       // ┤
inline constexpr unsigned char TS_GLYPH_UNKNOWN = 168;     // ¿, for a character not in the page
inline constexpr unsigned char TS_GLYPH_SHADE = 177;       // ▒
inline constexpr unsigned char TS_GLYPH_SOLID_BLOCK = 219; // █
inline constexpr unsigned char TS_GLYPH_ARROW_UP = 24;
inline constexpr unsigned char TS_GLYPH_ARROW_DOWN = 25;
inline constexpr unsigned char TS_GLYPH_ARROW_RIGHT = 26;
inline constexpr unsigned char TS_GLYPH_ARROW_LEFT = 27;

// Dark grey on black: what a window's shadow leaves of the cells it falls on.
inline constexpr unsigned char TS_ATTR_SHADOW = 0x08;
// The desktop: the pattern grey on blue, its title and status bars black on grey.
inline constexpr unsigned char TS_GLYPH_DESKTOP = TS_GLYPH_SHADE;
inline constexpr unsigned char TS_ATTR_DESKTOP = 0x17;
inline constexpr unsigned char TS_ATTR_DESKTOP_BAR = 0x70;
