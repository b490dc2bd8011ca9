// SPDX-License-Identifier: GPL-2.0-or-later
// What reaches the screen, read back from a real X server of the test's own: the picture is
// drawn into the window's surface, and a refresh sends only the rectangles of changed cells.
// Here the server's copy of the window is painted black behind the program's back first, so
// after a refresh it shows exactly what was sent.
#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"
#include "tests/support/ts_harness.h"
#include "tests/support/xvfb_display.h"
#include "textscreen/screen.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The small font: 4 x 8 pixels a cell, a picture of 320 x 200.
constexpr int kCellW = 4;
constexpr int kCellH = 8;

void PutCell(int x, int y, int c, int attr) {
    unsigned char *cell = TS_GetScreenData() + (y * TS_SCREEN_W + x) * 2;
    cell[0] = static_cast<unsigned char>(c);
    cell[1] = static_cast<unsigned char>(attr);
}

class ScreenOnXTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!display_.ok()) {
            SKIP_OUTSIDE_CI() << "no X display of our own: " << display_.why();
        }
    }

    // Runs `body` in a child process with the text screen open on the X display. SDL's X11
    // driver keeps state of its own (and some the sanitizers take for leaks) that no test after
    // this one should inherit.
    void OnX(const std::function<void()> &body) {
        const ChildResult result = RunInChild([&] {
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("DISPLAY", display_.name().c_str(), 1);
            TsScreenGuard screen("small");
            ASSERT_TRUE(screen.ok()) << SDL_GetError();
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            ASSERT_TRUE(SDL_GetWindowWMInfo(TS_GetScreenWindow(), &info)) << SDL_GetError();
            ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
            window_ = info.info.x11.window;
            x_ = XOpenDisplay(display_.name().c_str());
            ASSERT_NE(x_, nullptr);
            body();
            XCloseDisplay(x_);
        });
        // A child that crashed, or that Xlib ended on a lost connection, passed no check.
        EXPECT_EQ(result.exit_status, 0) << result.err;
    }

    // Shows the whole picture and waits until the window has nothing more to present (its
    // first exposure, a new size), so that the next refresh sends changed cells alone.
    void SettleWholePicture() {
        TS_UpdateScreen();
        for (int quiet = 0, i = 0; quiet < 3 && i < 200; ++i) {
            SDL_Delay(10);
            TsDrainEvents();
            quiet = TS_RefreshScreen() == 0 ? quiet + 1 : 0;
        }
    }

    // Paints the server's copy of the window black, which the program does not know of.
    void BlackOnTheServer() {
        GC gc = XCreateGC(x_, window_, 0, nullptr);
        XSetForeground(x_, gc, BlackPixel(x_, DefaultScreen(x_)));
        XFillRectangle(x_, window_, gc, 0, 0, 10000, 10000);
        XFreeGC(x_, gc);
        XSync(x_, False);
    }

    // The window as the server shows it: inside `sent` as the window's surface holds it, black
    // everywhere else.
    ::testing::AssertionResult ServerShowsOnly(const std::vector<SDL_Rect> &sent) {
        SDL_Surface *surface = SDL_GetWindowSurface(TS_GetScreenWindow());
        if (surface == nullptr) {
            return ::testing::AssertionFailure() << "no window surface: " << SDL_GetError();
        }
        XImage *image = XGetImage(x_, window_, 0, 0, static_cast<unsigned>(surface->w),
                                  static_cast<unsigned>(surface->h), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return ::testing::AssertionFailure() << "the server gave no image of the window";
        }
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0) {
                mask >>= 1;
                ++shift;
            }
            return static_cast<int>((pixel >> shift) & mask);
        };
        int wrong = 0;
        std::ostringstream first;
        SDL_LockSurface(surface);
        for (int y = 0; y < surface->h; ++y) {
            for (int x = 0; x < surface->w; ++x) {
                bool inside = false;
                for (const SDL_Rect &rect : sent) {
                    inside |=
                        x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
                }
                Uint8 r = 0;
                Uint8 g = 0;
                Uint8 b = 0;
                if (inside) {
                    const auto *row = static_cast<const Uint8 *>(surface->pixels) +
                                      static_cast<ptrdiff_t>(y) * surface->pitch;
                    SDL_GetRGB(reinterpret_cast<const Uint32 *>(row)[x], surface->format, &r, &g,
                               &b);
                }
                const unsigned long shown = XGetPixel(image, x, y);
                if (channel(shown, image->red_mask) != r ||
                    channel(shown, image->green_mask) != g ||
                    channel(shown, image->blue_mask) != b) {
                    if (wrong++ == 0) {
                        first << "(" << x << ", " << y << ") shows " << std::hex << shown
                              << " where " << (inside ? "the picture" : "nothing")
                              << " was sent, which is " << int{r} << "/" << int{g} << "/" << int{b};
                    }
                }
            }
        }
        SDL_UnlockSurface(surface);
        XDestroyImage(image);
        if (wrong > 0) {
            return ::testing::AssertionFailure() << wrong << " pixels wrong, first " << first.str();
        }
        return ::testing::AssertionSuccess();
    }

    XvfbDisplay display_;
    Display *x_ = nullptr;
    Window window_ = 0;
};

