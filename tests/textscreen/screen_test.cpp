// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/fonts.h"
#include "textscreen/screen.h"
#include "textscreen/utf8.h"

#include "tests/support/ts_harness.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

// One test asks for a window surface larger than any memory; that must fail as plain malloc
// fails, with a null, rather than end the run, under either sanitizer that owns the allocator.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char *__tsan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

std::string CodePageText(int first, int last) {
    std::string text;
    for (int c = first; c <= last; ++c) {
        char utf8[4];
        char *end = TS_EncodeUTF8(utf8, TS_CodePage[c]);
        text.append(utf8, end);
    }
    return text;
}

TEST(ScreenCodePageTest, ShowsCodePage437WithTheGraphicControlForms) {
    EXPECT_EQ(TS_CodePage[0], 0);
    EXPECT_EQ(CodePageText(1, 31), "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
    for (int c = 32; c <= 126; ++c) {
        EXPECT_EQ(TS_CodePage[c], c) << c;
    }
    EXPECT_EQ(TS_CodePage[127], 0x2302);
    EXPECT_EQ(CodePageText(128, 175), "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»");
    EXPECT_EQ(CodePageText(176, 223), "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀");
    EXPECT_EQ(CodePageText(224, 255), "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0");
}

TEST(ScreenCodePageTest, CodePointToCellFindsTheCellOrNone) {
    struct Case {
        unsigned int code_point;
        int expected;
    };
    const Case cases[] = {
        {0x2592, 177}, {0x41, 65},  {0x20ac, -1}, {0, 0},        {0x263a, 1},
        {0x2302, 127}, {0xab, 174}, {0xa0, 255},  {0x10000, -1}, {0x1f600, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TS_CodePointToCell(c.code_point), c.expected) << "U+" << std::hex << c.code_point;
    }
    // No two cells show the same character, so every cell is found again.
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(TS_CodePointToCell(TS_CodePage[c]), c) << c;
    }
}

struct FontCase {
    const char *env; // TEXTSCREEN_FONT, null for unset
    const char *font;
    int window_w;
    int window_h;
    bool highdpi_flag;
};

// Under the dummy driver the display is 1024 x 768, its DPI is unknown and the renderer output
// equals the window, so the automatic choice is "normal-highdpi", resolved to "normal".
TEST(ScreenFontTest, ChosenFromTheEnvironmentOrTheDisplay) {
    const FontCase cases[] = {
        {"large", "large", 1280, 800, false},  {"small", "small", 320, 200, false},
        {"normal", "normal", 640, 400, false}, {"normal-highdpi", "normal", 640, 400, true},
        {nullptr, "normal", 640, 400, true},   {"Small", "normal", 640, 400, true},
        {"huge", "normal", 640, 400, true},    {"", "normal", 640, 400, true},
    };
    for (const FontCase &c : cases) {
        SCOPED_TRACE(c.env == nullptr ? "(unset)" : c.env);
        TsScreenGuard guard(c.env);
        ASSERT_TRUE(guard.ok()) << SDL_GetError();
        ASSERT_NE(TS_GetScreenFont(), nullptr);
        EXPECT_STREQ(TS_GetScreenFont()->name, c.font);
        EXPECT_NE(TS_GetScreenFont()->data, nullptr);
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(TS_GetScreenWindow(), &w, &h);
        EXPECT_EQ(w, c.window_w);
        EXPECT_EQ(h, c.window_h);
        TS_GetScreenPixelSize(&w, &h);
        EXPECT_EQ(w, c.window_w);
        EXPECT_EQ(h, c.window_h);
        const bool highdpi =
            (SDL_GetWindowFlags(TS_GetScreenWindow()) & SDL_WINDOW_ALLOW_HIGHDPI) != 0;
        EXPECT_EQ(highdpi, c.highdpi_flag);
        // The picture is as large as the font makes it.
        const TsFrame frame = TsRender();
        EXPECT_EQ(frame.width, c.window_w);
        EXPECT_EQ(frame.height, c.window_h);
    }
}

