// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/start_game.h"

#include "game/iwad.h"
#include "net/sdl_udp.h"
#include "setup/game_select.h"
#include "setup/launcher.h"
#include "setup/netgame.h"
#include "setup/run_action.h"
#include "textscreen/textscreen.h"

#include <cstdint>
#include <cstring>

// Lets the user pick a game's options in a dialog and turns the choices into a command line for
// the game. BuildGameOptionsDialog gives the widgets the addresses of these globals, so the
// dialog, the level picker and WriteGameOptions share the same values and there is no apply step.
// A change of IWAD or class runs OnGameChanged, which renames the skills and may reset the level;
// the picker stores its level through LevelChosen. StartGame then has WriteGameOptions turn the
// globals into lines and passes these to LaunchAndExit. ResetStartGameVariables comes first,
// because the globals begin as zero while levels count from 1.
int skill;
int warp_episode;
int warp_map;
WarpKind warp_kind;
int udp_port;
int game_type;
int alt_deathmatch;
int time_limit;
int no_monsters;
int fast_monsters;
int respawn_monsters;
int private_server;

namespace {

// Sizes the name tables, the label array and the loops that copy between them. A table with fewer
// names would still compile and leave null pointers at its end, so a new skill needs a name in
// each table.
constexpr int kSkillCount = 5;
using SkillNames = const char *const[kSkillCount];

SkillNames vorn_skills = {"Stroll in the park", "Light skirmish", "Steady fight", "Hard campaign",
                          "Relentless"};
SkillNames plim_skills = {"Tiny nibbles", "Small bites", "Full plate", "Second helping",
                          "Bottomless bowl"};
SkillNames umbrane_skills = {"Dim candle", "Shrouded path", "Deep dusk", "Black night",
                             "Endless shadow"};
SkillNames tolvar_skills = {"Bystander", "Drifter", "Rebel", "Insurgent", "Martyr"};
SkillNames fighter_skills = {"Shieldbearer", "Sellsword", "Champion", "Bladelord", "Unbroken"};
SkillNames cleric_skills = {"Candle bearer", "Deacon", "Vicar", "Prelate", "High oracle"};
SkillNames mage_skills = {"Pupil", "Scribe of runes", "Conjurer", "Runemaster", "Stormcaller"};

// The position in the list is the value stored in game_type. Umbrane and Runak are offered the
// first two entries, so the order matters here and in WriteGameOptions.
const char *const game_types[] = {"Co-operative", "Deathmatch", "Deathmatch 2.0"};
const char *const tolvar_game_types[] = {"Normal deathmatch", "Items respawn"};

// The skill dropdown reads its labels from here at every draw, so OnGameChanged renames the
// entries in place.
const char *skill_labels[kSkillCount];

// The level-warp button of the open dialog; null while no dialog is open.
TS_Button *warp_button = nullptr;

// A level button's data: the episode (0 for a map number only) and the map.
void *LevelData(int episode, int map) {
    // Packs both numbers into the pointer itself, so there is nothing to allocate or free. E2M3
    // becomes 2 * 256 + 3 = 515, and LevelChosen gets back 515 / 256 = 2 and 515 % 256 = 3. The
    // map must stay below 256 or it would spill into the episode.
    return reinterpret_cast<void *>(static_cast<intptr_t>(episode * 256 + map));
}

void LevelChosen(TS_Widget *, void *data) {
    const int level = static_cast<int>(reinterpret_cast<intptr_t>(data));
    // A button for a map number carries episode 0, which leaves warp_episode as it was: MAP07
    // arrives as 7, and 7 / 256 is 0.
    if (level / 256 != 0) {
        warp_episode = level / 256;
    }
    warp_map = level % 256;
    UpdateWarpButtonLabel();
}

void CloseLevelWindow(TS_Widget *, void *window) {
    TS_CloseWindow(static_cast<TS_Window *>(window));
}

TS_Button *NewLevelButton(TS_Window *window, const char *label, int episode, int map) {
    TS_Button *button = TS_NewButtonWithCallback(label, LevelChosen, LevelData(episode, map));
    // A second handler beside LevelChosen, because a callback takes one data pointer and
    // LevelChosen's already holds the level. This one gets the window to close.
    TS_SignalConnect(TS_WIDGET(button), "pressed", CloseLevelWindow, window);
    return button;
}

const IwadInfo *SelectedIwad() {
    // selected_iwad has to be a valid index into iwad_choices, and the callers use the returned
    // entry without a null test.
    return iwad_choices[selected_iwad];
}

// Plim Quest, known by its file name alone, has skill names of its own and levels E1M1 to E1M5.
bool IsPlimQuest(const IwadInfo *iwad) {
    // The comparison is exact, including upper and lower case.
    return strcmp(iwad->name, "plim.wad") == 0;
}

void DialogClosed(TS_Widget *, void *) {
    // The button belongs to the dialog that has just closed. With the pointer cleared,
    // UpdateWarpButtonLabel returns early instead of writing to it.
    warp_button = nullptr;
}

// Picks both the list and the variable it writes to: Tolvar's choice goes to alt_deathmatch, the
// others' to game_type. The mission is read once, when the dialog is built.
TS_DropDownList *NewGameTypeDropdown() {
    switch (selected_mission) {
    case MISSION_UMBRANE:
    case MISSION_RUNAK:
        return TS_NewDropDownList(&game_type, game_types, 2);
    case MISSION_TOLVAR:
        return TS_NewDropDownList(&alt_deathmatch, tolvar_game_types, 2);
    default:
        return TS_NewDropDownList(&game_type, game_types, 3);
    }
}

const char *const *SkillNamesForGame() {
    // Tested before the mission, since the mission alone would lead to another game's names.
    if (IsPlimQuest(SelectedIwad())) {
        return plim_skills;
    }
    switch (selected_mission) {
    case MISSION_RUNAK:
        // Class 0 takes the fighter's names and class 1 the cleric's; whatever else is set takes
        // the mage's.
        return player_class == 0 ? fighter_skills : player_class == 1 ? cleric_skills : mage_skills;
    case MISSION_TOLVAR:
        return tolvar_skills;
    case MISSION_UMBRANE:
        return umbrane_skills;
    default:
        return vorn_skills;
    }
}

} // namespace

