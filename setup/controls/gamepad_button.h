// SPDX-License-Identifier: GPL-2.0-or-later
// The gamepad button control: shows the controller button behind one game action (a "joyb_"
// entry) and, when activated, binds the next button pressed on the controller at joystick_index.
#pragma once

struct GamepadButtonInput;

// `var` must be one of the eleven "joyb_" variables of the virtual button list.
GamepadButtonInput *NewGamepadButtonInput(int *var);

// The physical button behind a "joyb_" value: the physical button map's entry for a virtual
// button 0 to 10, the value itself above that; -1 for none.
int GamepadPhysicalButton(int value);
