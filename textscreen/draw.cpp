// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/draw.h"

#include "textscreen/glyphs.h"
#include "textscreen/screen.h"
#include "textscreen/utf8.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Code page 437 box characters by row (top, inside, divider, bottom) and column (left end,
// middle, column join, right end).
constexpr unsigned char borders[4][4] = {
    {218, 196, 194, 191},
    {179, 32, 179, 179},
    {195, 196, 197, 180},
    {192, 196, 193, 217},
};

constexpr int box_left = 0;
constexpr int box_middle = 1;
constexpr int box_right = 3;

struct Console {
    int x = 0;
    int y = 0;
    int fg = TS_COLOR_GREY;
    int bg = TS_COLOR_BLACK;
};

Console console;

// Left and right columns and top and bottom rows, each pair half-open.
struct TS_ClipArea {
    int x1, x2;
    int y1, y2;
};

// The bottom entry is the whole screen and is never popped.
std::vector<TS_ClipArea> clip_stack = {{0, TS_SCREEN_W, 0, TS_SCREEN_H}};

const TS_ClipArea &CurrentClip() {
    return clip_stack.back();
}

// Positions are computed in 64 bits: a caller may place anything anywhere, and a sum past the
// range of int must land off screen, not wrap around onto it.
bool ColumnInClip(long long x) {
    return x >= CurrentClip().x1 && x < CurrentClip().x2;
}

bool RowInClip(long long y) {
    return y >= CurrentClip().y1 && y < CurrentClip().y2;
}

int Clamped(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The part [from, to) of the columns or rows of the clip area [low, high).
struct Span {
    long long from, to;
};
Span Within(long long start, long long length, int low, int high) {
    return {std::max<long long>(start, low), std::min<long long>(start + length, high)};
}

bool OnScreen(int x, int y) {
    return x >= 0 && x < TS_SCREEN_W && y >= 0 && y < TS_SCREEN_H;
}

unsigned char *CellAt(int x, int y) {
    return TS_GetScreenData() + (y * TS_SCREEN_W + x) * 2;
}

// Kept to 8 bits; the arithmetic is unsigned, so colours out of range wrap instead of
// overflowing.
unsigned char CurrentAttr() {
    return static_cast<unsigned char>(
        (static_cast<unsigned int>(console.bg) * 16u + static_cast<unsigned int>(console.fg)) &
        0xffu);
}

void NewLine() {
    console.x = 0;
    if (console.y < TS_SCREEN_H - 1) {
        ++console.y;
        return;
    }
    console.y = TS_SCREEN_H - 1;
    unsigned char *cells = TS_GetScreenData();
    if (cells == nullptr) {
        return;
    }
    constexpr int row_bytes = TS_SCREEN_W * 2;
    std::memmove(cells, cells + row_bytes, row_bytes * (TS_SCREEN_H - 1));
    unsigned char *last = cells + row_bytes * (TS_SCREEN_H - 1);
    const unsigned char attr = CurrentAttr();
    for (int x = 0; x < TS_SCREEN_W; ++x) {
        last[x * 2] = ' ';
        last[x * 2 + 1] = attr;
    }
}

// One character at (x, y) with the current attribute, dropped when that cell is outside the clip
// area. The cursor ends after it as console output would leave it, but clipped drawing never
// scrolls: a frame or string that reaches the bottom-right cell leaves the rest of the screen
// where it is.
void PutClipped(long long column, long long row, int c) {
    if (!ColumnInClip(column) || !RowInClip(row)) {
        return;
    }
    // The clip area lies on the screen, so both fit an int from here on.
    const int x = static_cast<int>(column);
    const int y = static_cast<int>(row);
    if (OnScreen(x, y) && TS_GetScreenData() != nullptr) {
        unsigned char *cell = CellAt(x, y);
        cell[0] = static_cast<unsigned char>(c);
        cell[1] = CurrentAttr();
    }
    if (x + 1 == TS_SCREEN_W) {
        console.x = 0;
        console.y = y + 1 < TS_SCREEN_H ? y + 1 : y;
    } else {
        console.x = x + 1;
        console.y = y;
    }
}

} // namespace

void TS_GotoXY(int x, int y) {
    console.x = x;
    console.y = y;
}

void TS_GetXY(int *x, int *y) {
    *x = console.x;
    *y = console.y;
}

void TS_FGColor(int color) {
    console.fg = color;
}

void TS_BGColor(int color, int blinking) {
    console.bg = blinking ? Clamped(static_cast<long long>(color) + 8) : color;
}

void TS_SaveColors(TS_SavedColors *save) {
    save->bgcolor = console.bg;
    save->fgcolor = console.fg;
}

void TS_RestoreColors(const TS_SavedColors *save) {
    console.bg = save->bgcolor;
    console.fg = save->fgcolor;
}

