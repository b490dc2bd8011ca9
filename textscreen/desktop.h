// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop: the patterned background with its title and status bars, the stack of open
// windows (the last one is active and alone has focus), and the main loop that draws, waits and
// dispatches input until no window is left.
//
//   if (!TS_InitScreen()) return 1;
//   TS_SetDesktopTitle("My program");
//   TS_Window *window = TS_NewWindow("Hello");  // pushed on the desktop at once
//   TS_AddWidgets(window, TS_NewLabel("Escape closes me."), nullptr);
//   TS_MainLoop();                              // returns when the last window has closed
//   TS_ShutdownScreen();
#pragma once

struct TS_Window;

using TS_PeriodicCallback = void (*)(void *user_data);

// Called by TS_NewWindow and TS_CloseWindow; focus follows the top of the stack.
void TS_AddDesktopWindow(TS_Window *window);
void TS_RemoveDesktopWindow(TS_Window *window);

TS_Window *TS_GetActiveWindow();

// Keeps a copy; also titles the SDL window when the screen is open.
void TS_SetDesktopTitle(const char *title);

// Draws the desktop and every window, bottom first, and presents the screen when the picture
// changed (TS_RefreshScreen).
void TS_DrawDesktop();

// Called at the end of every TS_DrawDesktop and of every pass of the main loop that had nothing
// to draw, once the picture on screen is up to date, whether or not it had anything new to
// present. Tests that act once per pass use it; a null hook removes it.
using TS_DrawHook = void (*)(void *user_data);
void TS_SetDrawHook(TS_DrawHook hook, void *user_data);

// Handles all pending input; returns once the queue is empty or the mouse entered another cell.
void TS_DispatchEvents();

// Installs a function called once per pass of the main loop, after every wait: a wait ends on
// input, on TS_WakeMainLoop, or once `period` milliseconds have passed (0: no time limit). A
// callback may install itself again with the period its next call needs. (nullptr, nullptr, 0)
// removes it.
void TS_SetPeriodicCallback(TS_PeriodicCallback callback, void *user_data, unsigned int period);

// Marks the desktop for drawing on the next pass of the main loop. Every call that changes what
// a widget or window shows makes it, and so does any input; a pass without one draws nothing
// and only keeps the picture current (blink phase, window events).
void TS_RequestDesktopPass();

// Called by TS_ShutdownScreen: the title, the periodic callback, the draw hook and the pending
// pass go back to their start, so that the next screen begins with a desktop of its own. Open
// windows stay on the stack until their openers close them.
void TS_EndDesktopSession();

// Whether the mouse pointer is in the area, for drawing that depends on it (the widget being
// hovered over). The area is noted: a pointer move that enters or leaves none of the areas
// tested since the last drawing pass draws nothing.
int TS_PointerInArea(int x, int y, int w, int h);

// Drawing notes the cell where a reader of the screen belongs: TS_DrawWindow the first row of
// the active window's content, TS_SetWidgetBG the top-left of the focused control, a control
// being edited its typing position. The last note of a drawing pass holds.
void TS_NoteFocusCell(int x, int y);

// The cell the last drawing of the desktop noted: where the active window's focused control
// begins, or where typing goes while it is edited; in a window with no control to choose (a
// message box), the start of its first row below the title. The terminal's cursor rests there,
// for screen readers that follow it. 0, with x and y untouched, when no window was drawn.
int TS_GetFocusCell(int *x, int *y);

// Runs until the last window has closed; draws the desktop on a pass only when it was marked
// for one.
void TS_MainLoop();
