// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/ts_harness.h"

#include "tests/support/environment.h"

#include "textscreen/desktop.h"
#include "textscreen/draw.h"
#include "textscreen/input.h"
#include "textscreen/screen.h"
#include "textscreen/utf8.h"
#include "textscreen/window.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Drives the text-screen toolkit in tests and reads back what it drew. A guard opens the screen
// and puts the console, input mode and modifiers into a known state. The push functions build SDL
// events and queue them, and TsDispatchAll or TsGetAllEvents consumes them. Results come from the
// cell buffer as text, or as pixels through the present hook. The screen, the hook and the event
// queue are shared by the whole process, so the guard has to exist before events are pushed or
// cells read.
void ResetInputState() {
    TS_SetInputMode(TS_INPUT_NORMAL);
    TS_SetEventCallback(nullptr, nullptr);
    SDL_SetModState(KMOD_NONE);
}

// Zeroes the event first, so that fields not set here hold no stray values. The pressed or
// released state follows from `type`, which keeps the two consistent.
SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod) {
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    event.key.timestamp = SDL_GetTicks();
    event.key.windowID = SDL_GetWindowID(TS_GetScreenWindow());
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

// SDL copies the event into its queue, so a caller may change and push the same object again. A
// failed assertion returns from this function only; the caller carries on with the test marked as
// failed.
void Push(SDL_Event &event) {
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// Window pixel of the middle of cell (x, y), the inverse of the toolkit's mouse mapping.
void CellCentre(int x, int y, int *px, int *py) {
    // The screen is centred in the window, so half of the spare space comes first, and (2 * x + 1)
    // / 2 cells lead to a middle. With window and screen both 640 x 400, cell (0, 0) gives pixel
    // (4, 8) and cell (79, 24) gives (636, 392).
    int window_w = 0;
    int window_h = 0;
    int screen_w = 0;
    int screen_h = 0;
    SDL_GetWindowSize(TS_GetScreenWindow(), &window_w, &window_h);
    TS_GetScreenPixelSize(&screen_w, &screen_h);
    *px = (window_w - screen_w) / 2 + (2 * x + 1) * screen_w / (2 * TS_SCREEN_W);
    *py = (window_h - screen_h) / 2 + (2 * y + 1) * screen_h / (2 * TS_SCREEN_H);
}

// Present hook that copies the surface into the TsFrame given as user data. Rows are packed
// without padding, whatever the surface's pitch, which is what TsFrame::At relies on.
void ReadFrame(SDL_Surface *surface, void *user_data) {
    auto *frame = static_cast<TsFrame *>(user_data);
    frame->width = surface->w;
    frame->height = surface->h;
    frame->pixels.assign(static_cast<size_t>(frame->width) * frame->height, 0);
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                      surface->pitch, SDL_PIXELFORMAT_ARGB8888, frame->pixels.data(),
                      frame->width * 4);
}

} // namespace

TsScreenGuard::TsScreenGuard(const char *font) {
    // The same headless set-up as under CTest, for a test binary started by hand.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // The final 0 keeps a value that is already in the environment.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    if (font != nullptr) {
        setenv("TEXTSCREEN_FONT", font, 1);
    } else {
        unsetenv("TEXTSCREEN_FONT");
    }
    TsResetConsole();
    ok_ = TS_InitScreen() == 1;
    // The font choice counts for this start-up only and must not carry over to a later one.
    unsetenv("TEXTSCREEN_FONT");
    if (ok_) {
        ResetInputState();
        TsDrainEvents();
    }
}

TsScreenGuard::~TsScreenGuard() {
    // Goes first, because the hook's user data may belong to an object of the test that is already
    // gone.
    TS_SetPresentHook(nullptr, nullptr);
    TsResetConsole();
    if (ok_) {
        ResetInputState();
        TS_ShutdownScreen();
    }
}

void TsScreenTest::SetUp() {
    guard_ = std::make_unique<TsScreenGuard>();
    ASSERT_TRUE(guard_->ok()) << "the text screen did not open: " << SDL_GetError();
}

// Destroys the guard here, which shuts the screen down before the next test's SetUp opens it
// again.
void TsScreenTest::TearDown() {
    guard_.reset();
}

void TsResetConsole() {
    // Deeper than any drawing nests, so that a test that stopped early leaves no area behind.
    for (int i = 0; i < 256; ++i) {
        TS_PopClipArea();
    }
    TS_InitClipArea();
    TS_GotoXY(0, 0);
    TS_FGColor(TS_COLOR_GREY);
    TS_BGColor(TS_COLOR_BLACK, 0);
}

