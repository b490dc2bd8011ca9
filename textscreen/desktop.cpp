// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/desktop.h"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "textscreen/draw.h"
#include "textscreen/glyphs.h"
#include "textscreen/input.h"
#include "textscreen/keys.h"
#include "textscreen/screen.h"
#include "textscreen/widget.h"
#include "textscreen/window.h"

namespace {

constexpr int kMaxWindows = 128;

// The F1=Help hint occupies the title bar from this column to the right edge.
constexpr int kHelpHintColumn = 71;

struct HoverArea {
    int x, y, w, h;
    bool Contains(int cx, int cy) const { return cx >= x && cx < x + w && cy >= y && cy < y + h; }
};

// Everything the desktop keeps between calls. The windows belong to whoever opened them, who
// closes them; the rest lasts as long as the screen it is drawn on (see TS_EndDesktopSession).
struct Desktop {
    TS_Window *windows[kMaxWindows] = {};
    int num_windows = 0;

    std::string title;

    TS_PeriodicCallback periodic_callback = nullptr;
    void *periodic_callback_data = nullptr;
    unsigned int periodic_callback_period = 0;

    TS_DrawHook draw_hook = nullptr;
    void *draw_hook_data = nullptr;

    // Something may show differently since the desktop was last drawn: input arrived, a widget
    // or window changed. The main loop draws the desktop only then.
    bool pass_requested = true;

    // Where the last picture depends on the mouse: the areas whose drawing asked whether the
    // pointer is inside, and the cell the pointer was in then.
    std::vector<HoverArea> hover_areas;
    int drawn_mouse_x = -1;
    int drawn_mouse_y = -1;

    // The cell of the active window's focused control in the last picture, if it had a window.
    bool focus_noted = false;
    int focus_x = 0;
    int focus_y = 0;
};

Desktop desktop;

// The pointer entered or left an area whose drawing depends on it since the last picture.
bool PointerChangesPicture() {
    int x, y;
    TS_GetMousePosition(&x, &y);
    for (const HoverArea &area : desktop.hover_areas) {
        if (area.Contains(x, y) != area.Contains(desktop.drawn_mouse_x, desktop.drawn_mouse_y)) {
            return true;
        }
    }
    return false;
}

// Every pass ends here, drawn or not: the picture follows the blink phase and the window's
// events, and the draw hook sees each pass.
void RefreshAndCallHook() {
    TS_RefreshScreen();
    if (desktop.draw_hook != nullptr) {
        desktop.draw_hook(desktop.draw_hook_data);
    }
}

bool MouseOnHelpHint() {
    return TS_PointerInArea(kHelpHintColumn, 0, TS_SCREEN_W - kHelpHintColumn, 1) != 0;
}

void FillDesktop() {
    unsigned char *screen = TS_GetScreenData();
    for (int i = 0; i < TS_SCREEN_W * TS_SCREEN_H; ++i) {
        screen[i * 2] = TS_GLYPH_DESKTOP;
        screen[i * 2 + 1] = TS_ATTR_DESKTOP;
    }
    for (int row : {0, TS_SCREEN_H - 1}) {
        unsigned char *p = screen + row * TS_SCREEN_W * 2;
        for (int x = 0; x < TS_SCREEN_W; ++x) {
            p[x * 2] = ' ';
            p[x * 2 + 1] = TS_ATTR_DESKTOP_BAR;
        }
    }
}

void DrawHelpHint() {
    char keybuf[10];
    TS_GetKeyDescription(KEY_F1, keybuf, sizeof(keybuf));

    bool hovered = MouseOnHelpHint();
    TS_BGColor(hovered ? TS_COLOR_BLACK : TS_COLOR_GREY, 0);
    TS_GotoXY(kHelpHintColumn, 0);
    TS_FGColor(TS_COLOR_BRIGHT_WHITE);
    TS_DrawUTF8String(" ");
    TS_DrawUTF8String(keybuf);
    TS_FGColor(hovered ? TS_COLOR_GREY : TS_COLOR_BLACK);
    TS_DrawUTF8String("=Help ");
}

// What the desktop does with a key that the active window did not take.
void DesktopKeyPress(int key) {
    TS_Window *active = TS_GetActiveWindow();
    if (active == nullptr) {
        return;
    }
    if (key == KEY_F1 || (key == KEY_MOUSE_LEFT && MouseOnHelpHint())) {
        TS_OpenWindowHelpURL(active);
    }
}

} // namespace

void TS_AddDesktopWindow(TS_Window *window) {
    // The stack has room for every window the program opens at once; a window beyond that
    // would have nowhere to go, so it is left off the desktop rather than written past the end.
    if (desktop.num_windows >= kMaxWindows) {
        return;
    }
    if (desktop.num_windows > 0) {
        TS_SetWidgetFocus(TS_WIDGET(desktop.windows[desktop.num_windows - 1]), 0);
    }
    desktop.windows[desktop.num_windows++] = window;
    TS_SetWidgetFocus(TS_WIDGET(window), 1);
    TS_RequestDesktopPass();
}

