// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse button input: a control that shows a bound mouse button and, when activated, waits
// in a prompt for the next click or wheel turn anywhere. Also its table rows and the rule that a
// newly bound button is taken away from the other mouse bindings.
#pragma once

#include "textscreen/table.h"
#include "textscreen/widget.h"

struct MouseButtonInput;

// Shows the button number in `var` (-1: none; 0 left, 1 right, 2 middle, n the mouse code's
// offset from KEY_MOUSE_BASE). Enter or a left click asks for a new button; Backspace or Delete
// clears the binding and still passes the key on. Emits "set" after storing a new button, unless
// Shift was held when the binding started.
MouseButtonInput *NewMouseButtonInput(int *var);

// A label and a mouse button input on `var`, whose "set" clears the duplicates of `var`.
void AddMouseButtonRow(TS_Table *table, const char *label, int *var);

// "set" handler with the changed variable (int *) as user data: every other mouse binding that
// holds the same button is set to -1.
void ClearDuplicateMouseButtons(TS_Widget *control, void *var);
