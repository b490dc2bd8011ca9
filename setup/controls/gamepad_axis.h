// SPDX-License-Identifier: GPL-2.0-or-later
// The gamepad axis control: shows which analogue axis, button pair or hat drives one movement
// axis of the game, and runs the calibration that sets it from the controller at joystick_index.
#pragma once

struct GamepadAxisInput;
struct TS_Label;
struct TS_Window;

// Axis codes, as the gamepad entries store them: -1 none, 0 to 0xFFFF an analogue axis,
// 0x10000 + b2 * 256 + b1 a button pair (b1 the first direction, up or left), 0x20000 + 0x100 + h
// hat h horizontal, 0x20000 + 0x200 + h hat h vertical.
inline constexpr int GAMEPAD_AXIS_BUTTONS = 0x10000;
inline constexpr int GAMEPAD_AXIS_HAT = 0x20000;
inline constexpr int GAMEPAD_AXIS_HAT_HORIZONTAL = 0x100;
inline constexpr int GAMEPAD_AXIS_HAT_VERTICAL = 0x200;

// The four straight directions of a hat (SDL's SDL_HAT_UP, _DOWN, _LEFT, _RIGHT) as the axis each
// one binds: up and left unflipped, down and right inverted. A diagonal is none of them.
struct GamepadHatDirection {
    int position;
    int axis_kind; // GAMEPAD_AXIS_HAT_VERTICAL or GAMEPAD_AXIS_HAT_HORIZONTAL
    int invert;
};
inline constexpr GamepadHatDirection GAMEPAD_HAT_DIRECTIONS[] = {
    {1, GAMEPAD_AXIS_HAT_VERTICAL, 0},
    {4, GAMEPAD_AXIS_HAT_VERTICAL, 1},
    {8, GAMEPAD_AXIS_HAT_HORIZONTAL, 0},
    {2, GAMEPAD_AXIS_HAT_HORIZONTAL, 1},
};

// `direction` 1 is vertical (the prompts ask for up and down); anything else is horizontal.
GamepadAxisInput *NewGamepadAxisInput(int *axis, int *invert, int direction);

// Opens the calibration window. With a `button` of 0 or more that button confirms each step
// and the calibration starts at the first direction; with a negative one the user first centres
// the stick and presses the button of choice. `continuation` (may be null) runs after a
// calibration that finished, not after an abort.
void StartAxisCalibration(GamepadAxisInput *control, int button, void (*continuation)());

// The first prompt of a calibration, which the controller detection shows too.
inline constexpr const char *GAMEPAD_CENTER_PROMPT =
    "Center the D-pad or joystick,\nand press a button.";

// The window of a calibration step, also the controller detection's: "Gamepad/Joystick
// calibration" with `prompt` between two blank lines and, besides Escape's abort, no action.
TS_Window *NewCalibrationWindow(TS_Label *prompt);
