// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/gamepad_known.h"

#include <cstring>

#include "foundation/misc.h"
#include "setup/controls/gamepad_axis.h"

namespace {

// Axis codes: see gamepad_axis.h. Button pairs are written with the second direction's button
// in the second byte.
constexpr int Buttons(int first, int second) {
    // Each button number must stay within 0 to 255, or it spills into the other's byte. Buttons(7,
    // 5) adds 5 * 256 + 7 = 1287 to the base code. Swapping the arguments reverses the axis.
    return GAMEPAD_AXIS_BUTTONS + second * 256 + first;
}
constexpr int kHatHorizontal = GAMEPAD_AXIS_HAT + GAMEPAD_AXIS_HAT_HORIZONTAL;
constexpr int kHatVertical = GAMEPAD_AXIS_HAT + GAMEPAD_AXIS_HAT_VERTICAL;

// The order of the "joyb_" entries matters: they take the virtual buttons in this order.
const ControllerSetting ps3_controller[] = {
    {"joystick_x_axis", Buttons(7, 5)},
    {"joystick_y_axis", Buttons(4, 6)},
    {"joyb_fire", 15},
    {"joyb_speed", 14},
    {"joyb_use", 13},
    {"joyb_jump", 12},
    {"joyb_strafeleft", 8},
    {"joyb_straferight", 9},
    {"joyb_prevweapon", 10},
    {"joyb_nextweapon", 11},
    {"joyb_menu_activate", 3},
    {nullptr, 0},
};

// ApplyControllerSettings gives fire virtual button 0, backed by physical button 2, then speed
// virtual 1, backed by physical 0, and jump virtual 2, backed by physical 3. While "Always run" is
// on, speed is skipped without using up a number, so jump moves to virtual 1. A list may hold at
// most NUM_VIRTUAL_BUTTONS button bindings, because the map is written without a bounds check; the
// longest here have nine.
const ControllerSetting airflo_controller[] = {
    {"joystick_x_axis", kHatHorizontal},
    {"joystick_y_axis", kHatVertical},
    {"joyb_fire", 2},
    {"joyb_speed", 0},
    {"joyb_jump", 3},
    {"joyb_use", 1},
    {"joyb_strafeleft", 6},
    {"joyb_straferight", 7},
    {"joyb_prevweapon", 4},
    {"joyb_nextweapon", 5},
    {"joyb_menu_activate", 9},
    {nullptr, 0},
};

// Jump and the strafe actions are not listed, so they keep the -1 that controller_reset_settings
// stored just before.
const ControllerSetting wii_controller[] = {
    {"joystick_x_axis", Buttons(2, 3)},
    {"joystick_y_axis", Buttons(1, 0)},
    {"joyb_fire", 9},
    {"joyb_speed", 10},
    {"joyb_use", 5},
    {"joyb_prevweapon", 7},
    {"joyb_nextweapon", 6},
    {"joyb_menu_activate", 9},
    {nullptr, 0},
};

// Strafing is on raw axis 2 here, so the two strafe buttons are left out and stay unbound.
const ControllerSetting xbox360_controller[] = {
    {"joystick_x_axis", kHatHorizontal},
    {"joystick_y_axis", kHatVertical},
    {"joystick_strafe_axis", 2},
    {"joyb_fire", 2},
    {"joyb_speed", 0},
    {"joyb_jump", 3},
    {"joyb_use", 1},
    {"joyb_prevweapon", 4},
    {"joyb_nextweapon", 5},
    {"joyb_menu_activate", 9},
    {nullptr, 0},
};

// Button numbers are whatever the device reports, so the pads matched to this list need their own:
// menu is 7 here but 9 in the list above, and buttons 4 and 5 strafe instead of changing weapons.
const ControllerSetting xbox360_controller_linux[] = {
    {"joystick_x_axis", kHatHorizontal},
    {"joystick_y_axis", kHatVertical},
    {"joyb_fire", 2},
    {"joyb_speed", 0},
    {"joyb_jump", 3},
    {"joyb_use", 1},
    {"joyb_strafeleft", 4},
    {"joyb_straferight", 5},
    {"joyb_menu_activate", 7},
    {"joyb_prevweapon", 6},
    {nullptr, 0},
};

const ControllerSetting logitech_f310_controller[] = {
    {"joystick_x_axis", kHatHorizontal},
    {"joystick_y_axis", kHatVertical},
    {"joyb_fire", 0},
    {"joyb_speed", 1},
    {"joyb_jump", 3},
    {"joyb_use", 2},
    {"joyb_strafeleft", 6},
    {"joyb_straferight", 7},
    {"joyb_prevweapon", 4},
    {"joyb_nextweapon", 5},
    {"joyb_menu_activate", 11},
    {nullptr, 0},
};

// Plain 0 and 1 are raw axis numbers, with no hat or button base added.
const ControllerSetting vibration_joystick_controller[] = {
    {"joystick_x_axis", 0}, {"joystick_y_axis", 1},    {"joyb_fire", 3},
    {"joyb_speed", 2},      {"joyb_use", 1},           {"joyb_jump", 0},
    {"joyb_strafeleft", 6}, {"joyb_straferight", 7},   {"joyb_prevweapon", 4},
    {"joyb_nextweapon", 5}, {"joyb_menu_activate", 9}, {nullptr, 0},
};

// All eight buttons, 0 to 7, are used up, which leaves next weapon unbound.
const ControllerSetting two_axis_controller[] = {
    {"joystick_x_axis", 0}, {"joystick_y_axis", 1},
    {"joyb_use", 0},        {"joyb_speed", 1},
    {"joyb_jump", 2},       {"joyb_fire", 3},
    {"joyb_strafeleft", 4}, {"joyb_straferight", 5},
    {"joyb_prevweapon", 6}, {"joyb_menu_activate", 7},
    {nullptr, 0},
};

const ControllerSetting ps4_controller[] = {
    {"joystick_x_axis", kHatHorizontal},
    {"joystick_y_axis", kHatVertical},
    {"joyb_fire", 0},
    {"joyb_speed", 1},
    {"joyb_use", 2},
    {"joyb_jump", 3},
    {"joyb_strafeleft", 6},
    {"joyb_straferight", 7},
    {"joyb_prevweapon", 4},
    {"joyb_nextweapon", 5},
    {"joyb_menu_activate", 12},
    {nullptr, 0},
};

// Two table rows with different axis counts share this list; it works for both because it uses
// only axes 0 and 1 and buttons 0 to 3.
const ControllerSetting gameport_controller[] = {
    {"joystick_x_axis", 0}, {"joystick_y_axis", 1}, {"joyb_fire", 0}, {"joyb_strafe", 1},
    {"joyb_use", 3},        {"joyb_speed", 2},      {nullptr, 0},
};

const ControllerSetting nes30_pro_controller[] = {
    {"joystick_x_axis", kHatHorizontal},
    {"joystick_y_axis", kHatVertical},
    {"joyb_fire", 4},
    {"joyb_speed", 1},
    {"joyb_jump", 2},
    {"joyb_use", 0},
    {"joyb_strafeleft", 8},
    {"joyb_straferight", 9},
    {"joyb_prevweapon", 6},
    {"joyb_nextweapon", 7},
    {"joyb_menu_activate", 11},
    {nullptr, 0},
};

// Four rows share this list, one of them with only 12 buttons, so 11 is the highest button number
// it may use.
const ControllerSetting sfc30_controller[] = {
    {"joystick_x_axis", 0},
    {"joystick_y_axis", 1},
    {"joyb_fire", 4},
    {"joyb_speed", 1},
    {"joyb_jump", 3},
    {"joyb_use", 0},
    {"joyb_strafeleft", 6},
    {"joyb_straferight", 7},
    {"joyb_menu_activate", 11},
    {"joyb_toggle_automap", 10},
    {nullptr, 0},
};

} // namespace

