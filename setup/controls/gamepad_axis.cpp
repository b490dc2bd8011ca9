// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/controls/gamepad_axis.h"

#include <SDL.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "foundation/message.h"
#include "foundation/misc.h"
#include "setup/controls/binding_control.h"
#include "setup/gamepad.h"
#include "setup/joystick_session.h"
#include "textscreen/textscreen.h"

struct GamepadAxisInput {
    TS_Widget widget;
    int *axis;
    int *invert;
    int direction;
    // While a calibration runs: its window, prompt and joystick (the calibration session's
    // device), and one flag per axis of the joystick that was off centre when it started.
    TS_Window *window;
    TS_Label *prompt;
    SDL_Joystick *joystick;
    int *uncentered;
    int uncentered_count;
    int stage;
    int calibrate_button;
    void (*continuation)();
};
static_assert(offsetof(GamepadAxisInput, widget) == 0);

namespace {

// Units of SDL_JoystickGetAxis (-32768 to 32767).
constexpr int kUncenteredThreshold = 6553;
constexpr int kPushedThreshold = 8192;

// One calibration at a time: its window is modal and holds the event hook.
std::optional<JoystickSession> &calibration_session = NewJoystickSessionSlot();

enum Stage {
    STAGE_CENTER = 0,       // waiting for the first press, which picks the calibration button
    STAGE_FIRST_DIRECTION,  // up or left
    STAGE_SECOND_DIRECTION, // down or right, for a button pair only
};

// The control asks for this many cells and pads its text to the width its cell gives it.
constexpr int kAxisInputWidth = 20;

void DrawAxisInput(GamepadAxisInput *control) {
    const int code = *control->axis;
    // Cut where the default width ends, however wide the cell.
    char text[kAxisInputWidth + 1];
    if (code < 0) {
        M_FormatString(text, sizeof text, "(none)");
    } else if ((code & GAMEPAD_AXIS_BUTTONS) != 0) {
        M_FormatString(text, sizeof text, "BUTTONS #%i+#%i", code & 0xff, (code >> 8) & 0xff);
    } else if ((code & GAMEPAD_AXIS_HAT) != 0) {
        M_FormatString(text, sizeof text, "HAT #%i (%s)", code & 0xff,
                       ((code >> 8) & 0xff) == 1 ? "horizontal" : "vertical");
    } else {
        M_FormatString(text, sizeof text, "AXIS #%i", code);
    }
    DrawBindingText(&control->widget, text, control->widget.width);
}

void StartCalibrationOf(GamepadAxisInput *control) {
    StartAxisCalibration(control, -1, nullptr);
}

// Clearing leaves the invert flag as it is.
constexpr BindingControlKind<GamepadAxisInput> axis_input_kind = {
    .width = kAxisInputWidth,
    .binding = &GamepadAxisInput::axis,
    .none = -1,
    .draw = DrawAxisInput,
    .ask = StartCalibrationOf,
};

void SetCalibrationPrompt(GamepadAxisInput *control) {
    const bool vertical = control->direction == 1;
    const char *text = "";
    switch (control->stage) {
    case STAGE_CENTER:
        text = GAMEPAD_CENTER_PROMPT;
        break;
    case STAGE_FIRST_DIRECTION:
        text = vertical ? "Push the D-pad or joystick up,\nand press the button."
                        : "Push the D-pad or joystick to the\nleft, and press the button.";
        break;
    case STAGE_SECOND_DIRECTION:
        text = vertical ? "Push the D-pad or joystick down,\nand press the button."
                        : "Push the D-pad or joystick to the\nright, and press the button.";
        break;
    }
    TS_SetLabel(control->prompt, text);
}

// A stick that rests off centre (a throttle, a worn pad) would otherwise win every comparison.
void FindUncenteredAxes(GamepadAxisInput *control) {
    free(control->uncentered);
    control->uncentered_count = SDL_JoystickNumAxes(control->joystick);
    if (control->uncentered_count < 0) {
        control->uncentered_count = 0;
    }
    control->uncentered =
        static_cast<int *>(calloc(static_cast<size_t>(control->uncentered_count) + 1, sizeof(int)));
    for (int i = 0; i < control->uncentered_count; ++i) {
        const int value = SDL_JoystickGetAxis(control->joystick, i);
        if (abs(value) > kUncenteredThreshold) {
            control->uncentered[i] = 1;
            I_Info("Ignoring uncentered joystick axis #%i: %i\n", i, value);
        }
    }
}

// The lowest held button other than the calibration button, or -1.
int FindPressedButton(GamepadAxisInput *control) {
    const int count = SDL_JoystickNumButtons(control->joystick);
    for (int i = 0; i < count; ++i) {
        if (i != control->calibrate_button && SDL_JoystickGetButton(control->joystick, i)) {
            return i;
        }
    }
    return -1;
}

// The analogue axis pushed furthest, if beyond the threshold: stores it and returns true.
bool CalibrateAnalogueAxis(GamepadAxisInput *control) {
    int best_axis = -1;
    int best_value = 0;
    const int count = SDL_JoystickNumAxes(control->joystick);
    for (int i = 0; i < count && i < control->uncentered_count; ++i) {
        if (control->uncentered[i]) {
            continue;
        }
        const int value = SDL_JoystickGetAxis(control->joystick, i);
        if (best_axis < 0 || abs(value) > abs(best_value)) {
            best_axis = i;
            best_value = value;
        }
    }
    if (best_axis < 0 || abs(best_value) <= kPushedThreshold) {
        return false;
    }
    *control->axis = best_axis;
    *control->invert = best_value > 0 ? 1 : 0;
    return true;
}

// The table writes SDL's hat positions as numbers.
static_assert(GAMEPAD_HAT_DIRECTIONS[0].position == SDL_HAT_UP &&
              GAMEPAD_HAT_DIRECTIONS[1].position == SDL_HAT_DOWN &&
              GAMEPAD_HAT_DIRECTIONS[2].position == SDL_HAT_LEFT &&
              GAMEPAD_HAT_DIRECTIONS[3].position == SDL_HAT_RIGHT);

// A hat pushed straight in one of the four directions, whichever the prompt asked for.
bool CalibrateHat(GamepadAxisInput *control) {
    const int count = SDL_JoystickNumHats(control->joystick);
    for (int hat = 0; hat < count; ++hat) {
        const Uint8 position = SDL_JoystickGetHat(control->joystick, hat);
        for (const GamepadHatDirection &direction : GAMEPAD_HAT_DIRECTIONS) {
            if (position == direction.position) {
                *control->axis = GAMEPAD_AXIS_HAT + direction.axis_kind + hat;
                *control->invert = direction.invert;
                return true;
            }
        }
    }
    return false;
}

int CalibrationEvent(SDL_Event *event, void *user_data) {
    auto *control = static_cast<GamepadAxisInput *>(user_data);
    if (event->type != SDL_JOYBUTTONDOWN) {
        return 0;
    }

    int next_stage;
    if (control->stage == STAGE_CENTER) {
        // Whatever device sent it, the first press names the button that confirms each step.
        control->calibrate_button = event->jbutton.button;
        FindUncenteredAxes(control);
        next_stage = STAGE_FIRST_DIRECTION;
    } else {
        if (event->jbutton.which != SDL_JoystickInstanceID(control->joystick) ||
            event->jbutton.button != control->calibrate_button) {
            return 0;
        }
        if (control->stage == STAGE_SECOND_DIRECTION) {
            const int button = FindPressedButton(control);
            if (button < 0) {
                return 0;
            }
            *control->axis |= GAMEPAD_AXIS_BUTTONS | (button << 8);
            next_stage = STAGE_CENTER;
        } else if (CalibrateAnalogueAxis(control)) {
            next_stage = STAGE_CENTER;
        } else if (const int button = FindPressedButton(control); button >= 0) {
            *control->axis = GAMEPAD_AXIS_BUTTONS + button;
            *control->invert = 0;
            next_stage = STAGE_SECOND_DIRECTION;
        } else if (CalibrateHat(control)) {
            next_stage = STAGE_CENTER;
        } else {
            return 0;
        }
    }

    control->stage = next_stage;
    SetCalibrationPrompt(control);
    if (next_stage == STAGE_CENTER) {
        void (*continuation)() = control->continuation;
        TS_CloseWindow(control->window);
        if (continuation != nullptr) {
            continuation();
        }
    }
    return 1;
}

// The window's "closed", whether the calibration finished or was aborted.
void EndAxisCalibration(TS_Widget *, void *user_data) {
    auto *control = static_cast<GamepadAxisInput *>(user_data);
    free(control->uncentered);
    control->uncentered = nullptr;
    control->uncentered_count = 0;
    control->joystick = nullptr;
    control->window = nullptr;
    control->prompt = nullptr;
    control->stage = STAGE_CENTER;
    calibration_session.reset();
    TS_SetEventCallback(nullptr, nullptr);
}

} // namespace