void ResetStartGameVariables() {
    // Index 2 is the middle of the five skills, written to the command line as "-skill 3".
    skill = 2;
    warp_episode = 1;
    warp_map = 1;
    // For an IWAD with episodes the first OnGameChanged sees a change of kind and sets episode 1,
    // map 1, which is what stands here already.
    warp_kind = WARP_MAP_ONLY;
    udp_port = NET_UDP_DEFAULT_PORT;
    game_type = 0;
    alt_deathmatch = 0;
    time_limit = 0;
    no_monsters = 0;
    fast_monsters = 0;
    respawn_monsters = 0;
    private_server = 0;
}

void OpenStartGameDialog() {
    BuildGameOptionsDialog("Start multiplayer game", true);
}

void OpenLevelWarpDialog() {
    BuildGameOptionsDialog("Level Warp", false);
}

void BuildGameOptionsDialog(const char *title, bool server_mode) {
    TS_Window *window = TS_NewWindow(title);
    TS_SetTableColumns(window, 2);
    TS_SetColumnWidths(window, 12, 6);
    TS_SetWindowHelpURL(window, server_mode ? QV_HELP_BASE_URL "setup-multi-start"
                                            : QV_HELP_BASE_URL "setup-level-warp");

    TS_SetWindowAction(window, TS_ACTION_CENTER, MakeAddWadsAction());
    TS_WindowAction *start = TS_NewWindowAction(KEY_F10, "Start");
    // The mode is a template argument and so must be known at compile time. The runtime flag
    // therefore chooses between two instantiations, and the callback needs no data.
    TS_SignalConnect(TS_WIDGET(start), "pressed",
                     server_mode ? RunAction<StartGame, true> : RunAction<StartGame, false>,
                     nullptr);
    TS_SetWindowAction(window, TS_ACTION_RIGHT, start);

    TS_Widget *selector = MakeIwadSelector();
    TS_AddWidgets(window, TS_NewLabel("Game"), selector, nullptr);

    if (selected_mission == MISSION_RUNAK) {
        TS_DropDownList *classes =
            TS_NewDropDownList(&player_class, player_class_names, NUM_PLAYER_CLASSES);
        // The class decides Runak's skill names, so changing it has to refresh the labels just as
        // a change of IWAD does.
        TS_SignalConnect(TS_WIDGET(classes), "changed", RunAction<OnGameChanged>, nullptr);
        TS_AddWidgets(window, TS_NewLabel("Character class "), classes, nullptr);
    }

    // The "?" is replaced before this function returns. The button has to exist before the
    // OnGameChanged call below, which writes the label through warp_button.
    warp_button = TS_NewButtonWithCallback("?", RunAction<OpenLevelSelectWindow>, nullptr);
    // In the first dialog of a run the label array still holds null pointers. These names give the
    // dropdown valid text from its creation; OnGameChanged then puts in those of the selected
    // game.
    for (int i = 0; i < kSkillCount; ++i) {
        skill_labels[i] = vorn_skills[i];
    }
    TS_DropDownList *skills = TS_NewDropDownList(&skill, skill_labels, kSkillCount);
    TS_AddWidgets(window, TS_NewLabel("Skill"), skills, TS_NewLabel("Level warp"), warp_button,
                  nullptr);

    if (server_mode) {
        TS_AddWidgets(
            window, TS_NewLabel("Game type"), NewGameTypeDropdown(), TS_NewLabel("Time limit"),
            TS_NewHorizBox(TS_NewIntInputBox(&time_limit, 2), TS_NewLabel("minutes"), nullptr),
            nullptr);
    }

    TS_AddWidgets(window, TS_NewSeparator("Monster options"),
                  TS_NewInvertedCheckBox("Monsters enabled", &no_monsters), TS_CELL_SPAN_RIGHT,
                  TS_NewCheckBox("Fast monsters", &fast_monsters), TS_CELL_SPAN_RIGHT,
                  TS_NewCheckBox("Respawning monsters", &respawn_monsters), TS_CELL_SPAN_RIGHT,
                  nullptr);

    if (server_mode) {
        TS_AddWidgets(window, TS_NewSeparator("Advanced"), TS_NewLabel("UDP port"),
                      TS_NewIntInputBox(&udp_port, 5),
                      TS_NewInvertedCheckBox("Register with master server", &private_server),
                      TS_CELL_SPAN_RIGHT, nullptr);
    }

    TS_AddWidgets(window,
                  TS_NewButtonWithCallback("Add extra parameters...",
                                           RunAction<OpenExtraParamsWindow>, nullptr),
                  TS_CELL_SPAN_RIGHT, nullptr);

    TS_SignalConnect(selector, "changed", RunAction<OnGameChanged>, nullptr);
    TS_SignalConnect(TS_WIDGET(window), "closed", DialogClosed, nullptr);
    // Called by hand because the "changed" signals report later changes, not the game that is
    // selected when the dialog opens.
    OnGameChanged();
    UpdateWarpButtonLabel();
}

