// What the binding controls (key, mouse button, gamepad axis and button) share: which keys ask
// for a new binding or clear the old one, and how the bound value is drawn.
#pragma once

struct TS_Widget;

enum class BindingKey {
    ask,   // Enter: ask for a new binding; the control takes the key
    clear, // Backspace or Delete: clear the binding; the table still sees the key
    other, // not the control's
};

BindingKey ClassifyBindingKey(int key);

// Whether a mouse code asks for a new binding (the left button).
bool IsBindingClick(int button);

// The control's text in bright white on the widget's background, padded to `width` cells.
void DrawBindingText(TS_Widget *widget, const char *text, int width);
