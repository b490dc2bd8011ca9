// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/controls/key_input.h"

#include <cstddef>
#include <span>

#include "config/controls.h"
#include "foundation/misc.h"
#include "setup/controls/binding_control.h"
#include "textscreen/textscreen.h"

struct KeyInput {
    TS_Widget widget;
    int *var;
    // Decided anew each time the control asks for a key.
    int check_duplicates;
};
static_assert(offsetof(KeyInput, widget) == 0);

namespace {

// The control always draws this many characters, whatever width its cell gives it.
constexpr int kKeyInputWidth = 8;

// Variables shared by two entries (key_lookup and key_lookUp, ...) stand here once.
int *const game_control_keys[] = {
    &key_left,
    &key_right,
    &key_up,
    &key_down,
    &key_strafeleft,
    &key_straferight,
    &key_fire,
    &key_use,
    &key_strafe,
    &key_speed,
    &key_jump,
    &key_flyup,
    &key_flydown,
    &key_flycenter,
    &key_lookup,
    &key_lookdown,
    &key_lookcenter,
    &key_invleft,
    &key_invright,
    &key_invquery,
    &key_invUse,
    &key_invPop,
    &key_mission,
    &key_invKey,
    &key_invHome,
    &key_invEnd,
    &key_invDrop,
    &key_useartifact,
    &key_pause,
    &key_useHealth,
    &key_weapon[0],
    &key_weapon[1],
    &key_weapon[2],
    &key_weapon[3],
    &key_weapon[4],
    &key_weapon[5],
    &key_weapon[6],
    &key_weapon[7],
    &key_arti_all,
    &key_arti_health,
    &key_arti_poisonbag,
    &key_arti_blastradius,
    &key_arti_teleport,
    &key_arti_teleportother,
    &key_arti_egg,
    &key_arti_invulnerability,
    &key_prevweapon,
    &key_nextweapon,
};

int *const menu_navigation_keys[] = {
    &key_menu_activate, &key_menu_up,   &key_menu_down,    &key_menu_left,
    &key_menu_right,    &key_menu_back, &key_menu_forward,
};

// Chat keys for players 5 to 8 are in no group: two families bind them, and they may share keys
// with anything.
int *const shortcut_keys[] = {
    &key_menu_help,          &key_menu_save,          &key_menu_load,
    &key_menu_volume,        &key_menu_detail,        &key_menu_qsave,
    &key_menu_endgame,       &key_menu_messages,      &key_spy,
    &key_menu_qload,         &key_menu_quit,          &key_menu_gamma,
    &key_menu_incscreen,     &key_menu_decscreen,     &key_menu_screenshot,
    &key_message_refresh,    &key_multi_msg,          &key_multi_msgplayer[0],
    &key_multi_msgplayer[1], &key_multi_msgplayer[2], &key_multi_msgplayer[3],
};

int *const map_keys[] = {
    &key_map_north,  &key_map_south,   &key_map_east,   &key_map_west,
    &key_map_zoomin, &key_map_zoomout, &key_map_toggle, &key_map_maxzoom,
    &key_map_follow, &key_map_grid,    &key_map_mark,   &key_map_clearmark,
};

const std::span<int *const> duplicate_groups[] = {
    game_control_keys,
    menu_navigation_keys,
    shortcut_keys,
    map_keys,
};

void DrawKeyInput(KeyInput *input) {
    char text[20];
    int key = *input->var;
    if (key != 0) {
        TS_GetKeyDescription(key, text, sizeof(text));
    } else {
        M_CopyString(text, "(none)", sizeof(text));
    }
    DrawBindingText(&input->widget, text, kKeyInputWidth);
}

// However the prompt closes, by a key or by Escape, typing elsewhere must work normally again.
void RestoreInputMode(TS_Widget *, void *) {
    TS_SetInputMode(TS_INPUT_NORMAL);
}

int PromptKeyListener(TS_Window *prompt, int key, void *user_data) {
    // The prompt's own Close action takes Escape and leaves the binding as it was.
    if (key == KEY_ESC) {
        return 0;
    }
    KeyInput *input = static_cast<KeyInput *>(user_data);
    *input->var = key;
    if (input->check_duplicates) {
        TS_EmitSignal(&input->widget, "set");
    }
    TS_CloseWindow(prompt);
    TS_SetInputMode(TS_INPUT_NORMAL);
    return 1;
}

void AskForKey(KeyInput *input) {
    input->check_duplicates = TS_GetModifierState(TS_MOD_SHIFT) ? 0 : 1;
    // A terminal sends characters, not keys: a modifier pressed alone never reaches it.
    TS_Window *prompt = TS_MessageBox(
        nullptr, "%s",
        TS_ScreenInTerminal() ? "Press the new key...\n\nA terminal cannot report Shift, Ctrl\n"
                                "or Alt alone: bind those in the window."
                              : "Press the new key...");
    TS_SetWindowKeyListener(prompt, PromptKeyListener, input);
    TS_SignalConnect(TS_WIDGET(prompt), "closed", RestoreInputMode, nullptr);
    // Every physical key, modifiers included, arrives as its own code, whatever the layout.
    TS_SetInputMode(TS_INPUT_RAW);
}

constexpr BindingControlKind<KeyInput> key_input_kind = {
    .width = kKeyInputWidth,
    .binding = &KeyInput::var,
    .none = 0,
    .draw = DrawKeyInput,
    .ask = AskForKey,
};

} // namespace

KeyInput *NewKeyInput(int *var) {
    return NewBindingControl<key_input_kind>(var);
}

void AddKeyRow(TS_Table *table, const char *label, int *var) {
    AddBindingRow(table, label, TS_WIDGET(NewKeyInput(var)), ClearDuplicateKeys, var);
}

void AddKeySection(TS_Table *table, const char *title, int blank_row) {
    if (blank_row) {
        TS_AddWidgets(table, TS_NewStrut(0, 1), TS_CELL_ROW_END, nullptr);
    }
    char heading[64];
    M_FormatString(heading, sizeof(heading), " - %s - ", title);
    TS_AddWidgets(table, TS_NewLabel(heading), TS_CELL_ROW_END, nullptr);
}

void ClearDuplicateKeys(TS_Widget *, void *var) {
    int *changed = static_cast<int *>(var);
    for (std::span<int *const> group : duplicate_groups) {
        bool in_group = false;
        for (int *key : group) {
            in_group = in_group || key == changed;
        }
        if (!in_group) {
            continue;
        }
        for (int *key : group) {
            if (key != changed && *key == *changed) {
                *key = 0;
            }
        }
    }
}