void OnGameChanged() {
    const WarpKind kind =
        MissionUsesEpisodes(SelectedIwad()->mission) ? WARP_EPISODE_AND_MAP : WARP_MAP_ONLY;
    // Compared before warp_kind is overwritten. E2M4 survives a switch between two games with
    // episodes, while a switch to a game with map numbers starts again at MAP01.
    if (kind != warp_kind) {
        warp_episode = 1;
        warp_map = 1;
    }
    warp_kind = kind;
    UpdateWarpButtonLabel();

    // The skill index is left alone: the third skill of one game becomes the third skill of the
    // next under its new name.
    const char *const *names = SkillNamesForGame();
    for (int i = 0; i < kSkillCount; ++i) {
        skill_labels[i] = names[i];
    }
}

void UpdateWarpButtonLabel() {
    if (warp_button == nullptr) {
        return;
    }
    char label[10];
    if (warp_kind == WARP_EPISODE_AND_MAP) {
        TS_snprintf(label, sizeof(label), "E%iM%i", warp_episode, warp_map);
    } else {
        // Two digits with a leading zero, so map 7 reads "MAP07".
        TS_snprintf(label, sizeof(label), "MAP%02i", warp_map);
    }
    TS_SetButtonLabel(warp_button, label);
}

void OpenLevelSelectWindow() {
    TS_Window *window = TS_NewWindow("Select level");
    const IwadInfo *iwad = SelectedIwad();
    TS_Button *current = nullptr;
    char label[16];

    if (warp_kind == WARP_MAP_ONLY) {
        // Column c lists maps 10c + 1 to 10c + 10 downwards.
        TS_SetTableColumns(window, 6);
        for (int i = 0; i < 60; ++i) {
            // The table fills row by row while maps run down the columns. i = 0 gives map 1, i = 1
            // gives 11, i = 6 gives 2, and i = 59 gives 9 + 5 * 10 + 1 = 60.
            const int map = i / 6 + (i % 6) * 10 + 1;
            if (!IsValidLevel(iwad->mission, iwad->mode, 1, map)) {
                // The empty cell keeps the place. Without it the following buttons would move one
                // column to the left.
                TS_AddToTable(window, TS_CELL_EMPTY);
                continue;
            }
            TS_snprintf(label, sizeof(label), " MAP%02i ", map);
            TS_Button *button = NewLevelButton(window, label, 0, map);
            TS_AddToTable(window, button);
            if (map == warp_map) {
                current = button;
            }
        }
    } else {
        const int episodes = CountEpisodes(iwad->mission, iwad->mode);
        const bool plim = IsPlimQuest(iwad);
        TS_SetTableColumns(window, episodes);
        for (int map = 1; map <= 9; ++map) {
            for (int episode = 1; episode <= episodes; ++episode) {
                // Skipped without an empty cell, unlike the levels rejected by IsValidLevel below.
                if (plim && (episode > 1 || map > 5)) {
                    continue;
                }
                if (!IsValidLevel(iwad->mission, iwad->mode, episode, map)) {
                    TS_AddToTable(window, TS_CELL_EMPTY);
                    continue;
                }
                TS_snprintf(label, sizeof(label), " E%iM%i ", episode, map);
                TS_Button *button = NewLevelButton(window, label, episode, map);
                TS_AddToTable(window, button);
                if (episode == warp_episode && map == warp_map) {
                    current = button;
                }
            }
        }
    }

    // Puts the selection on the level chosen before. It stays null when that level has no button
    // in the grid.
    if (current != nullptr) {
        TS_SelectWidget(window, current);
    }
}

