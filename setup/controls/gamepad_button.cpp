// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/controls/gamepad_button.h"

#include <SDL.h>

#include <cstddef>
#include <optional>

#include "config/controls.h"
#include "foundation/error.h"
#include "foundation/misc.h"
#include "setup/controls/binding_control.h"
#include "setup/gamepad.h"
#include "setup/joystick_session.h"
#include "textscreen/textscreen.h"

struct GamepadButtonInput {
    TS_Widget widget;
    int *var;
    // The prompt while it is open.
    TS_Window *prompt;
    int check_duplicates;
};
static_assert(offsetof(GamepadButtonInput, widget) == 0);

namespace {

// Position in this list = virtual button number.
int *const virtual_buttons[NUM_VIRTUAL_BUTTONS] = {
    &joyb_fire,       &joyb_use,           &joyb_strafe,         &joyb_speed,
    &joyb_strafeleft, &joyb_straferight,   &joyb_prevweapon,     &joyb_nextweapon,
    &joyb_jump,       &joyb_menu_activate, &joyb_toggle_automap,
};

// One prompt at a time: it is modal and holds the event hook.
std::optional<JoystickSession> &prompt_session = NewJoystickSessionSlot();

bool HoldsButton(const int *var) {
    return *var >= 0 && !(var == &joyb_speed && *var >= ALWAYS_RUN_SPEED);
}

// The control always draws this many characters, whatever width its cell gives it.
constexpr int kButtonInputWidth = 10;

void DrawButtonInput(GamepadButtonInput *control) {
    const int value = *control->var;
    char text[kButtonTextSize];
    if (value < 0) {
        M_FormatString(text, sizeof text, "(none)");
    } else {
        // Counted from 1; a button from a file can be the largest int.
        M_FormatString(text, sizeof text, "BUTTON #%lld", GamepadPhysicalButton(value) + 1LL);
    }
    DrawBindingText(&control->widget, text, kButtonInputWidth);
}

// Gives every bound action the virtual button of its place in the list, so that the map has a
// free slot for each action however the buttons were bound before (by a known controller's
// settings, by hand, or as physical numbers from an old file).
void RenumberVirtualButtons() {
    int new_map[NUM_VIRTUAL_BUTTONS];
    for (int i = 0; i < NUM_VIRTUAL_BUTTONS; ++i) {
        int *var = virtual_buttons[i];
        if (!HoldsButton(var)) {
            new_map[i] = i;
        } else {
            new_map[i] = GamepadPhysicalButton(*var);
            *var = i;
        }
    }
    for (int i = 0; i < NUM_VIRTUAL_BUTTONS; ++i) {
        joystick_physical_buttons[i] = new_map[i];
    }
}

int VirtualButtonIndex(const int *var) {
    for (int i = 0; i < NUM_VIRTUAL_BUTTONS; ++i) {
        if (virtual_buttons[i] == var) {
            return i;
        }
    }
    I_Error("Couldn't find virtual button");
}

int ButtonPromptEvent(SDL_Event *event, void *user_data) {
    auto *control = static_cast<GamepadButtonInput *>(user_data);
    if (event->type != SDL_JOYBUTTONDOWN) {
        return 0;
    }
    RenumberVirtualButtons();
    const int index = VirtualButtonIndex(control->var);
    const int button = event->jbutton.button;
    if (control->check_duplicates) {
        for (int *var : virtual_buttons) {
            if (HoldsButton(var) && GamepadPhysicalButton(*var) == button) {
                *var = -1;
            }
        }
    }
    *control->var = index;
    joystick_physical_buttons[index] = button;
    TS_CloseWindow(control->prompt);
    return 1;
}

// The prompt's "closed": a button was bound, or Escape closed it without a change.
void EndButtonPrompt(TS_Widget *, void *user_data) {
    auto *control = static_cast<GamepadButtonInput *>(user_data);
    control->prompt = nullptr;
    TS_SetEventCallback(nullptr, nullptr);
    prompt_session.reset();
}

void StartButtonPrompt(GamepadButtonInput *control) {
    // Shift held when the binding starts lets two actions share one button.
    control->check_duplicates = TS_GetModifierState(TS_MOD_SHIFT) ? 0 : 1;
    prompt_session.emplace();
    if (!prompt_session->started()) {
        prompt_session.reset();
        return;
    }
    if (prompt_session->Open(joystick_index) == nullptr) {
        // Nothing holds the subsystem while no prompt is open.
        prompt_session.reset();
        TS_MessageBox(nullptr, "Please configure a controller first!");
        return;
    }
    control->prompt = TS_MessageBox(nullptr, "Press the new button on the controller...");
    TS_SetEventCallback(ButtonPromptEvent, control);
    TS_SignalConnect(TS_WIDGET(control->prompt), "closed", EndButtonPrompt, control);
    prompt_session->EnableEvents();
}

constexpr BindingControlKind<GamepadButtonInput> button_input_kind = {
    .width = kButtonInputWidth,
    .binding = &GamepadButtonInput::var,
    .none = -1,
    .draw = DrawButtonInput,
    .ask = StartButtonPrompt,
};

} // namespace

int GamepadPhysicalButton(int value) {
    if (value < 0) {
        return -1;
    }
    if (value < NUM_VIRTUAL_BUTTONS) {
        return joystick_physical_buttons[value];
    }
    return value;
}

GamepadButtonInput *NewGamepadButtonInput(int *var) {
    return NewBindingControl<button_input_kind>(var);
}
