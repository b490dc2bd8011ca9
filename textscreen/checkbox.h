// SPDX-License-Identifier: GPL-2.0-or-later
// A check box toggles the caller's int between 0 and 1 on Space, Enter or a left click and emits
// "changed"; it reads the variable at every draw.
//
//   int fullscreen = 1;  // the caller's variable, read at every draw
//   TS_CheckBox *box = TS_NewCheckBox("Full screen", &fullscreen);
//   TS_SignalConnect(TS_WIDGET(box), "changed", FullscreenChanged, nullptr);
//   TS_AddWidgets(window, box, nullptr);
#pragma once

#include "textscreen/widget.h"

struct TS_CheckBox;

TS_CheckBox *TS_NewCheckBox(const char *label, int *var);
// Shows the mark while the variable is zero, for settings phrased the other way round.
TS_CheckBox *TS_NewInvertedCheckBox(const char *label, int *var);

// Draws "(•) label" at the cursor, as check boxes and radio buttons show themselves: the mark in
// the window's own colours, then the label highlighted as the widget's focus and hover say,
// padded with spaces to `label_width` characters.
void TS_DrawMarkedLabel(TS_Widget *widget, bool marked, const char *label, int label_width);
