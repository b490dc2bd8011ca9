// SPDX-License-Identifier: GPL-2.0-or-later
// The only place that reads SDL's keyboard, text and mouse events.
#include "textscreen/input.h"

#include "textscreen/desktop.h"

#include "textscreen/keys.h"
#include "textscreen/screen.h"
#include "textscreen/terminal.h"
#include "textscreen/utf8.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>

namespace {

// Key code of each physical key by SDL scancode; scancodes past the end give 0.
constexpr int scancode_keys[] = {
    0,          0,          0,          0, // 0-3
    'a',        'b',        'c',        'd',     'e',       'f',      'g', 'h', 'i', 'j',
    'k',        'l',        'm', // 4-16
    'n',        'o',        'p',        'q',     'r',       's',      't', 'u', 'v', 'w',
    'x',        'y',        'z',                                                          // 17-29
    '1',        '2',        '3',        '4',     '5',       '6',      '7', '8', '9', '0', // 30-39
    KEY_ENTER,  KEY_ESC,    KEY_BACKSP, KEY_TAB, ' ',                                     // 40-44
    '-',        '=',        '[',        ']',     '\\',                                    // 45-49
    0,                                                                // 50: non-US hash
    ';',        '\'',       '`',        ',',     '.',       '/',      // 51-56
    KEY_CAPS,                                                         // 57
    KEY_F1,     KEY_F2,     KEY_F3,     KEY_F4,  KEY_F5,              // 58-62
    KEY_F6,     KEY_F7,     KEY_F8,     KEY_F9,  KEY_F10,             // 63-67
    KEY_F11,    KEY_F12,                                              // 68-69
    KEY_PRTSC,  KEY_SCRLCK, KEY_PAUSE,                                // 70-72
    KEY_INS,    KEY_HOME,   KEY_PGUP,   KEY_DEL, KEY_END,   KEY_PGDN, // 73-78
    KEY_RIGHT,  KEY_LEFT,   KEY_DOWN,   KEY_UP,                       // 79-82
    KEY_NUMLCK,                                                       // 83
    '/',        '*',        '-',        '+',     KEY_ENTER,           // 84-88: keypad
    KEY_END,    KEY_DOWN,   KEY_PGDN,                                 // 89-91: keypad 1-3
    KEY_LEFT,   '5',        KEY_RIGHT,                                // 92-94: keypad 4-6
    KEY_HOME,   KEY_UP,     KEY_PGUP,                                 // 95-97: keypad 7-9
    0,          0,                                                    // 98-99: keypad 0, period
    0,          0,          0,                                        // 100-102
    '=',                                                              // 103: keypad =
};
constexpr int scancode_keys_count = sizeof(scancode_keys) / sizeof(scancode_keys[0]);
static_assert(scancode_keys_count == 104);

int TranslateScancode(int scancode) {
    switch (scancode) {
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return KEY_CTRL;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        return KEY_SHIFT;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return KEY_ALT;
    default:
        return scancode >= 0 && scancode < scancode_keys_count ? scancode_keys[scancode] : 0;
    }
}

struct KeyName {
    int key;
    const char *name;
};

// Searched from the second row on; the first row is the answer for KEY_BACKSP itself.
constexpr KeyName key_names[] = {
    {KEY_BACKSP, "BACKSP"},
    {KEY_TAB, "TAB"},
    {KEY_INS, "INS"},
    {KEY_DEL, "DEL"},
    {KEY_PGUP, "PGUP"},
    {KEY_PGDN, "PGDN"},
    {KEY_ENTER, "ENTER"},
    {KEY_ESC, "ESC"},
    {KEY_F1, "F1"},
    {KEY_F2, "F2"},
    {KEY_F3, "F3"},
    {KEY_F4, "F4"},
    {KEY_F5, "F5"},
    {KEY_F6, "F6"},
    {KEY_F7, "F7"},
    {KEY_F8, "F8"},
    {KEY_F9, "F9"},
    {KEY_F10, "F10"},
    {KEY_F11, "F11"},
    {KEY_F12, "F12"},
    {KEY_HOME, "HOME"},
    {KEY_END, "END"},
    {'-', "-"},
    {'=', "="},
    {KEY_NUMLCK, "NUMLCK"},
    {KEY_SCRLCK, "SCRLCK"},
    {KEY_PAUSE, "PAUSE"},
    {KEY_PRTSC, "PRTSC"},
    {KEY_UP, "UP"},
    {KEY_DOWN, "DOWN"},
    {KEY_LEFT, "LEFT"},
    {KEY_RIGHT, "RIGHT"},
    {KEY_ALT, "ALT"},
    {KEY_ALT, "ALT"},
    {KEY_SHIFT, "SHIFT"},
    {KEY_CAPS, "CAPS"},
    {KEY_CTRL, "CTRL"},
    {' ', "SPACE"},
    {'a', "A"},
    {'b', "B"},
    {'c', "C"},
    {'d', "D"},
    {'e', "E"},
    {'f', "F"},
    {'g', "G"},
    {'h', "H"},
    {'i', "I"},
    {'j', "J"},
    {'k', "K"},
    {'l', "L"},
    {'m', "M"},
    {'n', "N"},
    {'o', "O"},
    {'p', "P"},
    {'q', "Q"},
    {'r', "R"},
    {'s', "S"},
    {'t', "T"},
    {'u', "U"},
    {'v', "V"},
    {'w', "W"},
    {'x', "X"},
    {'y', "Y"},
    {'z', "Z"},
    {'0', "0"},
    {'1', "1"},
    {'2', "2"},
    {'3', "3"},
    {'4', "4"},
    {'5', "5"},
    {'6', "6"},
    {'7', "7"},
    {'8', "8"},
    {'9', "9"},
    {'[', "["},
    {']', "]"},
    {';', ";"},
    {'`', "`"},
    {',', ","},
    {'.', "."},
    {'/', "/"},
    {'\\', "\\"},
    {'\'', "'"},
};
static_assert(sizeof(key_names) / sizeof(key_names[0]) == 83);

struct InputState {
    int mode = TS_INPUT_NORMAL;
    int mouse_x = 0;
    int mouse_y = 0;
    TS_EventCallbackFunc callback = nullptr;
    void *callback_data = nullptr;
};

InputState input;

// Normal-mode rule: printable keys report the layout's unshifted symbol, so that a key gives
// the same code with or without Shift; other keys their translated code.
int NormalKey(const SDL_Keysym &keysym) {
    const int translated = TranslateScancode(keysym.scancode);
    if (translated >= 32 && translated <= 126) {
        return static_cast<int>(keysym.sym);
    }
    return translated;
}

// The report for a key press, or -1 when the press is skipped.
int KeyDownReport(const SDL_Keysym &keysym) {
    switch (input.mode) {
    case TS_INPUT_RAW:
        return TranslateScancode(keysym.scancode);
    case TS_INPUT_TEXT:
        // Typed characters arrive as text events; only the editing keys come through as keys.
        if (keysym.sym != SDLK_BACKSPACE && keysym.sym != SDLK_RETURN &&
            keysym.sym != SDLK_ESCAPE) {
            return -1;
        }
        return NormalKey(keysym);
    default:
        return NormalKey(keysym);
    }
}

int MouseButtonReport(int button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return KEY_MOUSE_LEFT;
    case SDL_BUTTON_MIDDLE:
        return KEY_MOUSE_MIDDLE;
    case SDL_BUTTON_RIGHT:
        return KEY_MOUSE_RIGHT;
    default:
        // Button 0 does not exist; letting it through would report KEY_PAUSE.
        if (button >= 4 && button <= 15) {
            return KEY_MOUSE_BASE - 1 + button;
        }
        return -1;
    }
}

