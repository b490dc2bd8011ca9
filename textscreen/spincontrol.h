// SPDX-License-Identifier: GPL-2.0-or-later
// A spin control: a number of the caller between a minimum and a maximum, shown right-aligned
// between two arrows. The arrow keys and clicks on the arrows step it, Enter starts typing a new
// value (in the normal input mode), and every focus change commits and clamps it. It emits no
// signal: whoever needs the number reads the variable.
//
//   int volume = 8;
//   float acceleration = 2.0f;  // steps by 0.1
//   TS_AddWidgets(table, TS_NewLabel("Volume"), TS_NewSpinControl(&volume, 0, 15),
//                 TS_NewLabel("Acceleration"), TS_NewFloatSpinControl(&acceleration, 1, 5),
//                 nullptr);
#pragma once

#include "textscreen/widget.h"

struct TS_SpinControl;

// Steps by 1.
TS_SpinControl *TS_NewSpinControl(int *value, int min, int max);
// Steps by 0.1 and shows one decimal; a focus change stores the value as shown.
TS_SpinControl *TS_NewFloatSpinControl(float *value, float min, float max);
