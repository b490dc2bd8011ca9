// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/checkbox.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "textscreen/button.h"
#include "textscreen/draw.h"
#include "textscreen/screen.h"
#include "textscreen/utf8.h"

// Draws and toggles a two-state control bound to an int the caller owns. Both constructors go
// through NewCheckBox, which differs only in the inverted flag. The widget class table routes
// drawing and input here, and key and mouse activation meet in Toggle. The state lives only in the
// caller's variable, so that int must outlive the widget.
struct TS_CheckBox {
    TS_Widget widget;
    char *label;
    int *var;
    int inverted;
};
// AsCheckBox casts a TS_Widget pointer straight to the whole struct, which works only while widget
// sits at offset 0.
static_assert(offsetof(TS_CheckBox, widget) == 0);

namespace {

// The mark and the brackets around it take four cells before the label.
constexpr int kMarkCells = 4;

TS_CheckBox *AsCheckBox(TS_Widget *widget) {
    return reinterpret_cast<TS_CheckBox *>(widget);
}

void CheckBoxSizeCalc(TS_Widget *widget) {
    // Counts characters, not bytes: a five-character label gives 5 + 4 + 1 = 10, and drawing then
    // pads the label to 6.
    widget->width = static_cast<int>(TS_UTF8Length(AsCheckBox(widget)->label)) + kMarkCells + 1;
    widget->height = 1;
}

void CheckBoxDraw(TS_Widget *widget) {
    TS_CheckBox *checkbox = AsCheckBox(widget);
    // Any nonzero value counts as set: 5 shows the mark normally and hides it when inverted.
    bool marked = (*checkbox->var != 0) != (checkbox->inverted != 0);
    TS_DrawMarkedLabel(widget, marked, checkbox->label, widget->width - kMarkCells);
}

// Stores before emitting, so handlers of the signal read the new value; a 5 becomes 0.
void Toggle(TS_CheckBox *checkbox) {
    *checkbox->var = *checkbox->var == 0 ? 1 : 0;
    TS_EmitSignal(&checkbox->widget, "changed");
}

int CheckBoxKeyPress(TS_Widget *widget, int key) {
    if (TS_IsActivationKey(key, true)) {
        Toggle(AsCheckBox(widget));
        return 1;
    }
    return 0;
}

void CheckBoxDestroy(TS_Widget *widget) {
    free(AsCheckBox(widget)->label);
}

void CheckBoxMousePress(TS_Widget *widget, int, int, int button) {
    if (TS_IsActivationClick(button)) {
        Toggle(AsCheckBox(widget));
    }
}

const TS_WidgetClass checkbox_class = {
    .selectable = TS_AlwaysSelectable,
    .size_calc = CheckBoxSizeCalc,
    .draw = CheckBoxDraw,
    .key_press = CheckBoxKeyPress,
    .destroy = CheckBoxDestroy,
    .mouse_press = CheckBoxMousePress,
    .layout = nullptr,
    .focus_change = nullptr,
};

TS_CheckBox *NewCheckBox(const char *label, int *var, int inverted) {
    auto *checkbox = TS_AllocWidget<TS_CheckBox>();
    TS_InitWidget(&checkbox->widget, &checkbox_class);
    // The widget keeps its own copy, which CheckBoxDestroy frees.
    checkbox->label = strdup(label);
    checkbox->var = var;
    checkbox->inverted = inverted;
    return checkbox;
}

} // namespace

TS_CheckBox *TS_NewCheckBox(const char *label, int *var) {
    return NewCheckBox(label, var, 0);
}

TS_CheckBox *TS_NewInvertedCheckBox(const char *label, int *var) {
    return NewCheckBox(label, var, 1);
}

void TS_DrawMarkedLabel(TS_Widget *widget, bool marked, const char *label, int label_width) {
    TS_SavedColors colors;
    TS_SaveColors(&colors);

    TS_FGColor(TS_COLOR_BRIGHT_CYAN);
    TS_DrawCodeString("(");
    TS_FGColor(TS_COLOR_BRIGHT_WHITE);
    // Code 7 is the bullet of the cell code page.
    TS_DrawCodeString(marked ? "\x07" : " ");
    TS_FGColor(TS_COLOR_BRIGHT_CYAN);
    TS_DrawCodeString(") ");

    // Drops the mark's cyan before the label picks its background.
    TS_RestoreColors(&colors);
    TS_SetWidgetBG(widget);
    TS_DrawPaddedText(label, label_width);
}
