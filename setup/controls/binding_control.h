// What the binding controls (key, mouse button, gamepad axis and button) share: which keys ask
// for a new binding or clear the old one, and how the bound value is drawn.
#pragma once

struct TS_Widget;

// The key rule of every binding control, for its key_press slot: Enter runs `ask` and is taken;
// Backspace or Delete sets `*var` to `none` (the control's "no binding") and is passed on, so the
// table still sees it; any other key is not the control's.
int BindingKeyPress(TS_Widget *widget, int key, int *var, int none, void (*ask)(TS_Widget *));

// The mouse rule, for the mouse_press slot: the left button runs `ask`.
void BindingMousePress(TS_Widget *widget, int button, void (*ask)(TS_Widget *));

// The control's text in bright white on the widget's background, padded to `width` cells.
void DrawBindingText(TS_Widget *widget, const char *text, int width);
