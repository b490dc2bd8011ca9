// SPDX-License-Identifier: GPL-2.0-or-later
// A label: one or more lines of text that take no input.
//
//   TS_Label *status = TS_NewLabel("Looking for servers...\nPress Escape to stop.");
//   TS_SetLabelFgColor(status, TS_COLOR_BRIGHT_GREEN);
//   TS_AddWidgets(window, status, nullptr);
//   TS_SetLabel(status, "3 servers found.");  // later, from a callback
#pragma once

#include "textscreen/widget.h"

struct TS_Label;

// Newlines in the text start new lines; the widest line sets the label's width.
TS_Label *TS_NewLabel(const char *text);

// Replaces the text; the new size takes effect at the next layout.
void TS_SetLabel(TS_Label *label, const char *text);

// Sets the foreground colour (0-15), or -1 to draw in the colour already in effect.
void TS_SetLabelFgColor(TS_Label *label, int color);
