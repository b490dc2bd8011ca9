// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/screen.h"

#include "platform/platform.h"
#include "textscreen/cell.h"
#include "textscreen/desktop.h"
#include "textscreen/fonts.h"
#include "textscreen/terminal.h"

#include <SDL.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

const unsigned short TS_CodePage[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 0-7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, // 8-15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 16-23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, // 24-31
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 32-39
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, // 40-47
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 48-55
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, // 56-63
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 64-71
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, // 72-79
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 80-87
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, // 88-95
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 96-103
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, // 104-111
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 112-119
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, // 120-127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 128-135
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 136-143
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 144-151
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 152-159
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // 160-167
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // 168-175
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // 176-183
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // 184-191
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // 192-199
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // 200-207
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // 208-215
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // 216-223
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // 224-231
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // 232-239
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // 240-247
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // 248-255
};

namespace {

const TS_Font small_font = {"small", TS_FontSmallData, 4, 8};
const TS_Font normal_font = {"normal", TS_FontNormalData, 8, 16};
const TS_Font large_font = {"large", TS_FontLargeData, 16, 32};
// Chosen before the window exists; the window's pixel size then decides normal or large.
const TS_Font highdpi_font = {"normal-highdpi", nullptr, 8, 16};

// The order decides which record a TEXTSCREEN_FONT value names.
const TS_Font *const fonts[] = {&small_font, &normal_font, &large_font, &highdpi_font};

constexpr int screen_bytes = TS_SCREEN_W * TS_SCREEN_H * 2;

constexpr SDL_Color palette[16] = {
    {0x00, 0x00, 0x00, 0xff}, {0x00, 0x00, 0xa8, 0xff}, {0x00, 0xa8, 0x00, 0xff},
    {0x00, 0xa8, 0xa8, 0xff}, {0xa8, 0x00, 0x00, 0xff}, {0xa8, 0x00, 0xa8, 0xff},
    {0xa8, 0x54, 0x00, 0xff}, {0xa8, 0xa8, 0xa8, 0xff}, {0x54, 0x54, 0x54, 0xff},
    {0x54, 0x54, 0xfe, 0xff}, {0x54, 0xfe, 0x54, 0xff}, {0x54, 0xfe, 0xfe, 0xff},
    {0xfe, 0x54, 0x54, 0xff}, {0xfe, 0x54, 0xfe, 0xff}, {0xfe, 0xfe, 0x54, 0xff},
    {0xfe, 0xfe, 0xfe, 0xff},
};

struct WindowDeleter {
    void operator()(SDL_Window *window) const { SDL_DestroyWindow(window); }
};
struct SurfaceDeleter {
    void operator()(SDL_Surface *surface) const { SDL_FreeSurface(surface); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// What a cell last put into the picture: its character and the attribute as drawn, with the
// blink phase applied. `kStale` never matches a cell, so such a cell is drawn on its next chance.
constexpr uint32_t kStale = 0xffffffffu;

// Four and eight pixels as one value: GCC and Clang make these SIMD operations where the
// target has them.
using Pixels4 = uint32_t __attribute__((vector_size(16)));
using Pixels8 = uint32_t __attribute__((vector_size(32)));

// For each pair of colours, the patterns of pixels in the picture's pixel format that the
// glyph bits of a row make (least significant bit leftmost): a glyph row is written as one load
// and one store per eight pixels (four for the small font, whose rows are half a byte), whatever
// its bits. The patterns of a pair are made the first time the pair is drawn.
class ColorPatterns {
  public:
    void SetColors(const uint32_t *colors) {
        std::memcpy(colors_, colors, sizeof(colors_));
        for (auto &pair : bytes_) {
            pair.reset();
        }
        for (auto &pair : nibbles_) {
            pair.reset();
        }
    }
    // Indexed by a byte of glyph bits.
    const Pixels8 *Bytes(unsigned int pair) {
        if (bytes_[pair] == nullptr) {
            bytes_[pair] = std::make_unique<Pixels8[]>(256);
            Fill(pair, bytes_[pair].get(), 256);
        }
        return bytes_[pair].get();
    }
    // Indexed by four glyph bits.
    const Pixels4 *Nibbles(unsigned int pair) {
        if (nibbles_[pair] == nullptr) {
            nibbles_[pair] = std::make_unique<Pixels4[]>(16);
            Fill(pair, nibbles_[pair].get(), 16);
        }
        return nibbles_[pair].get();
    }

  private:
    template <typename Pixels>
    void Fill(unsigned int pair, Pixels *patterns, unsigned int count) {
        const uint32_t fg = colors_[pair & 0x0f];
        const uint32_t bg = colors_[pair >> 4 & 0x07];
        for (unsigned int bits = 0; bits < count; ++bits) {
            for (unsigned int i = 0; i < sizeof(Pixels) / 4; ++i) {
                patterns[bits][i] = (bits >> i & 1) != 0 ? fg : bg;
            }
        }
    }

    uint32_t colors_[16] = {};
    std::unique_ptr<Pixels8[]> bytes_[256];
    std::unique_ptr<Pixels4[]> nibbles_[256];
};

// Where glyphs are written: 32-bit pixels, `pitch` of them to a line, with the colour patterns
// of that memory's pixel format.
struct Canvas {
    uint32_t *pixels = nullptr;
    int pitch = 0;
    ColorPatterns *colors = nullptr;
};

// The picture is drawn straight into the window's own surface, centred there, and only the
// rectangles that changed are sent to the screen. Where that surface cannot take the glyphs
// directly (pixels other than 32 bits, or a window smaller than the picture) they are drawn into
// a picture of our own first and copied over, converted and clipped.
struct ScreenState {
    // The cells are shown in the terminal (terminal.cpp); nothing below but the cells is used.
    bool terminal = false;
    const TS_Font *font = nullptr;
    WindowPtr window;
    int picture_w = 0;
    int picture_h = 0;
    std::unique_ptr<unsigned char[]> cells;
    std::unique_ptr<uint32_t[]> shown;
    // The cell buffer as it was at the last refresh of the whole screen, whether it (and each
    // row) held a blinking cell and in which phase it was drawn; valid until a partial update or a
    // new surface comes between.
    std::unique_ptr<unsigned char[]> refreshed;
    bool refreshed_valid = false;
    bool refreshed_blink = false;
    bool refreshed_row_blink[TS_SCREEN_H] = {};
    bool refreshed_blink_hidden = false;

    // The window surface drawn into last, as it was then; SDL owns it.
    SDL_Surface *surface = nullptr;
    int surface_w = 0;
    int surface_h = 0;
    void *surface_pixels = nullptr;
    Uint32 surface_format = 0;
    // The picture's top left corner in the surface; negative when the window is smaller.
    int left = 0;
    int top = 0;
    uint32_t black = 0;
    std::unique_ptr<ColorPatterns> surface_colors = std::make_unique<ColorPatterns>();
    // The picture of our own, in RGB888, when the window surface cannot be drawn into directly.
    SurfacePtr own_picture;
    std::unique_ptr<ColorPatterns> own_colors = std::make_unique<ColorPatterns>();

    // The window may have a new surface (resized, maximised, restored, fullscreen, another
    // display): it is fetched again and the whole picture drawn into it.
    bool surface_stale = true;
    // The window showed something else than the picture (exposed, shown) or a present failed:
    // the next refresh sends the whole window.
    bool present_pending = false;
    std::vector<SDL_Rect> changed_rects;
    int window_w = 0;
    int window_h = 0;
    TS_PresentHook present_hook = nullptr;
    void *present_hook_data = nullptr;
};

// Never destroyed: the window goes in TS_ShutdownScreen, and a process that exits with it still
// open leaves it to the system, which closes it with the display connection. Destroying it at
// exit would talk to the display, and Xlib's own exit, when the display has gone away, comes
// with the window open: SDL would then wait for ever for a reply that cannot come.
ScreenState &screen = *new ScreenState;

const TS_Font *FontFromEnvironment() {
    std::optional<std::string> name = PL_GetEnv("TEXTSCREEN_FONT");
    if (!name) {
        return nullptr;
    }
    for (const TS_Font *font : fonts) {
        if (*name == font->name) {
            return font;
        }
    }
    return nullptr;
}

const TS_Font *FontForDisplay() {
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0) {
        return &highdpi_font;
    }
    if (mode.w < 640 || mode.h < 480) {
        return &small_font;
    }
    int dpi = 0;
    if (PL_ScreenDpi(&dpi) != 0) {
        return &highdpi_font;
    }
    return dpi >= 144 ? &large_font : &highdpi_font;
}

int ScreenEventWatch(void *, SDL_Event *event);

void ReleaseScreen() {
    SDL_DelEventWatch(ScreenEventWatch, nullptr);
    TS_PresentHook hook = screen.present_hook;
    void *hook_data = screen.present_hook_data;
    // Destroyed here because leaving the window to the video shutdown loses it, and the screen
    // is opened again after every test run of a game.
    screen = ScreenState{};
    screen.present_hook = hook;
    screen.present_hook_data = hook_data;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Writes the cells from x1 to x2 (exclusive) of one text row, whose top left pixel is `line`.
// W is the glyph width, H its height; `copy8` copies eight pixels. The orders are the fastest
// measured for each width: the 4- and 8-pixel fonts a cell at a time, top to bottom, the
// 16-pixel font a line of pixels at a time, as they lie in memory.
template <int W, int H, typename Copy8>
inline __attribute__((always_inline)) void
WriteCellsBody(uint32_t *line, int pitch, ColorPatterns &colors, const uint32_t *drawn, int x1,
               int x2, Copy8 copy8) {
    constexpr size_t kGlyphBytes = W * H / 8;
    const unsigned char *font = screen.font->data;
    const auto glyph_of = [font](uint32_t cell) { return font + (cell & 0xff) * kGlyphBytes; };
    const auto pair_of = [](uint32_t cell) { return (cell >> 8) & 0xff; };
    line += x1 * W;
    if constexpr (W == 4) {
        // A glyph row is half a byte. Two neighbours in the same colours are written together,
        // their rows making one byte of eight pixels.
        for (int x = x1; x < x2;) {
            const unsigned char *glyph = glyph_of(drawn[x]);
            const unsigned int pair = pair_of(drawn[x]);
            uint32_t *dest = line;
            if (x + 1 < x2 && pair_of(drawn[x + 1]) == pair) {
                const Pixels8 *patterns = colors.Bytes(pair);
                const unsigned char *next = glyph_of(drawn[x + 1]);
                for (int b = 0; b < H / 2; ++b, dest += 2 * pitch) {
                    const unsigned int left = glyph[b];
                    const unsigned int right = next[b];
                    copy8(dest, &patterns[(left & 0x0f) | (right & 0x0f) << 4]);
                    copy8(dest + pitch, &patterns[left >> 4 | (right & 0xf0)]);
                }
                x += 2;
                line += 8;
            } else {
                const Pixels4 *patterns = colors.Nibbles(pair);
                for (int b = 0; b < H / 2; ++b, dest += 2 * pitch) {
                    std::memcpy(dest, &patterns[glyph[b] & 0x0f], sizeof(Pixels4));
                    std::memcpy(dest + pitch, &patterns[glyph[b] >> 4], sizeof(Pixels4));
                }
                x += 1;
                line += 4;
            }
        }
    } else if constexpr (W == 8) {
        for (int x = x1; x < x2; ++x, line += W) {
            const unsigned char *glyph = glyph_of(drawn[x]);
            const Pixels8 *patterns = colors.Bytes(pair_of(drawn[x]));
            uint32_t *dest = line;
            for (int gy = 0; gy < H; ++gy, dest += pitch) {
                copy8(dest, &patterns[glyph[gy]]);
            }
        }
    } else {
        const int count = x2 - x1;
        const Pixels8 *patterns[TS_SCREEN_W];
        const unsigned char *glyphs[TS_SCREEN_W];
        for (int i = 0; i < count; ++i) {
            patterns[i] = colors.Bytes(pair_of(drawn[x1 + i]));
            glyphs[i] = glyph_of(drawn[x1 + i]);
        }
        for (int gy = 0; gy < H; ++gy, line += pitch) {
            uint32_t *dest = line;
            for (int i = 0; i < count; ++i, dest += W) {
                for (int b = 0; b < W / 8; ++b) {
                    copy8(dest + b * 8, &patterns[i][glyphs[i][gy * (W / 8) + b]]);
                }
            }
        }
    }
}

template <int W, int H>
void WriteCells(uint32_t *line, int pitch, ColorPatterns &colors, const uint32_t *drawn, int x1,
                int x2) {
    WriteCellsBody<W, H>(
        line, pitch, colors, drawn, x1, x2,
        [](uint32_t *dest, const Pixels8 *pixels) { std::memcpy(dest, pixels, sizeof(Pixels8)); });
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The same with 32-byte loads and stores, on processors that have them: a glyph row of eight
// pixels is then one store.
template <int W, int H>
__attribute__((target("avx2"))) void WriteCellsAvx2(uint32_t *line, int pitch,
                                                    ColorPatterns &colors, const uint32_t *drawn,
                                                    int x1, int x2) {
    // Spelled out: the compiler would split a 32-byte copy in two for processors of old.
    WriteCellsBody<W, H>(
        line, pitch, colors, drawn, x1, x2,
        [](uint32_t * dest, const Pixels8 *pixels) __attribute__((target("avx2"))) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dest),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pixels)));
        });
}

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

