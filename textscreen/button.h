// SPDX-License-Identifier: GPL-2.0-or-later
// A button shows its label and emits "pressed" on Enter or a left click. This header also holds
// the rules the clickable controls (button, check box, radio button, window action) share.
//
//   TS_AddWidgets(window, TS_NewButtonWithCallback("Save and quit", SaveAndQuit, nullptr),
//                 nullptr);  // SaveAndQuit(TS_Widget *button, void *user_data) runs on "pressed"
#pragma once

#include "textscreen/widget.h"

struct TS_Button;

TS_Button *TS_NewButton(const char *label);
// A button whose "pressed" is already connected to the callback.
TS_Button *TS_NewButtonWithCallback(const char *label, TS_SignalHandler callback, void *user_data);
// The new width takes effect at the next layout.
void TS_SetButtonLabel(TS_Button *button, const char *label);

// Enter activates every clickable control; Space only the kinds that pass `space_activates`
// (check boxes and radio buttons: Space on a button does nothing).
bool TS_IsActivationKey(int key, bool space_activates);
// Only the left mouse button activates; other buttons are ignored.
bool TS_IsActivationClick(int button);

// Writes the UTF-8 text at the cursor, then spaces until `width` characters have been written.
void TS_DrawPaddedText(const char *text, int width);
