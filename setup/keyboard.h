// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard dialog: the movement and action keys, the family's extra controls and the other
// keys (menu, shortcuts, map, chat), plus the two keyboard settings that are not key bindings.
// The key bindings themselves live in config/controls.h.
#pragma once

#include "textscreen/widget.h"

extern int vanilla_keyboard_mapping; // stored and offered only; the setup translates no key by it

void BindKeyboardVariables();

// The main menu's "Configure Keyboard": the window "Keyboard configuration".
void OpenKeyboardDialog();

// Handlers of "More controls..." and "Other keys...": "Extra keyboard controls" and "Other keys".
void OpenExtraKeyboardDialog(TS_Widget *button, void *user_data);
void OpenOtherKeysDialog(TS_Widget *button, void *user_data);

// "changed" handler of "Always run": the gamepad's speed button becomes 29 (always) or 0.
void UpdateAlwaysRun(TS_Widget *checkbox, void *user_data);

// Puts the keyboard variables back to their defaults; BindKeyboardVariables starts with it.
void ResetKeyboardVariables();