void TS_PutSymbol(int c) {
    if (OnScreen(console.x, console.y) && TS_GetScreenData() != nullptr) {
        unsigned char *cell = CellAt(console.x, console.y);
        cell[0] = static_cast<unsigned char>(c);
        cell[1] = CurrentAttr();
    }
    if (console.x == INT_MAX) {
        return;
    }
    if (++console.x == TS_SCREEN_W) {
        NewLine();
    }
}

void TS_PutChar(int c) {
    switch (c) {
    case '\b':
        if (console.x > 0) {
            --console.x;
        }
        break;
    case '\n':
        NewLine();
        break;
    default:
        TS_PutSymbol(c);
        break;
    }
}

void TS_Puts(const char *s) {
    for (; *s != '\0'; ++s) {
        TS_PutChar(static_cast<unsigned char>(*s));
    }
    NewLine();
}

void TS_InitClipArea() {
    if (clip_stack.empty()) {
        clip_stack.push_back({0, TS_SCREEN_W, 0, TS_SCREEN_H});
    }
}

void TS_PushClipArea(int x1, int x2, int y1, int y2) {
    const TS_ClipArea &current = CurrentClip();
    const TS_ClipArea area = {std::max(x1, current.x1), std::min(x2, current.x2),
                              std::max(y1, current.y1), std::min(y2, current.y2)};
    clip_stack.push_back(area);
}

void TS_PopClipArea() {
    if (clip_stack.size() > 1) {
        clip_stack.pop_back();
    }
}

void TS_DrawCodeString(const char *s) {
    int x0;
    int y0;
    TS_GetXY(&x0, &y0);
    const long long length = static_cast<long long>(std::strlen(s));
    if (RowInClip(y0)) {
        const Span columns = Within(x0, length, CurrentClip().x1, CurrentClip().x2);
        for (long long x = columns.from; x < columns.to; ++x) {
            const unsigned char c = static_cast<unsigned char>(s[x - x0]);
            // Backspace and line feed only move the cursor, which ends at the string's end
            // anyway; on the last row a line feed would scroll the screen.
            if (c != '\b' && c != '\n') {
                PutClipped(x, y0, c);
            }
        }
    }
    TS_GotoXY(Clamped(x0 + length), y0);
}

void TS_DrawUTF8String(const char *s) {
    int x0;
    int y0;
    TS_GetXY(&x0, &y0);
    if (RowInClip(y0)) {
        const char *p = s;
        for (long long x = x0; *p != '\0' && x < CurrentClip().x2; ++x) {
            const char *before = p;
            const unsigned int c = TS_DecodeUTF8(&p);
            if (p == before) {
                break;
            }
            if (c == '\b' || c == '\n') {
                continue; // as in a code string: nothing to draw
            }
            const int cell = TS_CodePointToCell(c);
            PutClipped(x, y0, cell >= 0 ? cell : TS_GLYPH_UNKNOWN);
        }
    }
    TS_GotoXY(Clamped(x0 + static_cast<long long>(TS_UTF8Length(s))), y0);
}

void TS_DrawWindowFrame(const char *title, int x, int y, int w, int h) {
    TS_SavedColors colors;
    TS_SaveColors(&colors);
    TS_FGColor(TS_COLOR_BRIGHT_CYAN);

    const long long right = static_cast<long long>(x) + w - 1;
    const long long bottom = static_cast<long long>(y) + h - 1;
    const Span rows = Within(y, h, CurrentClip().y1, CurrentClip().y2);
    const Span columns = Within(x, w, CurrentClip().x1, CurrentClip().x2);
    for (long long r = rows.from; r < rows.to; ++r) {
        int row = 1;
        if (r == y) {
            row = 0;
        } else if (title != nullptr && r == static_cast<long long>(y) + 2) {
            row = 2;
        } else if (r == bottom) {
            row = 3;
        }
        for (long long c = columns.from; c < columns.to; ++c) {
            const int column = c == x ? box_left : c == right ? box_right : box_middle;
            PutClipped(c, r, borders[row][column]);
        }
    }

    if (title != nullptr) {
        TS_BGColor(TS_COLOR_GREY, 0);
        TS_FGColor(TS_COLOR_BLUE);
        // The bar is drawn only as far as the screen reaches.
        const Span bar = Within(static_cast<long long>(x) + 1,
                                std::max(static_cast<long long>(w) - 2, 0LL), 0, TS_SCREEN_W);
        TS_GotoXY(Clamped(bar.from), Clamped(static_cast<long long>(y) + 1));
        if (bar.to > bar.from) {
            TS_DrawUTF8String(std::string(static_cast<size_t>(bar.to - bar.from), ' ').c_str());
        }
        // A title wider than the frame is left out; the bar alone is drawn.
        const long long title_length = static_cast<long long>(TS_UTF8Length(title));
        if (title_length <= w) {
            TS_GotoXY(Clamped(x + (w - title_length) / 2), Clamped(static_cast<long long>(y) + 1));
            TS_DrawUTF8String(title);
        }
    }

    TS_DrawShadow(Clamped(static_cast<long long>(x) + 2), Clamped(static_cast<long long>(y) + h), w,
                  1);
    TS_DrawShadow(Clamped(static_cast<long long>(x) + w), Clamped(static_cast<long long>(y) + 1), 2,
                  h);

    TS_RestoreColors(&colors);
}

