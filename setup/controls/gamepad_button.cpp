// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/controls/gamepad_button.h"

#include <SDL.h>

#include <cstddef>

#include "config/controls.h"
#include "foundation/error.h"
#include "foundation/misc.h"
#include "setup/controls/binding_control.h"
#include "setup/gamepad.h"
#include "textscreen/textscreen.h"

struct GamepadButtonInput {
    TS_Widget widget;
    int *var;
    // While the prompt is open: the prompt and the joystick opened for it.
    TS_Window *prompt;
    SDL_Joystick *joystick;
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

// joyb_speed of 20 or more is the keyboard dialog's "Always run" and stands for no button.
constexpr int kAlwaysRunSpeed = 20;

bool HoldsButton(const int *var) {
    return *var >= 0 && !(var == &joyb_speed && *var >= kAlwaysRunSpeed);
}

// The control always draws this many characters, whatever width its cell gives it.
constexpr int kButtonInputWidth = 10;

void DrawButtonInput(GamepadButtonInput *control) {
    const int value = *control->var;
    char text[20];
    if (value < 0) {
        M_FormatString(text, sizeof text, "(none)");
    } else {
        M_FormatString(text, sizeof text, "BUTTON #%i", GamepadPhysicalButton(value) + 1);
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
    SDL_JoystickClose(control->joystick);
    control->joystick = nullptr;
    control->prompt = nullptr;
    TS_SetEventCallback(nullptr, nullptr);
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void StartButtonPrompt(GamepadButtonInput *control) {
    // Shift held when the binding starts lets two actions share one button.
    control->check_duplicates = TS_GetModifierState(TS_MOD_SHIFT) ? 0 : 1;
    if (SDL_Init(SDL_INIT_JOYSTICK) < 0) {
        return;
    }
    control->joystick = SDL_JoystickOpen(joystick_index);
    if (control->joystick == nullptr) {
        // Give back the subsystem taken above: nothing holds it while no prompt is open.
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        TS_MessageBox(nullptr, "Please configure a controller first!");
        return;
    }
    control->prompt = TS_MessageBox(nullptr, "Press the new button on the controller...");
    TS_SetEventCallback(ButtonPromptEvent, control);
    TS_SignalConnect(TS_WIDGET(control->prompt), "closed", EndButtonPrompt, control);
    SDL_JoystickEventState(SDL_ENABLE);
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
