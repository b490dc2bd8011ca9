// SPDX-License-Identifier: GPL-2.0-or-later
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS
#include <curses.h>

// The terminal library names its keys as the toolkit does: its codes are taken here, and its
// names make way for the toolkit's.
namespace curses_key {
constexpr int down = KEY_DOWN;
constexpr int up = KEY_UP;
constexpr int left = KEY_LEFT;
constexpr int right = KEY_RIGHT;
constexpr int home = KEY_HOME;
constexpr int end = KEY_END;
constexpr int enter = KEY_ENTER;
} // namespace curses_key
#undef KEY_DOWN
#undef KEY_UP
#undef KEY_LEFT
#undef KEY_RIGHT
#undef KEY_HOME
#undef KEY_END
#undef KEY_ENTER

#include "textscreen/terminal.h"

#include "platform/platform.h"
#include "platform/terminal.h"
#include "textscreen/cell.h"
#include "textscreen/desktop.h"
#include "textscreen/input.h"
#include "textscreen/keys.h"
#include "textscreen/screen.h"

#include <SDL.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Long enough for the rest of a key's sequence to arrive over a slow link, short enough that a
// lone Escape closes a window at once. ESCDELAY in the environment still decides.
constexpr int kEscapeDelayMs = 25;

// SDL reads joysticks only when asked: while its joystick subsystem runs (the gamepad dialogs),
// the wait looks this often.
constexpr int kJoystickPollMs = 5;

constexpr unsigned kShift = 1u << TS_MOD_SHIFT;
constexpr unsigned kCtrl = 1u << TS_MOD_CTRL;
constexpr unsigned kAlt = 1u << TS_MOD_ALT;

// The presses the terminal reports: three buttons and the wheel's two turns.
constexpr mmask_t kMouseButtons =
    BUTTON1_PRESSED | BUTTON2_PRESSED | BUTTON3_PRESSED | BUTTON4_PRESSED | BUTTON5_PRESSED;

enum class Colors { sixteen, eight, none };

struct TerminalState {
    bool open = false;
    bool left_for_program = false;
    SCREEN *screen = nullptr;
    bool utf8 = true;
    Colors colors = Colors::none;
    bool mouse = false;
    // What turns the terminal's own screen, cursor, keypad and mouse reports back, written by
    // the restore function that a fatal error or a termination signal may run.
    std::string restore_bytes;

    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    bool fits = false;
    // What each cell shows now, as TS_DrawnCell gives it.
    std::unique_ptr<uint32_t[]> shown;
    bool redraw = true;
    // A redraw report (0) to give before any key: the screen changed size.
    bool report_redraw = false;
    // The terminal library may hold input it read ahead, which no wait on the descriptor sees.
    bool maybe_buffered = false;

    int mouse_x = 0;
    int mouse_y = 0;
    unsigned modifiers = 0;
};

TerminalState tstate;

// The toolkit's colours are the PC's, numbered blue first; the terminal's are numbered red
// first.
short TerminalColor(unsigned int color) {
    static constexpr short base[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                      COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return static_cast<short>(base[color & 7] + ((color & 8) != 0 ? 8 : 0));
}

void SetUpColors() {
    tstate.colors = Colors::none;
    if (!has_colors() || start_color() == ERR) {
        return;
    }
    // Pair 0 is black on black too, so that every pair of colours has a number.
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    // Pair bg * foregrounds + fg, for the eight backgrounds.
    const auto init_pairs = [](unsigned int foregrounds) {
        for (unsigned int bg = 0; bg < 8; ++bg) {
            for (unsigned int fg = 0; fg < foregrounds; ++fg) {
                if (bg != 0 || fg != 0) {
                    init_pair(static_cast<short>(bg * foregrounds + fg), TerminalColor(fg),
                              TerminalColor(bg));
                }
            }
        }
    };
    if (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) {
        tstate.colors = Colors::sixteen;
        init_pairs(16);
    } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
        tstate.colors = Colors::eight;
        init_pairs(8);
    }
}

