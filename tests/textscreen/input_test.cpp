// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/input.h"
#include "textscreen/keys.h"
#include "textscreen/screen.h"

#include "tests/support/ts_harness.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using InputTest = TsScreenTest;
using KeyNameTest = TsScreenTest;

// The physical key table, written out from the keyboard's point of view; everything else is 0.
const std::map<int, int> &RawKeyTable() {
    // The table is built once, on the first call, and every call returns the same map. Callers
    // depend on that: an iterator from one call's find may be compared with the end() of another
    // call.
    static const std::map<int, int> table = [] {
        std::map<int, int> t;
        // SDL numbers the letter scancodes consecutively from A to Z, so the offset carries over
        // to the characters: i = 16 pairs the Q position with 'q'.
        for (int i = 0; i < 26; ++i) {
            t[SDL_SCANCODE_A + i] = 'a' + i;
        }
        // Stops at 9 because SDL places the scancode of 0 after that of 9, while the character '0'
        // comes before '1'. The zero key therefore has its own entry below.
        for (int i = 0; i < 9; ++i) {
            t[SDL_SCANCODE_1 + i] = '1' + i;
        }
        // Covers F1 to F10 only, with KEY_F10 reached as KEY_F1 + 9. F11 and F12 do not continue
        // the run and are listed by name.
        for (int i = 0; i < 10; ++i) {
            t[SDL_SCANCODE_F1 + i] = KEY_F1 + i;
        }
        const std::pair<SDL_Scancode, int> named[] = {
            {SDL_SCANCODE_0, '0'},
            {SDL_SCANCODE_RETURN, KEY_ENTER},
            {SDL_SCANCODE_ESCAPE, KEY_ESC},
            {SDL_SCANCODE_BACKSPACE, KEY_BACKSP},
            {SDL_SCANCODE_TAB, KEY_TAB},
            {SDL_SCANCODE_SPACE, ' '},
            {SDL_SCANCODE_MINUS, '-'},
            {SDL_SCANCODE_EQUALS, '='},
            {SDL_SCANCODE_LEFTBRACKET, '['},
            {SDL_SCANCODE_RIGHTBRACKET, ']'},
            {SDL_SCANCODE_BACKSLASH, '\\'},
            {SDL_SCANCODE_SEMICOLON, ';'},
            {SDL_SCANCODE_APOSTROPHE, '\''},
            {SDL_SCANCODE_GRAVE, '`'},
            {SDL_SCANCODE_COMMA, ','},
            {SDL_SCANCODE_PERIOD, '.'},
            {SDL_SCANCODE_SLASH, '/'},
            {SDL_SCANCODE_CAPSLOCK, KEY_CAPS},
            {SDL_SCANCODE_F11, KEY_F11},
            {SDL_SCANCODE_F12, KEY_F12},
            {SDL_SCANCODE_PRINTSCREEN, KEY_PRTSC},
            {SDL_SCANCODE_SCROLLLOCK, KEY_SCRLCK},
            {SDL_SCANCODE_PAUSE, KEY_PAUSE},
            {SDL_SCANCODE_INSERT, KEY_INS},
            {SDL_SCANCODE_HOME, KEY_HOME},
            {SDL_SCANCODE_PAGEUP, KEY_PGUP},
            {SDL_SCANCODE_DELETE, KEY_DEL},
            {SDL_SCANCODE_END, KEY_END},
            {SDL_SCANCODE_PAGEDOWN, KEY_PGDN},
            {SDL_SCANCODE_RIGHT, KEY_RIGHT},
            {SDL_SCANCODE_LEFT, KEY_LEFT},
            {SDL_SCANCODE_DOWN, KEY_DOWN},
            {SDL_SCANCODE_UP, KEY_UP},
            {SDL_SCANCODE_NUMLOCKCLEAR, KEY_NUMLCK},
            {SDL_SCANCODE_KP_DIVIDE, '/'},
            {SDL_SCANCODE_KP_MULTIPLY, '*'},
            {SDL_SCANCODE_KP_MINUS, '-'},
            {SDL_SCANCODE_KP_PLUS, '+'},
            {SDL_SCANCODE_KP_ENTER, KEY_ENTER},
            {SDL_SCANCODE_KP_1, KEY_END},
            {SDL_SCANCODE_KP_2, KEY_DOWN},
            {SDL_SCANCODE_KP_3, KEY_PGDN},
            {SDL_SCANCODE_KP_4, KEY_LEFT},
            {SDL_SCANCODE_KP_5, '5'},
            {SDL_SCANCODE_KP_6, KEY_RIGHT},
            {SDL_SCANCODE_KP_7, KEY_HOME},
            {SDL_SCANCODE_KP_8, KEY_UP},
            {SDL_SCANCODE_KP_9, KEY_PGUP},
            {SDL_SCANCODE_KP_EQUALS, '='},
            {SDL_SCANCODE_LCTRL, KEY_CTRL},
            {SDL_SCANCODE_RCTRL, KEY_CTRL},
            {SDL_SCANCODE_LSHIFT, KEY_SHIFT},
            {SDL_SCANCODE_RSHIFT, KEY_SHIFT},
            {SDL_SCANCODE_LALT, KEY_ALT},
            {SDL_SCANCODE_RALT, KEY_ALT},
        };
        // Scancodes must be distinct here, since a later entry would silently replace an earlier
        // one. Key values may repeat, as with the two Ctrl keys or the keypad's Enter.
        for (const auto &[scancode, key] : named) {
            t[scancode] = key;
        }
        return t;
    }();
    return table;
}