void WriteRun(const Canvas &canvas, int y, int x1, int x2, const uint32_t *drawn) {
    const int cell_h = static_cast<int>(screen.font->h);
    uint32_t *line = canvas.pixels + static_cast<ptrdiff_t>(y) * cell_h * canvas.pitch;
    ColorPatterns &colors = *canvas.colors;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (screen.font->w != 4 && HasAvx2()) {
        if (screen.font->w == 8) {
            WriteCellsAvx2<8, 16>(line, canvas.pitch, colors, drawn, x1, x2);
        } else {
            WriteCellsAvx2<16, 32>(line, canvas.pitch, colors, drawn, x1, x2);
        }
        return;
    }
#endif
    switch (screen.font->w) {
    case 4:
        WriteCells<4, 8>(line, canvas.pitch, colors, drawn, x1, x2);
        break;
    case 8:
        WriteCells<8, 16>(line, canvas.pitch, colors, drawn, x1, x2);
        break;
    default:
        WriteCells<16, 32>(line, canvas.pitch, colors, drawn, x1, x2);
        break;
    }
}

// A run of changed cells further than this from the previous run on its row is written on its
// own; nearer runs are joined, rewriting the unchanged cells between them, which costs less than
// starting another run.
constexpr int kJoinGap = 4;

// Adds the cells from x1 to x2 of row y to the rectangles to send, joining a row to the one
// above when they span the same columns.
void AddChangedRect(int y, int x1, int x2) {
    const int cell_w = static_cast<int>(screen.font->w);
    const int cell_h = static_cast<int>(screen.font->h);
    const SDL_Rect rect = {x1 * cell_w, y * cell_h, (x2 - x1) * cell_w, cell_h};
    if (!screen.changed_rects.empty()) {
        SDL_Rect &last = screen.changed_rects.back();
        if (last.x == rect.x && last.w == rect.w && last.y + last.h == rect.y) {
            last.h += rect.h;
            return;
        }
    }
    screen.changed_rects.push_back(rect);
}

