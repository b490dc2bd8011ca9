// SPDX-License-Identifier: GPL-2.0-or-later
// A scroll pane: a fixed-size viewport onto one child that may be larger. Scroll bars appear
// along the directions the child overflows; the view moves with the arrow and page keys, the
// mouse wheel and clicks on the bars, and follows the selection of a table child.
//
//   TS_Table *servers = TS_NewTable(1);
//   for (const char *name : server_names) {
//       TS_AddToTable(servers, TS_NewButton(name));  // as many rows as there are servers
//   }
//   TS_AddWidgets(window, TS_NewScrollPane(40, 10, servers), nullptr);  // 40 x 10 on screen
#pragma once

#include <cstddef>

#include "textscreen/widget.h"

struct TS_ScrollPane {
    TS_Widget widget;
    int viewport_width;
    int viewport_height;
    // First visible column and row of the child. Keys and the mouse may leave them out of range
    // for a moment; the next layout clamps them.
    int x_offset;
    int y_offset;
    // Set when created with a size of 0 or less: the viewport then follows the child's size in
    // that direction and never needs a bar there.
    int expand_width;
    int expand_height;
    TS_Widget *child;
};

static_assert(offsetof(TS_ScrollPane, widget) == 0);

// Takes ownership of the child. Along a direction that can need a scroll bar the viewport must
// be at least 4 cells long.
TS_ScrollPane *TS_NewScrollPane(int width, int height, TS_Widget *child);

template <TS_WidgetPointer W>
requires(!std::is_same_v<W, TS_Widget *>) TS_ScrollPane *TS_NewScrollPane(int width, int height,
                                                                          W child) {
    return TS_NewScrollPane(width, height, TS_ToWidget(child));
}