// Goes through the whole scancode range, not just the mapped keys, so a key that gains or loses a
// raw mapping fails here until RawKeyTable is updated too.
TEST_F(InputTest, RawModeReportsThePhysicalKeyOfEveryScancode) {
    TS_SetInputMode(TS_INPUT_RAW);
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        // A layout symbol that no translation produces, to show that raw mode ignores it.
        TsPushKey(static_cast<SDL_Scancode>(scancode), SDLK_F24);
        const auto found = RawKeyTable().find(scancode);
        // An unmapped key is still expected to produce a report, with the value 0. That differs
        // from -1, which means that no event is left.
        const int expected = found == RawKeyTable().end() ? 0 : found->second;
        EXPECT_EQ(TS_GetEvent(), expected) << "scancode " << scancode;
        // One press must give exactly one report. This is an assertion that ends the test because
        // a leftover report would be read as the answer for the next scancode and make every later
        // comparison misleading.
        ASSERT_EQ(TS_GetEvent(), -1) << "scancode " << scancode;
    }
}

// Position and layout symbol are separate so that a case can make them disagree. With the A
// position and the symbol q, normal mode reports 'q' and raw mode reports 'a'.
struct KeyCase {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    Uint16 mod;
    int normal; // the report in each mode; -1 when the press is skipped
    int raw;
    int text;
};