// Brings the picture up to date with the cells of the rectangle (already clamped), adding what
// it drew to the rectangles to send; returns whether any cell had to be drawn. Cells count as
// shown only once they are written.
bool DrawChangedCells(const Canvas &canvas, int x1, int y1, int x2, int y2) {
    // One phase for the whole frame, so that all blinking cells agree.
    const bool blink_hidden = TS_BlinkHidden();
    const bool whole = x1 == 0 && y1 == 0 && x2 == TS_SCREEN_W && y2 == TS_SCREEN_H;
    // Most passes change nothing: the same bytes as at the last whole refresh, and no blinking
    // cell or the same blink phase, need no look at single cells.
    if (whole && screen.refreshed_valid &&
        (!screen.refreshed_blink || blink_hidden == screen.refreshed_blink_hidden) &&
        std::memcmp(screen.cells.get(), screen.refreshed.get(), screen_bytes) == 0) {
        return false;
    }
    bool changed = false;
    uint32_t drawn[TS_SCREEN_W];
    for (int y = y1; y < y2; ++y) {
        const unsigned char *cell = screen.cells.get() + (y * TS_SCREEN_W) * 2;
        const size_t row_bytes = TS_SCREEN_W * 2;
        // A row as it was at the last whole refresh, without blinking cells or in the same
        // phase, is as it was drawn: one comparison instead of a look at each cell.
        if (whole && screen.refreshed_valid &&
            (!screen.refreshed_row_blink[y] || blink_hidden == screen.refreshed_blink_hidden) &&
            std::memcmp(cell, screen.refreshed.get() + y * row_bytes, row_bytes) == 0) {
            continue;
        }
        uint32_t *shown = screen.shown.get() + y * TS_SCREEN_W;
        bool blink = false;
        int row_start = -1;
        int run_start = -1;
        int run_end = -1;
        for (int x = x1; x < x2; ++x) {
            blink |= (cell[x * 2 + 1] & 0x80) != 0;
            drawn[x] = TS_DrawnCell(cell + x * 2, blink_hidden);
            if (drawn[x] == shown[x]) {
                continue;
            }
            shown[x] = drawn[x];
            if (run_start >= 0 && x - run_end > kJoinGap) {
                WriteRun(canvas, y, run_start, run_end, drawn);
                run_start = -1;
            }
            if (run_start < 0) {
                run_start = x;
            }
            if (row_start < 0) {
                row_start = x;
            }
            run_end = x + 1;
        }
        if (whole) {
            screen.refreshed_row_blink[y] = blink;
        }
        if (run_start >= 0) {
            WriteRun(canvas, y, run_start, run_end, drawn);
            AddChangedRect(y, row_start, run_end);
            changed = true;
        }
    }
    screen.refreshed_valid = whole;
    if (whole) {
        std::memcpy(screen.refreshed.get(), screen.cells.get(), screen_bytes);
        screen.refreshed_blink =
            std::find(std::begin(screen.refreshed_row_blink), std::end(screen.refreshed_row_blink),
                      true) != std::end(screen.refreshed_row_blink);
        screen.refreshed_blink_hidden = blink_hidden;
    }
    return changed;
}

