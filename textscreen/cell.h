// SPDX-License-Identifier: GPL-2.0-or-later
// A cell as the screen devices show it: the blink attribute resolved to the phase of the moment,
// which both the window and the terminal follow.
#pragma once

#include <SDL.h>

#include <cstdint>

// True in the quarter seconds in which blinking characters are hidden: a period of 500 ms.
inline bool TS_BlinkHidden() {
    return (SDL_GetTicks64() / 250) % 2 == 0;
}

// The cell as it is shown now: character in bits 0-7, foreground in 8-11, background in 12-14.
// A blinking cell in its hidden quarter second has the background's colour as foreground.
inline uint32_t TS_DrawnCell(const unsigned char *cell, bool blink_hidden) {
    uint32_t fg = cell[1] & 0x0fu;
    uint32_t bg = cell[1] >> 4;
    if (bg & 0x08u) {
        bg &= 0x07u;
        if (blink_hidden) {
            fg = bg;
        }
    }
    return cell[0] | fg << 8 | bg << 12;
}