// The attribute and colour pair of a cell's colours: bright foregrounds are colours 8-15, or
// bold where the terminal has only eight; without colours, light backgrounds are reversed.
void CellColors(unsigned int fg, unsigned int bg, attr_t *attr, short *pair) {
    // Set before the switch as well: the compiler cannot tell that its cases cover every value,
    // and warns at each caller otherwise.
    *attr = A_NORMAL;
    *pair = 0;
    switch (tstate.colors) {
    case Colors::sixteen:
        *attr = A_NORMAL;
        *pair = static_cast<short>(bg * 16 + fg);
        break;
    case Colors::eight:
        *attr = (fg & 8) != 0 ? A_BOLD : A_NORMAL;
        *pair = static_cast<short>(bg * 8 + (fg & 7));
        break;
    case Colors::none:
        *attr = (bg != 0 ? A_REVERSE : A_NORMAL) | ((fg & 8) != 0 ? A_BOLD : A_NORMAL);
        *pair = 0;
        break;
    }
}

// Where the terminal's character set is not UTF-8, the line drawing, shades and arrows that the
// terminal has by other means, and '?' for what it has not.
const cchar_t *NarrowFallback(unsigned int code_point) {
    struct Fallback {
        std::u16string_view code_points;
        const cchar_t *shown_as;
    };
    // The terminal library's line characters exist once it has started.
    static const Fallback fallbacks[] = {
        {u"\u2500\u2550", WACS_HLINE},
        {u"\u2502\u2551", WACS_VLINE},
        {u"\u250C\u2552\u2553\u2554", WACS_ULCORNER},
        {u"\u2510\u2555\u2556\u2557", WACS_URCORNER},
        {u"\u2514\u2558\u2559\u255A", WACS_LLCORNER},
        {u"\u2518\u255B\u255C\u255D", WACS_LRCORNER},
        {u"\u251C\u255E\u255F\u2560", WACS_LTEE},
        {u"\u2524\u2561\u2562\u2563", WACS_RTEE},
        {u"\u252C\u2564\u2565\u2566", WACS_TTEE},
        {u"\u2534\u2567\u2568\u2569", WACS_BTEE},
        {u"\u253C\u256A\u256B\u256C", WACS_PLUS},
        {u"\u2591\u2592\u2593", WACS_CKBOARD},
        {u"\u2588\u2584\u2580\u258C\u2590\u25A0", WACS_BLOCK},
        {u"\u2191\u25B2", WACS_UARROW},
        {u"\u2193\u25BC", WACS_DARROW},
        {u"\u2190\u25C4", WACS_LARROW},
        {u"\u2192\u25BA", WACS_RARROW},
        {u"\u00B0", WACS_DEGREE},
        {u"\u00B1", WACS_PLMINUS},
        {u"\u2022\u2219\u00B7", WACS_BULLET},
    };
    for (const Fallback &fallback : fallbacks) {
        if (fallback.code_points.find(static_cast<char16_t>(code_point)) !=
            std::u16string_view::npos) {
            return fallback.shown_as;
        }
    }
    return nullptr;
}

void PutCell(int x, int y, uint32_t drawn) {
    attr_t attr;
    short pair;
    CellColors(drawn >> 8 & 0x0f, drawn >> 12 & 0x07, &attr, &pair);
    const unsigned int code_point = TS_CodePage[drawn & 0xff];
    const bool as_is = code_point >= 0x20 && (code_point < 0x80 || tstate.utf8);
    const cchar_t *fallback = !as_is && code_point >= 0x80 ? NarrowFallback(code_point) : nullptr;
    cchar_t cell;
    if (fallback != nullptr) {
        attr_t line_attr = A_NORMAL;
        short unused_pair = 0;
        wchar_t line[CCHARW_MAX + 1] = {};
        getcchar(fallback, line, &line_attr, &unused_pair, nullptr);
        setcchar(&cell, line, (line_attr & A_ALTCHARSET) | attr, pair, nullptr);
    } else {
        // A control character shows blank, one the terminal cannot show as '?'.
        const wchar_t shown = as_is                ? static_cast<wchar_t>(code_point)
                              : code_point >= 0x80 ? L'?'
                                                   : L' ';
        const wchar_t text[2] = {shown, L'\0'};
        setcchar(&cell, text, attr, pair, nullptr);
    }
    mvwadd_wch(stdscr, tstate.top + y, tstate.left + x, &cell);
}

