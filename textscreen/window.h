// SPDX-License-Identifier: GPL-2.0-or-later
// Windows: framed, optionally titled single-column tables that float on the desktop, with up to
// three actions below their content (shown as KEY=Label), optional key and mouse listeners that
// see input first, a help page for F1, and the ready-made message box.
//
//   TS_Window *window = TS_NewWindow("Sound configuration");
//   TS_SetWindowPosition(window, TS_HORIZ_CENTER, TS_VERT_TOP, 40, 3);
//   TS_AddWidgets(window, TS_NewCheckBox("Music", &music), nullptr);
//   TS_WindowAction *test = TS_NewWindowAction(KEY_F10, "Test");  // shown as "F10=Test"
//   TS_SignalConnect(TS_WIDGET(test), "pressed", RunTest, nullptr);
//   TS_SetWindowAction(window, TS_ACTION_CENTER, test);
//   TS_MessageBox("Saved", "Wrote %s.", path);  // a window of its own, with Close
#pragma once

#include "textscreen/table.h"
#include "textscreen/widget.h"

enum {
    TS_VERT_TOP = 0,
    TS_VERT_CENTER = 1,
    TS_VERT_BOTTOM = 2,
};

enum {
    TS_HORIZ_LEFT = 0,
    TS_HORIZ_CENTER = 1,
    TS_HORIZ_RIGHT = 2,
};

enum {
    TS_ACTION_LEFT = 0,
    TS_ACTION_CENTER = 1,
    TS_ACTION_RIGHT = 2,
};

struct TS_Window;

// A nonzero result consumes the key (or the click) before the window's content sees it.
using TS_WindowKeyListener = int (*)(TS_Window *window, int key, void *user_data);
using TS_WindowMouseListener = int (*)(TS_Window *window, int x, int y, int button,
                                       void *user_data);

// A key bound to a label; emits "pressed" when its key is pressed or it is clicked.
struct TS_WindowAction {
    TS_Widget widget;
    char *label;
    int key;
};

// The table header describes the content area inside the frame; the frame rectangle is
// recomputed by every layout.
struct TS_Window {
    TS_Table table;
    char *title;
    int vert_align;
    int horiz_align;
    int anchor_x, anchor_y;
    TS_WindowAction *actions[3];
    TS_WindowKeyListener key_listener;
    void *key_listener_data;
    TS_WindowMouseListener mouse_listener;
    void *mouse_listener_data;
    int frame_x, frame_y;
    int frame_w, frame_h;
    const char *help_url;
};

// Creates a window with a copy of the title (or none), pushes it on the desktop as the active
// window, and gives it a close action on the left and a select action on the right.
TS_Window *TS_NewWindow(const char *title);

// Emits "closed", takes the window off the desktop and destroys it with everything it holds.
void TS_CloseWindow(TS_Window *window);

void TS_SetWindowPosition(TS_Window *window, int horiz_align, int vert_align, int x, int y);

// Destroys the action at the index, if any, and stores the new one (or none).
void TS_SetWindowAction(TS_Window *window, int index, TS_WindowAction *action);

void TS_SetWindowKeyListener(TS_Window *window, TS_WindowKeyListener listener, void *user_data);
void TS_SetWindowMouseListener(TS_Window *window, TS_WindowMouseListener listener, void *user_data);

// The window keeps the pointer; the text must outlive it.
void TS_SetWindowHelpURL(TS_Window *window, const char *url);
void TS_OpenWindowHelpURL(TS_Window *window);

// Measures the window and places its frame, content and actions around the anchor.
void TS_LayoutWindow(TS_Window *window);
void TS_DrawWindow(TS_Window *window);

// Keys go to the key listener, the content, then the left, centre and right actions; mouse codes
// go to the mouse listener, then the content or the action under the pointer. 1 when taken.
int TS_WindowKeyPress(TS_Window *window, int key);

TS_WindowAction *TS_NewWindowAction(int key, const char *label);
TS_WindowAction *TS_NewWindowCloseAction(TS_Window *window);
TS_WindowAction *TS_NewWindowAbortAction(TS_Window *window);
TS_WindowAction *TS_NewWindowSelectAction(TS_Window *window);

// A window holding the formatted message (cut to 255 bytes) and a single centred Close action.
TS_Window *TS_MessageBox(const char *title, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
