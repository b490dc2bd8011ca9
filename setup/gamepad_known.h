// SPDX-License-Identifier: GPL-2.0-or-later
// The table of known pads: devices the setup recognises by their name and their numbers of
// axes, buttons and hats, each with the settings that set it up as its makers laid it out.
#pragma once

#include "setup/gamepad.h"

// A device the setup knows: its name (a name ending in "*" matches every device name that starts
// with the text before it), its exact numbers of axes, buttons and hats, and its settings.
struct KnownController {
    const char *name;
    int axes;
    int buttons;
    int hats;
    const ControllerSetting *settings;
};

inline constexpr int KNOWN_CONTROLLER_COUNT = 18;
// Searched in order; the first row that matches wins.
extern const KnownController known_controllers[KNOWN_CONTROLLER_COUNT];
// Applied before every known controller's own list: no axes, no buttons, identity map.
extern const ControllerSetting controller_reset_settings[];

// The first row that a device of this name and these numbers matches, or null.
const KnownController *MatchKnownController(const char *name, int axes, int buttons, int hats);
