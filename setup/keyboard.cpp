// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/keyboard.h"

#include "config/config.h"
#include "config/controls.h"
#include "foundation/misc.h"
#include "setup/controls/key_input.h"
#include "setup/game_select.h"
#include "setup/launcher.h"
#include "textscreen/textscreen.h"

#include <initializer_list>

// Builds the main keyboard window and the two further ones its buttons open. Rows are made by
// handing AddKeyRow the address of a key variable, so no window here copies key values back when
// it closes. The mission selected when a window opens decides which rows it gets. "Always run"
// takes a detour: its check box edits a local flag, which OpenKeyboardDialog first derives from
// joyb_speed and UpdateAlwaysRun translates back on each change.
int vanilla_keyboard_mapping;

// The value 1 leaves "Use native keyboard mapping" unticked, because that check box shows the
// variable inverted.
void ResetKeyboardVariables() {
    vanilla_keyboard_mapping = 1;
}

namespace {

constexpr const char *help_url = QV_HELP_BASE_URL "setup-keyboard";

// Shown by "Always run"; the setting itself is the gamepad speed button, where a value the
// gamepad cannot have (20 and above) means "always".
int always_run = 0;

// Runak and Tolvar have a jump key and chat keys for eight players.
bool IsRunakOrTolvar() {
    return selected_mission == MISSION_RUNAK || selected_mission == MISSION_TOLVAR;
}

// Carries the variable's address and not its value, since the row has to edit the setting itself;
// the variable must therefore outlive the window, as the globals used here do.
struct KeyRow {
    const char *label;
    int *var;
};

void AddKeyRows(TS_Table *table, std::initializer_list<KeyRow> rows) {
    for (const KeyRow &row : rows) {
        AddKeyRow(table, row.label, row.var);
    }
}

// A row of the main window: a key pair, an empty gap column, a second key pair.
void AddKeyPairs(TS_Window *window, KeyRow left, KeyRow right) {
    // A pair fills 2 + 1 + 2 = 5 cells, the column count OpenKeyboardDialog sets. Without the
    // empty cell the right pair would slide into the narrow gap column and shift the cells after
    // it.
    AddKeyRow(&window->table, left.label, left.var);
    TS_AddToTable(window, TS_CELL_EMPTY);
    AddKeyRow(&window->table, right.label, right.var);
}

void AddViewKeys(TS_Table *table) {
    // The last argument is 0 for the section that opens a table and 1 for one that follows another
    // section.
    AddKeySection(table, "View", 0);
    AddKeyRows(
        table,
        {{"Look up", &key_lookup}, {"Look down", &key_lookdown}, {"Center view", &key_lookcenter}});
}

void AddFlyingKeys(TS_Table *table) {
    AddKeySection(table, "Flying", 1);
    AddKeyRows(
        table,
        {{"Fly up", &key_flyup}, {"Fly down", &key_flydown}, {"Fly center", &key_flycenter}});
}

void AddInventoryKeys(TS_Table *table) {
    AddKeySection(table, "Inventory", 1);
    AddKeyRows(table, {{"Inventory left", &key_invleft}, {"Inventory right", &key_invright}});
    // Left and right are common to all missions that get this section. Tolvar adds nine keys of
    // its own, while the others get a single key for using an artifact.
    if (selected_mission == MISSION_TOLVAR) {
        AddKeyRows(table, {{"Home", &key_invHome},
                           {"End", &key_invEnd},
                           {"Query", &key_invquery},
                           {"Drop", &key_invDrop},
                           {"Show weapons", &key_invPop},
                           {"Show mission", &key_mission},
                           {"Show keys", &key_invKey},
                           {"Use", &key_invUse},
                           {"Use health", &key_useHealth}});
    } else {
        AddKeyRow(table, "Use artifact", &key_useartifact);
    }
}

void AddArtifactKeys(TS_Table *table) {
    AddKeySection(table, "Artifacts", 1);
    AddKeyRows(table, {{"One of each", &key_arti_all},
                       {"Healing tonic", &key_arti_health},
                       {"Gas satchel", &key_arti_poisonbag},
                       {"Shockwave orb", &key_arti_blastradius},
                       {"Recall stone", &key_arti_teleport},
                       {"Exile rune", &key_arti_teleportother},
                       {"Beast totem", &key_arti_egg},
                       {"Warding sigil", &key_arti_invulnerability}});
}

// Makes ten rows whatever the mission: eight weapon keys, where label N belongs to key_weapon[N -
// 1], and the previous and next keys. blank_row is a parameter because this section stands alone
// for Vorn but ends a longer table otherwise.
void AddWeaponKeys(TS_Table *table, int blank_row) {
    AddKeySection(table, "Weapons", blank_row);
    AddKeyRows(table, {{"Weapon 1", &key_weapon[0]},
                       {"Weapon 2", &key_weapon[1]},
                       {"Weapon 3", &key_weapon[2]},
                       {"Weapon 4", &key_weapon[3]},
                       {"Weapon 5", &key_weapon[4]},
                       {"Weapon 6", &key_weapon[5]},
                       {"Weapon 7", &key_weapon[6]},
                       {"Weapon 8", &key_weapon[7]},
                       {"Previous weapon", &key_prevweapon},
                       {"Next weapon", &key_nextweapon}});
}

} // namespace

