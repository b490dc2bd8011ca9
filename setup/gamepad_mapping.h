// SPDX-License-Identifier: GPL-2.0-or-later
// Setting a pad up from SDL's game-controller mapping for it: SDL knows, for thousands of pads,
// which raw axis is the left stick's vertical, which raw button is the south face button, and so
// on. A layout the player can move, turn and fire with is derived from that (the usual
// twin-stick one where the pad has two sticks) and written through the same entries a known
// controller's settings use (raw axis and button numbers, as the games read them).
#pragma once

#include <SDL.h>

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

// What a pad is to do besides moving, by the family and the player's settings.
struct PadActions {
    bool jump = false; // Runak and Tolvar have a jump
    bool speed = true; // no speed button while "Always run" is on
};

// The settings for ApplyControllerSettings (after the reset list), ended by an entry without a
// name. The games read up and left as negative, like SDL, so an axis is inverted where the
// mapping reverses it or where its first direction (up, left) is the positive one.
// - Forward/backward: the left stick's vertical axis; without one, the d-pad's up and down.
// - Turn: the right stick's horizontal axis; without it the left stick's; without that, the
//   d-pad's left and right.
// - Strafe: the left stick's horizontal axis while the right stick turns; otherwise, on a pad
//   with both shoulders and two more spare buttons (below) for fire and use, the shoulders
//   strafe left and right.
// A d-pad's two directions make one axis when they are the two directions of one hat, the two
// halves of one raw axis, or two buttons (a button pair).
// - Buttons, in this order of virtual buttons: fire on the right shoulder, use on the south face
//   button (a), speed on the left shoulder, jump on the east one (b), strafe left and right
//   where the shoulders strafe, previous and next weapon on the west (x) and north (y) ones, the
//   menu on Start and the automap on Back; speed and jump only where `actions` has them. An
//   action whose element is missing, taken or not a plain button takes the first free spare
//   button: the east, north, west and south face buttons, the right and left shoulders and the
//   right and left triggers (where they are buttons), in that order, fire first, then use, then
//   the others in order. Should none be free, fire and then use take the spare button of the
//   last action that holds one. No raw button or axis does two things.
std::vector<ControllerSetting> MappedControllerSettings(const ControllerMapping &mapping,
                                                        const PadActions &actions);

// Adds the mappings of a gamecontrollerdb.txt to SDL's (setup/mapping_file.cpp): the file
// SDL_GAMECONTROLLERCONFIG_FILE names or, without it, the one beside the setup program. Nothing
// happens when there is none; a file that cannot be read, or that is larger than 2 GiB, is
// reported on standard error. The file is read once through, in time that grows with its size:
// only the lines of the pads connected now, for this platform, reach SDL (SDL itself never reads
// the variable's file, see JoystickSession). SDL drops its mappings whenever its joystick
// subsystem stops, so this is done again for every detection.
void LoadControllerMappingsFile();

// The part of a pad's GUID by which SDL finds its mapping: without the checksum of its name and
// its version, which a mapping line need not match.
SDL_JoystickGUID MappingKey(SDL_JoystickGUID guid);

// Whether a line of a gamecontrollerdb.txt may be the mapping of one of the pads whose keys are
// given: a line for `platform` (SDL_GetPlatform) whose GUID has one of the keys, or names no
// device at all (as "xinput" does).
bool MappingLineFor(std::string_view line, const std::vector<SDL_JoystickGUID> &keys,
                    std::string_view platform);
