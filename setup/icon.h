// SPDX-License-Identifier: GPL-2.0-or-later
// The setup's window icon: a quill drawn over a stylised "Q". The pixels are drawn at build time
// by tools/icongen, which makes the installed icon files from the same picture.
#pragma once

#include <cstdint>

inline constexpr int SETUP_ICON_W = 128;
inline constexpr int SETUP_ICON_H = 128;

// SETUP_ICON_W x SETUP_ICON_H pixels, rows of 512 bytes; each pixel is one 32-bit value with red
// in the most significant byte, then green, blue, and alpha in the least significant byte.
const uint32_t *SetupIconPixels();