// The default is set before the variable is bound; resetting it after the configuration has been
// read would overwrite the user's value.
void BindKeyboardVariables() {
    ResetKeyboardVariables();
    M_BindConfigInt("vanilla_keyboard_mapping", &vanilla_keyboard_mapping);
}

void UpdateAlwaysRun(TS_Widget *, void *) {
    // The value 29 lies in the "always" range from 20 up, so the box is ticked again when the
    // dialog reopens, and 0 lies below it. Either way a gamepad button number stored here before
    // is replaced, so unticking does not bring it back.
    joyb_speed = always_run ? 29 : 0;
}

void OpenKeyboardDialog() {
    // The flag is derived again at each opening, because joyb_speed may have changed since the
    // last one: 29 gives 1, while a real button such as 3 gives 0.
    always_run = joyb_speed >= 20 ? 1 : 0;

    TS_Window *window = TS_NewWindow("Keyboard configuration");
    TS_SetWindowHelpURL(window, help_url);
    TS_SetTableColumns(window, 5);
    TS_SetColumnWidths(window, 15, 8, 2, 15, 8);

    TS_AddToTable(window, TS_NewSeparator("Movement"));
    AddKeyPairs(window, {"Move Forward", &key_up}, {"Strafe Left", &key_strafeleft});
    AddKeyPairs(window, {"Move Backward", &key_down}, {"Strafe Right", &key_straferight});
    AddKeyPairs(window, {"Turn Left", &key_left}, {"Speed On", &key_speed});
    AddKeyPairs(window, {"Turn Right", &key_right}, {"Strafe On", &key_strafe});
    // Jump has no partner, so it is added as a lone key row instead of through AddKeyPairs.
    if (IsRunakOrTolvar()) {
        AddKeyRow(&window->table, "Jump", &key_jump);
    }

    TS_AddToTable(window, TS_NewSeparator("Action"));
    AddKeyPairs(window, {"Fire/Attack", &key_fire}, {"Use", &key_use});

    TS_CheckBox *run = TS_NewCheckBox("Always run", &always_run);
    // Each button spans a label and a key column with the gap between them, so the first row again
    // fills 2 + 1 + 2 = 5 cells and the buttons line up with the key pairs above.
    TS_AddWidgets(window,
                  TS_NewButtonWithCallback("More controls...", OpenExtraKeyboardDialog, nullptr),
                  TS_CELL_SPAN_RIGHT, TS_CELL_EMPTY,
                  TS_NewButtonWithCallback("Other keys...", OpenOtherKeysDialog, nullptr),
                  TS_CELL_SPAN_RIGHT, TS_NewSeparator("Misc."), run, TS_CELL_ROW_END,
                  TS_NewInvertedCheckBox("Use native keyboard mapping", &vanilla_keyboard_mapping),
                  TS_CELL_ROW_END, nullptr);
    // The check box itself changes only always_run. Without this signal a tick would never reach
    // joyb_speed, the variable that holds the setting.
    TS_SignalConnect(TS_WIDGET(run), "changed", UpdateAlwaysRun, nullptr);

    TS_SetWindowAction(window, TS_ACTION_CENTER, NewTestAction());
}

