// SPDX-License-Identifier: GPL-2.0-or-later
// A radio button sets the caller's int to its own value on Space, Enter or a left click, so the
// buttons sharing one variable form a group; it emits "selected" when the variable changes.
//
//   int device = 3;  // the buttons of one variable form a group
//   TS_AddWidgets(window, TS_NewRadioButton("Disabled", &device, 0),
//                 TS_NewRadioButton("Digital sound effects", &device, 3), nullptr);
#pragma once

#include "textscreen/widget.h"

struct TS_RadioButton;

TS_RadioButton *TS_NewRadioButton(const char *label, int *var, int value);
