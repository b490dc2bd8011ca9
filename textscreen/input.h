// SPDX-License-Identifier: GPL-2.0-or-later
// Input: SDL's keyboard, text and mouse events become one integer key code each (see keys.h),
// a pointer move into another cell becomes a redraw report (0). Also the input modes, the
// modifier query, the raw event hook, the blink-aware wait and printable key names.
//
//   TS_WaitForEvent(100);  // up to 100 ms, or until input arrives
//   for (int key; (key = TS_GetEvent()) != -1;) {
//       char name[10];
//       TS_GetKeyDescription(key, name, sizeof name);  // "ENTER", "F1", "PGDN", ...
//   }
#pragma once

#include <cstddef>

union SDL_Event;

enum {
    TS_INPUT_NORMAL = 0, // keys give the layout's unshifted symbol for printable keys
    TS_INPUT_RAW = 1,    // keys give the code of the physical key, whatever the layout
    TS_INPUT_TEXT = 2,   // typed characters arrive as text; only Backspace, Enter, Escape as keys
};

enum {
    TS_MOD_SHIFT = 0,
    TS_MOD_CTRL = 1,
    TS_MOD_ALT = 2,
};

// Sees every SDL event before the toolkit does; a nonzero result consumes it.
using TS_EventCallbackFunc = int (*)(SDL_Event *event, void *user_data);

// The next report from the queue: a key code (> 0), 0 for a pointer move into another cell or a
// key without a code, -1 when the queue is empty. Never blocks.
int TS_GetEvent();

// Returns when an event is pending or `timeout` ms have passed (0: no timeout), leaving the
// event queued. While a blinking cell is on screen the wait ends at the next blink change.
void TS_WaitForEvent(int timeout);

// From any thread: the wait in progress, or else the next one, returns at once. A helper thread
// that sees something for the periodic callback to do (a datagram, a finished lookup) calls it.
void TS_WakeMainLoop();

// The cell under the mouse pointer, clamped to the screen.
void TS_GetMousePosition(int *x, int *y);

// 1 when either key of the kind (TS_MOD_SHIFT, TS_MOD_CTRL, TS_MOD_ALT) is held, else 0.
int TS_GetModifierState(int mod);

void TS_SetInputMode(int mode);

// Installs the hook, or removes it when `callback` is null.
void TS_SetEventCallback(TS_EventCallbackFunc callback, void *user_data);

// The upper-case name of a key code ("F1", "PGDN", "??300"), truncated to buf_len - 1 bytes.
void TS_GetKeyDescription(int key, char *buf, size_t buf_len);