void DrawSizeMessage() {
    werase(stdscr);
    char text[96];
    std::snprintf(text, sizeof text, "Please make this terminal at least %dx%d (it is %dx%d).",
                  TS_SCREEN_W, TS_SCREEN_H, tstate.width, tstate.height);
    attr_t attr;
    short pair;
    CellColors(TS_COLOR_GREY, TS_COLOR_BLACK, &attr, &pair);
    wattr_set(stdscr, attr, pair, nullptr);
    mvwaddnstr(stdscr, 0, 0, text, tstate.width);
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
}

// Takes the terminal's size as it is now; a new one is drawn afresh, centred.
void TakeSize() {
    int width = 0;
    int height = 0;
    // Standard output is diverted while the screen is up; standard input is the terminal.
    if (PL_TerminalSize(STDIN_FILENO, &width, &height) != 0 || width <= 0 || height <= 0) {
        width = COLS;
        height = LINES;
    }
    if (width != COLS || height != LINES) {
        resizeterm(height, width);
    }
    if (width != tstate.width || height != tstate.height) {
        tstate.width = width;
        tstate.height = height;
        tstate.fits = width >= TS_SCREEN_W && height >= TS_SCREEN_H;
        tstate.left = (width - TS_SCREEN_W) / 2;
        tstate.top = (height - TS_SCREEN_H) / 2;
        tstate.redraw = true;
        tstate.report_redraw = true;
    }
}

std::string CapabilityText(const char *name) {
    const char *value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char *>(-1)) {
        return {};
    }
    return value;
}

// Built once the terminal's description is read: what endwin would send, for the times when it
// cannot run (a signal handler).
std::string RestoreBytes() {
    std::string bytes = CapabilityText("sgr0");
    if (tstate.mouse) {
        std::string mouse_off;
        if (const std::string xm = CapabilityText("XM"); !xm.empty()) {
            if (const char *off = tiparm(xm.c_str(), 0); off != nullptr) {
                mouse_off = off;
            }
        }
        bytes += mouse_off.empty() ? "\033[?1000l\033[?1006l" : mouse_off;
    }
    bytes += CapabilityText("rmkx");
    bytes += CapabilityText("cnorm");
    bytes += CapabilityText("rmcup");
    return bytes;
}

void HoldTerminal() {
    PL_HoldTerminal(tstate.restore_bytes);
}

// Pushed SDL events wake the wait as they wake SDL's own, from whatever thread pushes them; the
// sentinel that marks the end of each poll would wake it for nothing.
int WakeOnEvent(void *, SDL_Event *event) {
    if (event->type != SDL_POLLSENTINEL) {
        PL_WakeTerminalWait();
    }
    return 0;
}

void StopForUser() {
    endwin();
    PL_ReleaseTerminal();
    PL_RestoreOutput();
    PL_StopProgram();
    PL_DivertOutput();
    HoldTerminal();
    tstate.redraw = true;
}

// The signals noted since the last look: a new size, Ctrl+Z, a continue after a stop from
// elsewhere (the shell may have set its own mode meanwhile).
void HandleSignals() {
    const unsigned signals = PL_TakeTerminalSignals();
    if ((signals & PL_TERMINAL_STOP) != 0) {
        StopForUser();
    }
    if ((signals & PL_TERMINAL_CONTINUED) != 0) {
        reset_prog_mode();
        tstate.redraw = true;
        tstate.report_redraw = true;
    }
    if ((signals & (PL_TERMINAL_RESIZED | PL_TERMINAL_STOP | PL_TERMINAL_CONTINUED)) != 0) {
        TakeSize();
    }
}