// Without this pass, whatever a pad's own list omits would keep the previous pad's binding. The -1
// values are stored as they are and take no virtual button, so the pad's list, applied in a
// separate call, starts again at virtual button 0.
const ControllerSetting controller_reset_settings[] = {
    {"joystick_x_axis", -1},
    {"joystick_x_invert", 0},
    {"joystick_y_axis", -1},
    {"joystick_y_invert", 0},
    {"joystick_strafe_axis", -1},
    {"joystick_strafe_invert", 0},
    {"joyb_fire", -1},
    {"joyb_use", -1},
    {"joyb_strafe", -1},
    {"joyb_speed", -1},
    {"joyb_strafeleft", -1},
    {"joyb_straferight", -1},
    {"joyb_prevweapon", -1},
    {"joyb_nextweapon", -1},
    {"joyb_jump", -1},
    {"joyb_menu_activate", -1},
    {"joyb_toggle_automap", -1},
    // joystick_physical_button10 keeps its value.
    {"joystick_physical_button0", 0},
    {"joystick_physical_button1", 1},
    {"joystick_physical_button2", 2},
    {"joystick_physical_button3", 3},
    {"joystick_physical_button4", 4},
    {"joystick_physical_button5", 5},
    {"joystick_physical_button6", 6},
    {"joystick_physical_button7", 7},
    {"joystick_physical_button8", 8},
    {"joystick_physical_button9", 9},
    {nullptr, 0},
};

