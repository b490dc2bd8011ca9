// The gamepad settings that are not button bindings (those live in config/controls.h).
#pragma once

extern int use_joystick;
extern char *joystick_guid; // SDL's 32-character text form; empty when none is chosen
extern int joystick_index;  // SDL device index; -1 when none
extern int joystick_x_axis, joystick_y_axis, joystick_strafe_axis;
extern int joystick_x_invert, joystick_y_invert, joystick_strafe_invert;

inline constexpr int NUM_VIRTUAL_BUTTONS = 11;
// Entry N is the physical button behind virtual button N ("joystick_physical_buttonN").
extern int joystick_physical_buttons[NUM_VIRTUAL_BUTTONS];

void BindGamepadVariables();

// Puts the gamepad variables back to their program-start defaults. For a fresh start (tests).
void ResetGamepadVariables();
