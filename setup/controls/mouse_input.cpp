// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/controls/mouse_input.h"

#include <cstddef>

#include "config/controls.h"
#include "foundation/misc.h"
#include "setup/controls/binding_control.h"
#include "textscreen/textscreen.h"

struct MouseButtonInput {
    TS_Widget widget;
    int *var;
    // Decided anew each time the control asks for a button.
    int check_duplicates;
};
static_assert(offsetof(MouseButtonInput, widget) == 0);

namespace {

// The control pads its text to this many characters; "BUTTON #n" is longer and not cut.
constexpr int kMouseInputWidth = 8;

int *const mouse_bindings[] = {
    &mouseb_fire,     &mouseb_strafe, &mouseb_forward, &mouseb_strafeleft, &mouseb_straferight,
    &mouseb_backward, &mouseb_use,    &mouseb_jump,    &mouseb_prevweapon, &mouseb_nextweapon,
};

void DrawMouseInput(MouseButtonInput *input) {
    char text[kButtonTextSize];
    int button = *input->var;
    if (button < 0) {
        M_CopyString(text, "(none)", sizeof(text));
    } else if (button == 0) {
        M_CopyString(text, "LEFT", sizeof(text));
    } else if (button == 1) {
        M_CopyString(text, "RIGHT", sizeof(text));
    } else if (button == 2) {
        M_CopyString(text, "MID", sizeof(text));
    } else {
        // Counted from 1; a button from a file can be the largest int.
        M_FormatString(text, sizeof(text), "BUTTON #%lld", button + 1LL);
    }
    DrawBindingText(&input->widget, text, kMouseInputWidth);
}

// Takes every mouse code wherever the pointer is; keys still reach the prompt, so Escape closes
// it through its Close action without a change.
int PromptMouseListener(TS_Window *prompt, int, int, int code, void *user_data) {
    MouseButtonInput *input = static_cast<MouseButtonInput *>(user_data);
    *input->var = code - KEY_MOUSE_BASE;
    if (input->check_duplicates) {
        TS_EmitSignal(&input->widget, "set");
    }
    TS_CloseWindow(prompt);
    return 1;
}

void AskForButton(MouseButtonInput *input) {
    input->check_duplicates = TS_GetModifierState(TS_MOD_SHIFT) ? 0 : 1;
    TS_Window *prompt = TS_MessageBox(nullptr, "Press the new mouse button...");
    TS_SetWindowMouseListener(prompt, PromptMouseListener, input);
}

constexpr BindingControlKind<MouseButtonInput> mouse_input_kind = {
    .width = kMouseInputWidth,
    .binding = &MouseButtonInput::var,
    .none = -1,
    .draw = DrawMouseInput,
    .ask = AskForButton,
};

} // namespace

MouseButtonInput *NewMouseButtonInput(int *var) {
    return NewBindingControl<mouse_input_kind>(var);
}

void AddMouseButtonRow(TS_Table *table, const char *label, int *var) {
    AddBindingRow(table, label, TS_WIDGET(NewMouseButtonInput(var)), ClearDuplicateMouseButtons,
                  var);
}

void ClearDuplicateMouseButtons(TS_Widget *, void *var) {
    int *changed = static_cast<int *>(var);
    for (int *binding : mouse_bindings) {
        if (binding != changed && *binding == *changed) {
            *binding = -1;
        }
    }
}
