// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/compatibility.h"

#include "config/config.h"
#include "textscreen/textscreen.h"

// The config entries and the dialog's checkboxes are given the addresses of these same two ints,
// so no copy step is needed between them.
int vanilla_savegame_limit = 1;
int vanilla_demo_limit = 1;

namespace {

constexpr const char *help_url = QV_HELP_BASE_URL "setup-compat";

} // namespace

void BindCompatibilityVariables() {
    M_BindConfigInt("vanilla_savegame_limit", &vanilla_savegame_limit);
    M_BindConfigInt("vanilla_demo_limit", &vanilla_demo_limit);
}

void OpenCompatibilityDialog() {
    TS_Window *window = TS_NewWindow("Compatibility");
    TS_SetWindowHelpURL(window, help_url);
    // The closing nullptr marks the end of the variable argument list, so a new checkbox goes
    // before it.
    TS_AddWidgets(window, TS_NewCheckBox("Vanilla savegame limit", &vanilla_savegame_limit),
                  TS_NewCheckBox("Vanilla demo limit", &vanilla_demo_limit), nullptr);
}

void ResetCompatibilityVariables() {
    // Keep these equal to the initialisers above, or a reset would differ from a fresh start.
    vanilla_savegame_limit = 1;
    vanilla_demo_limit = 1;
}