void MapColors(const SDL_PixelFormat *format, ColorPatterns *patterns) {
    uint32_t colors[16];
    for (int i = 0; i < 16; ++i) {
        colors[i] = SDL_MapRGB(format, palette[i].r, palette[i].g, palette[i].b);
    }
    patterns->SetColors(colors);
}

void ForgetShownCells() {
    for (int i = 0; i < TS_SCREEN_W * TS_SCREEN_H; ++i) {
        screen.shown[i] = kStale;
    }
    screen.refreshed_valid = false;
}

bool DrawsDirectly() {
    return screen.own_picture == nullptr;
}

// Takes the window's surface as it is now. A new one (or one that changed under the same
// pointer) is cleared to black around the picture and every cell drawn again; returns false
// when the window has no surface to draw into, leaving every cell to be drawn on a later pass.
bool TakeWindowSurface() {
    SDL_Surface *surface = SDL_GetWindowSurface(screen.window.get());
    if (surface == nullptr) {
        screen.surface = nullptr;
        screen.surface_stale = true;
        return false;
    }
    if (!screen.surface_stale && surface == screen.surface && surface->w == screen.surface_w &&
        surface->h == screen.surface_h && surface->pixels == screen.surface_pixels &&
        surface->format->format == screen.surface_format) {
        return true;
    }
    screen.surface = surface;
    screen.surface_w = surface->w;
    screen.surface_h = surface->h;
    screen.surface_pixels = surface->pixels;
    screen.surface_format = surface->format->format;
    screen.left = (surface->w - screen.picture_w) / 2;
    screen.top = (surface->h - screen.picture_h) / 2;
    MapColors(surface->format, screen.surface_colors.get());
    screen.black = SDL_MapRGB(surface->format, 0, 0, 0);
    const bool direct = surface->format->BytesPerPixel == 4 && screen.left >= 0 &&
                        screen.top >= 0 && !SDL_MUSTLOCK(surface);
    if (direct) {
        screen.own_picture.reset();
    } else if (screen.own_picture == nullptr) {
        screen.own_picture.reset(SDL_CreateRGBSurfaceWithFormat(
            0, screen.picture_w, screen.picture_h, 32, SDL_PIXELFORMAT_RGB888));
        if (screen.own_picture == nullptr) {
            screen.surface = nullptr;
            return false;
        }
        MapColors(screen.own_picture->format, screen.own_colors.get());
    }
    // Around a picture smaller than the window the window is black.
    SDL_FillRect(surface, nullptr, screen.black);
    ForgetShownCells();
    screen.surface_stale = false;
    screen.present_pending = true;
    return true;
}

