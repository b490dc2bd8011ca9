// SPDX-License-Identifier: GPL-2.0-or-later
// What the binding controls (key, mouse button, gamepad axis and button) share: their class
// table, which keys ask for a new binding or clear the old one, and how the bound value is drawn.
#pragma once

#include <cstddef>
#include <type_traits>

#include "textscreen/table.h"
#include "textscreen/widget.h"

// The key rule of every binding control, for its key_press slot: Enter runs `ask` and is taken;
// Backspace or Delete sets `*var` to `none` (the control's "no binding") and is passed on, so the
// table still sees it; any other key is not the control's.
int BindingKeyPress(TS_Widget *widget, int key, int *var, int none, void (*ask)(TS_Widget *));

// The mouse rule, for the mouse_press slot: the left button runs `ask`.
void BindingMousePress(TS_Widget *widget, int button, void (*ask)(TS_Widget *));

// The control's text in bright white on the widget's background, padded to `width` cells.
// A longer text is drawn whole.
void DrawBindingText(TS_Widget *widget, const char *text, int width);

// Room for the longest "BUTTON #n" of the mouse and gamepad button controls: n is an int + 1.
inline constexpr size_t kButtonTextSize = sizeof "BUTTON #-2147483648";

// A row of a binding table: `label`, then `control` bound to `var`, whose "set" runs
// `clear_duplicates` with `var` as its user data.
void AddBindingRow(TS_Table *table, const char *label, TS_Widget *control,
                   TS_SignalHandler clear_duplicates, int *var);

// One kind of binding control. `Record` starts with its TS_Widget header and holds the bound
// variable at `binding`; the control asks for `width` cells of one row, and `none` is the
// variable's "no binding". `draw` shows the bound value, `ask` opens the prompt for a new one.
template <typename Control>
struct BindingControlKind {
    using Record = Control;
    int width;
    int *Control::*binding;
    int none;
    void (*draw)(Control *control);
    void (*ask)(Control *control);
};

namespace binding_control_detail {

template <const auto &kind>
using Record = typename std::remove_cvref_t<decltype(kind)>::Record;

template <const auto &kind>
Record<kind> *RecordOf(TS_Widget *widget) {
    static_assert(std::is_standard_layout_v<Record<kind>> && offsetof(Record<kind>, widget) == 0,
                  "a binding control's record starts with its widget header");
    return reinterpret_cast<Record<kind> *>(widget);
}

template <const auto &kind>
void Ask(TS_Widget *widget) {
    kind.ask(RecordOf<kind>(widget));
}

} // namespace binding_control_detail

// The class table of the controls of `kind`: always selectable, the key and mouse rules above.
// Binding controls own nothing beyond their record.
template <const auto &kind>
inline constexpr TS_WidgetClass binding_control_class = {
    .selectable = TS_AlwaysSelectable,
    .size_calc =
        [](TS_Widget *widget) {
            widget->width = kind.width;
            widget->height = 1;
        },
    .draw = [](TS_Widget *widget) { kind.draw(binding_control_detail::RecordOf<kind>(widget)); },
    .key_press =
        [](TS_Widget *widget, int key) {
            int *var = binding_control_detail::RecordOf<kind>(widget)->*kind.binding;
            return BindingKeyPress(widget, key, var, kind.none, binding_control_detail::Ask<kind>);
        },
    .destroy = [](TS_Widget *) {},
    .mouse_press =
        [](TS_Widget *widget, int, int, int button) {
            BindingMousePress(widget, button, binding_control_detail::Ask<kind>);
        },
    .layout = nullptr,
    .focus_change = nullptr,
};

// A new control of `kind` bound to `var`; the record's other fields start zeroed.
template <const auto &kind>
binding_control_detail::Record<kind> *NewBindingControl(int *var) {
    auto *control = TS_AllocWidget<binding_control_detail::Record<kind>>();
    TS_InitWidget(&control->widget, &binding_control_class<kind>);
    control->*kind.binding = var;
    return control;
}
