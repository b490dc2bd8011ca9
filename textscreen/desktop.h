// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop: the patterned background with its title and status bars, the stack of open
// windows (the last one is active and alone has focus), and the main loop that draws, waits and
// dispatches input until no window is left.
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

// Called at the end of every TS_DrawDesktop, once the picture on screen is up to date, whether
// or not that pass had anything new to present. Tests that act once per picture use it; a null
// hook removes it.
using TS_DrawHook = void (*)(void *user_data);
void TS_SetDrawHook(TS_DrawHook hook, void *user_data);

// Handles all pending input; returns once the queue is empty or the mouse entered another cell.
void TS_DispatchEvents();

// Installs a function called once per pass of the main loop, at least every `period`
// milliseconds; (nullptr, nullptr, 0) removes it.
void TS_SetPeriodicCallback(TS_PeriodicCallback callback, void *user_data, unsigned int period);

// Runs until the last window has closed.
void TS_MainLoop();