Canvas PictureCanvas() {
    if (DrawsDirectly()) {
        auto *pixels = static_cast<unsigned char *>(screen.surface->pixels);
        const int pitch = screen.surface->pitch;
        pixels += static_cast<ptrdiff_t>(screen.top) * pitch + screen.left * 4;
        return {reinterpret_cast<uint32_t *>(pixels), pitch / 4, screen.surface_colors.get()};
    }
    return {static_cast<uint32_t *>(screen.own_picture->pixels), screen.own_picture->pitch / 4,
            screen.own_colors.get()};
}

// Draws the changed cells of the rectangle into the window's surface; false when there was
// none to draw into.
bool DrawPicture(int x1, int y1, int x2, int y2, bool *changed) {
    screen.changed_rects.clear();
    *changed = false;
    if (!TakeWindowSurface()) {
        return false;
    }
    *changed = DrawChangedCells(PictureCanvas(), x1, y1, x2, y2);
    if (!DrawsDirectly()) {
        for (const SDL_Rect &rect : screen.changed_rects) {
            SDL_Rect source = rect;
            SDL_Rect target = {rect.x + screen.left, rect.y + screen.top, rect.w, rect.h};
            SDL_BlitSurface(screen.own_picture.get(), &source, screen.surface, &target);
        }
    }
    return true;
}