TEST(ScreenTest, OpensWithAZeroedCellBufferAndClosesAgain) {
    {
        TsScreenGuard guard;
        ASSERT_TRUE(guard.ok());
        const unsigned char *cells = TS_GetScreenData();
        ASSERT_NE(cells, nullptr);
        std::memset(TS_GetScreenData(), 0x55, 4000);
    }
    EXPECT_EQ(TS_GetScreenData(), nullptr);
    EXPECT_EQ(TS_GetScreenWindow(), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

    TsScreenGuard again;
    ASSERT_TRUE(again.ok());
    const unsigned char *cells = TS_GetScreenData();
    for (int i = 0; i < 4000; ++i) {
        ASSERT_EQ(cells[i], 0) << "byte " << i;
    }
}

void PutCell(int x, int y, int c, int attr) {
    unsigned char *cell = TS_GetScreenData() + (y * TS_SCREEN_W + x) * 2;
    cell[0] = static_cast<unsigned char>(c);
    cell[1] = static_cast<unsigned char>(attr);
}

bool GlyphBit(const TS_Font *font, int c, unsigned int gx, unsigned int gy) {
    const unsigned int bit = static_cast<unsigned int>(c) * font->w * font->h + gy * font->w + gx;
    return (font->data[bit / 8] >> (bit % 8)) & 1;
}

// Checks that cell (x, y) of the picture, whose top left corner is at (left, top) of the frame,
// shows glyph `c` in colour `fg` on `bg`.
::testing::AssertionResult CellShows(const TsFrame &frame, int left, int top, int x, int y, int c,
                                     int fg, int bg) {
    const TS_Font *font = TS_GetScreenFont();
    for (unsigned int gy = 0; gy < font->h; ++gy) {
        for (unsigned int gx = 0; gx < font->w; ++gx) {
            const int px = left + x * static_cast<int>(font->w) + static_cast<int>(gx);
            const int py = top + y * static_cast<int>(font->h) + static_cast<int>(gy);
            const uint32_t expected = TsPaletteArgb(GlyphBit(font, c, gx, gy) ? fg : bg);
            if (frame.At(px, py) != expected) {
                return ::testing::AssertionFailure()
                       << "cell (" << x << ", " << y << ") glyph " << c << " pixel (" << gx << ", "
                       << gy << ") is " << std::hex << frame.At(px, py) << ", expected "
                       << expected;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

bool GlyphHasBits(const TS_Font *font, int c) {
    for (unsigned int gy = 0; gy < font->h; ++gy) {
        for (unsigned int gx = 0; gx < font->w; ++gx) {
            if (GlyphBit(font, c, gx, gy)) {
                return true;
            }
        }
    }
    return false;
}

TEST(ScreenRenderTest, DrawsEveryFontsGlyphsInThePaletteColours) {
    for (const char *font_name : {"small", "normal", "large"}) {
        SCOPED_TRACE(font_name);
        TsScreenGuard guard(font_name);
        ASSERT_TRUE(guard.ok());
        ASSERT_TRUE(GlyphHasBits(TS_GetScreenFont(), 'A'));
        // Every colour as foreground and as background, in the corners and the middle.
        for (int i = 0; i < 16; ++i) {
            PutCell(i, 0, 'A' + i, 0x70 | i);
            PutCell(79 - i, 24, 176 + i, (i & 7) << 4 | (15 - i));
        }
        PutCell(40, 12, 219, 0x4e);
        const TsFrame frame = TsRender();
        ASSERT_EQ(frame.pixels.size(), static_cast<size_t>(frame.width) * frame.height);
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(CellShows(frame, 0, 0, i, 0, 'A' + i, i, 7));
            EXPECT_TRUE(CellShows(frame, 0, 0, 79 - i, 24, 176 + i, 15 - i, i & 7));
        }
        EXPECT_TRUE(CellShows(frame, 0, 0, 40, 12, 219, 14, 4));
        EXPECT_TRUE(CellShows(frame, 0, 0, 1, 1, 0, 0, 0));
    }
}

class ScreenAreaTest : public TsScreenTest {};

TEST_F(ScreenAreaTest, RefreshesOnlyTheClampedRectangleButPresentsEveryTime) {
    TsRender();
    TsFillScreen('A', 0x1e);

    // Empty after clamping: nothing is refreshed, the old picture is still presented.
    for (const SDL_Rect &r : {SDL_Rect{90, 0, 5, 5}, SDL_Rect{10, 10, 0, 3}, SDL_Rect{-9, 0, 9, 9},
                              SDL_Rect{0, 30, 80, 25}}) {
        const TsFrame frame = TsRenderArea(r.x, r.y, r.w, r.h);
        ASSERT_EQ(frame.width, 640);
        EXPECT_TRUE(CellShows(frame, 0, 0, 0, 0, 0, 0, 0)) << r.x << "," << r.y;
        EXPECT_TRUE(CellShows(frame, 0, 0, 79, 24, 0, 0, 0)) << r.x << "," << r.y;
    }

    TsFrame frame = TsRenderArea(10, 5, 3, 2);
    for (int y = 4; y <= 7; ++y) {
        for (int x = 9; x <= 13; ++x) {
            const bool inside = x >= 10 && x < 13 && y >= 5 && y < 7;
            EXPECT_TRUE(inside ? CellShows(frame, 0, 0, x, y, 'A', 14, 1)
                               : CellShows(frame, 0, 0, x, y, 0, 0, 0));
        }
    }

    frame = TsRenderArea(-5, -5, 200, 200);
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        for (int x = 0; x < TS_SCREEN_W; ++x) {
            ASSERT_TRUE(CellShows(frame, 0, 0, x, y, 'A', 14, 1));
        }
    }
}

::testing::AssertionResult WholeScreenShows(const TsFrame &frame);

// Every pixel of the window: the picture's where it lies inside, black around it. A window
// smaller than the picture shows its middle.
::testing::AssertionResult WindowShowsCentredPicture(const TsFrame &frame, int window_w,
                                                     int window_h) {
    if (frame.width != window_w || frame.height != window_h) {
        return ::testing::AssertionFailure() << "frame " << frame.width << "x" << frame.height
                                             << ", window " << window_w << "x" << window_h;
    }
    const int left = (window_w - 640) / 2;
    const int top = (window_h - 400) / 2;
    const TS_Font *font = TS_GetScreenFont();
    const unsigned char *cells = TS_GetScreenData();
    for (int y = 0; y < window_h; ++y) {
        for (int x = 0; x < window_w; ++x) {
            const int px = x - left;
            const int py = y - top;
            uint32_t expected = TsPaletteArgb(0);
            if (px >= 0 && px < 640 && py >= 0 && py < 400) {
                const unsigned char *cell = cells + (py / font->h * TS_SCREEN_W + px / font->w) * 2;
                const bool set = GlyphBit(font, cell[0], px % font->w, py % font->h);
                expected = TsPaletteArgb(set ? cell[1] & 0x0f : cell[1] >> 4);
            }
            if (frame.At(x, y) != expected) {
                return ::testing::AssertionFailure()
                       << "window pixel (" << x << ", " << y << ") is " << std::hex
                       << frame.At(x, y) << ", expected " << expected;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Larger windows centre the picture with black around it, smaller ones crop it evenly; a change
// afterwards lands in the same place, and so does the picture after the window's size returns.
TEST_F(ScreenAreaTest, CentresThePictureInTheWindowWhateverItsSize) {
    struct Case {
        int w;
        int h;
    };
    for (const Case c :
         {Case{801, 603}, Case{640, 401}, Case{600, 380}, Case{1000, 300}, Case{640, 400}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        SDL_SetWindowSize(TS_GetScreenWindow(), c.w, c.h);
        TsDrainEvents();
        for (int i = 0; i < TS_SCREEN_W * TS_SCREEN_H; ++i) {
            PutCell(i % TS_SCREEN_W, i / TS_SCREEN_W, 32 + (i + c.w) % 200, (i * 7 + c.h) % 128);
        }
        TsPresentCounter presents;
        ASSERT_EQ(TS_RefreshScreen(), 1);
        EXPECT_TRUE(WindowShowsCentredPicture(presents.last(), c.w, c.h));
        PutCell(0, 0, 'X', 0x4e);
        PutCell(40, 12, 'Y', 0x1f);
        PutCell(79, 24, 'Z', 0x2c);
        ASSERT_EQ(TS_RefreshScreen(), 1);
        EXPECT_TRUE(WindowShowsCentredPicture(presents.last(), c.w, c.h));
    }
}

// Going fullscreen and back gives the window whatever sizes the driver gives it (under the
// dummy driver the display's, and it keeps that; SDL's Windows build may keep the window's):
// each time the whole picture is shown centred, without a cell having changed.
TEST_F(ScreenAreaTest, FullscreenAndBackShowThePictureCentred) {
    for (int i = 0; i < TS_SCREEN_W * TS_SCREEN_H; ++i) {
        PutCell(i % TS_SCREEN_W, i / TS_SCREEN_W, 32 + i % 150, (i * 3) % 128);
    }
    ASSERT_EQ(TS_RefreshScreen(), 1);
    for (const Uint32 flags : {Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP}, Uint32{0}}) {
        SCOPED_TRACE(flags == 0 ? "windowed" : "fullscreen");
        ASSERT_EQ(SDL_SetWindowFullscreen(TS_GetScreenWindow(), flags), 0) << SDL_GetError();
        TsDrainEvents();
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(TS_GetScreenWindow(), &w, &h);
        EXPECT_TRUE(WindowShowsCentredPicture(TsRender(), w, h));
    }
}

// When the window has no surface to draw into (here: a window too large for any memory to
// hold), nothing is presented and nothing counts as shown: once it has one again, the picture
// is the whole cell buffer, changes made meanwhile included.
TEST_F(ScreenAreaTest, CellsChangedWhileTheWindowHasNoSurfaceAreDrawnOnceItHasOne) {
    TsFillScreen('Q', 0x2e);
    TsPresentCounter presents;
    ASSERT_EQ(TS_RefreshScreen(), 1);

    SDL_SetWindowSize(TS_GetScreenWindow(), 200000, 200000);
    TsDrainEvents();
    presents.Reset();
    PutCell(3, 4, 'R', 0x1f);
    EXPECT_EQ(TS_RefreshScreen(), 0);
    PutCell(70, 20, 'S', 0x4e);
    EXPECT_EQ(TS_RefreshScreen(), 0);
    TS_UpdateScreen();
    EXPECT_EQ(presents.count(), 0);

    SDL_SetWindowSize(TS_GetScreenWindow(), 640, 400);
    TsDrainEvents();
    ASSERT_EQ(TS_RefreshScreen(), 1);
    EXPECT_TRUE(WholeScreenShows(presents.last()));
    EXPECT_TRUE(CellShows(presents.last(), 0, 0, 3, 4, 'R', 15, 1));
    EXPECT_EQ(TS_RefreshScreen(), 0);
}

// Renders while the blink phase (ticks / 250) is odd (`visible`) or even, retrying when the
// phase changed during the render.
TsFrame RenderInBlinkPhase(bool visible) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        while (((SDL_GetTicks64() / 250) % 2 == 1) != visible) {
            SDL_Delay(1);
        }
        const Uint64 before = SDL_GetTicks64() / 250;
        TsFrame frame = TsRender();
        if (SDL_GetTicks64() / 250 == before) {
            return frame;
        }
    }
    ADD_FAILURE() << "could not render within one blink phase";
    return {};
}

TEST_F(ScreenAreaTest, BlinkingTextShowsOnlyInOddQuarterSeconds) {
    ASSERT_TRUE(GlyphHasBits(TS_GetScreenFont(), 'B'));
    PutCell(5, 3, 'B', 0x9e);
    PutCell(6, 3, 'B', 0x1e);
    PutCell(7, 3, 'B', 0xf4); // blinking red on grey

    const TsFrame hidden = RenderInBlinkPhase(false);
    ASSERT_FALSE(hidden.pixels.empty());
    EXPECT_TRUE(CellShows(hidden, 0, 0, 5, 3, 'B', 1, 1));
    EXPECT_TRUE(CellShows(hidden, 0, 0, 6, 3, 'B', 14, 1));
    EXPECT_TRUE(CellShows(hidden, 0, 0, 7, 3, 'B', 7, 7));

    const TsFrame visible = RenderInBlinkPhase(true);
    ASSERT_FALSE(visible.pixels.empty());
    EXPECT_TRUE(CellShows(visible, 0, 0, 5, 3, 'B', 14, 1));
    EXPECT_TRUE(CellShows(visible, 0, 0, 6, 3, 'B', 14, 1));
    EXPECT_TRUE(CellShows(visible, 0, 0, 7, 3, 'B', 4, 7));

    EXPECT_EQ(TsCellAttr(5, 3), 0x9e);
}

::testing::AssertionResult WholeScreenShows(const TsFrame &frame) {
    const unsigned char *cells = TS_GetScreenData();
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        for (int x = 0; x < TS_SCREEN_W; ++x) {
            const unsigned char *cell = cells + (y * TS_SCREEN_W + x) * 2;
            ::testing::AssertionResult shows =
                CellShows(frame, 0, 0, x, y, cell[0], cell[1] & 0x0f, cell[1] >> 4);
            if (!shows) {
                return shows;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Whatever changed, and however the changes lie, the picture after a refresh is the whole cell
// buffer; a refresh with nothing changed presents nothing, an explicit update always presents.
TEST(ScreenRefreshTest, PresentsOnlyChangesAndTheyAddUpToTheWholePicture) {
    for (const char *font_name : {"small", "normal", "large"}) {
        SCOPED_TRACE(font_name);
        TsScreenGuard guard(font_name);
        ASSERT_TRUE(guard.ok());
        TsPresentCounter presents;
        EXPECT_EQ(TS_RefreshScreen(), 1) << "the first refresh presents";
        EXPECT_EQ(TS_RefreshScreen(), 0);
        EXPECT_EQ(presents.count(), 1);

        for (int i = 0; i < TS_SCREEN_W * TS_SCREEN_H; ++i) {
            PutCell(i % TS_SCREEN_W, i / TS_SCREEN_W, 32 + i % 200, (i * 7) % 128);
        }
        EXPECT_EQ(TS_RefreshScreen(), 1);
        EXPECT_TRUE(WholeScreenShows(presents.last()));

        // A lone cell, runs near enough to be joined and far enough apart to be separate, both
        // row ends, and cells that are written again unchanged.
        for (int x : {0, 3, 5, 6, 7, 20, 21, 40, 79}) {
            PutCell(x, 12, 'Z', 0x4e);
        }
        PutCell(79, 24, 219, 0x2f);
        PutCell(1, 1, TsCellChar(1, 1), TsCellAttr(1, 1));
        presents.Reset();
        EXPECT_EQ(TS_RefreshScreen(), 1);
        EXPECT_EQ(TS_RefreshScreen(), 0);
        EXPECT_EQ(presents.count(), 1);
        EXPECT_TRUE(WholeScreenShows(presents.last()));

        // Glyph and colours the same is no change; an update presents even so.
        PutCell(2, 2, TsCellChar(2, 2), TsCellAttr(2, 2));
        EXPECT_EQ(TS_RefreshScreen(), 0);
        TS_UpdateScreen();
        EXPECT_EQ(presents.count(), 2);
    }
}

// Events after which the window no longer shows the last picture present it again; the
// renderer losing its textures also draws every cell again.
TEST_F(ScreenAreaTest, WindowEventsPresentThePictureAgain) {
    struct Case {
        const char *name;
        Uint32 type;
        Uint8 window_event;
        int presents;
    };
    const Case cases[] = {
        {"exposed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED, 1},
        {"shown", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN, 1},
        {"resized", SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESIZED, 1},
        {"size changed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED, 1},
        {"maximized", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MAXIMIZED, 1},
        {"restored", SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, 1},
        {"display changed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_DISPLAY_CHANGED, 1},
        {"render targets reset", SDL_RENDER_TARGETS_RESET, 0, 1},
        {"render device reset", SDL_RENDER_DEVICE_RESET, 0, 1},
        {"moved", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MOVED, 0},
        {"focus gained", SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, 0},
        {"mouse entered", SDL_WINDOWEVENT, SDL_WINDOWEVENT_ENTER, 0},
    };
    TsFillScreen('Q', 0x2e);
    PutCell(10, 10, 'R', 0x1f);
    TsPresentCounter presents;
    TS_RefreshScreen();
    for (const Case &c : cases) {
        presents.Reset();
        SDL_Event event{};
        event.type = c.type;
        event.window.windowID = SDL_GetWindowID(TS_GetScreenWindow());
        event.window.event = c.window_event;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        TsDrainEvents();
        TS_RefreshScreen();
        TS_RefreshScreen();
        EXPECT_EQ(presents.count(), c.presents) << c.name;
        if (presents.count() > 0) {
            EXPECT_TRUE(WholeScreenShows(presents.last())) << c.name;
        }
    }
}

} // namespace