// Shifted characters of the US layout, as the key that types them: the window reports keys,
// and a terminal only characters, so its keys are taken to be where that layout has them.
constexpr char kShiftedFrom[] = "~`!1@2#3$4%5^6&7*8(9)0_-+={[}]|\\:;\"'<,>.?/";

int UnshiftedKey(int c) {
    if (c >= 'A' && c <= 'Z') {
        tstate.modifiers |= kShift;
        return c - 'A' + 'a';
    }
    for (size_t i = 0; kShiftedFrom[i] != '\0'; i += 2) {
        if (kShiftedFrom[i] == c) {
            tstate.modifiers |= kShift;
            return kShiftedFrom[i + 1];
        }
    }
    return c;
}

constexpr int kNoReport = -2;

// The character that follows in the input already read, if any; a key the terminal library
// decoded is left for the next read.
int ReadNextCharacter() {
    wint_t c;
    const int result = wget_wch(stdscr, &c);
    if (result == KEY_CODE_YES) {
        ungetch(static_cast<int>(c));
        return -1;
    }
    return result == OK ? static_cast<int>(c) : -1;
}

// After an Escape that the terminal library did not make a key of: the next character, which
// begins a sequence it does not know ('[' or 'O') or is a key pressed with Alt; -1 when the
// Escape stands alone. A control key after it (another Escape, Enter, Tab) is left for the next
// read, as a press of its own.
int AfterEscape() {
    const int next = ReadNextCharacter();
    if (next >= 0 && (next < 32 || next == 127)) {
        unget_wch(static_cast<wchar_t>(next));
        return -1;
    }
    return next;
}

// The rest of an escape sequence the terminal library did not know: the keypad's digits in
// application mode are read, anything else is swallowed rather than taken as Escape and text.
int UnknownSequence(int introducer) {
    if (introducer == 'O') {
        const int final_char = ReadNextCharacter();
        static constexpr char keypad[] = "pqrstuvwxyMkmjon";
        static constexpr char keypad_keys[] = "0123456789\r+-*/.";
        for (size_t i = 0; keypad[i] != '\0'; ++i) {
            if (final_char == keypad[i]) {
                return keypad_keys[i] == '\r' ? KEY_ENTER : keypad_keys[i];
            }
        }
        return 0;
    }
    // Parameters and intermediates, up to the final byte.
    for (int c = ReadNextCharacter(); c >= 0x20 && c < 0x40; c = ReadNextCharacter()) {
    }
    return 0;
}

// Enter and Backspace, which every mode reports, by the characters terminals send for them (Enter
// as either line end, Backspace as DEL or BS); 0 for any other character.
int EditingKey(int c) {
    switch (c) {
    case '\r':
    case '\n':
        return KEY_ENTER;
    case 8:
    case 127:
        return KEY_BACKSP;
    default:
        return 0;
    }
}

// A character typed in normal or raw mode, as the key that typed it.
int KeyOfCharacter(int c, int mode) {
    if (const int key = EditingKey(c); key != 0) {
        return key;
    }
    switch (c) {
    case 27: {
        const int next = AfterEscape();
        if (next < 0) {
            return KEY_ESC;
        }
        if (next == '[' || next == 'O') {
            return UnknownSequence(next);
        }
        // Alt held: the terminal sends Escape before the key.
        tstate.modifiers |= kAlt;
        return KeyOfCharacter(next, mode);
    }
    case '\t':
        return KEY_TAB;
    case 0:
        tstate.modifiers |= kCtrl;
        return ' ';
    default:
        break;
    }
    if (c >= 1 && c <= 26) {
        tstate.modifiers |= kCtrl;
        return 'a' + c - 1;
    }
    if (c < 32) {
        return 0;
    }
    if (c < 127) {
        return UnshiftedKey(c);
    }
    // A character beyond ASCII has no key of the US layout to bind.
    return mode == TS_INPUT_RAW ? 0 : c + KEY_UNICODE_OFFSET;
}

