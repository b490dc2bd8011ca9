#include "textscreen/draw.h"

#include "textscreen/screen.h"

#include <algorithm>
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

constexpr unsigned char vertical_line = 179;
constexpr unsigned char horizontal_line = 196;
constexpr unsigned char left_tee = 195;
constexpr unsigned char right_tee = 180;
constexpr unsigned char unknown_char = 168; // ¿
constexpr unsigned char shade = 177;
constexpr unsigned char solid_block = 219;
constexpr unsigned char arrow_up = 24;
constexpr unsigned char arrow_down = 25;
constexpr unsigned char arrow_right = 26;
constexpr unsigned char arrow_left = 27;

constexpr int shadow_attr = 0x08;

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

bool ColumnInClip(int x) {
    return x >= CurrentClip().x1 && x < CurrentClip().x2;
}

bool RowInClip(int y) {
    return y >= CurrentClip().y1 && y < CurrentClip().y2;
}

bool OnScreen(int x, int y) {
    return x >= 0 && x < TS_SCREEN_W && y >= 0 && y < TS_SCREEN_H;
}

unsigned char *CellAt(int x, int y) {
    return TS_GetScreenData() + (y * TS_SCREEN_W + x) * 2;
}

unsigned char CurrentAttr() {
    return static_cast<unsigned char>((console.bg * 16 + console.fg) & 0xff);
}

void NewLine() {
    console.x = 0;
    if (console.y + 1 <= TS_SCREEN_H - 1) {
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
void PutClipped(int x, int y, int c) {
    if (!ColumnInClip(x) || !RowInClip(y)) {
        return;
    }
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
    console.bg = blinking ? color + 8 : color;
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
    const int length = static_cast<int>(std::strlen(s));
    if (RowInClip(y0)) {
        for (int i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            // Backspace and line feed only move the cursor, which ends at the string's end
            // anyway; on the last row a line feed would scroll the screen.
            if (c != '\b' && c != '\n') {
                PutClipped(x0 + i, y0, c);
            }
        }
    }
    TS_GotoXY(x0 + length, y0);
}

void TS_DrawUTF8String(const char *s) {
    int x0;
    int y0;
    TS_GetXY(&x0, &y0);
    if (RowInClip(y0)) {
        const char *p = s;
        for (int i = 0; *p != '\0'; ++i) {
            const char *before = p;
            const unsigned int c = TS_DecodeUTF8(&p);
            if (p == before) {
                break;
            }
            if (c == '\b' || c == '\n') {
                continue; // as in a code string: nothing to draw
            }
            const int cell = TS_CodePointToCell(c);
            PutClipped(x0 + i, y0, cell >= 0 ? cell : unknown_char);
        }
    }
    TS_GotoXY(x0 + static_cast<int>(TS_UTF8Length(s)), y0);
}

void TS_DrawWindowFrame(const char *title, int x, int y, int w, int h) {
    TS_SavedColors colors;
    TS_SaveColors(&colors);
    TS_FGColor(TS_COLOR_BRIGHT_CYAN);

    for (int r = y; r < y + h; ++r) {
        int row = 1;
        if (r == y) {
            row = 0;
        } else if (title != nullptr && r == y + 2) {
            row = 2;
        } else if (r == y + h - 1) {
            row = 3;
        }
        for (int c = x; c < x + w; ++c) {
            const int column = c == x ? box_left : c == x + w - 1 ? box_right : box_middle;
            PutClipped(c, r, borders[row][column]);
        }
    }

    if (title != nullptr) {
        TS_BGColor(TS_COLOR_GREY, 0);
        TS_FGColor(TS_COLOR_BLUE);
        TS_GotoXY(x + 1, y + 1);
        TS_DrawUTF8String(std::string(static_cast<size_t>(std::max(w - 2, 0)), ' ').c_str());
        // A title wider than the frame is left out; the bar alone is drawn.
        const int title_length = static_cast<int>(TS_UTF8Length(title));
        if (title_length <= w) {
            TS_GotoXY(x + (w - title_length) / 2, y + 1);
            TS_DrawUTF8String(title);
        }
    }

    TS_DrawShadow(x + 2, y + h, w, 1);
    TS_DrawShadow(x + w, y + 1, 2, h);

    TS_RestoreColors(&colors);
}

void TS_DrawSeparator(int x, int y, int w) {
    if (!RowInClip(y) || TS_GetScreenData() == nullptr) {
        return;
    }
    TS_SavedColors colors;
    TS_SaveColors(&colors);
    TS_FGColor(TS_COLOR_BRIGHT_CYAN);
    for (int c = x; c < x + w; ++c) {
        if (!ColumnInClip(c)) {
            continue;
        }
        const unsigned char existing = CellAt(c, y)[0];
        int replacement = -1;
        if (c == x) {
            replacement = existing == vertical_line ? left_tee : -1;
        } else if (c == x + w - 1) {
            replacement = existing == vertical_line ? right_tee : -1;
        } else if (existing == ' ') {
            replacement = horizontal_line;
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
    for (int r = y; r < y + h; ++r) {
        for (int c = x; c < x + w; ++c) {
            if (ColumnInClip(c) && RowInClip(r)) {
                CellAt(c, r)[1] = shadow_attr;
            }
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

    PutClipped(x, y, arrow_left);
    long long thumb = x + 1;
    if (range > 0) {
        thumb += static_cast<long long>(w - 3) * cursor / range;
    }
    if (thumb >= x + w - 1) {
        thumb = x + w - 2;
    }
    for (int c = x + 1; c <= x + w - 2; ++c) {
        PutClipped(c, y, c == thumb ? solid_block : shade);
    }
    PutClipped(x + w - 1, y, arrow_right);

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

    PutClipped(x, y, arrow_up);
    if (h > 2) {
        long long thumb = y + 1;
        if (range > 0) {
            thumb += static_cast<long long>(h - 3) * cursor / range;
        }
        for (int r = y + 1; r <= y + h - 2; ++r) {
            PutClipped(x, r, r == thumb ? solid_block : shade);
        }
    }
    PutClipped(x, y + h - 1, arrow_down);

    TS_RestoreColors(&colors);
}