TEST_F(InputTest, KeyPressesByMode) {
    const KeyCase cases[] = {
        {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 'a', 'a', -1},
        {SDL_SCANCODE_A, SDLK_q, KMOD_NONE, 'q', 'a', -1}, // AZERTY: Q on the A position
        {SDL_SCANCODE_SEMICOLON, SDLK_m, KMOD_NONE, 'm', ';', -1},
        {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, KEY_UP, KEY_UP, -1},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, KEY_LEFT, KEY_LEFT, -1},
        {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, KEY_F1, KEY_F1, -1},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, KEY_CTRL, KEY_CTRL, -1},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, KEY_BACKSP, KEY_BACKSP, KEY_BACKSP},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, KEY_ENTER, KEY_ENTER, KEY_ENTER},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, KEY_ESC, KEY_ESC, KEY_ESC},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, KEY_ENTER, KEY_ENTER, -1},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, KMOD_NONE, SDLK_KP_DIVIDE, '/', -1},
        {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, KMOD_NONE, SDLK_KP_MULTIPLY, '*', -1},
        {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KMOD_NONE, SDLK_KP_MINUS, '-', -1},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NONE, SDLK_KP_PLUS, '+', -1},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NONE, SDLK_KP_5, '5', -1},
        {SDL_SCANCODE_KP_EQUALS, SDLK_KP_EQUALS, KMOD_NONE, SDLK_KP_EQUALS, '=', -1},
        {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, KEY_UP, KEY_UP, -1},
        {SDL_SCANCODE_NONUSHASH, SDLK_HASH, KMOD_NONE, 0, 0, -1},
        {SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_NONE, 0, 0, -1},
    };
    for (const int mode : {TS_INPUT_NORMAL, TS_INPUT_RAW, TS_INPUT_TEXT}) {
        TS_SetInputMode(mode);
        for (const KeyCase &c : cases) {
            TsPushKey(c.scancode, c.sym, c.mod);
            // The release is queued as well, while at most one report is expected below, so a key
            // release that produced a report of its own would fail every case.
            TsPushKeyUp(c.scancode, c.sym, c.mod);
            const int expected = mode == TS_INPUT_NORMAL ? c.normal
                                 : mode == TS_INPUT_RAW  ? c.raw
                                                         : c.text;
            std::vector<int> want;
            // Zero counts as a report and only -1 means silence. The LGUI case thus wants {0} in
            // normal and raw mode but an empty list in text mode.
            if (expected >= 0) {
                want.push_back(expected);
            }
            EXPECT_EQ(TsGetAllEvents(), want) << "mode " << mode << " scancode " << c.scancode;
        }
    }
}

TEST_F(InputTest, TextEventsDeliverTheFirstCharacterOnlyInTextMode) {
    struct Case {
        const char *text;
        int expected;
    };
    // For the two accented or symbol cases the expected value is the code point plus 384: U+00E9
    // is 233, giving 617, and U+20AC is 8364, giving 8748. Code 127 is still reported unshifted.
    const Case cases[] = {
        {"A", 'A'},
        {"\xc3\xa9", 617},      // é
        {"\xe2\x82\xac", 8748}, // €
        {"word", 'w'},          // an input method committing several characters
        {"\xf0\x9f\x98\x80", 0x1f600 + KEY_UNICODE_OFFSET},
        {"\x7f", 127},
    };
    TS_SetInputMode(TS_INPUT_TEXT);
    for (const Case &c : cases) {
        TsPushText(c.text);
        // Comparing the whole list also checks the count: "word" must yield 'w' alone, with no
        // reports for the remaining three letters.
        EXPECT_EQ(TsGetAllEvents(), std::vector<int>{c.expected}) << c.text;
    }

    // Shift+A while typing: the key press is skipped, the typed capital comes as text.
    TsPushKey(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT);
    TsPushText("A");
    EXPECT_EQ(TsGetAllEvents(), std::vector<int>{'A'});

    // Outside text mode the event must leave no trace at all, not even a report of 0.
    for (const int mode : {TS_INPUT_NORMAL, TS_INPUT_RAW}) {
        TS_SetInputMode(mode);
        TsPushText("\xc3\xa9");
        EXPECT_EQ(TsGetAllEvents(), std::vector<int>{}) << "mode " << mode;
    }
}

