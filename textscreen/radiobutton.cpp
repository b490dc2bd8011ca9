// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/radiobutton.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "textscreen/button.h"
#include "textscreen/checkbox.h"
#include "textscreen/utf8.h"

// Draws and operates one choice of a group whose only shared state is the caller's int: drawing
// compares that int with the button's own value, while key presses and clicks both end in Select,
// which stores the value and then signals.
struct TS_RadioButton {
    TS_Widget widget;
    char *label;
    // Borrowed from the caller and read at each draw and selection, so it must outlive the widget.
    int *var;
    int value;
};
// AsRadioButton casts the widget pointer directly, which needs the widget at offset 0.
static_assert(offsetof(TS_RadioButton, widget) == 0);

namespace {

// Four cells of mark before the label and one after it that the highlight leaves alone.
constexpr int kExtraCells = 5;

TS_RadioButton *AsRadioButton(TS_Widget *widget) {
    return reinterpret_cast<TS_RadioButton *>(widget);
}

void RadioButtonSizeCalc(TS_Widget *widget) {
    // Counted in characters, not bytes: "Disabled" has 8, so the width is 13 cells.
    widget->width = static_cast<int>(TS_UTF8Length(AsRadioButton(widget)->label)) + kExtraCells;
    widget->height = 1;
}

void RadioButtonDraw(TS_Widget *widget) {
    TS_RadioButton *radio = AsRadioButton(widget);
    TS_DrawMarkedLabel(widget, *radio->var == radio->value, radio->label,
                       widget->width - kExtraCells);
}

// The other buttons of the group are not told; they read the variable when they next draw.
void Select(TS_RadioButton *radio) {
    if (*radio->var != radio->value) {
        *radio->var = radio->value;
        // Comes after the store, so a handler reads the new value; radio is not touched
        // afterwards, as a handler may destroy it.
        TS_EmitSignal(&radio->widget, "selected");
    }
}

int RadioButtonKeyPress(TS_Widget *widget, int key) {
    if (TS_IsActivationKey(key, true)) {
        Select(AsRadioButton(widget));
        // The key is consumed even when this button was already selected and nothing was emitted.
        return 1;
    }
    return 0;
}

void RadioButtonDestroy(TS_Widget *widget) {
    free(AsRadioButton(widget)->label);
}

void RadioButtonMousePress(TS_Widget *widget, int, int, int button) {
    if (TS_IsActivationClick(button)) {
        Select(AsRadioButton(widget));
    }
}

const TS_WidgetClass radiobutton_class = {
    .selectable = TS_AlwaysSelectable,
    .size_calc = RadioButtonSizeCalc,
    .draw = RadioButtonDraw,
    .key_press = RadioButtonKeyPress,
    .destroy = RadioButtonDestroy,
    .mouse_press = RadioButtonMousePress,
    .layout = nullptr,
    .focus_change = nullptr,
};

} // namespace

TS_RadioButton *TS_NewRadioButton(const char *label, int *var, int value) {
    auto *radio = TS_AllocWidget<TS_RadioButton>();
    TS_InitWidget(&radio->widget, &radiobutton_class);
    // A private copy, released in RadioButtonDestroy; the caller's text need not stay alive.
    radio->label = strdup(label);
    radio->var = var;
    radio->value = value;
    return radio;
}