void FillPicture() {
    for (int i = 0; i < TS_SCREEN_W * TS_SCREEN_H; ++i) {
        PutCell(i % TS_SCREEN_W, i / TS_SCREEN_W, 'A' + i % 26, 0x07 + (i % 7) * 0x10);
    }
}

// Two changed rows over the same columns with unchanged rows between them reach the screen
// each as itself: the rows between are not sent, and neither row is lost to the other.
TEST_F(ScreenOnXTest, TwoChangedRowsApartReachTheScreenAndNothingBetween) {
    OnX([this] {
        FillPicture();
        SettleWholePicture();
        BlackOnTheServer();
        for (int x = 10; x < 30; ++x) {
            PutCell(x, 5, 'Z', 0x4e);
            PutCell(x, 9, 219, 0x2c);
        }
        ASSERT_EQ(TS_RefreshScreen(), 1);
        EXPECT_TRUE(ServerShowsOnly({{10 * kCellW, 5 * kCellH, 20 * kCellW, kCellH},
                                     {10 * kCellW, 9 * kCellH, 20 * kCellW, kCellH}}));
    });
}

// In a window larger than the picture, which sits centred in it, a changed cell reaches the
// screen where the window shows that cell.
TEST_F(ScreenOnXTest, ChangedCellInALargerWindowReachesItsPlaceInTheWindow) {
    OnX([this] {
        constexpr int kWidth = 80 * kCellW + 2 * 40;
        constexpr int kHeight = 25 * kCellH + 2 * 30;
        SDL_SetWindowSize(TS_GetScreenWindow(), kWidth, kHeight);
        for (int i = 0; i < 500; ++i) {
            TsDrainEvents();
            const SDL_Surface *surface = SDL_GetWindowSurface(TS_GetScreenWindow());
            if (surface != nullptr && surface->w == kWidth && surface->h == kHeight) {
                break;
            }
            SDL_Delay(10);
        }
        const SDL_Surface *surface = SDL_GetWindowSurface(TS_GetScreenWindow());
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->w, kWidth);
        ASSERT_EQ(surface->h, kHeight);

        FillPicture();
        SettleWholePicture();
        ASSERT_TRUE(ServerShowsOnly({{0, 0, kWidth, kHeight}})) << "the picture before the change";
        BlackOnTheServer();
        PutCell(57, 13, 'Q', 0x1e);
        ASSERT_EQ(TS_RefreshScreen(), 1);
        EXPECT_TRUE(ServerShowsOnly({{40 + 57 * kCellW, 30 + 13 * kCellH, kCellW, kCellH}}));
    });
}

} // namespace
