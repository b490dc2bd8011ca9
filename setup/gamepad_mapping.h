// SPDX-License-Identifier: GPL-2.0-or-later
// Setting a pad up from SDL's game-controller mapping for it: SDL knows, for thousands of pads,
// which raw axis is the left stick's vertical, which raw button is the south face button, and so
// on. The usual twin-stick layout is derived from that and written through the same entries a
// known controller's settings use (raw axis and button numbers, as the games read them).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "setup/gamepad.h"

// The raw element of the joystick that drives one element of SDL's game controller.
struct MappingInput {
    enum Kind { BUTTON, AXIS, HAT };
    Kind kind = BUTTON;
    int index = 0;         // the button, axis or hat number
    int hat_mask = 0;      // for a hat: the direction bit (1 up, 2 right, 4 down, 8 left)
    int half = 0;          // for an axis: -1 or +1 when only that half drives it ("-a2", "+a2")
    bool inverted = false; // for an axis: "~", its reading is reversed
};

// The elements of a mapping by their SDL name ("a", "leftx", "rightshoulder"; a half of an
// output axis keeps its sign: "+lefty"). Fields that are no element ("platform:Linux") and
// elements whose input cannot be read are left out.
using ControllerMapping = std::map<std::string, MappingInput>;

// Reads a mapping in SDL's text form: "GUID,name,element:input,..." as
// SDL_GameControllerMappingForDeviceIndex gives it.
ControllerMapping ParseControllerMapping(std::string_view text);

// The settings for ApplyControllerSettings (after the reset list), ended by an entry without a
// name: forward/backward on the left stick's vertical axis, strafe on its horizontal axis, turn
// on the right stick's horizontal axis, each inverted where the mapping reverses it (the games,
// like SDL, read up and left as negative); fire on the right shoulder, use on the south face
// button (a), speed on the left shoulder, jump on the east one (b) where the family has a jump,
// previous and next weapon on the west (x) and north (y) ones, the menu on Start and the automap
// on Back. An element the mapping drives by something these entries cannot hold (a whole axis
// from a half or a button, a button from an axis or a hat) is left unbound.
std::vector<ControllerSetting> MappedControllerSettings(const ControllerMapping &mapping,
                                                        bool has_jump);

// Adds the mappings of a gamecontrollerdb.txt to SDL's: the file SDL_GAMECONTROLLERCONFIG_FILE
// names or, without it, the one beside the setup program. Nothing happens when there is none;
// a file that cannot be read is reported on standard error. SDL drops its mappings whenever its
// joystick subsystem stops, so this is done again for every detection.
void LoadControllerMappingsFile();