bool ScreenHasBlinkingCell() {
    const unsigned char *cells = TS_GetScreenData();
    if (cells == nullptr) {
        return false;
    }
    for (int i = 1; i < TS_SCREEN_W * TS_SCREEN_H * 2; i += 2) {
        if (cells[i] & 0x80) {
            return true;
        }
    }
    return false;
}

// Set by TS_WakeMainLoop until a wait takes it, so that a wake that lands while input is being
// dispatched (which takes the wake's event off the queue with the input) still ends the next
// wait.
std::atomic<bool> wake_requested{false};

// The event that ends a wait from another thread; TS_GetEvent passes over it. Its type is a
// registered one, but code that pushes SDL_USEREVENT unregistered may share it: the wake's own
// events carry the flag's address.
Uint32 WakeEventType() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

bool IsWakeEvent(const SDL_Event &event) {
    return event.type == WakeEventType() && event.user.data1 == &wake_requested;
}

// SDL marks the end of a poll cycle with a sentinel event, and a wait that found the queue empty
// leaves one there ahead of whatever arrives while it sleeps, which would end the next dispatch
// before that input. A poll without a buffer drops a sentinel at the head of the queue and
// leaves everything else, so that the next dispatch takes what the wait woke for.
void DropPollSentinel() {
    SDL_PollEvent(nullptr);
}

