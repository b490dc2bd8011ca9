// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/button.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "textscreen/desktop.h"
#include "textscreen/draw.h"
#include "textscreen/keys.h"
#include "textscreen/utf8.h"

// Implements a push button as a text label that emits the signal "pressed" when it is activated by
// key or mouse. The widget class table connects the toolkit's calls to the static functions here,
// which turn the generic widget back into the button to reach its label. The button owns its copy
// of the label from creation until the destroy handler frees it. The activation tests and the
// padded text drawing are public functions that the button itself uses too.
struct TS_Button {
    TS_Widget widget;
    char *label;
};
// AsButton casts a widget pointer straight to the button, which works only while the widget is the
// first member.
static_assert(offsetof(TS_Button, widget) == 0);

namespace {

TS_Button *AsButton(TS_Widget *widget) {
    return reinterpret_cast<TS_Button *>(widget);
}

void ButtonSizeCalc(TS_Widget *widget) {
    // Counts characters, not bytes, so a two-byte UTF-8 letter takes one column.
    widget->width = static_cast<int>(TS_UTF8Length(AsButton(widget)->label));
    widget->height = 1;
}

void ButtonDraw(TS_Widget *widget) {
    TS_SetWidgetBG(widget);
    TS_DrawPaddedText(AsButton(widget)->label, widget->width);
}

int ButtonKeyPress(TS_Widget *widget, int key) {
    // Passing false means that only Enter presses the button, not the space bar.
    if (TS_IsActivationKey(key, false)) {
        TS_EmitSignal(widget, "pressed");
        return 1;
    }
    return 0;
}

void ButtonDestroy(TS_Widget *widget) {
    free(AsButton(widget)->label);
}

void ButtonMousePress(TS_Widget *widget, int, int, int button) {
    if (TS_IsActivationClick(button)) {
        TS_EmitSignal(widget, "pressed");
    }
}

const TS_WidgetClass button_class = {
    .selectable = TS_AlwaysSelectable,
    .size_calc = ButtonSizeCalc,
    .draw = ButtonDraw,
    .key_press = ButtonKeyPress,
    .destroy = ButtonDestroy,
    .mouse_press = ButtonMousePress,
    .layout = nullptr,
    .focus_change = nullptr,
};

} // namespace

TS_Button *TS_NewButton(const char *label) {
    auto *button = TS_AllocWidget<TS_Button>();
    TS_InitWidget(&button->widget, &button_class);
    button->label = strdup(label);
    return button;
}

TS_Button *TS_NewButtonWithCallback(const char *label, TS_SignalHandler callback, void *user_data) {
    TS_Button *button = TS_NewButton(label);
    TS_SignalConnect(&button->widget, "pressed", callback, user_data);
    return button;
}

void TS_SetButtonLabel(TS_Button *button, const char *label) {
    TS_RequestDesktopPass();
    // Copied before the old label is freed, so the new text may be the button's own current label.
    char *copy = strdup(label);
    free(button->label);
    button->label = copy;
}

bool TS_IsActivationKey(int key, bool space_activates) {
    return key == KEY_ENTER || (space_activates && key == ' ');
}

bool TS_IsActivationClick(int button) {
    return button == KEY_MOUSE_LEFT;
}

void TS_DrawPaddedText(const char *text, int width) {
    static const char spaces[] = "                                                                "
                                 "                ";
    constexpr int max_run = static_cast<int>(sizeof(spaces) - 1);

    TS_DrawUTF8String(text);
    // Text wider than the width gives a negative count: nothing is added, and the text is not cut.
    int remaining = width - static_cast<int>(TS_UTF8Length(text));
    while (remaining > 0) {
        int run = remaining < max_run ? remaining : max_run;
        // Starts inside the string so that exactly run spaces remain before its end; wider gaps
        // take several rounds.
        TS_DrawUTF8String(spaces + max_run - run);
        remaining -= run;
    }
}