void TsCloseAllWindows() {
    while (TS_Window *window = TS_GetActiveWindow()) {
        TS_CloseWindow(window);
    }
}

void TsDispatchAll() {
    // With a null pointer SDL_PollEvent only tells whether an event is waiting and leaves it
    // queued for the dispatch.
    while (SDL_PollEvent(nullptr)) {
        TS_DispatchEvents();
    }
}

void TsDrainEvents() {
    // Pumping first brings pending system events into the queue, so that the flush removes them
    // too.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void TsPushKey(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod) {
    SDL_Event event = KeyEvent(SDL_KEYDOWN, scancode, sym, mod);
    Push(event);
}

void TsPushKeyUp(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod) {
    SDL_Event event = KeyEvent(SDL_KEYUP, scancode, sym, mod);
    Push(event);
}

void TsPushScancode(SDL_Scancode scancode) {
    TsPushKey(scancode, SDL_GetKeyFromScancode(scancode));
}

void TsPushText(const char *utf8) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_TEXTINPUT;
    event.text.timestamp = SDL_GetTicks();
    event.text.windowID = SDL_GetWindowID(TS_GetScreenWindow());
    // Strictly less, because the terminating zero has to fit in the event's fixed array as well.
    ASSERT_LT(std::strlen(utf8), sizeof(event.text.text));
    std::strcpy(event.text.text, utf8);
    Push(event);
}

void TsPushMouseButton(Uint8 button, int x, int y, bool release) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.timestamp = SDL_GetTicks();
    event.button.windowID = SDL_GetWindowID(TS_GetScreenWindow());
    event.button.button = button;
    event.button.state = SDL_PRESSED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    Push(event);
    if (release) {
        event.type = SDL_MOUSEBUTTONUP;
        event.button.state = SDL_RELEASED;
        Push(event);
    }
}

void TsClickCell(int cell_x, int cell_y, Uint8 button) {
    // The warp queues its motion event ahead of the press, so a reader meets the pointer move
    // first.
    TsWarpMouseToCell(cell_x, cell_y);
    int px = 0;
    int py = 0;
    CellCentre(cell_x, cell_y, &px, &py);
    TsPushMouseButton(button, px, py);
}

void TsPushMouseWheel(int x, int y) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEWHEEL;
    event.wheel.timestamp = SDL_GetTicks();
    event.wheel.windowID = SDL_GetWindowID(TS_GetScreenWindow());
    event.wheel.x = x;
    event.wheel.y = y;
    event.wheel.preciseX = static_cast<float>(x);
    event.wheel.preciseY = static_cast<float>(y);
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(event);
}

void TsPushQuit() {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_QUIT;
    event.quit.timestamp = SDL_GetTicks();
    Push(event);
}

// The thread sleeps until Stop sets `done_` or the limit passes. After the limit it repeats the
// quit request, since a single one could be consumed by an inner wait while an outer loop keeps
// running.
TsLoopWatchdog::TsLoopWatchdog(std::chrono::milliseconds limit) {
    thread_ = std::thread([this, limit] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (done_cv_.wait_for(lock, limit, [this] { return done_; })) {
            return;
        }
        fired_ = true;
        while (!done_) {
            // The lock is released while pushing, so that Stop can set `done_` meanwhile and does
            // not wait on SDL.
            lock.unlock();
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
            lock.lock();
            done_cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
        }
    });
}

// May be called more than once: the destructor calls it again after a test has, and the joinable
// check makes that second call harmless.
bool TsLoopWatchdog::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that the thread cannot miss the change between testing `done_`
        // and going to sleep.
        done_ = true;
    }
    done_cv_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    return fired_;
}

void TsSetShiftHeld(bool held) {
    // Replaces the whole modifier state, so other held modifiers are cleared as well.
    SDL_SetModState(held ? KMOD_LSHIFT : KMOD_NONE);
}

void TsWarpMouseToCell(int x, int y) {
    int px = 0;
    int py = 0;
    CellCentre(x, y, &px, &py);
    SDL_WarpMouseInWindow(TS_GetScreenWindow(), px, py);
}

std::vector<int> TsGetAllEvents() {
    std::vector<int> reports;
    for (int report = TS_GetEvent(); report != -1; report = TS_GetEvent()) {
        reports.push_back(report);
    }
    return reports;
}