// Sends the changed rectangles, or the whole window when it needs that, to the screen.
void Present(bool whole) {
    if (screen.present_hook != nullptr) {
        screen.present_hook(screen.surface, screen.present_hook_data);
    }
    int result;
    if (whole || screen.present_pending) {
        result = SDL_UpdateWindowSurface(screen.window.get());
    } else {
        // In window coordinates, and within the window where it is smaller than the picture.
        const SDL_Rect bounds = {0, 0, screen.surface_w, screen.surface_h};
        size_t kept = 0;
        for (const SDL_Rect &rect : screen.changed_rects) {
            const SDL_Rect moved = {rect.x + screen.left, rect.y + screen.top, rect.w, rect.h};
            if (SDL_IntersectRect(&moved, &bounds, &screen.changed_rects[kept])) {
                ++kept;
            }
        }
        result = kept == 0 ? 0
                           : SDL_UpdateWindowSurfaceRects(screen.window.get(),
                                                          screen.changed_rects.data(),
                                                          static_cast<int>(kept));
    }
    // What was not sent is sent whole next time.
    screen.present_pending = result != 0;
}

// Window events after which the window shows something other than the last picture, or has a
// new surface.
int ScreenEventWatch(void *, SDL_Event *event) {
    switch (event->type) {
    case SDL_WINDOWEVENT:
        switch (event->window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
            screen.present_pending = true;
            break;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            screen.surface_stale = true;
            break;
        default:
            break;
        }
        break;
    // Only seen where SDL presents the window surface through a renderer of its own
    // (SDL_FRAMEBUFFER_ACCELERATION=1): start afresh.
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        screen.surface_stale = true;
        break;
    default:
        break;
    }
    return 0;
}

