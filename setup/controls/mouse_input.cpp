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

MouseButtonInput *AsMouseInput(TS_Widget *widget) {
    return reinterpret_cast<MouseButtonInput *>(widget);
}

int *const mouse_bindings[] = {
    &mouseb_fire,     &mouseb_strafe, &mouseb_forward, &mouseb_strafeleft, &mouseb_straferight,
    &mouseb_backward, &mouseb_use,    &mouseb_jump,    &mouseb_prevweapon, &mouseb_nextweapon,
};

void MouseInputSizeCalc(TS_Widget *widget) {
    widget->width = kMouseInputWidth;
    widget->height = 1;
}

void MouseInputDraw(TS_Widget *widget) {
    char text[20];
    int button = *AsMouseInput(widget)->var;
    if (button < 0) {
        M_CopyString(text, "(none)", sizeof(text));
    } else if (button == 0) {
        M_CopyString(text, "LEFT", sizeof(text));
    } else if (button == 1) {
        M_CopyString(text, "RIGHT", sizeof(text));
    } else if (button == 2) {
        M_CopyString(text, "MID", sizeof(text));
    } else {
        M_FormatString(text, sizeof(text), "BUTTON #%i", button + 1);
    }
    DrawBindingText(widget, text, kMouseInputWidth);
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

void AskForButtonOf(TS_Widget *widget) {
    AskForButton(AsMouseInput(widget));
}

int MouseInputKeyPress(TS_Widget *widget, int key) {
    return BindingKeyPress(widget, key, AsMouseInput(widget)->var, -1, AskForButtonOf);
}

void MouseInputDestroy(TS_Widget *) {}

void MouseInputMousePress(TS_Widget *widget, int, int, int button) {
    BindingMousePress(widget, button, AskForButtonOf);
}

const TS_WidgetClass mouse_input_class = {
    .selectable = TS_AlwaysSelectable,
    .size_calc = MouseInputSizeCalc,
    .draw = MouseInputDraw,
    .key_press = MouseInputKeyPress,
    .destroy = MouseInputDestroy,
    .mouse_press = MouseInputMousePress,
    .layout = nullptr,
    .focus_change = nullptr,
};

} // namespace

MouseButtonInput *NewMouseButtonInput(int *var) {
    auto *input = TS_AllocWidget<MouseButtonInput>();
    TS_InitWidget(&input->widget, &mouse_input_class);
    input->var = var;
    return input;
}

void AddMouseButtonRow(TS_Table *table, const char *label, int *var) {
    TS_AddToTable(table, TS_NewLabel(label));
    MouseButtonInput *input = NewMouseButtonInput(var);
    TS_AddToTable(table, input);
    TS_SignalConnect(TS_WIDGET(input), "set", ClearDuplicateMouseButtons, var);
}

void ClearDuplicateMouseButtons(TS_Widget *, void *var) {
    int *changed = static_cast<int *>(var);
    for (int *binding : mouse_bindings) {
        if (binding != changed && *binding == *changed) {
            *binding = -1;
        }
    }
}
