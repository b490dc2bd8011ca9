// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/scrollpane.h"

#include "textscreen/draw.h"
#include "textscreen/keys.h"
#include "textscreen/table.h"

namespace {

constexpr int kWheelStep = 3;

TS_ScrollPane *AsPane(TS_Widget *widget) {
    return reinterpret_cast<TS_ScrollPane *>(widget);
}

bool NeedsHorizBar(const TS_ScrollPane *pane) {
    return pane->child->width > pane->viewport_width;
}

bool NeedsVertBar(const TS_ScrollPane *pane) {
    return pane->child->height > pane->viewport_height;
}

int MaxXOffset(const TS_ScrollPane *pane) {
    return pane->child->width - pane->viewport_width;
}

int MaxYOffset(const TS_ScrollPane *pane) {
    return pane->child->height - pane->viewport_height;
}

// An offset without a bar is 0; with one it lies in 0 ... maximum (positive, as the bar is needed).
int ClampedOffset(int offset, bool bar_needed, int maximum) {
    if (!bar_needed || offset < 0) {
        return 0;
    }
    return offset > maximum ? maximum : offset;
}

void ClampOffsets(TS_ScrollPane *pane) {
    pane->x_offset = ClampedOffset(pane->x_offset, NeedsHorizBar(pane), MaxXOffset(pane));
    pane->y_offset = ClampedOffset(pane->y_offset, NeedsVertBar(pane), MaxYOffset(pane));
}

// The offset a click on a bar's trough asks for, rounded up: the trough cells 1 ... length - 2
// stand for 0 ... maximum in length - 3 steps, as in the bar's drawing. A bar too short to have
// those steps gives -1 (no change).
int OffsetFromBar(int position, int maximum, int length) {
    const int trough = length - 3;
    if (trough <= 0) {
        return -1;
    }
    const int scaled = (position - 1) * maximum;
    return (scaled + trough - 1) / trough;
}

bool IsTableChild(const TS_ScrollPane *pane) {
    return pane->child->cls == &TS_TableClass;
}

bool IsScrollKey(int key) {
    return key == KEY_LEFT || key == KEY_UP || key == KEY_RIGHT || key == KEY_DOWN ||
           key == KEY_TAB || key == KEY_PGUP || key == KEY_PGDN;
}

// The offset that brings the span [start, start + size) of the child into a viewport: a span
// starting at or before the first visible cell starts there; otherwise one ending past the last
// visible cell ends there.
int OffsetShowing(int offset, int start, int size, int viewport) {
    const int visible_start = start - offset;
    if (visible_start <= 0) {
        return offset + visible_start;
    }
    if (visible_start + size > viewport) {
        return offset + visible_start + size - viewport;
    }
    return offset;
}

// Several keys can arrive between two layouts (one dispatch handles every queued key), so the
// selected widget is measured against the child's laid-out origin, never the screen: what
// matters is where it sits in the child, and the offsets already reflect the earlier keys.
void ScrollSelectionIntoView(TS_ScrollPane *pane) {
    const TS_Widget *selected = TS_GetSelectedWidget(reinterpret_cast<TS_Table *>(pane->child));
    if (selected == nullptr) {
        return;
    }
    // The wheel and the bars may have left an offset out of range; the next layout clamps it,
    // so the view is measured as it will be drawn.
    ClampOffsets(pane);
    const TS_Widget *child = pane->child;
    pane->y_offset = OffsetShowing(pane->y_offset, selected->y - child->y, selected->height,
                                   pane->viewport_height);
    pane->x_offset = OffsetShowing(pane->x_offset, selected->x - child->x, selected->width,
                                   pane->viewport_width);
}

int PaneSelectable(TS_Widget *widget) {
    const TS_ScrollPane *pane = AsPane(widget);
    if (NeedsHorizBar(pane) || NeedsVertBar(pane)) {
        return 1;
    }
    return TS_SelectableWidget(pane->child);
}

void PaneSizeCalc(TS_Widget *widget) {
    TS_ScrollPane *pane = AsPane(widget);
    TS_Widget *child = pane->child;
    TS_CalcWidgetSize(child);
    if (pane->expand_width) {
        pane->viewport_width = child->width;
    }
    if (pane->expand_height) {
        pane->viewport_height = child->height;
    }
    widget->width = pane->viewport_width;
    widget->height = pane->viewport_height;
    if (NeedsHorizBar(pane)) {
        ++widget->height;
    }
    if (NeedsVertBar(pane)) {
        ++widget->width;
    }
    if (child->width < pane->viewport_width) {
        child->width = pane->viewport_width;
    }
    if (child->height < pane->viewport_height) {
        child->height = pane->viewport_height;
    }
}

void PaneLayout(TS_Widget *widget) {
    TS_ScrollPane *pane = AsPane(widget);
    ClampOffsets(pane);
    pane->child->x = widget->x - pane->x_offset;
    pane->child->y = widget->y - pane->y_offset;
    TS_LayoutWidget(pane->child);
}

void PaneDraw(TS_Widget *widget) {
    TS_ScrollPane *pane = AsPane(widget);
    if (NeedsHorizBar(pane)) {
        TS_DrawHorizScrollbar(widget->x, widget->y + pane->viewport_height, pane->viewport_width,
                              pane->x_offset, MaxXOffset(pane));
    }
    if (NeedsVertBar(pane)) {
        TS_DrawVertScrollbar(widget->x + pane->viewport_width, widget->y, pane->viewport_height,
                             pane->y_offset, MaxYOffset(pane));
    }
    TS_PushClipArea(widget->x, widget->x + pane->viewport_width, widget->y,
                    widget->y + pane->viewport_height);
    TS_DrawWidget(pane->child);
    TS_PopClipArea();
}

// Scrolling of the pane's own, for keys the child left unused.
int PaneScrollKey(TS_ScrollPane *pane, int key) {
    const int max_x = MaxXOffset(pane);
    const int max_y = MaxYOffset(pane);
    switch (key) {
    case KEY_LEFT:
        if (pane->x_offset > 0) {
            --pane->x_offset;
            return 1;
        }
        return 0;
    case KEY_UP:
        if (pane->y_offset > 0) {
            --pane->y_offset;
            return 1;
        }
        return 0;
    case KEY_RIGHT:
        if (pane->x_offset < max_x) {
            ++pane->x_offset;
            return 1;
        }
        return 0;
    case KEY_DOWN:
        if (pane->y_offset < max_y) {
            ++pane->y_offset;
            return 1;
        }
        return 0;
    case KEY_PGUP:
        if (pane->y_offset > 0) {
            pane->y_offset -= pane->viewport_height;
            if (pane->y_offset < 0) {
                pane->y_offset = 0;
            }
            return 1;
        }
        return 0;
    case KEY_PGDN:
        if (pane->y_offset < max_y) {
            pane->y_offset += pane->viewport_height;
            if (pane->y_offset > max_y) {
                pane->y_offset = max_y;
            }
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

int PaneKeyPress(TS_Widget *widget, int key) {
    TS_ScrollPane *pane = AsPane(widget);
    int result = TS_WidgetKeyPress(pane->child, key);

    if (IsScrollKey(key) && IsTableChild(pane)) {
        auto *table = reinterpret_cast<TS_Table *>(pane->child);
        if (key == KEY_PGUP && TS_PageTable(table, 1 - pane->viewport_height)) {
            result = 1;
        } else if (key == KEY_PGDN && TS_PageTable(table, pane->viewport_height - 1)) {
            result = 1;
        }
        ScrollSelectionIntoView(pane);
    }

    if (result != 0) {
        return result;
    }
    return PaneScrollKey(pane, key);
}

void PaneMousePress(TS_Widget *widget, int x, int y, int button) {
    TS_ScrollPane *pane = AsPane(widget);
    const bool horiz = NeedsHorizBar(pane);
    const bool vert = NeedsVertBar(pane);

    if (button == KEY_WHEEL_UP || button == KEY_WHEEL_DOWN) {
        const int step = button == KEY_WHEEL_UP ? -kWheelStep : kWheelStep;
        if (vert) {
            pane->y_offset += step;
        } else if (horiz) {
            pane->x_offset += step;
        }
        return;
    }

    const int rx = x - widget->x;
    const int ry = y - widget->y;
    const int width = pane->viewport_width;
    const int height = pane->viewport_height;

    if (horiz && ry == height) {
        if (rx == 0) {
            --pane->x_offset;
        } else if (rx == width - 1) {
            ++pane->x_offset;
        } else if (const int offset = OffsetFromBar(rx, MaxXOffset(pane), width); offset >= 0) {
            pane->x_offset = offset;
        }
    } else if (vert && rx == width) {
        if (ry == 0) {
            --pane->y_offset;
        } else if (ry == height - 1) {
            ++pane->y_offset;
        } else if (const int offset = OffsetFromBar(ry, MaxYOffset(pane), height); offset >= 0) {
            pane->y_offset = offset;
        }
    } else if (rx >= 0 && rx < width && ry >= 0 && ry < height) {
        // Only the viewport passes clicks on: the parts of the child outside it are not shown.
        TS_WidgetMousePress(pane->child, x, y, button);
    }
}

void PaneDestroy(TS_Widget *widget) {
    TS_ScrollPane *pane = AsPane(widget);
    TS_DestroyWidget(pane->child);
    pane->child = nullptr;
}

void PaneFocusChange(TS_Widget *widget, int has_focus) {
    TS_SetWidgetFocus(AsPane(widget)->child, has_focus);
}

const TS_WidgetClass scroll_pane_class = {
    .selectable = PaneSelectable,
    .size_calc = PaneSizeCalc,
    .draw = PaneDraw,
    .key_press = PaneKeyPress,
    .destroy = PaneDestroy,
    .mouse_press = PaneMousePress,
    .layout = PaneLayout,
    .focus_change = PaneFocusChange,
};

} // namespace

TS_ScrollPane *TS_NewScrollPane(int width, int height, TS_Widget *child) {
    auto *pane = TS_AllocWidget<TS_ScrollPane>();
    TS_InitWidget(&pane->widget, &scroll_pane_class);
    child->parent = &pane->widget;
    pane->viewport_width = width;
    pane->viewport_height = height;
    pane->expand_width = width <= 0;
    pane->expand_height = height <= 0;
    pane->x_offset = 0;
    pane->y_offset = 0;
    pane->child = child;
    return pane;
}