// Text mode: typed characters as they are; of the keys only Backspace, Enter and Escape.
int TextOfCharacter(int c) {
    if (const int key = EditingKey(c); key != 0) {
        return key;
    }
    switch (c) {
    case 27: {
        const int next = AfterEscape();
        if (next == '[' || next == 'O') {
            // The keypad in application mode types its digits and operators, and Enter.
            const int key = UnknownSequence(next);
            return key == KEY_ENTER || (key >= 32 && key < 127) ? key : kNoReport;
        }
        if (next >= 0) {
            // Alt and a character types nothing.
            return kNoReport;
        }
        return KEY_ESC;
    }
    default:
        break;
    }
    if (c < 32) {
        return kNoReport;
    }
    return c >= 128 ? c + KEY_UNICODE_OFFSET : c;
}

unsigned ModifiersOfName(char digit) {
    // xterm's numbering: 1 plus Shift 1, Alt 2, Ctrl 4.
    const unsigned n = digit >= '2' && digit <= '8' ? static_cast<unsigned>(digit - '1') : 0;
    return ((n & 1) != 0 ? kShift : 0) | ((n & 2) != 0 ? kAlt : 0) | ((n & 4) != 0 ? kCtrl : 0);
}

// The terminal library's extended keys ("kUP5": Ctrl+Up), by name.
int ExtendedKey(int code) {
    const char *name = keyname(code);
    if (name == nullptr) {
        return 0;
    }
    struct Named {
        const char *name;
        int key;
    };
    static constexpr Named named[] = {
        {"kUP", KEY_UP},    {"kDN", KEY_DOWN}, {"kLFT", KEY_LEFT}, {"kRIT", KEY_RIGHT},
        {"kHOM", KEY_HOME}, {"kEND", KEY_END}, {"kPRV", KEY_PGUP}, {"kNXT", KEY_PGDN},
        {"kIC", KEY_INS},   {"kDC", KEY_DEL},
    };
    for (const Named &entry : named) {
        const size_t length = std::strlen(entry.name);
        if (std::strncmp(name, entry.name, length) == 0 && name[length] != '\0' &&
            name[length + 1] == '\0') {
            tstate.modifiers |= ModifiersOfName(name[length]);
            return entry.key;
        }
    }
    return 0;
}

int ClampedTo(int v, int hi) {
    return v < 0 ? 0 : v > hi ? hi : v;
}

int MouseReport() {
    MEVENT event;
    if (getmouse(&event) != OK) {
        return kNoReport;
    }
    tstate.mouse_x = ClampedTo(event.x - tstate.left, TS_SCREEN_W - 1);
    tstate.mouse_y = ClampedTo(event.y - tstate.top, TS_SCREEN_H - 1);
    struct Held {
        mmask_t bit;
        unsigned modifier;
    };
    static constexpr Held held[] = {
        {BUTTON_SHIFT, kShift},
        {BUTTON_CTRL, kCtrl},
        {BUTTON_ALT, kAlt},
    };
    for (const Held &entry : held) {
        if ((event.bstate & entry.bit) != 0) {
            tstate.modifiers |= entry.modifier;
        }
    }
    struct Button {
        mmask_t bit;
        int key;
    };
    // In this order: of two buttons in one report, the first here is the one reported.
    static constexpr Button buttons[] = {
        {BUTTON1_PRESSED, KEY_MOUSE_LEFT},  {BUTTON2_PRESSED, KEY_MOUSE_MIDDLE},
        {BUTTON3_PRESSED, KEY_MOUSE_RIGHT}, {BUTTON4_PRESSED, KEY_WHEEL_UP},
        {BUTTON5_PRESSED, KEY_WHEEL_DOWN},
    };
    for (const Button &entry : buttons) {
        if ((event.bstate & entry.bit) != 0) {
            return entry.key;
        }
    }
    return kNoReport;
}