// Names are compared character for character, so the trailing spaces in some of them count.
// KNOWN_CONTROLLER_COUNT must equal the number of rows: a larger count would add rows with a null
// name, which the search would then read. Rows may repeat a name as long as their numbers differ.
const KnownController known_controllers[KNOWN_CONTROLLER_COUNT] = {
    {"PLAYSTATION(R)3 Controller", 4, 19, 0, ps3_controller},
    {"AIRFLO             ", 4, 13, 1, airflo_controller},
    {"Wiimote (*", 6, 26, 0, wii_controller},
    {"Controller (XBOX 360 For Windows)", 5, 10, 1, xbox360_controller},
    {"Controller (XBOX One For Windows)", 5, 10, 1, xbox360_controller},
    {"Microsoft X-Box 360 pad", 6, 11, 1, xbox360_controller_linux},
    {"Microsoft X-Box One pad", 6, 11, 1, xbox360_controller_linux},
    {"Logitech Dual Action", 4, 12, 1, logitech_f310_controller},
    {"USB Vibration Joystick", 4, 12, 1, vibration_joystick_controller},
    {"USB,2-axis 8-button gamepad  ", 2, 8, 0, two_axis_controller},
    {"Wireless Controller", 6, 14, 1, ps4_controller},
    {"WiseGroup.,Ltd Gameport to USB Controller", 4, 8, 1, gameport_controller},
    {"Gameport to USB Controller", 2, 8, 1, gameport_controller},
    {"8Bitdo NES30 Pro", 4, 16, 1, nes30_pro_controller},
    {"8Bitdo SFC30 GamePad*", 4, 16, 1, sfc30_controller},
    {"8Bitdo SFC30 GamePad*", 6, 16, 1, sfc30_controller},
    {"8Bitdo SNES30 GamePad*", 4, 16, 1, sfc30_controller},
    {"SFC30 *", 4, 12, 1, sfc30_controller},
};

// The result points into the static table, so the caller must not free it.
const KnownController *MatchKnownController(const char *name, int axes, int buttons, int hats) {
    for (const KnownController &known : known_controllers) {
        bool name_matches;
        if (M_HasSuffix(known.name, "*")) {
            // Leaving the asterisk out of the length makes this a prefix test: a seven-character
            // pattern compares six characters. A device name shorter than the prefix fails, since
            // strncmp stops at its terminator.
            name_matches = strncmp(name, known.name, strlen(known.name) - 1) == 0;
        } else {
            name_matches = strcmp(name, known.name) == 0;
        }
        // The name alone is not enough, because the settings hold raw axis and button numbers that
        // fit one layout. A device with 6 axes passes over a row of the same name with 4 and can
        // still match a later one.
        if (name_matches && known.axes == axes && known.buttons == buttons && known.hats == hats) {
            return &known;
        }
    }
    // On null, FindKnownController prints the device's details, and detection falls back to SDL's
    // mapping or, failing that, to calibration by hand.
    return nullptr;
}
