// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/netgame.h"

#include "config/config.h"
#include "foundation/error.h"
#include "setup/game_select.h"
#include "setup/launcher.h"
#include "setup/run_action.h"
#include "textscreen/textscreen.h"

#include <cstdlib>

char *extra_params[NUM_EXTRA_PARAMS] = {};
char *extra_wads[NUM_EXTRA_WADS] = {};
int player_class = 0;
const char *const player_class_names[NUM_PLAYER_CLASSES] = {"Fighter", "Cleric", "Mage"};
const IwadInfo **iwad_choices = nullptr;
int selected_iwad = -1;
const char *selected_iwad_name = nullptr;

namespace {

const char *const wad_extensions[] = {"wad", "lmp", "deh", nullptr};

// What the selector offers when the family has no IWAD on this machine, so that "-iwad" always
// names a file.
const IwadInfo fallback_iwads[] = {
    {"vorn.wad", MISSION_VORN, GAMEMODE_REGISTERED, "Vorn"},
    {"umbrane.wad", MISSION_UMBRANE, GAMEMODE_RETAIL, "Umbrane"},
    {"runak.wad", MISSION_RUNAK, GAMEMODE_COMMERCIAL, "Runak"},
    {"tolvar1.wad", MISSION_TOLVAR, GAMEMODE_COMMERCIAL, "Tolvar"},
};

// The one-row list of the fallback row, ended by null.
const IwadInfo *fallback_choice[2] = {};

// The selector's dropdown keeps a pointer to its labels, so they live here, not on the stack.
const char *iwad_descriptions[IWAD_TABLE_SIZE + 1] = {};

const IwadInfo *FallbackIwad() {
    switch (selected_mission) {
    case MISSION_UMBRANE:
        return &fallback_iwads[1];
    case MISSION_RUNAK:
        return &fallback_iwads[2];
    case MISSION_TOLVAR:
        return &fallback_iwads[3];
    default:
        return &fallback_iwads[0];
    }
}

int CountChoices() {
    int count = 0;
    while (iwad_choices[count] != nullptr) {
        ++count;
    }
    return count;
}

void IwadSelected(TS_Widget *, void *) {
    selected_iwad_name = iwad_choices[selected_iwad]->name;
}

} // namespace

TS_Widget *MakeIwadSelector() {
    iwad_choices = GetInstalledIwads();
    int count = iwad_choices != nullptr ? CountChoices() : 0;
    TS_Widget *selector;
    if (count >= 2) {
        for (int i = 0; i < count; ++i) {
            iwad_descriptions[i] = iwad_choices[i]->description;
        }
        TS_DropDownList *list = TS_NewDropDownList(&selected_iwad, iwad_descriptions, count);
        TS_SignalConnect(TS_WIDGET(list), "changed", IwadSelected, nullptr);
        selector = TS_WIDGET(list);
    } else {
        if (count == 0) {
            fallback_choice[0] = FallbackIwad();
            iwad_choices = fallback_choice;
            count = 1;
        }
        selector = TS_WIDGET(TS_NewLabel(iwad_choices[0]->description));
    }
    if (selected_iwad < 0 || selected_iwad >= count) {
        selected_iwad = 0;
    }
    selected_iwad_name = iwad_choices[selected_iwad]->name;
    return selector;
}

void OpenExtraParamsWindow() {
    TS_Window *window = TS_NewWindow("Extra command line parameters");
    for (char *&param : extra_params) {
        TS_AddToTable(window, TS_NewInputBox(&param, 70));
    }
}

TS_WindowAction *MakeAddWadsAction() {
    TS_WindowAction *action = TS_NewWindowAction('w', "Add WADs");
    TS_SignalConnect(TS_WIDGET(action), "pressed", RunAction<OpenAddWadsWindow>, nullptr);
    return action;
}

void OpenAddWadsWindow() {
    TS_Window *window = TS_NewWindow("Add WADs");
    for (char *&wad : extra_wads) {
        TS_AddToTable(window, TS_NewFileSelector(&wad, 60, "Select a WAD file", wad_extensions));
    }
}

void WriteExtraParams(ResponseFile *response_file) {
    for (const char *param : extra_params) {
        if (param != nullptr && param[0] != '\0') {
            // Through "%s": a per-cent sign the user typed is text, not a format.
            AddResponseLine(response_file, "%s", param);
        }
    }
}

void WriteWadFiles(ResponseFile *response_file) {
    for (const char *wad : extra_wads) {
        if (wad != nullptr && wad[0] != '\0') {
            AddResponseLine(response_file, "-file");
            AddResponseLine(response_file, "\"%s\"", wad);
        }
    }
}

void LaunchAndExit(ResponseFile *response_file) {
    // The game never starts on files that were not written: the message says why, and the
    // user is back in the dialog.
    if (!SaveConfigOrReport()) {
        DiscardResponseFile(response_file);
        return;
    }
    TS_ShutdownScreen();
    AddPassThroughArgs(response_file);
    // The game's exit status changes nothing: the setup ends either way.
    RunGame(response_file);
    I_Exit(0);
}

void ResetNetGameVariables() {
    for (char *&param : extra_params) {
        free(param);
        param = nullptr;
    }
    for (char *&wad : extra_wads) {
        free(wad);
        wad = nullptr;
    }
    player_class = 0;
    iwad_choices = nullptr;
    selected_iwad = -1;
    selected_iwad_name = nullptr;
}
