// SPDX-License-Identifier: GPL-2.0-or-later
// An invisible spacer of fixed size.
//
//   // A blank row, then a checkbox that only some families have, with the table kept in shape.
//   TS_AddWidgets(window, TS_NewStrut(0, 1),
//                 TS_IncludeIf(family_has_jump, TS_NewCheckBox("Jump", &jump)), nullptr);
#pragma once

#include <cstddef>

#include "textscreen/widget.h"

struct TS_Strut {
    TS_Widget widget;
    int fixed_width;
    int fixed_height;
};

static_assert(offsetof(TS_Strut, widget) == 0);

TS_Strut *TS_NewStrut(int width, int height);

// Returns the widget when the condition is nonzero; otherwise destroys it and returns a 0 x 0
// strut, so a list of widgets being added to a table keeps its shape.
TS_Widget *TS_IncludeIf(int condition, TS_Widget *widget);

template <TS_WidgetPointer W>
requires(!std::is_same_v<W, TS_Widget *>) TS_Widget *TS_IncludeIf(int condition, W widget) {
    return TS_IncludeIf(condition, TS_ToWidget(widget));
}
