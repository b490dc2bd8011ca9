// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing into the cell buffer: a DOS-style console (cursor, colours, output that wraps and
// scrolls), a stack of clip areas, code page and UTF-8 strings, and the boxes of the interface:
// window frames with title and shadow, separators and scroll bars. Nothing here touches pixels.
//
//   TS_GotoXY(2, 1);
//   TS_FGColor(TS_COLOR_YELLOW);
//   TS_BGColor(TS_COLOR_BLUE, 0);
//   TS_PushClipArea(2, 12, 1, 2);        // nothing beyond column 11 of row 1
//   TS_DrawUTF8String("Température");    // shows "Températur"
//   TS_PopClipArea();
#pragma once

struct TS_SavedColors {
    int bgcolor;
    int fgcolor;
};

void TS_GotoXY(int x, int y);
void TS_GetXY(int *x, int *y);

void TS_FGColor(int color);
// Colours 0-7; a nonzero `blinking` makes the text blink.
void TS_BGColor(int color, int blinking);
void TS_SaveColors(TS_SavedColors *save);
void TS_RestoreColors(const TS_SavedColors *save);

// Writes the cell character `c` (0-255) at the cursor and advances, wrapping and scrolling.
void TS_PutSymbol(int c);
// As TS_PutSymbol, except that 8 steps back (not past column 0) and 10 starts a new line.
void TS_PutChar(int c);
// Every byte through TS_PutChar, then a new line.
void TS_Puts(const char *s);

// Ensures the whole-screen base area exists.
void TS_InitClipArea();
// Pushes the intersection of [x1, x2) x [y1, y2) with the current area; it may be empty.
void TS_PushClipArea(int x1, int x2, int y1, int y2);
// Pops the current area, never the base one.
void TS_PopClipArea();

// Both draw on the cursor's row, clipped, without wrapping, and leave the cursor after the
// text's last cell whether or not anything was drawn.
void TS_DrawCodeString(const char *s);
void TS_DrawUTF8String(const char *s);

// Frame, title bar (when `title` is not null) and shadow of the window (x, y, w, h).
void TS_DrawWindowFrame(const char *title, int x, int y, int w, int h);
// Joins a divider line across row y to the frame lines at columns x and x + w - 1.
void TS_DrawSeparator(int x, int y, int w);
void TS_DrawShadow(int x, int y, int w, int h);
void TS_DrawHorizScrollbar(int x, int y, int w, int cursor, int range);
void TS_DrawVertScrollbar(int x, int y, int h, int cursor, int range);