// The character of a keypad key the terminal library decoded from the keypad's own sequences
// (its application mode, which the screen turns on); 0 for any other key. Terminals describe
// the corners and the centre as the library's keys, the rest under names of their own.
int KeypadCharacter(int code) {
    struct Coded {
        int code;
        char character;
    };
    static constexpr Coded coded[] = {
        {KEY_A1, '7'}, {KEY_A3, '9'}, {KEY_B2, '5'}, {KEY_C1, '1'}, {KEY_C3, '3'},
    };
    for (const Coded &entry : coded) {
        if (entry.code == code) {
            return entry.character;
        }
    }
    const char *name = keyname(code);
    if (name == nullptr) {
        return 0;
    }
    struct Named {
        const char *name;
        char character;
    };
    static constexpr Named named[] = {
        {"ka2", '8'},   {"kb1", '4'},   {"kb3", '6'},   {"kc2", '2'},
        {"kpZRO", '0'}, {"kpADD", '+'}, {"kpSUB", '-'}, {"kpMUL", '*'},
        {"kpDIV", '/'}, {"kpDOT", '.'}, {"kpCMA", ','},
    };
    for (const Named &entry : named) {
        if (std::strcmp(name, entry.name) == 0) {
            return entry.character;
        }
    }
    return 0;
}

// A key the terminal library decoded from a sequence.
int KeyOfCode(int code, int mode) {
    if (code == KEY_MOUSE) {
        return MouseReport();
    }
    if (code == KEY_RESIZE) {
        return 0;
    }
    if (mode == TS_INPUT_TEXT) {
        if (code == KEY_BACKSPACE) {
            return KEY_BACKSP;
        }
        if (const int character = KeypadCharacter(code); character != 0) {
            return character;
        }
        return code == curses_key::enter ? KEY_ENTER : kNoReport;
    }
    if (code >= KEY_F(1) && code <= KEY_F(60)) {
        // Function keys past 12 are the twelve with Shift, Ctrl, both, then Alt.
        static constexpr unsigned held[] = {0, kShift, kCtrl, kShift | kCtrl, kAlt};
        const int n = code - KEY_F(1);
        tstate.modifiers |= held[n / 12];
        const int f = n % 12;
        return f < 10 ? KEY_F1 + f : KEY_F11 + (f - 10);
    }
    struct Mapped {
        int code;
        int key;
        unsigned modifiers;
    };
    static const Mapped mapped[] = {
        {curses_key::up, KEY_UP, 0},
        {curses_key::down, KEY_DOWN, 0},
        {curses_key::left, KEY_LEFT, 0},
        {curses_key::right, KEY_RIGHT, 0},
        {curses_key::home, KEY_HOME, 0},
        {curses_key::end, KEY_END, 0},
        {KEY_PPAGE, KEY_PGUP, 0},
        {KEY_NPAGE, KEY_PGDN, 0},
        {KEY_IC, KEY_INS, 0},
        {KEY_DC, KEY_DEL, 0},
        {KEY_BTAB, KEY_TAB, kShift},
        {curses_key::enter, KEY_ENTER, 0},
        {KEY_BACKSPACE, KEY_BACKSP, 0},
        {KEY_SR, KEY_UP, kShift},
        {KEY_SF, KEY_DOWN, kShift},
        {KEY_SLEFT, KEY_LEFT, kShift},
        {KEY_SRIGHT, KEY_RIGHT, kShift},
        {KEY_SHOME, KEY_HOME, kShift},
        {KEY_SEND, KEY_END, kShift},
        {KEY_SPREVIOUS, KEY_PGUP, kShift},
        {KEY_SNEXT, KEY_PGDN, kShift},
        {KEY_SIC, KEY_INS, kShift},
        {KEY_SDC, KEY_DEL, kShift},
        {KEY_A1, KEY_HOME, 0},
        {KEY_A3, KEY_PGUP, 0},
        {KEY_B2, '5', 0},
        {KEY_C1, KEY_END, 0},
        {KEY_C3, KEY_PGDN, 0},
    };
    for (const Mapped &entry : mapped) {
        if (entry.code == code) {
            tstate.modifiers |= entry.modifiers;
            return entry.key;
        }
    }
    // The keypad's other keys bind as their characters, as they do where the terminal library
    // leaves their sequences undecoded.
    if (const int character = KeypadCharacter(code); character != 0) {
        return character;
    }
    return ExtendedKey(code);
}