// A name SDL gives for a key is used when it fits the 6 cells a key column has and every
// character of it can be shown.
bool UsablePlatformName(const char *name) {
    if (TS_UTF8Length(name) > 6) {
        return false;
    }
    const char *p = name;
    while (*p != '\0') {
        const char *before = p;
        const unsigned int c = TS_DecodeUTF8(&p);
        if (p == before) {
            break;
        }
        if (TS_CodePointToCell(c) < 0) {
            return false;
        }
    }
    return true;
}

const char *PlatformKeyName(int key) {
    int scancode = -1;
    if (key == 0) {
        scancode = 0;
    } else {
        for (int sc = 1; sc <= 103; ++sc) {
            if (TranslateScancode(sc) == key) {
                scancode = sc;
                break;
            }
        }
    }
    if (scancode < 0) {
        return nullptr;
    }
    // A screen in the terminal has no keyboard layout to ask: the key's own name, which is the
    // US layout's.
    const auto code = static_cast<SDL_Scancode>(scancode);
    const char *name = TS_ScreenInTerminal() ? SDL_GetScancodeName(code)
                                             : SDL_GetKeyName(SDL_GetKeyFromScancode(code));
    return UsablePlatformName(name) ? name : nullptr;
}

// The screen device's wait: until an event is pending, or `timeout` ms (0: no limit).
void DeviceWait(int timeout) {
#ifdef QV_TERMINAL_SCREEN
    // Ends on a pushed SDL event too, so DeviceWake wakes it as it does the window's wait.
    if (TS_TerminalScreenOpen()) {
        TS_WaitTerminal(timeout);
        return;
    }
#endif
    // Blocks in the platform's event wait rather than waking every millisecond to look; without
    // a buffer the event stays in the queue.
    if (timeout == 0) {
        SDL_WaitEvent(nullptr);
    } else {
        SDL_WaitEventTimeout(nullptr, timeout);
    }
    DropPollSentinel();
}

// Ends the device's wait in progress from any thread.
void DeviceWake() {
    SDL_Event event = {};
    event.type = WakeEventType();
    event.user.data1 = &wake_requested;
    SDL_PushEvent(&event);
}

const char *TableKeyName(int key) {
    if (key == KEY_BACKSP) {
        return key_names[0].name;
    }
    for (size_t i = 1; i < sizeof(key_names) / sizeof(key_names[0]); ++i) {
        if (key_names[i].key == key) {
            return key_names[i].name;
        }
    }
    return nullptr;
}

} // namespace

int TS_GetEvent() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (IsWakeEvent(event)) {
            continue; // it only ended a wait
        }
        if (input.callback != nullptr && input.callback(&event, input.callback_data) != 0) {
            // What the hook did with the event may show.
            TS_RequestDesktopPass();
            continue;
        }
        switch (event.type) {
        case SDL_QUIT:
            return KEY_ESC;

        case SDL_KEYDOWN: {
            const int report = KeyDownReport(event.key.keysym);
            if (report >= 0) {
                return report;
            }
            break;
        }

        case SDL_TEXTINPUT:
            if (input.mode == TS_INPUT_TEXT) {
                const char *p = event.text.text;
                const int c = static_cast<int>(TS_DecodeUTF8(&p));
                return c >= 128 ? c + KEY_UNICODE_OFFSET : c;
            }
            break;

        case SDL_MOUSEMOTION: {
            int x;
            int y;
            TS_GetMousePosition(&x, &y);
            if (x != input.mouse_x || y != input.mouse_y) {
                input.mouse_x = x;
                input.mouse_y = y;
                return 0;
            }
            break;
        }

        case SDL_MOUSEBUTTONDOWN: {
            const int report = MouseButtonReport(event.button.button);
            if (report >= 0) {
                return report;
            }
            break;
        }

        case SDL_MOUSEWHEEL:
            return event.wheel.y > 0 ? KEY_WHEEL_UP : KEY_WHEEL_DOWN;

        default:
            break;
        }
    }
