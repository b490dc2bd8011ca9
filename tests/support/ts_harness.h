// SPDX-License-Identifier: GPL-2.0-or-later
// Test harness for the text-screen toolkit: a headless screen per test, injected SDL input, and
// read-back of the cell buffer and of rendered pixels.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Opens the text screen under the dummy video driver with software rendering and drops the
// window events queued at start-up; shuts the screen down again when it goes away. The console
// (cursor, colours, clip areas), the input mode, the event hook and the modifier state are reset
// on both ends so that tests do not leak state into each other. `font` sets TEXTSCREEN_FONT for
// the start-up; null removes it (the automatic choice: "normal", 640 x 400, under dummy).
class TsScreenGuard {
  public:
    explicit TsScreenGuard(const char *font = nullptr);
    ~TsScreenGuard();
    TsScreenGuard(const TsScreenGuard &) = delete;
    TsScreenGuard &operator=(const TsScreenGuard &) = delete;

    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

// Fixture for tests that need the screen open; fails the test when it cannot be opened.
class TsScreenTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    std::unique_ptr<TsScreenGuard> guard_;
};

// Resets the console to its start: cursor (0, 0), grey on black, only the base clip area.
void TsResetConsole();

// Empties the SDL event queue.
void TsDrainEvents();

// Closes every window on the desktop, topmost first.
void TsCloseAllWindows();

// Handles input until the SDL queue is empty; one dispatch stops at a pointer move into another
// cell, so a single TS_DispatchEvents may leave events behind.
void TsDispatchAll();

// Key press (SDL_KEYDOWN) and release with the given scancode, key symbol and modifier field.
// The modifier field does not change SDL's modifier state; see TsSetShiftHeld.
void TsPushKey(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE);
void TsPushKeyUp(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE);
// A press of the US-layout key for `scancode` (its symbol from SDL_GetKeyFromScancode).
void TsPushScancode(SDL_Scancode scancode);
// A text event (UTF-8, at most 31 bytes).
void TsPushText(const char *utf8);
// Mouse button press (and release when `release` is set) at window pixel (x, y).
void TsPushMouseButton(Uint8 button, int x = 0, int y = 0, bool release = false);
// Press of `button` (SDL_BUTTON_LEFT, ...) over the middle of cell (cell_x, cell_y); warps the
// pointer there first so that SDL's mouse state agrees.
void TsClickCell(int cell_x, int cell_y, Uint8 button = SDL_BUTTON_LEFT);
void TsPushMouseWheel(int x, int y);
void TsPushQuit();

// Guards a test that waits in the real main loop (or in a wait for input): should the wait not
// have ended by itself within `limit`, quit requests are pushed every 50 ms until Stop, so that
// the test fails instead of hanging.
class TsLoopWatchdog {
  public:
    explicit TsLoopWatchdog(std::chrono::milliseconds limit = std::chrono::seconds(10));
    ~TsLoopWatchdog() { Stop(); }
    TsLoopWatchdog(const TsLoopWatchdog &) = delete;
    TsLoopWatchdog &operator=(const TsLoopWatchdog &) = delete;

    // True once the limit has passed and quit requests are being pushed.
    bool fired() const { return fired_.load(); }
    // Stops the pushing; true when the watchdog had fired.
    bool Stop();

  private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::atomic<bool> fired_ = false;
    std::thread thread_;
};

// Sets or clears "Shift held" in SDL's modifier state (what TS_GetModifierState reads).
void TsSetShiftHeld(bool held);

// Moves the pointer over the middle of cell (x, y) of the screen; this updates SDL's mouse state
// and queues a mouse motion event (drain it or read it with TS_GetEvent).
void TsWarpMouseToCell(int x, int y);

// Every report TS_GetEvent gives until the queue is empty (the final -1 is not included).
std::vector<int> TsGetAllEvents();

// Row y of the cell buffer from column x, w cells, as UTF-8 through the code page; character 0
// (an untouched cell) reads as a space.
std::string TsScreenRow(int y, int x = 0, int w = 80);
// Rows y .. y + h - 1, each from column x and w cells wide.
std::vector<std::string> TsScreenRows(int x, int y, int w, int h);
// The whole 80 x 25 screen as 25 lines of UTF-8 text, each ended by a line feed.
std::string TsScreenText();
// Compares the screen with the golden file at `path` (TsScreenText's form) and, on a mismatch,
// fails with both screens side by side. With QV_UPDATE_GOLDEN=1 in the environment it writes
// the file instead: read a file made so line by line before committing it.
void TsExpectGoldenScreen(const std::string &path);

// The character code and the attribute byte of cell (x, y).
int TsCellChar(int x, int y);
int TsCellAttr(int x, int y);
// Fills every cell of the buffer with character `c` and attribute `attr`.
void TsFillScreen(int c, int attr);

// The window's surface read back as ARGB8888 right after the picture was drawn.
struct TsFrame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Counts the presents while it lives, through the present hook, and keeps the last picture.
class TsPresentCounter {
  public:
    TsPresentCounter();
    ~TsPresentCounter();
    TsPresentCounter(const TsPresentCounter &) = delete;
    TsPresentCounter &operator=(const TsPresentCounter &) = delete;

    // Presents since construction or the last Reset.
    int count() const { return count_; }
    void Reset() { count_ = 0; }
    const TsFrame &last() const { return last_; }

  private:
    static void Hook(SDL_Surface *surface, void *self);
    int count_ = 0;
    TsFrame last_;
};

// Renders the rectangle with TS_UpdateScreenArea and reads the whole output back.
TsFrame TsRenderArea(int x, int y, int w, int h);
TsFrame TsRender();

// The ARGB8888 value of palette colour `color` (0-15) as the screen shows it.
uint32_t TsPaletteArgb(int color);
