// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/fileselector.h"

#include "textscreen/draw.h"
#include "textscreen/inputbox.h"
#include "textscreen/screen.h"

namespace {

// The marker (cell code 240, ≡) and a space take the first two cells.
constexpr int kMarkerCells = 2;
constexpr int kPathCharacters = 1024;

// The cast relies on `widget` being the first member, which the header asserts.
TS_FileSelector *AsFileSelector(TS_Widget *widget) {
    return reinterpret_cast<TS_FileSelector *>(widget);
}

TS_Widget *InputBoxOf(TS_Widget *widget) {
    return TS_WIDGET(AsFileSelector(widget)->inputbox);
}

// The width is the caller's, whatever the input box asks for; the box is measured only for its
// height.
void FileSelectorSizeCalc(TS_Widget *widget) {
    TS_Widget *inputbox = InputBoxOf(widget);
    TS_CalcWidgetSize(inputbox);
    widget->width = AsFileSelector(widget)->width;
    widget->height = inputbox->height;
}

// The input box is in no table, so each draw places it afresh: a selector at column 10, 30 wide,
// puts it at column 12, 28 wide.
void FileSelectorDraw(TS_Widget *widget) {
    TS_Widget *inputbox = InputBoxOf(widget);
    inputbox->x = widget->x + kMarkerCells;
    inputbox->y = widget->y;
    inputbox->width = widget->width - kMarkerCells;
    inputbox->height = widget->height;

    // Drawn as a code string because the lone byte 0xf0 is a cell code, not valid UTF-8. It leaves
    // the cursor two cells on, at the input box's first column.
    TS_DrawCodeString("\xf0 ");
    TS_BGColor(TS_COLOR_BLACK, 0);
    TS_DrawWidget(inputbox);
}

int FileSelectorKeyPress(TS_Widget *widget, int key) {
    return TS_WidgetKeyPress(InputBoxOf(widget), key);
}

void FileSelectorDestroy(TS_Widget *widget) {
    TS_DestroyWidget(InputBoxOf(widget));
}

// The position goes on unshifted, so a click on the marker reaches the input box too.
void FileSelectorMousePress(TS_Widget *widget, int x, int y, int button) {
    TS_WidgetMousePress(InputBoxOf(widget), x, y, button);
}

void FileSelectorFocusChange(TS_Widget *widget, int has_focus) {
    TS_SetWidgetFocus(InputBoxOf(widget), has_focus);
}

// `selector` arrives as a TS_FileSelector pointer; reading it as its widget again needs `widget`
// at offset 0.
void PassOnChanged(TS_Widget *, void *selector) {
    TS_EmitSignal(static_cast<TS_Widget *>(selector), "changed");
}

const TS_WidgetClass file_selector_class = {
    .selectable = TS_AlwaysSelectable,
    .size_calc = FileSelectorSizeCalc,
    .draw = FileSelectorDraw,
    .key_press = FileSelectorKeyPress,
    .destroy = FileSelectorDestroy,
    .mouse_press = FileSelectorMousePress,
    .layout = nullptr,
    .focus_change = FileSelectorFocusChange,
};

} // namespace

TS_FileSelector *TS_NewFileSelector(char **variable, int width, const char *prompt,
                                    const char *const *extensions) {
    auto *selector = TS_AllocWidget<TS_FileSelector>();
    TS_InitWidget(&selector->widget, &file_selector_class);
    selector->inputbox = TS_NewInputBox(variable, kPathCharacters);
    // Set by hand, since no table adopts the input box.
    TS_WIDGET(selector->inputbox)->parent = &selector->widget;
    selector->width = width;
    selector->prompt = prompt;
    selector->extensions = extensions;
    TS_SignalConnect(TS_WIDGET(selector->inputbox), "changed", PassOnChanged, selector);
    return selector;
}