void TS_DrawSeparator(int x, int y, int w) {
    if (!RowInClip(y) || TS_GetScreenData() == nullptr) {
        return;
    }
    TS_SavedColors colors;
    TS_SaveColors(&colors);
    TS_FGColor(TS_COLOR_BRIGHT_CYAN);
    const Span columns = Within(x, w, CurrentClip().x1, CurrentClip().x2);
    for (long long c = columns.from; c < columns.to; ++c) {
        const unsigned char existing = CellAt(static_cast<int>(c), y)[0];
        int replacement = -1;
        if (c == x) {
            replacement = existing == TS_GLYPH_VERTICAL_LINE ? TS_GLYPH_LEFT_TEE : -1;
        } else if (c == static_cast<long long>(x) + w - 1) {
            replacement = existing == TS_GLYPH_VERTICAL_LINE ? TS_GLYPH_RIGHT_TEE : -1;
        } else if (existing == ' ') {
            replacement = TS_GLYPH_HORIZONTAL_LINE;
        }
        if (replacement >= 0) {
            PutClipped(c, y, replacement);
        }
    }
    TS_RestoreColors(&colors);
}

void TS_DrawShadow(int x, int y, int w, int h) {
    if (TS_GetScreenData() == nullptr) {
        return;
    }
    const Span rows = Within(y, h, CurrentClip().y1, CurrentClip().y2);
    const Span columns = Within(x, w, CurrentClip().x1, CurrentClip().x2);
    for (long long r = rows.from; r < rows.to; ++r) {
        for (long long c = columns.from; c < columns.to; ++c) {
            CellAt(static_cast<int>(c), static_cast<int>(r))[1] = TS_ATTR_SHADOW;
        }
    }
}

void TS_DrawHorizScrollbar(int x, int y, int w, int cursor, int range) {
    if (!RowInClip(y)) {
        return;
    }
    TS_SavedColors colors;
    TS_SaveColors(&colors);
    TS_FGColor(TS_COLOR_BLACK);
    TS_BGColor(TS_COLOR_GREY, 0);

    PutClipped(x, y, TS_GLYPH_ARROW_LEFT);
    const long long right = static_cast<long long>(x) + w - 1;
    long long thumb = static_cast<long long>(x) + 1;
    if (range > 0) {
        thumb += (static_cast<long long>(w) - 3) * cursor / range;
    }
    if (thumb >= right) {
        thumb = right - 1;
    }
    const Span columns = Within(static_cast<long long>(x) + 1, static_cast<long long>(w) - 2,
                                CurrentClip().x1, CurrentClip().x2);
    for (long long c = columns.from; c < columns.to; ++c) {
        PutClipped(c, y, c == thumb ? TS_GLYPH_SOLID_BLOCK : TS_GLYPH_SHADE);
    }
    PutClipped(right, y, TS_GLYPH_ARROW_RIGHT);

    TS_RestoreColors(&colors);
}

void TS_DrawVertScrollbar(int x, int y, int h, int cursor, int range) {
    if (!ColumnInClip(x)) {
        return;
    }
    TS_SavedColors colors;
    TS_SaveColors(&colors);
    TS_FGColor(TS_COLOR_BLACK);
    TS_BGColor(TS_COLOR_GREY, 0);

    PutClipped(x, y, TS_GLYPH_ARROW_UP);
    if (h > 2) {
        long long thumb = static_cast<long long>(y) + 1;
        if (range > 0) {
            thumb += (static_cast<long long>(h) - 3) * cursor / range;
        }
        const Span rows = Within(static_cast<long long>(y) + 1, static_cast<long long>(h) - 2,
                                 CurrentClip().y1, CurrentClip().y2);
        for (long long r = rows.from; r < rows.to; ++r) {
            PutClipped(x, r, r == thumb ? TS_GLYPH_SOLID_BLOCK : TS_GLYPH_SHADE);
        }
    }
    PutClipped(x, static_cast<long long>(y) + h - 1, TS_GLYPH_ARROW_DOWN);

    TS_RestoreColors(&colors);
}
