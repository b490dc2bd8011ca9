// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/mouse.h"

#include "config/config.h"
#include "config/controls.h"
#include "setup/controls/mouse_input.h"
#include "setup/game_select.h"
#include "setup/launcher.h"
#include "textscreen/textscreen.h"

// Keeps the mouse settings in globals that the configuration entries and the dialog widgets both
// reach by address, so a change made in the dialog is what the next save or test run works from.
// Binding sets the defaults first and then registers each variable. The main dialog edits these
// settings together with button bindings and a double-click option defined elsewhere, and its last
// button opens a second window for the less common buttons.
int use_mouse;
int novert;
int grabmouse;
int mouse_sensitivity;
int mouse_threshold;
float mouse_acceleration;

// The one list of defaults: applied when the entries are bound and by every reset.
void ResetMouseVariables() {
    use_mouse = 1;
    novert = 0;
    grabmouse = 1;
    // The three motion defaults lie inside the dialog's spin ranges: 5 in 1 to 256, 10 in 0 to 32
    // and 2.0 in 1.0 to 5.0.
    mouse_sensitivity = 5;
    mouse_threshold = 10;
    mouse_acceleration = 2.0f;
}

namespace {

constexpr const char *help_url = QV_HELP_BASE_URL "setup-mouse";

} // namespace

void BindMouseVariables() {
    // Must run before the configuration is read, as the reset would overwrite loaded values.
    ResetMouseVariables();
    M_BindConfigInt("use_mouse", &use_mouse);
    M_BindConfigInt("novert", &novert);
    M_BindConfigInt("grabmouse", &grabmouse);
    M_BindConfigInt("mouse_sensitivity", &mouse_sensitivity);
    M_BindConfigInt("mouse_threshold", &mouse_threshold);
    M_BindConfigFloat("mouse_acceleration", &mouse_acceleration);
}

void OpenMouseDialog() {
    TS_Window *window = TS_NewWindow("Mouse configuration");
    TS_SetTableColumns(window, 2);
    // Tries the current values on temporary copies, so nothing has to be saved first.
    TS_SetWindowAction(window, TS_ACTION_CENTER, NewTestAction());
    TS_SetWindowHelpURL(window, help_url);

    // The inverted box is ticked while novert is 0, so the default shows vertical movement as
    // allowed.
    TS_AddWidgets(window, TS_NewCheckBox("Enable mouse", &use_mouse), TS_CELL_SPAN_RIGHT,
                  TS_NewInvertedCheckBox("Allow vertical mouse movement", &novert),
                  TS_CELL_SPAN_RIGHT, TS_NewCheckBox("Grab mouse in windowed mode", &grabmouse),
                  TS_CELL_SPAN_RIGHT, TS_NewCheckBox("Double click acts as \"use\"", &dclick_use),
                  TS_CELL_SPAN_RIGHT, TS_NewSeparator("Mouse motion"), TS_NewLabel("Speed"),
                  TS_NewSpinControl(&mouse_sensitivity, 1, 256), TS_NewLabel("Acceleration"),
                  TS_NewFloatSpinControl(&mouse_acceleration, 1.0f, 5.0f),
                  TS_NewLabel("Acceleration threshold"), TS_NewSpinControl(&mouse_threshold, 0, 32),
                  TS_NewSeparator("Buttons"), nullptr);

    AddMouseButtonRow(&window->table, "Fire/Attack", &mouseb_fire);
    AddMouseButtonRow(&window->table, "Move forward", &mouseb_forward);
    AddMouseButtonRow(&window->table, "Strafe on", &mouseb_strafe);

    TS_AddToTable(window,
                  TS_NewButtonWithCallback("More controls...", OpenExtraMouseDialog, nullptr));
}

void OpenExtraMouseDialog(TS_Widget *, void *) {
    TS_Window *window = TS_NewWindow("Additional mouse buttons");
    TS_SetWindowHelpURL(window, help_url);
    // A separate table confines the widths 24 and 5 to the button rows.
    TS_Table *table = TS_NewTable(2);
    TS_AddToTable(window, table);
    TS_SetColumnWidths(table, 24, 5);

    AddMouseButtonRow(table, "Move backward", &mouseb_backward);
    AddMouseButtonRow(table, "Use", &mouseb_use);
    AddMouseButtonRow(table, "Strafe left", &mouseb_strafeleft);
    AddMouseButtonRow(table, "Strafe right", &mouseb_straferight);
    // Only Runak and Tolvar have a jump.
    if (selected_mission == MISSION_RUNAK || selected_mission == MISSION_TOLVAR) {
        // For other games only the row is left out; mouseb_jump keeps its value.
        AddMouseButtonRow(table, "Jump", &mouseb_jump);
    }
    AddMouseButtonRow(table, "Previous weapon", &mouseb_prevweapon);
    AddMouseButtonRow(table, "Next weapon", &mouseb_nextweapon);
}