std::string TsScreenRow(int y, int x, int w) {
    std::string row;
    for (int c = x; c < x + w; ++c) {
        const unsigned int code_point = TS_CodePage[TsCellChar(c, y)];
        // Four bytes hold the longest UTF-8 sequence; the end pointer gives the length, so no
        // terminator is needed.
        char utf8[4];
        char *end = TS_EncodeUTF8(utf8, code_point == 0 ? ' ' : code_point);
        row.append(utf8, end);
    }
    return row;
}

std::vector<std::string> TsScreenRows(int x, int y, int w, int h) {
    std::vector<std::string> rows;
    for (int r = y; r < y + h; ++r) {
        rows.push_back(TsScreenRow(r, x, w));
    }
    return rows;
}

std::string TsScreenText() {
    std::string text;
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        text += TsScreenRow(y);
        text += '\n';
    }
    return text;
}

// The update mode returns before any comparison, so a run with it set cannot fail on a difference.
void TsExpectGoldenScreen(const std::string &path) {
    const std::string actual = TsScreenText();
    const char *update = getenv("QV_UPDATE_GOLDEN");
    if (update != nullptr && strcmp(update, "1") == 0) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "no golden screen " << path << " (QV_UPDATE_GOLDEN=1 writes it); screen:\n"
                      << actual;
        return;
    }
    std::stringstream expected_stream;
    expected_stream << in.rdbuf();
    const std::string expected = expected_stream.str();
    if (actual == expected) {
        return;
    }
    // Side by side, a mark on every line that differs.
    std::istringstream a(actual);
    std::istringstream e(expected);
    std::string report = "screen differs from " + path + " (actual | expected):\n";
    std::string line_a;
    std::string line_e;
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        // A file with too few lines is shown with blank ones, so the rest of the screen still
        // appears in the report.
        if (!std::getline(a, line_a)) {
            line_a.clear();
        }
        if (!std::getline(e, line_e)) {
            line_e.clear();
        }
        report += (line_a == line_e ? "  " : "! ") + line_a + " | " + line_e + "\n";
    }
    ADD_FAILURE() << report;
}

int TsCellChar(int x, int y) {
    // Cells lie row by row, two bytes each, the character before the attribute. In 80 columns,
    // cell (3, 2) has its character at (2 * 80 + 3) * 2 = 326 and its attribute at 327.
    return TS_GetScreenData()[(y * TS_SCREEN_W + x) * 2];
}

int TsCellAttr(int x, int y) {
    return TS_GetScreenData()[(y * TS_SCREEN_W + x) * 2 + 1];
}

void TsFillScreen(int c, int attr) {
    unsigned char *cells = TS_GetScreenData();
    for (int i = 0; i < TS_SCREEN_W * TS_SCREEN_H; ++i) {
        cells[i * 2] = static_cast<unsigned char>(c);
        cells[i * 2 + 1] = static_cast<unsigned char>(attr);
    }
}

TsPresentCounter::TsPresentCounter() {
    TS_SetPresentHook(Hook, this);
}

TsPresentCounter::~TsPresentCounter() {
    TS_SetPresentHook(nullptr, nullptr);
}

// A static function because the hook is a plain function pointer; the constructor passes `this` as
// the user data that arrives here as `self`.
void TsPresentCounter::Hook(SDL_Surface *surface, void *self) {
    auto *counter = static_cast<TsPresentCounter *>(self);
    ++counter->count_;
    ReadFrame(surface, &counter->last_);
}

// Takes over the present hook for one update and leaves it cleared, since `frame` is local and
// must not be written to later. A TsPresentCounter has to be created after this call to count.
TsFrame TsRenderArea(int x, int y, int w, int h) {
    TsFrame frame;
    TS_SetPresentHook(ReadFrame, &frame);
    TS_UpdateScreenArea(x, y, w, h);
    TS_SetPresentHook(nullptr, nullptr);
    return frame;
}

TsFrame TsRender() {
    return TsRenderArea(0, 0, TS_SCREEN_W, TS_SCREEN_H);
}

uint32_t TsPaletteArgb(int color) {
    static constexpr uint32_t colors[16] = {
        0xff000000, 0xff0000a8, 0xff00a800, 0xff00a8a8, 0xffa80000, 0xffa800a8,
        0xffa85400, 0xffa8a8a8, 0xff545454, 0xff5454fe, 0xff54fe54, 0xff54fefe,
        0xfffe5454, 0xfffe54fe, 0xfffefe54, 0xfffefefe,
    };
    // The mask keeps the index within the table: 17 gives the same colour as 1.
    return colors[color & 15];
}