GamepadAxisInput *NewGamepadAxisInput(int *axis, int *invert, int direction) {
    GamepadAxisInput *control = NewBindingControl<axis_input_kind>(axis);
    control->invert = invert;
    control->direction = direction;
    control->stage = STAGE_CENTER;
    return control;
}

TS_Window *NewCalibrationWindow(TS_Label *prompt) {
    TS_Window *window = TS_NewWindow("Gamepad/Joystick calibration");
    TS_AddWidgets(window, TS_NewStrut(0, 1), prompt, TS_NewStrut(0, 1), nullptr);
    TS_SetWindowAction(window, TS_ACTION_LEFT, nullptr);
    TS_SetWindowAction(window, TS_ACTION_CENTER, TS_NewWindowAbortAction(window));
    TS_SetWindowAction(window, TS_ACTION_RIGHT, nullptr);
    return window;
}

void StartAxisCalibration(GamepadAxisInput *control, int button, void (*continuation)()) {
    calibration_session.emplace();
    if (!calibration_session->started()) {
        calibration_session.reset();
        return;
    }
    control->joystick = calibration_session->Open(joystick_index);
    if (control->joystick == nullptr) {
        // Nothing holds the subsystem while no calibration runs.
        calibration_session.reset();
        TS_MessageBox(nullptr, "Please configure a controller first!");
        return;
    }
    calibration_session->EnableEvents();

    control->prompt = TS_NewLabel("");
    control->window = NewCalibrationWindow(control->prompt);

    if (button >= 0) {
        control->stage = STAGE_FIRST_DIRECTION;
        control->calibrate_button = button;
        FindUncenteredAxes(control);
    } else {
        control->stage = STAGE_CENTER;
    }
    SetCalibrationPrompt(control);

    TS_SignalConnect(TS_WIDGET(control->window), "closed", EndAxisCalibration, control);
    TS_SetEventCallback(CalibrationEvent, control);
    control->continuation = continuation;
}
