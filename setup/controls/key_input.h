// SPDX-License-Identifier: GPL-2.0-or-later
// The key input: a control that shows the name of a bound key and, when activated, waits in a
// prompt for the next physical key. Also the rows and headings the keyboard windows are made of,
// and the rule that a newly bound key is taken away from the other keys of its group.
#pragma once

#include "textscreen/table.h"
#include "textscreen/widget.h"

struct KeyInput;

// Shows the key code in `var` (0: no key). Enter or a left click asks for a new key; Backspace or
// Delete clears the binding and still passes the key on. Emits "set" after storing a new key,
// unless Shift was held when the binding started.
KeyInput *NewKeyInput(int *var);

// A label and a key input on `var`, whose "set" clears the duplicates of `var`.
void AddKeyRow(TS_Table *table, const char *label, int *var);

// A heading " - title - " on a row of its own, after a blank row when `blank_row` is nonzero.
void AddKeySection(TS_Table *table, const char *title, int blank_row);

// "set" handler with the changed variable (int *) as user data: every other variable of the
// duplicate groups holding `var` that has the same key loses it. The groups (game controls, menu
// navigation, shortcuts, map) do not affect each other.
void ClearDuplicateKeys(TS_Widget *control, void *var);
