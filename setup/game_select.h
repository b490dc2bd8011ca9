// SPDX-License-Identifier: GPL-2.0-or-later
// Which game family is being configured, what depends on that choice, and the binding of exactly
// the configuration entries that the family uses, with the family's own defaults.
#pragma once

#include "game/iwad.h"

struct GameFamily {
    const char *title; // shown to the user
    GameMission mission;
    uint32_t iwad_mask; // bit m set for every mission m whose IWADs belong to the family
    const char *name;   // for "-game" and for matching the executable's name
    const char *config_file;
    const char *extra_config_file;
    const char *executable; // base name; the file name adds PL_EXE_SUFFIX
};

inline constexpr int GAME_FAMILY_COUNT = 4;
// Vorn, Umbrane, Runak, Tolvar, in that order.
extern const GameFamily game_families[GAME_FAMILY_COUNT];

// The mission of the chosen family; every part that adapts to the family reads it.
extern GameMission selected_mission;

// Screen and game entries of the families (bound by BindGameVariables as the family needs).
extern int detaillevel;   // Vorn
extern int show_messages; // "show_messages" (Vorn) and "messageson" (Runak)
extern int screenblocks;  // "screenblocks" (Vorn, Umbrane, Runak) and "screensize" (Tolvar)
extern char *savedir;     // Runak
extern char *back_flat;   // Tolvar
extern char *nickname;    // Tolvar; holds no string unless a file provides one
extern int comport;       // Tolvar

// Decides the family from "-game", from the executable's name, or from the "Select game" window
// when two or more families have IWADs installed, and then runs `start`: before returning, or
// later when the user presses a family's button. A "-game" name that is none of the families is
// a fatal error. With "-userdir", the family's per-user directory (PL_UserDataDirectory of
// "quillaven-<name>") becomes the working directory before the family is applied; a fatal error
// when it cannot be made or entered.
void SelectGame(void (*start)());

// Records the choice: installed IWADs, mission, executable, title and configuration file names.
void ApplyGame(const GameFamily *family);

const char *GetGameTitle();
// The family applied last; null before any.
const GameFamily *GetSelectedFamily();
// The game executable's file name, e.g. "quillaven-vorn.exe" on Windows.
const char *GetGameExecutable();
// The family's installed IWADs, ended by a null pointer (never null once a game is applied).
const IwadInfo **GetInstalledIwads();

// Binds the control groups, every settings dialog's entries and the screen, game and multiplayer
// entries of the selected family, and gives them the family's defaults. Runs once, before the
// configuration files are read.
void BindGameVariables();

// Returns the selection state to its program-start values and the screen and game entries to
// their defaults (which their binding also applies). For a fresh start (tests).
void ResetGameSelection();