bool ShowCells(const unsigned char *cells) {
    const bool hidden = TS_BlinkHidden();
    bool changed = false;
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        for (int x = 0; x < TS_SCREEN_W; ++x) {
            const int i = y * TS_SCREEN_W + x;
            const uint32_t drawn = TS_DrawnCell(cells + i * 2, hidden);
            if (drawn != tstate.shown[i]) {
                tstate.shown[i] = drawn;
                PutCell(x, y, drawn);
                changed = true;
            }
        }
    }
    return changed;
}

// Screen readers follow the terminal's cursor: it rests on the active window's chosen control,
// or where typing goes. It stays hidden: the control's highlight, and an input box's blinking
// cursor, show sighted players where it is. True when it has to move.
bool PlaceCursor() {
    int x, y;
    if (TS_GetFocusCell(&x, &y) == 0) {
        return false;
    }
    const int row = tstate.top + ClampedTo(y, TS_SCREEN_H - 1);
    const int column = tstate.left + ClampedTo(x, TS_SCREEN_W - 1);
    if (getcury(stdscr) == row && getcurx(stdscr) == column) {
        return false;
    }
    wmove(stdscr, row, column);
    return true;
}

} // namespace

int TS_OpenTerminalScreen() {
    if (tstate.open || !PL_StdioIsTerminal()) {
        return 0;
    }
    // The character set only: numbers in the configuration files keep the C locale's form.
    std::setlocale(LC_CTYPE, "");
    tstate.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    // Before the terminal library starts, so that it leaves these signals to us.
    if (PL_StartTerminalSignals() != 0) {
        return 0;
    }
    // Keep the shell's mode from before the library changes it.
    if (PL_KeepTerminalMode(STDOUT_FILENO) != 0) {
        PL_StopTerminalSignals();
        return 0;
    }
    // From here on only the screen writes to the terminal; messages wait for its end.
    FILE *output = PL_DivertOutput();
    // A failure from here on gives back what was taken.
    const auto give_back = [] {
        PL_RestoreOutput();
        PL_ReleaseTerminal();
        PL_StopTerminalSignals();
        return 0;
    };
    tstate.screen = newterm(nullptr, output != nullptr ? output : stdout, stdin);
    if (tstate.screen == nullptr) {
        return give_back();
    }
    set_term(tstate.screen);
    // A terminal that cannot put the cursor anywhere (a "dumb" one) cannot show a screen.
    if (CapabilityText("cup").empty()) {
        endwin();
        delscreen(tstate.screen);
        tstate.screen = nullptr;
        return give_back();
    }
    if (!PL_GetEnv("ESCDELAY")) {
        set_escdelay(kEscapeDelayMs);
    }
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    curs_set(0);
    SetUpColors();
    tstate.mouse = mousemask(kMouseButtons, nullptr) != 0;
    mouseinterval(0);
    tstate.restore_bytes = RestoreBytes();
    HoldTerminal();
    // exit() from anywhere gives the terminal back too.
    [[maybe_unused]] static const bool restore_at_exit =
        std::atexit([] { PL_RestoreTerminal(); }) == 0;

    tstate.shown = std::make_unique<uint32_t[]>(TS_SCREEN_W * TS_SCREEN_H);
    tstate.width = 0;
    tstate.height = 0;
    tstate.open = true;
    tstate.left_for_program = false;
    TakeSize();
    tstate.report_redraw = false;
    tstate.maybe_buffered = false;
    tstate.mouse_x = 0;
    tstate.mouse_y = 0;
    tstate.modifiers = 0;

    SDL_InitSubSystem(SDL_INIT_EVENTS);
    SDL_AddEventWatch(WakeOnEvent, nullptr);
    return 1;
}

void TS_CloseTerminalScreen() {
    if (!tstate.open) {
        return;
    }
    SDL_DelEventWatch(WakeOnEvent, nullptr);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    if (!tstate.left_for_program) {
        endwin();
    }
    PL_ReleaseTerminal();
    PL_RestoreOutput();
    PL_StopTerminalSignals();
    delscreen(tstate.screen);
    tstate = TerminalState{};
}

