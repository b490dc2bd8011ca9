// SPDX-License-Identifier: GPL-2.0-or-later
// The gamepad dialog: the controller choice by a button press on the pad, which sets a known or
// mapped pad up at once (setup/gamepad_known.h, setup/gamepad_mapping.h) and calibrates any
// other, the axis and button controls, and the gamepad entries of the configuration files. The
// "joyb_" button bindings live in config/controls.h.
#pragma once

extern int use_joystick;
extern char *joystick_guid; // SDL's 32-character text form; empty when none is chosen
extern int joystick_index;  // SDL device index; -1 when none
extern int joystick_x_axis, joystick_y_axis, joystick_strafe_axis;
extern int joystick_x_invert, joystick_y_invert, joystick_strafe_invert;

inline constexpr int NUM_VIRTUAL_BUTTONS = 11;
// joyb_speed of this or more is the keyboard dialog's "Always run" and stands for no button.
inline constexpr int ALWAYS_RUN_SPEED = 20;
// Entry N is the physical button behind virtual button N ("joystick_physical_buttonN").
extern int joystick_physical_buttons[NUM_VIRTUAL_BUTTONS];

// One configuration entry and the value a pad's setup gives it. A list of them ends with an entry
// without a name.
struct ControllerSetting {
    const char *name;
    int value;
};

struct KnownController;

void BindGamepadVariables();

// The main menu's "Configure Gamepad/Joystick".
void OpenGamepadDialog();

// The known controller that device `index` of the open detection window is, or null (after
// printing the device's details to standard output). Only while the detection window is open.
const KnownController *FindKnownController(int index);

// Stores the settings in order through their configuration entries. Button bindings take the
// virtual buttons 0, 1, 2 ... in list order, with the physical map pointing back at the listed
// buttons; joyb_speed is left alone while it holds "Always run".
void ApplyControllerSettings(const ControllerSetting *settings);

// Puts the gamepad variables back to their defaults; BindGamepadVariables starts with it.
void ResetGamepadVariables();
