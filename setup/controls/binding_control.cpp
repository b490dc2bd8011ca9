// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/controls/binding_control.h"

#include "textscreen/textscreen.h"

int BindingKeyPress(TS_Widget *widget, int key, int *var, int none, void (*ask)(TS_Widget *)) {
    if (key == KEY_ENTER) {
        ask(widget);
        return 1;
    }
    // Clearing writes the variable directly and emits no "set" here, so the handler that
    // AddBindingRow connects is not run by this path.
    if (key == KEY_BACKSP || key == KEY_DEL) {
        *var = none;
    }
    return 0;
}

void BindingMousePress(TS_Widget *widget, int button, void (*ask)(TS_Widget *)) {
    if (button == KEY_MOUSE_LEFT) {
        ask(widget);
    }
}

void AddBindingRow(TS_Table *table, const char *label, TS_Widget *control,
                   TS_SignalHandler clear_duplicates, int *var) {
    // Cells fill in the order they are added, so the label has to come before its control.
    TS_AddToTable(table, TS_NewLabel(label));
    TS_AddToTable(table, control);
    // The handler gets the pointer, not the value, so `var` must outlive the control.
    TS_SignalConnect(control, "set", clear_duplicates, var);
}

void DrawBindingText(TS_Widget *widget, const char *text, int width) {
    TS_SetWidgetBG(widget);
    TS_FGColor(TS_COLOR_BRIGHT_WHITE);
    TS_DrawPaddedText(text, width);
}
