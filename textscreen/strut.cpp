// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/strut.h"

namespace {

// Implements a widget that draws nothing, declines every key and cannot be selected, and that
// answers a size request with the two dimensions stored in it, so it can hold a column or row of a
// table open.
void StrutSizeCalc(TS_Widget *widget) {
    const auto *strut = reinterpret_cast<TS_Strut *>(widget);
    widget->width = strut->fixed_width;
    widget->height = strut->fixed_height;
}

void StrutDraw(TS_Widget *) {}

int StrutKeyPress(TS_Widget *, int) {
    return 0;
}

void StrutDestroy(TS_Widget *) {}

const TS_WidgetClass strut_class = {
    .selectable = TS_NeverSelectable,
    .size_calc = StrutSizeCalc,
    .draw = StrutDraw,
    .key_press = StrutKeyPress,
    .destroy = StrutDestroy,
    .mouse_press = nullptr,
    .layout = nullptr,
    .focus_change = nullptr,
};

} // namespace

TS_Strut *TS_NewStrut(int width, int height) {
    auto *strut = TS_AllocWidget<TS_Strut>();
    TS_InitWidget(&strut->widget, &strut_class);
    strut->fixed_width = width;
    strut->fixed_height = height;
    return strut;
}

TS_Widget *TS_IncludeIf(int condition, TS_Widget *widget) {
    if (condition) {
        return widget;
    }
    // The unwanted widget is freed here, so the caller must go on with the returned pointer and
    // drop the old one.
    TS_DestroyWidget(widget);
    return TS_WIDGET(TS_NewStrut(0, 0));
}
