// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse dialog: whether the game uses the mouse, how motion is scaled, and which buttons do
// what. The button bindings themselves live in config/controls.h.
#pragma once

#include "textscreen/widget.h"

extern int use_mouse;
extern int novert; // 1: vertical mouse movement is ignored
extern int grabmouse;
extern int mouse_sensitivity;
extern int mouse_threshold;
extern float mouse_acceleration;

void BindMouseVariables();

// The main menu's "Configure Mouse": the window "Mouse configuration".
void OpenMouseDialog();

// Handler of "More controls...": the window "Additional mouse buttons".
void OpenExtraMouseDialog(TS_Widget *button, void *user_data);

// Puts the mouse variables back to their defaults; BindMouseVariables starts with it.
void ResetMouseVariables();