bool TS_TerminalScreenOpen() {
    return tstate.open;
}

int TS_RefreshTerminalScreen() {
    const unsigned char *cells = TS_GetScreenData();
    if (!tstate.open || tstate.left_for_program || cells == nullptr) {
        return 0;
    }
    HandleSignals();
    const bool redraw = tstate.redraw;
    if (redraw) {
        tstate.redraw = false;
        werase(stdscr);
        clearok(curscr, TRUE);
        for (int i = 0; i < TS_SCREEN_W * TS_SCREEN_H; ++i) {
            // Matches no cell, so that each is written.
            tstate.shown[i] = 0xffffffffu;
        }
        if (!tstate.fits) {
            DrawSizeMessage();
        }
    }
    if (!tstate.fits) {
        if (redraw) {
            wrefresh(stdscr);
        }
        return redraw ? 1 : 0;
    }
    // The cells move the terminal library's cursor: it goes back to its place after them.
    const bool changed = ShowCells(cells);
    if (!PlaceCursor() && !changed && !redraw) {
        return 0;
    }
    // The terminal library sends only what differs from the picture it knows is there.
    return wrefresh(stdscr) == ERR ? 0 : 1;
}

int TS_ReadTerminalKey(int input_mode) {
    if (!tstate.open || tstate.left_for_program) {
        return -1;
    }
    HandleSignals();
    if (tstate.report_redraw) {
        tstate.report_redraw = false;
        return 0;
    }
    for (;;) {
        wint_t c;
        const int result = wget_wch(stdscr, &c);
        if (result == ERR) {
            tstate.maybe_buffered = false;
            return -1;
        }
        tstate.maybe_buffered = true;
        tstate.modifiers = 0;
        int key;
        if (result == KEY_CODE_YES) {
            key = KeyOfCode(static_cast<int>(c), input_mode);
        } else if (input_mode == TS_INPUT_TEXT) {
            key = TextOfCharacter(static_cast<int>(c));
        } else {
            key = KeyOfCharacter(static_cast<int>(c), input_mode);
        }
        // Nothing acts on a screen the user cannot see.
        if (key == kNoReport || (!tstate.fits && key != 0)) {
            continue;
        }
        return key;
    }
}

void TS_WaitTerminal(int timeout_ms) {
    if (!tstate.open) {
        return;
    }
    if (tstate.maybe_buffered || tstate.report_redraw) {
        return;
    }
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        return;
    }
    int limit = timeout_ms > 0 ? timeout_ms : -1;
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0 && (limit < 0 || limit > kJoystickPollMs)) {
        limit = kJoystickPollMs;
    }
    PL_WaitTerminal(STDIN_FILENO, limit);
}

void TS_TerminalMousePosition(int *x, int *y) {
    *x = tstate.mouse_x;
    *y = tstate.mouse_y;
}

unsigned TS_TerminalModifiers() {
    return tstate.modifiers;
}

void TS_LeaveTerminalScreen() {
    if (!tstate.open || tstate.left_for_program) {
        return;
    }
    endwin();
    PL_ReleaseTerminal();
    PL_RestoreOutput();
    // Ctrl+Z now stops the program and the setup together, as the shell expects of one job.
    PL_StopTerminalSignals();
    tstate.left_for_program = true;
}

void TS_ReturnToTerminalScreen() {
    if (!tstate.open || !tstate.left_for_program) {
        return;
    }
    tstate.left_for_program = false;
    PL_StartTerminalSignals();
    PL_DivertOutput();
    HoldTerminal();
    reset_prog_mode();
    if (tstate.mouse) {
        mousemask(kMouseButtons, nullptr);
    }
    // Whatever the program left on the screen, and whatever size the terminal has now.
    tstate.redraw = true;
    TakeSize();
    // Keys typed for the program are not the setup's.
    flushinp();
}