bool ScreenOpen() {
    return screen.window != nullptr && screen.cells != nullptr;
}

// TEXTSCREEN_TERMINAL: "1" asks for the terminal, "0" for the window whatever comes; without it
// (or with any other value) the terminal is taken when no display can show the window.
enum class TerminalChoice { asked, refused, automatic };

TerminalChoice TerminalFromEnvironment() {
    const std::optional<std::string> value = PL_GetEnv("TEXTSCREEN_TERMINAL");
    if (value && *value == "1") {
        return TerminalChoice::asked;
    }
    if (value && *value == "0") {
        return TerminalChoice::refused;
    }
    return TerminalChoice::automatic;
}

// SDL fell back to its driver that shows nothing, without SDL_VIDEODRIVER asking for it: there
// is no display, and a window there would wait for input nobody can give.
bool ShowsNothing() {
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") != 0) {
        return false;
    }
    const std::optional<std::string> asked = PL_GetEnv("SDL_VIDEODRIVER");
    return !asked || asked->find("offscreen") == std::string::npos;
}

int OpenTerminal() {
#ifdef QV_TERMINAL_SCREEN
    if (TS_OpenTerminalScreen() == 0) {
        return 0;
    }
    screen.terminal = true;
    screen.cells = std::make_unique<unsigned char[]>(screen_bytes);
    return 1;
#else
    return 0;
#endif
}

} // namespace

int TS_InitScreen() {
    const TerminalChoice terminal = TerminalFromEnvironment();
    if (terminal == TerminalChoice::asked) {
        return OpenTerminal();
    }
    // The window's own surface is drawn into and sent to the screen as it is; SDL would
    // otherwise test for and present through OpenGL, which costs more and, without a GPU, runs
    // a rasteriser in threads of its own. SDL_FRAMEBUFFER_ACCELERATION in the environment still
    // decides where it is set.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const bool started = SDL_Init(SDL_INIT_VIDEO) >= 0;
    if (!started || ShowsNothing()) {
        if (started) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        return terminal == TerminalChoice::automatic ? OpenTerminal() : 0;
    }

    const TS_Font *font = FontFromEnvironment();
    if (font == nullptr) {
        font = FontForDisplay();
    }

    screen.window_w = TS_SCREEN_W * static_cast<int>(font->w);
    screen.window_h = TS_SCREEN_H * static_cast<int>(font->h);
    const Uint32 flags = font == &highdpi_font ? SDL_WINDOW_ALLOW_HIGHDPI : 0;
    screen.window.reset(SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                         screen.window_w, screen.window_h, flags));
    if (screen.window == nullptr) {
        ReleaseScreen();
        return 0;
    }

    // The picture goes into the window's pixels unscaled, so their number decides the font.
    SDL_Surface *surface = SDL_GetWindowSurface(screen.window.get());
    if (surface == nullptr) {
        ReleaseScreen();
        return 0;
    }
    if ((SDL_GetWindowFlags(screen.window.get()) & SDL_WINDOW_ALLOW_HIGHDPI) != 0 &&
        surface->w >= 1280 && surface->h >= 800) {
        font = &large_font;
    }
    if (font == &highdpi_font) {
        font = &normal_font;
    }
    screen.font = font;
    screen.picture_w = TS_SCREEN_W * static_cast<int>(font->w);
    screen.picture_h = TS_SCREEN_H * static_cast<int>(font->h);

    screen.cells = std::make_unique<unsigned char[]>(screen_bytes);
    screen.shown = std::make_unique<uint32_t[]>(TS_SCREEN_W * TS_SCREEN_H);
    screen.refreshed = std::make_unique<unsigned char[]>(screen_bytes);
    screen.changed_rects.reserve(TS_SCREEN_H * 2);
    screen.surface_stale = true;
    SDL_AddEventWatch(ScreenEventWatch, nullptr);
    return 1;
}