// Sections appear in the order they are added to the one table, so the calls below also fix the
// layout. A new section has to be added before the weapons if they are to stay last.
void OpenExtraKeyboardDialog(TS_Widget *, void *) {
    TS_Window *window = TS_NewWindow("Extra keyboard controls");
    TS_SetWindowHelpURL(window, help_url);
    TS_Table *table = TS_NewTable(2);
    TS_SetColumnWidths(table, 21, 9);

    // Vorn has only weapons to choose, few enough to show without a scroll pane.
    if (selected_mission == MISSION_VORN) {
        TS_AddToTable(window, table);
        AddWeaponKeys(table, 0);
        return;
    }

    AddViewKeys(table);
    // Only these two missions get flying keys; Tolvar goes from the view keys straight to its
    // inventory.
    if (selected_mission == MISSION_UMBRANE || selected_mission == MISSION_RUNAK) {
        AddFlyingKeys(table);
    }
    AddInventoryKeys(table);
    if (selected_mission == MISSION_RUNAK) {
        AddArtifactKeys(table);
    }
    AddWeaponKeys(table, 1);
    // The pane shows 13 lines, fewer than these lists need: Umbrane has 3 + 3 + 3 + 10 = 19 key
    // rows and Runak, with its eight artifacts, 27, before any headings.
    TS_AddToTable(window, TS_NewScrollPane(0, 13, table));
}

// Apart from the number of player keys at the end, these rows are the same for every mission.
void OpenOtherKeysDialog(TS_Widget *, void *) {
    TS_Window *window = TS_NewWindow("Other keys");
    TS_SetWindowHelpURL(window, help_url);
    TS_Table *table = TS_NewTable(2);
    TS_SetColumnWidths(table, 25, 9);

    AddKeySection(table, "Menu navigation", 0);
    AddKeyRows(table, {{"Activate menu", &key_menu_activate},
                       {"Move cursor up", &key_menu_up},
                       {"Move cursor down", &key_menu_down},
                       {"Move slider left", &key_menu_left},
                       {"Move slider right", &key_menu_right},
                       {"Go to previous menu", &key_menu_back},
                       {"Activate menu item", &key_menu_forward},
                       {"Confirm action", &key_menu_confirm},
                       {"Cancel action", &key_menu_abort}});

    AddKeySection(table, "Shortcut keys", 1);
    AddKeyRows(table, {{"Pause game", &key_pause},
                       {"Help screen", &key_menu_help},
                       {"Save game", &key_menu_save},
                       {"Load game", &key_menu_load},
                       {"Sound volume", &key_menu_volume},
                       {"Toggle detail", &key_menu_detail},
                       {"Quick save", &key_menu_qsave},
                       {"End game", &key_menu_endgame},
                       {"Toggle messages", &key_menu_messages},
                       {"Quick load", &key_menu_qload},
                       {"Quit game", &key_menu_quit},
                       {"Toggle gamma", &key_menu_gamma},
                       {"Multiplayer spy", &key_spy},
                       {"Increase screen size", &key_menu_incscreen},
                       {"Decrease screen size", &key_menu_decscreen},
                       {"Save a screenshot", &key_menu_screenshot},
                       {"Display last message", &key_message_refresh},
                       {"Finish recording demo", &key_demo_quit}});

    AddKeySection(table, "Map", 1);
    AddKeyRows(table, {{"Toggle map", &key_map_toggle},
                       {"Zoom in", &key_map_zoomin},
                       {"Zoom out", &key_map_zoomout},
                       {"Maximum zoom out", &key_map_maxzoom},
                       {"Follow mode", &key_map_follow},
                       {"Pan north", &key_map_north},
                       {"Pan south", &key_map_south},
                       {"Pan east", &key_map_east},
                       {"Pan west", &key_map_west},
                       {"Toggle grid", &key_map_grid},
                       {"Mark location", &key_map_mark},
                       {"Clear all marks", &key_map_clearmark}});

    AddKeySection(table, "Multiplayer", 1);
    AddKeyRow(table, "Send message", &key_multi_msg);
    // Tolvar writes none of the player keys, yet they are shown as for the others.
    const int players = IsRunakOrTolvar() ? 8 : 4;
    // Labels count from 1 and the array from 0, so key_multi_msgplayer[0] is shown as "- to player
    // 1". With at most eight players the text has 13 characters and fits the buffer with its
    // terminator. The buffer lasts for one pass of the loop, so its address must not be kept
    // beyond that.
    for (int i = 0; i < players; ++i) {
        char label[16];
        M_FormatString(label, sizeof(label), "- to player %i", i + 1);
        AddKeyRow(table, label, &key_multi_msgplayer[i]);
    }

    // The table holds 9 + 18 + 12 + 1 key rows and then four or eight for the players, 44 or 48 in
    // all, far more than the 13 lines shown at once.
    TS_AddToTable(window, TS_NewScrollPane(0, 13, table));
}