void TS_RemoveDesktopWindow(TS_Window *window) {
    TS_SetWidgetFocus(TS_WIDGET(window), 0);

    int kept = 0;
    for (int i = 0; i < desktop.num_windows; ++i) {
        if (desktop.windows[i] != window) {
            desktop.windows[kept++] = desktop.windows[i];
        }
    }
    desktop.num_windows = kept;

    if (desktop.num_windows > 0) {
        TS_SetWidgetFocus(TS_WIDGET(desktop.windows[desktop.num_windows - 1]), 1);
    }
    TS_RequestDesktopPass();
}

TS_Window *TS_GetActiveWindow() {
    return desktop.num_windows > 0 ? desktop.windows[desktop.num_windows - 1] : nullptr;
}

void TS_SetDesktopTitle(const char *title) {
    desktop.title = title != nullptr ? title : "";
    TS_RequestDesktopPass();
    // Before the screen opens there is no SDL window to title yet.
    if (SDL_Window *sdl_window = TS_GetScreenWindow(); sdl_window != nullptr) {
        SDL_SetWindowTitle(sdl_window, desktop.title.c_str());
    }
}

void TS_DrawDesktop() {
    desktop.hover_areas.clear();
    desktop.focus_noted = false;
    TS_GetMousePosition(&desktop.drawn_mouse_x, &desktop.drawn_mouse_y);
    TS_InitClipArea();
    FillDesktop();

    TS_GotoXY(0, 0);
    TS_FGColor(TS_COLOR_BLACK);
    TS_BGColor(TS_COLOR_GREY, 0);
    TS_PutChar(' ');
    TS_Puts(desktop.title.c_str());

    TS_Window *active = TS_GetActiveWindow();
    if (active != nullptr && active->help_url != nullptr) {
        DrawHelpHint();
    }

    for (int i = 0; i < desktop.num_windows; ++i) {
        TS_DrawWindow(desktop.windows[i]);
    }

    // Cleared after drawing: a change that drawing itself makes is already in this picture.
    desktop.pass_requested = false;
    RefreshAndCallHook();
}

void TS_RequestDesktopPass() {
    desktop.pass_requested = true;
}

int TS_PointerInArea(int x, int y, int w, int h) {
    const HoverArea area = {x, y, w, h};
    desktop.hover_areas.push_back(area);
    int mouse_x, mouse_y;
    TS_GetMousePosition(&mouse_x, &mouse_y);
    return area.Contains(mouse_x, mouse_y) ? 1 : 0;
}

void TS_NoteFocusCell(int x, int y) {
    desktop.focus_noted = true;
    desktop.focus_x = x;
    desktop.focus_y = y;
}

int TS_GetFocusCell(int *x, int *y) {
    if (!desktop.focus_noted) {
        return 0;
    }
    *x = desktop.focus_x;
    *y = desktop.focus_y;
    return 1;
}

void TS_SetDrawHook(TS_DrawHook hook, void *user_data) {
    desktop.draw_hook = hook;
    desktop.draw_hook_data = user_data;
}

void TS_DispatchEvents() {
    int key;
    while ((key = TS_GetEvent()) >= 0) {
        // The pointer entered another cell: the caller redraws before taking more input, if
        // anything on screen shows the pointer's move (hovering over another widget).
        if (key == 0) {
            if (PointerChangesPicture()) {
                TS_RequestDesktopPass();
            }
            break;
        }
        TS_RequestDesktopPass();
        TS_Window *active = TS_GetActiveWindow();
        if (active == nullptr) {
            continue;
        }
        if (!TS_WindowKeyPress(active, key)) {
            DesktopKeyPress(key);
        }
    }
}

void TS_EndDesktopSession() {
    // The windows stay: their openers close them, and would find them gone otherwise.
    Desktop fresh;
    std::copy(desktop.windows, desktop.windows + desktop.num_windows, fresh.windows);
    fresh.num_windows = desktop.num_windows;
    desktop = std::move(fresh);
}

void TS_SetPeriodicCallback(TS_PeriodicCallback callback, void *user_data, unsigned int period) {
    desktop.periodic_callback = callback;
    desktop.periodic_callback_data = user_data;
    desktop.periodic_callback_period = period;
}

void TS_MainLoop() {
    TS_DispatchEvents();

    desktop.pass_requested = true;
    while (desktop.num_windows > 0) {
        if (desktop.pass_requested) {
            TS_DrawDesktop();
        } else {
            // Nothing drawn can have changed.
            RefreshAndCallHook();
        }

        // Read afresh every pass: the callback may replace or remove itself.
        if (desktop.periodic_callback != nullptr) {
            TS_WaitForEvent(static_cast<int>(desktop.periodic_callback_period));
            desktop.periodic_callback(desktop.periodic_callback_data);
        } else {
            TS_WaitForEvent(0);
        }

        TS_DispatchEvents();
    }
}
