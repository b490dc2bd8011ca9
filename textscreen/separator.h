// SPDX-License-Identifier: GPL-2.0-or-later
// A horizontal rule across the whole window, optionally with a title in it.
//
//   TS_AddWidgets(window, TS_NewSeparator("Music"), TS_NewCheckBox("Enabled", &music), nullptr);
#pragma once

#include "textscreen/widget.h"

struct TS_Separator;

// The title is copied; with nullptr the separator is a bare rule.
TS_Separator *TS_NewSeparator(const char *title);

// Whether the widget is a separator (tables give separators a row of their own).
bool TS_IsSeparator(const TS_Widget *widget);
