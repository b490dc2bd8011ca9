// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/separator.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "textscreen/draw.h"
#include "textscreen/screen.h"
#include "textscreen/utf8.h"

// Draws a one-row horizontal rule with an optional title written over it. TS_NewSeparator copies
// the title and ties the widget to separator_class, through which sizing, drawing and cleanup are
// reached; TS_IsSeparator recognises a separator by the address of that same object.
struct TS_Separator {
    TS_Widget widget;
    // Heap copy owned by the separator; nullptr means a bare rule.
    char *title;
};

static_assert(offsetof(TS_Separator, widget) == 0);

namespace {

TS_Separator *AsSeparator(TS_Widget *widget) {
    return reinterpret_cast<TS_Separator *>(widget);
}

void SeparatorSizeCalc(TS_Widget *widget) {
    TS_Separator *separator = AsSeparator(widget);
    // The 2 covers the space drawn on each side of the title, so "Music" asks for 5 + 2 = 7 cells.
    widget->width =
        separator->title != nullptr ? static_cast<int>(TS_UTF8Length(separator->title)) + 2 : 0;
    widget->height = 1;
}

void SeparatorDraw(TS_Widget *widget) {
    TS_Separator *separator = AsSeparator(widget);
    int x, y;
    TS_GetXY(&x, &y);
    // Two cells beyond each side of the table reach the window's borders, which the rule joins.
    TS_DrawSeparator(x - 2, y, widget->width + 4);
    if (separator->title != nullptr) {
        // The title overwrites part of the rule, so it must be drawn second, from the position
        // saved beforehand.
        TS_GotoXY(x, y);
        TS_FGColor(TS_COLOR_BRIGHT_GREEN);
        TS_DrawUTF8String(" ");
        TS_DrawUTF8String(separator->title);
        TS_DrawUTF8String(" ");
    }
}

void SeparatorDestroy(TS_Widget *widget) {
    TS_Separator *separator = AsSeparator(widget);
    std::free(separator->title);
    separator->title = nullptr;
}

const TS_WidgetClass separator_class = {
    .selectable = TS_NeverSelectable,
    .size_calc = SeparatorSizeCalc,
    .draw = SeparatorDraw,
    .key_press = nullptr,
    .destroy = SeparatorDestroy,
    .mouse_press = nullptr,
    .layout = nullptr,
    .focus_change = nullptr,
};

} // namespace

TS_Separator *TS_NewSeparator(const char *title) {
    auto *separator = TS_AllocWidget<TS_Separator>();
    TS_InitWidget(&separator->widget, &separator_class);
    if (title != nullptr) {
        // The extra byte holds the terminating null, which memcpy copies too.
        const size_t size = std::strlen(title) + 1;
        separator->title = static_cast<char *>(std::malloc(size));
        std::memcpy(separator->title, title, size);
    }
    return separator;
}

bool TS_IsSeparator(const TS_Widget *widget) {
    // Testing for null first makes nullptr yield false instead of being dereferenced.
    return widget != nullptr && widget->cls == &separator_class;
}