TEST_F(InputTest, TextModeSwitchesPlatformTextInput) {
    // Normal mode is set explicitly so that the first check does not depend on the mode the
    // fixture starts in.
    TS_SetInputMode(TS_INPUT_NORMAL);
    EXPECT_FALSE(SDL_IsTextInputActive());
    TS_SetInputMode(TS_INPUT_TEXT);
    EXPECT_TRUE(SDL_IsTextInputActive());
    // Selecting text mode a second time must not toggle platform text input off.
    TS_SetInputMode(TS_INPUT_TEXT);
    EXPECT_TRUE(SDL_IsTextInputActive());
    TS_SetInputMode(TS_INPUT_RAW);
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(InputTest, MouseButtonsWheelAndQuit) {
    struct Case {
        Uint8 button;
        int expected; // -1: skipped
    };
    // Reported buttons run from 1 to 15, and from 4 on the value is the button number plus 255: 4
    // gives 259 and 15 gives 270. Button 0 and those from 16 up are skipped, so they cannot run
    // into other key values.
    const Case cases[] = {
        {SDL_BUTTON_LEFT, KEY_MOUSE_LEFT},
        {SDL_BUTTON_MIDDLE, KEY_MOUSE_MIDDLE},
        {SDL_BUTTON_RIGHT, KEY_MOUSE_RIGHT},
        {4, 259},
        {5, 260},
        {15, 270},
        {16, -1},
        {255, -1},
        {0, -1},
    };
    for (const Case &c : cases) {
        TsPushMouseButton(c.button, 10, 10, true);
        std::vector<int> want;
        if (c.expected >= 0) {
            want.push_back(c.expected);
        }
        // The braces convert the Uint8 to int; streamed as it is, it would print as a character
        // instead of a number.
        EXPECT_EQ(TsGetAllEvents(), want) << "button " << int{c.button};
    }

    // One report is expected per wheel event, whatever its distance, so a movement of 3 gives a
    // single KEY_WHEEL_UP. A vertical amount of 0 is reported as down, which is why both sideways
    // events appear as KEY_WHEEL_DOWN. The quit request arrives last, as KEY_ESC.
    TsPushMouseWheel(0, 1);
    TsPushMouseWheel(0, 3);
    TsPushMouseWheel(0, -1);
    TsPushMouseWheel(2, 0); // purely sideways
    TsPushMouseWheel(-2, 0);
    TsPushQuit();
    EXPECT_EQ(TsGetAllEvents(), (std::vector<int>{KEY_WHEEL_UP, KEY_WHEEL_UP, KEY_WHEEL_DOWN,
                                                  KEY_WHEEL_DOWN, KEY_WHEEL_DOWN, KEY_ESC}));
}

TEST_F(InputTest, PointerReportsOnlyWhenItEntersAnotherCell) {
    // Puts the pointer in a known cell and discards the resulting reports, so that the first move
    // below is certain to enter a different cell.
    TsWarpMouseToCell(3, 3);
    TsGetAllEvents();

    // Cells are 8 by 16 pixels, so this is the top left pixel of cell (10, 5). The next move goes
    // to that cell's last pixel, (87, 95), and the one after to x = 88, the first pixel of column
    // 11.
    SDL_WarpMouseInWindow(TS_GetScreenWindow(), 10 * 8, 5 * 16);
    EXPECT_EQ(TsGetAllEvents(), std::vector<int>{0});
    SDL_WarpMouseInWindow(TS_GetScreenWindow(), 10 * 8 + 7, 5 * 16 + 15); // same cell
    EXPECT_EQ(TsGetAllEvents(), std::vector<int>{});
    SDL_WarpMouseInWindow(TS_GetScreenWindow(), 11 * 8, 5 * 16 + 15);
    EXPECT_EQ(TsGetAllEvents(), std::vector<int>{0});
    // Two moves before the queue is read: the position is read when the reports are made.
    TsWarpMouseToCell(12, 5);
    // When the first move is translated the pointer is already in cell (13, 5), which gives one
    // report. The second move then finds the cell unchanged and gives none.
    TsWarpMouseToCell(13, 5);
    EXPECT_EQ(TsGetAllEvents(), std::vector<int>{0});
}

// Pairs a pointer position in window pixels with the text cell expected for it.
struct PointerCase {
    int px, py;
    int cell_x, cell_y;
};

void ExpectPointerCells(const std::vector<PointerCase> &cases) {
    for (const PointerCase &c : cases) {
        SDL_WarpMouseInWindow(TS_GetScreenWindow(), c.px, c.py);
        // The warp only takes effect for the text screen once its events are processed, so the
        // queue is emptied before the position is read.
        TsDrainEvents();
        // No case expects -1, so an output that TS_GetMousePosition leaves unwritten cannot pass
        // by accident.
        int x = -1;
        int y = -1;
        TS_GetMousePosition(&x, &y);
        EXPECT_EQ(x, c.cell_x) << "pixel " << c.px << "," << c.py;
        EXPECT_EQ(y, c.cell_y) << "pixel " << c.px << "," << c.py;
    }
}

TEST_F(InputTest, PointerPixelsMapToCells) {
    // In a window without borders the cell is the pixel divided by 8 across and 16 down, rounded
    // down: (327, 199) gives 40 and 12. The last pixel, (639, 399), gives the last cell, (79, 24).
    ExpectPointerCells({
        {0, 0, 0, 0},
        {7, 15, 0, 0},
        {8, 16, 1, 1},
        {327, 199, 40, 12},
        {639, 399, 79, 24},
    });
}

TEST_F(InputTest, PointerOverTheBorderOfALargerWindowMapsToTheNearestEdgeCell) {
    SDL_SetWindowSize(TS_GetScreenWindow(), 800, 600);
    TsDrainEvents();
    // The 640 x 400 picture sits at (80, 100).
    ExpectPointerCells({
        {0, 0, 0, 0},
        {50, 300, 0, 12},
        {79, 99, 0, 0},
        {80, 100, 0, 0},
        {88, 116, 1, 1},
        {719, 499, 79, 24},
        {799, 599, 79, 24},
        {760, 300, 79, 12},
        {400, 10, 40, 0},
        {400, 590, 40, 24},
    });
}

TEST_F(InputTest, ModifierStateCoversBothKeysOfEachKind) {
    struct Case {
        SDL_Keymod held;
        int shift, ctrl, alt;
    };
    const Case cases[] = {
        {KMOD_NONE, 0, 0, 0},
        {KMOD_LSHIFT, 1, 0, 0},
        {KMOD_RSHIFT, 1, 0, 0},
        {KMOD_LCTRL, 0, 1, 0},
        {KMOD_RCTRL, 0, 1, 0},
        {KMOD_LALT, 0, 0, 1},
        {KMOD_RALT, 0, 0, 1},
        {static_cast<SDL_Keymod>(KMOD_CAPS | KMOD_NUM | KMOD_GUI), 0, 0, 0},
        {static_cast<SDL_Keymod>(KMOD_RSHIFT | KMOD_LCTRL | KMOD_RALT), 1, 1, 1},
    };
    for (const Case &c : cases) {
        // Sets SDL's modifier state directly, without a key event, so the query has to read the
        // current state and cannot rely on key presses it has seen.
        SDL_SetModState(c.held);
        EXPECT_EQ(TS_GetModifierState(TS_MOD_SHIFT), c.shift) << std::hex << c.held;
        EXPECT_EQ(TS_GetModifierState(TS_MOD_CTRL), c.ctrl) << std::hex << c.held;
        EXPECT_EQ(TS_GetModifierState(TS_MOD_ALT), c.alt) << std::hex << c.held;
        // Selectors that name no modifier give 0 even in the last case, where all three kinds are
        // held.
        EXPECT_EQ(TS_GetModifierState(3), 0);
        EXPECT_EQ(TS_GetModifierState(-1), 0);
    }
    TsSetShiftHeld(true);
    EXPECT_EQ(TS_GetModifierState(TS_MOD_SHIFT), 1);
    TsSetShiftHeld(false);
    EXPECT_EQ(TS_GetModifierState(TS_MOD_SHIFT), 0);
}

// Counts what the hook was offered, separating the key presses it consumes from the events it lets
// through.
struct HookLog {
    int keys_seen = 0;
    int others_seen = 0;
};

// A nonzero return consumes the event, so it never becomes a report; 0 passes it on. user_data has
// to point to a HookLog that lives as long as the hook is installed.
int SwallowKeys(SDL_Event *event, void *user_data) {
    auto *log = static_cast<HookLog *>(user_data);
    if (event->type == SDL_KEYDOWN) {
        ++log->keys_seen;
        return 1;
    }
    ++log->others_seen;
    return 0;
}

TEST_F(InputTest, EventHookSeesEventsFirstAndCanConsumeThem) {
    HookLog log;
    TS_SetEventCallback(SwallowKeys, &log);
    TsPushScancode(SDL_SCANCODE_X);
    TsPushMouseButton(SDL_BUTTON_LEFT);
    TsPushScancode(SDL_SCANCODE_Y);
    EXPECT_EQ(TsGetAllEvents(), std::vector<int>{KEY_MOUSE_LEFT});
    EXPECT_EQ(log.keys_seen, 2);
    // Only a lower bound, because the queue may hold platform events besides the click.
    EXPECT_GE(log.others_seen, 1);

    // Removing the hook must restore normal delivery: the same key now arrives as 'x' and the
    // counter stays at 2. It also ends the use of log before that local goes out of scope.
    TS_SetEventCallback(nullptr, nullptr);
    TsPushScancode(SDL_SCANCODE_X);
    EXPECT_EQ(TsGetAllEvents(), std::vector<int>{'x'});
    EXPECT_EQ(log.keys_seen, 2);
}

// Counts the queued events without removing them. Pumping first brings in what the platform has
// gathered, which peeking alone would miss.
int PendingEvents() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(InputTest, WaitReturnsForAnEventAndLeavesItQueued) {
    TsPushScancode(SDL_SCANCODE_K);
    // Both waits must return because of the same queued key, and neither may take it, or the list
    // read below would be empty.
    TS_WaitForEvent(0);
    TS_WaitForEvent(100000);
    EXPECT_EQ(TsGetAllEvents(), std::vector<int>{'k'});

    // Blocks without a timeout until another thread queues an event.
    std::thread pusher([] {
        // The delay gives the main thread time to be blocked already. The result does not depend
        // on it, since an event queued earlier also ends the wait.
        SDL_Delay(30);
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_USEREVENT;
        SDL_PushEvent(&event);
    });
    TS_WaitForEvent(0);
    pusher.join();
    // The user event must still be there, because a wait only signals that there is something to
    // read.
    EXPECT_EQ(PendingEvents(), 1);
}

// Another thread ends a wait without a timeout, whether it wakes the loop during the wait or
// before it; the wake is no input, and a wake whose event was taken off the queue with input
// (as a dispatch does) still ends the next wait. Should a wait not end, quit requests after
// 20 s end it and every later one, and the test fails.
TEST_F(InputTest, WakeFromAnyThreadEndsTheWaitInProgressOrTheNext) {
    // Created before the first wait without a timeout, so that no wait in this test can hang the
    // run.
    TsLoopWatchdog watchdog(std::chrono::seconds(20));
    std::thread waker([] {
        SDL_Delay(30);
        TS_WakeMainLoop();
    });
    TS_WaitForEvent(0);
    waker.join();
    EXPECT_FALSE(watchdog.fired()) << "during the wait";
    EXPECT_EQ(TsGetAllEvents(), std::vector<int>{}) << "a wake is no input";

    TS_WakeMainLoop();
    TS_WaitForEvent(0);
    EXPECT_FALSE(watchdog.fired()) << "before the wait";

    TS_WakeMainLoop();
    TsPushScancode(SDL_SCANCODE_K);
    // Reading the key also removes the event of the wake made before it, so the queue no longer
    // holds anything to end the next wait. The wake has to be remembered elsewhere.
    EXPECT_EQ(TsGetAllEvents(), std::vector<int>{'k'});
    TS_WaitForEvent(0);
    EXPECT_FALSE(watchdog.Stop()) << "wake taken off the queue with input";
    TsDrainEvents();
}

TEST_F(InputTest, WaitWithABlinkingCellEndsAtTheNextBlinkChange) {
    TsFillScreen(' ', 0x07);
    // Each cell is a character byte followed by an attribute byte, hence the factor 2 and the + 1,
    // here for column 40 of row 12. The top bit of 0x9e marks the cell as blinking; the 0x07
    // filled in everywhere else does not have it.
    TS_GetScreenData()[2 * (12 * TS_SCREEN_W + 40) + 1] = 0x9e;
    for (const int timeout : {0, 100000}) {
        // Numbers the 250 ms blink periods. A wait begun at 1100 ms is in period 4 and may not
        // return before 1250 ms, when period 5 begins. The empty queue checked afterwards shows
        // that no event ended it.
        const Uint64 phase = SDL_GetTicks64() / 250;
        TS_WaitForEvent(timeout);
        EXPECT_GT(SDL_GetTicks64() / 250, phase) << "timeout " << timeout;
        EXPECT_EQ(PendingEvents(), 0);
    }
}

struct NameCase {
    int key;
    const char *expected;
};

// Under the dummy driver SDL names keys as on a US keyboard ("Backspace", "PageDown").
TEST_F(KeyNameTest, DescribesKeysByPlatformNameOrTable) {
    const NameCase cases[] = {
        {KEY_F1, "F1"},
        {KEY_F11, "F11"},
        {KEY_BACKSP, "BACKSP"}, // "Backspace" is too long
        {KEY_PGDN, "PGDN"},     // "PageDown" is too long
        {KEY_PGUP, "PAGEUP"},   // "PageUp" fits
        {KEY_INS, "INSERT"},
        {KEY_DEL, "DELETE"},
        {KEY_ENTER, "ENTER"},
        {KEY_ESC, "ESC"},
        {KEY_TAB, "TAB"},
        {' ', "SPACE"},
        {'a', "A"},
        {'z', "Z"},
        {'0', "0"},
        {'-', "-"},
        {'=', "="},
        {'\\', "\\"},
        {'\'', "'"},
        {KEY_END, "END"},
        {KEY_HOME, "HOME"},
        {KEY_UP, "UP"},
        {KEY_LEFT, "LEFT"},
        {KEY_CAPS, "CAPS"},     // "CapsLock"
        {KEY_NUMLCK, "NUMLCK"}, // "Numlock"
        {KEY_SCRLCK, "SCRLCK"}, // "ScrollLock"
        {KEY_PRTSC, "PRTSC"},   // "PrintScreen"
        {KEY_PAUSE, "PAUSE"},
        {KEY_CTRL, "CTRL"}, // no key below scancode 104 gives it: the table
        {KEY_SHIFT, "SHIFT"},
        {KEY_ALT, "ALT"},
        {'*', "??42"}, // found on the keypad, but "Keypad *" is too long and not in the table
        {300, "??300"},
        {KEY_MOUSE_LEFT, "??256"},
        {617, "??617"},
        {-4, "?\?-4"},
        {0, ""}, // scancode 0 has an empty name
    };
    for (const NameCase &c : cases) {
        // The buffer is not what rules out "PageDown": its 8 characters and the terminator would
        // fit in 10 bytes. The name length limit is separate from the buffer size.
        char buffer[10];
        // The filler makes a missing terminator show up as trailing X characters in the
        // comparison.
        std::memset(buffer, 'X', sizeof(buffer));
        TS_GetKeyDescription(c.key, buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, c.expected) << "key " << c.key;
    }
}

TEST_F(KeyNameTest, TruncatesToTheBuffer) {
    const struct {
        int key;
        size_t size;
        const char *expected;
    } cases[] = {
        {KEY_BACKSP, 4, "BAC"},  {KEY_F1, 2, "F"}, {300, 4, "??3"},
        {KEY_ENTER, 6, "ENTER"}, {KEY_INS, 1, ""}, {KEY_INS, 7, "INSERT"},
    };
    for (const auto &c : cases) {
        char buffer[16];
        std::memset(buffer, 'X', sizeof(buffer));
        // Passes the size of the case, not that of the larger array, so text written past the
        // limit still lands in valid memory and shows in the comparison.
        TS_GetKeyDescription(c.key, buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << "key " << c.key << " size " << c.size;
    }
    // With size 0 there is no room even for a terminator, so nothing may be written.
    char untouched = 'X';
    TS_GetKeyDescription(KEY_F1, &untouched, 0);
    EXPECT_EQ(untouched, 'X');
}

} // namespace