#ifdef QV_TERMINAL_SCREEN
    // SDL's queue holds only what does not come from the terminal (joysticks, pushed events).
    if (TS_TerminalScreenOpen()) {
        return TS_ReadTerminalKey(input.mode);
    }
#endif
    return -1;
}

void TS_WaitForEvent(int timeout) {
    if (wake_requested.exchange(false)) {
        return;
    }
    if (ScreenHasBlinkingCell()) {
        // Wake just past the next blink change so that the caller redraws in time.
        const int remaining = 250 - static_cast<int>(SDL_GetTicks64() % 250);
        if (timeout == 0 || timeout > remaining) {
            timeout = remaining + 1;
        }
    }
    if (timeout >= 0) {
        DeviceWait(timeout);
    }
}

void TS_WakeMainLoop() {
    // One event is enough while the flag is up: the wait that takes the flag has not begun yet,
    // or ends on the event already queued.
    if (!wake_requested.exchange(true)) {
        DeviceWake();
    }
}

void TS_GetMousePosition(int *x, int *y) {
#ifdef QV_TERMINAL_SCREEN
    if (TS_TerminalScreenOpen()) {
        TS_TerminalMousePosition(x, y);
        return;
    }
#endif
    int mouse_x = 0;
    int mouse_y = 0;
    int window_w = 0;
    int window_h = 0;
    int screen_w = 0;
    int screen_h = 0;
    SDL_GetMouseState(&mouse_x, &mouse_y);
    SDL_GetWindowSize(TS_GetScreenWindow(), &window_w, &window_h);
    TS_GetScreenPixelSize(&screen_w, &screen_h);
    if (screen_w <= 0 || screen_h <= 0) {
        *x = 0;
        *y = 0;
        return;
    }
    int cx = (mouse_x - (window_w - screen_w) / 2) * TS_SCREEN_W / screen_w;
    int cy = (mouse_y - (window_h - screen_h) / 2) * TS_SCREEN_H / screen_h;
    *x = cx < 0 ? 0 : cx >= TS_SCREEN_W ? TS_SCREEN_W - 1 : cx;
    *y = cy < 0 ? 0 : cy >= TS_SCREEN_H ? TS_SCREEN_H - 1 : cy;
}

int TS_GetModifierState(int mod) {
#ifdef QV_TERMINAL_SCREEN
    // A terminal tells the modifiers only with the key or click they came with.
    if (TS_TerminalScreenOpen()) {
        return mod >= TS_MOD_SHIFT && mod <= TS_MOD_ALT && (TS_TerminalModifiers() >> mod & 1u);
    }
#endif
    const SDL_Keymod state = SDL_GetModState();
    switch (mod) {
    case TS_MOD_SHIFT:
        return (state & KMOD_SHIFT) != 0;
    case TS_MOD_CTRL:
        return (state & KMOD_CTRL) != 0;
    case TS_MOD_ALT:
        return (state & KMOD_ALT) != 0;
    default:
        return 0;
    }
}

void TS_SetInputMode(int mode) {
    if (mode == TS_INPUT_TEXT) {
        if (!SDL_IsTextInputActive()) {
            SDL_StartTextInput();
        }
    } else if (SDL_IsTextInputActive()) {
        SDL_StopTextInput();
    }
    input.mode = mode;
}

void TS_SetEventCallback(TS_EventCallbackFunc callback, void *user_data) {
    input.callback = callback;
    input.callback_data = user_data;
}

void TS_GetKeyDescription(int key, char *buf, size_t buf_len) {
    if (buf_len == 0) {
        return;
    }
    const char *name;
    if (key == KEY_ENTER) {
        name = "ENTER";
    } else if (key == KEY_ESC) {
        name = "ESC";
    } else {
        name = PlatformKeyName(key);
        if (name == nullptr) {
            name = TableKeyName(key);
        }
        if (name == nullptr) {
            std::snprintf(buf, buf_len, "??%i", key);
            return;
        }
    }

    size_t i = 0;
    for (; i + 1 < buf_len && name[i] != '\0'; ++i) {
        const char c = name[i];
        buf[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    buf[i] = '\0';
}