void WriteGameOptions(ResponseFile *response_file, bool server_mode) {
    WriteExtraParams(response_file);
    if (selected_iwad_name != nullptr) {
        AddResponseLine(response_file, "-iwad %s", selected_iwad_name);
    }
    // The dropdown counts from 0 and the command line from 1.
    AddResponseLine(response_file, "-skill %i", skill + 1);
    if (selected_mission == MISSION_RUNAK) {
        AddResponseLine(response_file, "-class %i", player_class);
    }
    if (no_monsters) {
        AddResponseLine(response_file, "-nomonsters");
    }
    if (fast_monsters) {
        AddResponseLine(response_file, "-fast");
    }
    if (respawn_monsters) {
        AddResponseLine(response_file, "-respawn");
    }
    if (warp_kind == WARP_EPISODE_AND_MAP) {
        AddResponseLine(response_file, "-warp %i %i", warp_episode, warp_map);
    } else {
        AddResponseLine(response_file, "-warp %i", warp_map);
    }
    if (server_mode) {
        AddResponseLine(response_file, "-server");
        AddResponseLine(response_file, "-port %i", udp_port);
        // game_type 1 wins over alt_deathmatch. With game_type 0 and alt_deathmatch 1, Tolvar's
        // "Items respawn" gives "-altdeath"; when both are 0, neither switch is written.
        if (game_type == 1) {
            AddResponseLine(response_file, "-deathmatch");
        } else if (game_type == 2 || alt_deathmatch) {
            AddResponseLine(response_file, "-altdeath");
        }
        if (time_limit > 0) {
            AddResponseLine(response_file, "-timer %i", time_limit);
        }
        if (private_server) {
            AddResponseLine(response_file, "-privateserver");
        }
    }
    WriteWadFiles(response_file);
}

void StartGame(bool server_mode) {
    ResponseFile *response_file = NewResponseFile();
    WriteGameOptions(response_file, server_mode);
    LaunchAndExit(response_file);
}
