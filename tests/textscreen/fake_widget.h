// SPDX-License-Identifier: GPL-2.0-or-later
// A widget kind for framework tests: a fixed natural size, a chosen selectability, a key it
// consumes, and counters for everything the framework does to it.
#pragma once

#include <cstddef>

#include "textscreen/draw.h"
#include "textscreen/widget.h"

struct FakeWidget {
    TS_Widget widget;
    int natural_width;
    int natural_height;
    int selectable;
    int consumed_key; // the key its key_press takes; 0 takes none
    int keys_seen;
    int last_key;
    int presses;
    int press_x, press_y, press_button;
    int layouts;
    int draws;
    int draw_x, draw_y; // the cursor when draw was called
    int focus_calls;
    int *destroyed; // incremented on destroy when set
};

static_assert(offsetof(FakeWidget, widget) == 0);

namespace fake_widget_detail {

inline FakeWidget *AsFake(TS_Widget *widget) {
    return reinterpret_cast<FakeWidget *>(widget);
}

inline int Selectable(TS_Widget *widget) {
    return AsFake(widget)->selectable;
}

inline void SizeCalc(TS_Widget *widget) {
    widget->width = AsFake(widget)->natural_width;
    widget->height = AsFake(widget)->natural_height;
}

inline void Draw(TS_Widget *widget) {
    FakeWidget *fake = AsFake(widget);
    ++fake->draws;
    TS_GetXY(&fake->draw_x, &fake->draw_y);
}

inline int KeyPress(TS_Widget *widget, int key) {
    FakeWidget *fake = AsFake(widget);
    ++fake->keys_seen;
    fake->last_key = key;
    return fake->consumed_key != 0 && key == fake->consumed_key;
}

inline void Destroy(TS_Widget *widget) {
    if (AsFake(widget)->destroyed != nullptr) {
        ++*AsFake(widget)->destroyed;
    }
}

inline void MousePress(TS_Widget *widget, int x, int y, int button) {
    FakeWidget *fake = AsFake(widget);
    ++fake->presses;
    fake->press_x = x;
    fake->press_y = y;
    fake->press_button = button;
}

inline void Layout(TS_Widget *widget) {
    ++AsFake(widget)->layouts;
}

inline void FocusChange(TS_Widget *widget, int) {
    ++AsFake(widget)->focus_calls;
}

inline const TS_WidgetClass fake_class = {
    .selectable = Selectable,
    .size_calc = SizeCalc,
    .draw = Draw,
    .key_press = KeyPress,
    .destroy = Destroy,
    .mouse_press = MousePress,
    .layout = Layout,
    .focus_change = FocusChange,
};

} // namespace fake_widget_detail

inline FakeWidget *NewFake(int width, int height, int selectable = 1, int *destroyed = nullptr) {
    auto *fake = TS_AllocWidget<FakeWidget>();
    TS_InitWidget(&fake->widget, &fake_widget_detail::fake_class);
    fake->natural_width = width;
    fake->natural_height = height;
    fake->selectable = selectable;
    fake->destroyed = destroyed;
    return fake;
}