void TS_ShutdownScreen() {
#ifdef QV_TERMINAL_SCREEN
    if (screen.terminal) {
        TS_CloseTerminalScreen();
    }
#endif
    ReleaseScreen();
    TS_EndDesktopSession();
}

int TS_ScreenInTerminal() {
    return screen.terminal ? 1 : 0;
}

void TS_LeaveScreen() {
#ifdef QV_TERMINAL_SCREEN
    TS_LeaveTerminalScreen();
#endif
}

void TS_ReturnToScreen() {
#ifdef QV_TERMINAL_SCREEN
    TS_ReturnToTerminalScreen();
#endif
}

unsigned char *TS_GetScreenData() {
    return screen.cells.get();
}

void TS_UpdateScreenArea(int x, int y, int w, int h) {
#ifdef QV_TERMINAL_SCREEN
    // The terminal is sent what changed, wherever it is.
    if (screen.terminal) {
        TS_RefreshTerminalScreen();
        return;
    }
#endif
    if (!ScreenOpen()) {
        return;
    }
    const auto clamp = [](long long v, int hi) {
        return static_cast<int>(v < 0 ? 0 : v > hi ? hi : v);
    };
    const int x2 = clamp(static_cast<long long>(x) + w, TS_SCREEN_W);
    const int y2 = clamp(static_cast<long long>(y) + h, TS_SCREEN_H);
    const int x1 = clamp(x, TS_SCREEN_W);
    const int y1 = clamp(y, TS_SCREEN_H);
    bool changed = false;
    if (DrawPicture(x1, y1, x2, y2, &changed)) {
        Present(true);
    }
}

void TS_UpdateScreen() {
    TS_UpdateScreenArea(0, 0, TS_SCREEN_W, TS_SCREEN_H);
}

int TS_RefreshScreen() {
#ifdef QV_TERMINAL_SCREEN
    if (screen.terminal) {
        return TS_RefreshTerminalScreen();
    }
#endif
    if (!ScreenOpen()) {
        return 0;
    }
    bool changed = false;
    if (!DrawPicture(0, 0, TS_SCREEN_W, TS_SCREEN_H, &changed)) {
        return 0;
    }
    if (!changed && !screen.present_pending) {
        return 0;
    }
    Present(false);
    return 1;
}

SDL_Window *TS_GetScreenWindow() {
    return screen.window.get();
}

void TS_SetPresentHook(TS_PresentHook hook, void *user_data) {
    screen.present_hook = hook;
    screen.present_hook_data = user_data;
}

const TS_Font *TS_GetScreenFont() {
    return screen.font;
}

void TS_GetScreenPixelSize(int *width, int *height) {
    *width = screen.window_w;
    *height = screen.window_h;
}

int TS_CodePointToCell(unsigned int code_point) {
    // Printable ASCII shows as itself; everything else is looked up among the code points the
    // cells show, sorted, where each keeps the lowest cell that shows it. Text is drawn through
    // here character by character on every pass, so a search of all 256 cells would be felt.
    if (code_point >= 0x20 && code_point < 0x7f) {
        return static_cast<int>(code_point);
    }
    struct Entry {
        unsigned short code_point;
        unsigned char cell;
    };
    static const std::vector<Entry> sorted = [] {
        std::vector<Entry> entries;
        for (int c = 255; c >= 0; --c) {
            entries.push_back({TS_CodePage[c], static_cast<unsigned char>(c)});
        }
        // Stable, and filled from the highest cell down: among equal code points the lowest
        // cell comes last, and the loop below keeps the last.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            return a.code_point < b.code_point;
        });
        std::vector<Entry> unique;
        for (const Entry &e : entries) {
            if (!unique.empty() && unique.back().code_point == e.code_point) {
                unique.back() = e;
            } else {
                unique.push_back(e);
            }
        }
        return unique;
    }();
    const auto found =
        std::lower_bound(sorted.begin(), sorted.end(), code_point,
                         [](const Entry &e, unsigned int value) { return e.code_point < value; });
    if (found == sorted.end() || found->code_point != code_point) {
        return -1;
    }
    return found->cell;
}
