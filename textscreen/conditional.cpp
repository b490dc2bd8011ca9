// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/conditional.h"

#include <cstddef>

struct TS_Conditional {
    TS_Widget widget;
    int *var;
    int value;
    TS_Widget *child;
};

static_assert(offsetof(TS_Conditional, widget) == 0);

namespace {

TS_Conditional *AsConditional(TS_Widget *widget) {
    return reinterpret_cast<TS_Conditional *>(widget);
}

// Read afresh by every operation, so the child follows the variable without any signal.
bool Active(TS_Widget *widget) {
    const TS_Conditional *conditional = AsConditional(widget);
    return *conditional->var == conditional->value;
}

int ConditionalSelectable(TS_Widget *widget) {
    return Active(widget) && TS_SelectableWidget(AsConditional(widget)->child);
}

void ConditionalSizeCalc(TS_Widget *widget) {
    if (!Active(widget)) {
        widget->width = 0;
        widget->height = 0;
        return;
    }
    TS_Widget *child = AsConditional(widget)->child;
    TS_CalcWidgetSize(child);
    widget->width = child->width;
    widget->height = child->height;
}

void ConditionalDraw(TS_Widget *widget) {
    if (Active(widget)) {
        TS_DrawWidget(AsConditional(widget)->child);
    }
}

int ConditionalKeyPress(TS_Widget *widget, int key) {
    if (!Active(widget)) {
        return 0;
    }
    return TS_WidgetKeyPress(AsConditional(widget)->child, key);
}

void ConditionalDestroy(TS_Widget *widget) {
    TS_Conditional *conditional = AsConditional(widget);
    TS_DestroyWidget(conditional->child);
    conditional->child = nullptr;
}

void ConditionalMousePress(TS_Widget *widget, int x, int y, int button) {
    if (Active(widget)) {
        TS_WidgetMousePress(AsConditional(widget)->child, x, y, button);
    }
}

// The child keeps the size of its own measurement; only its position follows the cell.
void ConditionalLayout(TS_Widget *widget) {
    if (!Active(widget)) {
        return;
    }
    TS_Widget *child = AsConditional(widget)->child;
    child->x = widget->x;
    child->y = widget->y;
    TS_LayoutWidget(child);
}

// Losing focus always reaches the child: a child hidden while focused must not come back
// highlighted next to the widget that holds the focus by then.
void ConditionalFocusChange(TS_Widget *widget, int has_focus) {
    if (Active(widget) || !has_focus) {
        TS_SetWidgetFocus(AsConditional(widget)->child, has_focus);
    }
}

const TS_WidgetClass conditional_class = {
    .selectable = ConditionalSelectable,
    .size_calc = ConditionalSizeCalc,
    .draw = ConditionalDraw,
    .key_press = ConditionalKeyPress,
    .destroy = ConditionalDestroy,
    .mouse_press = ConditionalMousePress,
    .layout = ConditionalLayout,
    .focus_change = ConditionalFocusChange,
};

} // namespace

TS_Conditional *TS_NewConditional(int *var, int value, TS_Widget *child) {
    auto *conditional = TS_AllocWidget<TS_Conditional>();
    TS_InitWidget(&conditional->widget, &conditional_class);
    conditional->var = var;
    conditional->value = value;
    conditional->child = child;
    child->parent = &conditional->widget;
    return conditional;
}
