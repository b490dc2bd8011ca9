/*
 * Sorts raw key and mouse codes for the binding controls and draws their text; classifying changes
 * no binding, so the caller has to act on the returned value.
 */
#include "setup/binding_control.h"

#include "textscreen/textscreen.h"

BindingKey ClassifyBindingKey(int key) {
    if (key == KEY_ENTER) {
        return BindingKey::ask;
    }
    if (key == KEY_BACKSP || key == KEY_DEL) {
        return BindingKey::clear;
    }
    return BindingKey::other;
}

bool IsBindingClick(int button) {
    return button == KEY_MOUSE_LEFT;
}

void DrawBindingText(TS_Widget *widget, const char *text, int width) {
    TS_SetWidgetBG(widget);
    TS_FGColor(TS_COLOR_BRIGHT_WHITE);
    TS_DrawPaddedText(text, width);
}
