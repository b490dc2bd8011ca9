// SPDX-License-Identifier: GPL-2.0-or-later
// Key codes: the one integer that every input reaches the program as. Printable ASCII is itself,
// special keys are numbered after the PC keyboard's scan code plus 128, then come mouse buttons
// and typed characters beyond ASCII; 0 means no key. The configuration store writes them as scan
// codes.
//
//   if (key == KEY_ESC || key == 'q') ...                       // special keys and ASCII
//   if (key >= KEY_MOUSE_BASE && key < KEY_MOUSE_BASE + 16) ... // a mouse button
//   if (key >= 128 + KEY_UNICODE_OFFSET) {                      // a typed character
//       unsigned int code_point = key - KEY_UNICODE_OFFSET;
//   }
#pragma once

inline constexpr int KEY_TAB = 9;
inline constexpr int KEY_ENTER = 13;
inline constexpr int KEY_ESC = 27;
inline constexpr int KEY_BACKSP = 127;

inline constexpr int KEY_CTRL = 0x9d;
inline constexpr int KEY_LEFT = 0xac;
inline constexpr int KEY_UP = 0xad;
inline constexpr int KEY_RIGHT = 0xae;
inline constexpr int KEY_DOWN = 0xaf;
inline constexpr int KEY_SHIFT = 0xb6;
inline constexpr int KEY_ALT = 0xb8;
inline constexpr int KEY_CAPS = 0xba;
inline constexpr int KEY_F1 = 0xbb;
inline constexpr int KEY_F2 = 0xbc;
inline constexpr int KEY_F3 = 0xbd;
inline constexpr int KEY_F4 = 0xbe;
inline constexpr int KEY_F5 = 0xbf;
inline constexpr int KEY_F6 = 0xc0;
inline constexpr int KEY_F7 = 0xc1;
inline constexpr int KEY_F8 = 0xc2;
inline constexpr int KEY_F9 = 0xc3;
inline constexpr int KEY_F10 = 0xc4;
inline constexpr int KEY_NUMLCK = 0xc5;
inline constexpr int KEY_SCRLCK = 0xc6;
inline constexpr int KEY_HOME = 0xc7;
inline constexpr int KEY_PGUP = 0xc9;
inline constexpr int KEY_END = 0xcf;
inline constexpr int KEY_PGDN = 0xd1;
inline constexpr int KEY_INS = 0xd2;
inline constexpr int KEY_DEL = 0xd3;
inline constexpr int KEY_F11 = 0xd7;
inline constexpr int KEY_F12 = 0xd8;
inline constexpr int KEY_PRTSC = 0xd9;
inline constexpr int KEY_PAUSE = 0xff;

// Sixteen mouse codes from KEY_MOUSE_BASE: buttons 4 to 15 give 259 to 270, so the wheel shares
// its codes with buttons 4 and 5.
inline constexpr int KEY_MOUSE_BASE = 256;
inline constexpr int KEY_MOUSE_LEFT = 256;
inline constexpr int KEY_MOUSE_RIGHT = 257;
inline constexpr int KEY_MOUSE_MIDDLE = 258;
inline constexpr int KEY_WHEEL_UP = 259;
inline constexpr int KEY_WHEEL_DOWN = 260;

// A typed character of code point 128 or more arrives as the code point plus this offset (so at
// 512 and above, clear of the mouse codes); characters below 128 arrive as themselves.
inline constexpr int KEY_UNICODE_OFFSET = 384;
