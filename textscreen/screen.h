// SPDX-License-Identifier: GPL-2.0-or-later
// The 80 x 25 colour text screen: the cell buffer every drawing operation writes, the font and
// palette that turn it into pixels in one SDL window, and the code page 437 character set (the
// UTF-8 codec the rest of the toolkit counts characters with is in utf8.h).
//
//   if (!TS_InitScreen()) return 1;
//   unsigned char *cells = TS_GetScreenData();
//   cells[(1 * TS_SCREEN_W + 2) * 2] = 'A';           // cell (2, 1): the character...
//   cells[(1 * TS_SCREEN_W + 2) * 2 + 1] = 0x1e;      // ...yellow on blue
//   TS_RefreshScreen();                               // presents what changed
//   TS_ShutdownScreen();
#pragma once

struct SDL_Window;
struct SDL_Surface;

inline constexpr int TS_SCREEN_W = 80;
inline constexpr int TS_SCREEN_H = 25;

enum {
    TS_COLOR_BLACK,
    TS_COLOR_BLUE,
    TS_COLOR_GREEN,
    TS_COLOR_CYAN,
    TS_COLOR_RED,
    TS_COLOR_MAGENTA,
    TS_COLOR_BROWN,
    TS_COLOR_GREY,
    TS_COLOR_DARK_GREY,
    TS_COLOR_BRIGHT_BLUE,
    TS_COLOR_BRIGHT_GREEN,
    TS_COLOR_BRIGHT_CYAN,
    TS_COLOR_BRIGHT_RED,
    TS_COLOR_BRIGHT_MAGENTA,
    TS_COLOR_YELLOW,
    TS_COLOR_BRIGHT_WHITE,
};

// A bitmap font; `data` is null only for the "normal-highdpi" placeholder, which the screen
// resolves to a real font once the window exists.
struct TS_Font {
    const char *name;
    const unsigned char *data;
    unsigned int w;
    unsigned int h;
};

// Opens the screen and the cell buffer (all cells zero: character 0, black on black), and
// returns 1, or 0 when there is none to open. The screen is the window, or the terminal the
// program was started from: with TEXTSCREEN_TERMINAL=1, or when no display can show a window
// (SDL falls back to its "offscreen" driver without SDL_VIDEODRIVER naming it, or no video
// driver starts) and standard input and output are a terminal. TEXTSCREEN_TERMINAL=0 keeps to
// the window. Builds without a terminal device (Windows) have the window alone.
int TS_InitScreen();
void TS_ShutdownScreen();

// 1 while the screen is the terminal.
int TS_ScreenInTerminal();

// Around a program the setup starts and waits for: a terminal is handed to the program (its
// normal screen, echo, line mode and cursor) and taken back afterwards, drawn anew; a window
// stays as it is, not redrawn meanwhile.
void TS_LeaveScreen();
void TS_ReturnToScreen();

// The 4000-byte cell buffer: cell (x, y) is the character byte at (y * 80 + x) * 2 followed by
// its attribute (foreground in bits 0-3, background in bits 4-6, blink in bit 7).
unsigned char *TS_GetScreenData();

// Renders the cells of the rectangle (clamped to the screen) and presents the whole picture.
void TS_UpdateScreenArea(int x, int y, int w, int h);
void TS_UpdateScreen();

// Brings the picture up to date with the whole cell buffer and presents it only when something
// changed since the last present: a cell, the blink phase of a blinking cell, or the window
// (exposed, resized, restored, moved to another display). Returns 1 when it presented. Only the
// glyphs of changed cells are drawn again, and only their rectangles are sent to the screen.
int TS_RefreshScreen();

// Null while the screen is the terminal.
SDL_Window *TS_GetScreenWindow();

// Called with the window's surface, holding the finished picture, just before each present;
// tests read the pixels from it. A null hook removes it.
using TS_PresentHook = void (*)(SDL_Surface *window_surface, void *user_data);
void TS_SetPresentHook(TS_PresentHook hook, void *user_data);

// The font in use while the screen is open (never the placeholder), null while it is closed.
const TS_Font *TS_GetScreenFont();

// The window's pixel size as it was created; the mouse mapping measures cells against it.
void TS_GetScreenPixelSize(int *width, int *height);

// The Unicode code point shown by each of the 256 cell characters (code page 437 with the
// graphic forms of the control positions; 0 shows 0).
extern const unsigned short TS_CodePage[256];

// The lowest cell character that shows `code_point`, or -1 when none does.
int TS_CodePointToCell(unsigned int code_point);
