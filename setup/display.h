// SPDX-License-Identifier: GPL-2.0-or-later
// The display dialog: full screen or windowed, the window size, aspect-ratio correction and a
// few start-up and screenshot switches, with the binding step of the display entries and the
// rule by which "video_driver" picks SDL's video driver.
#pragma once

#include "textscreen/widget.h"

struct WindowSize {
    int width;
    int height;
};

// Display settings, edited in place by the dialog. The strings are heap strings (config store
// owned); both start empty.
extern int fullscreen;
extern int aspect_ratio_correct;
extern int window_width;
extern int window_height;
extern int fullscreen_width;
extern int fullscreen_height;
extern int startup_delay;
extern int graphical_startup;
extern int show_envorn;
extern int show_diskicon;
extern int png_screenshots;
extern int usegamma;
extern int force_software_renderer;
extern char *video_driver;
extern char *window_position;

// Binds the display entries of the selected family (run by BindGameVariables).
void BindDisplayVariables();

// Unless the environment named an SDL video driver when this first ran, a non-empty
// "video_driver" is put into the environment as SDL_VIDEODRIVER. Run before the screen opens.
void SetVideoDriverEnv();

// The main menu's "Configure Display": the window "Display Configuration".
void OpenDisplayDialog();

// Handler of the "Advanced" action; `size_table` is the main window's size table (TS_Table *).
void OpenAdvancedDisplayDialog(TS_Widget *action, void *size_table);

// Rebuilds the size table (TS_Table *) from the list that fits aspect_ratio_correct, adding the
// current size when its width is in neither list. `widget` is not used, so this doubles as the
// handler of "Fix aspect ratio"'s "changed".
void FillWindowSizeTable(TS_Widget *widget, void *size_table);

// Puts every display setting back to its default and forgets what SetVideoDriverEnv saw in the
// environment, for a fresh start (tests).
void ResetDisplayVariables();
