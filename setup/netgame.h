// SPDX-License-Identifier: GPL-2.0-or-later
// What the start-game and join-game dialogs share: the "Game" selector over the installed IWADs,
// the character class, the extra command-line parameters and WAD files with their windows, the
// two writers that put them into a response file, and the launch that ends the setup. The state
// lives for the whole run and is never saved.
#pragma once

#include "game/iwad.h"

struct ResponseFile;
struct TS_Widget;
struct TS_WindowAction;

inline constexpr int NUM_EXTRA_PARAMS = 10;
inline constexpr int NUM_EXTRA_WADS = 10;
inline constexpr int NUM_PLAYER_CLASSES = 3;

// Heap strings or null, edited by the windows below; empty ones are not written.
extern char *extra_params[NUM_EXTRA_PARAMS];
extern char *extra_wads[NUM_EXTRA_WADS];

// Runak's character class: 0 Fighter, 1 Cleric, 2 Mage.
extern int player_class;
// "Fighter", "Cleric", "Mage": the entries of both dialogs' class dropdowns.
extern const char *const player_class_names[NUM_PLAYER_CLASSES];

// The rows the "Game" selector offers, ended by a null entry: the family's installed IWADs, or
// the family's one fallback row when none is installed. Null until the first selector is made.
extern const IwadInfo **iwad_choices;
// Index into iwad_choices; -1 until the first selector is made.
extern int selected_iwad;
// The `name` of the selected row (constant text), written as "-iwad"; null until then.
extern const char *selected_iwad_name;

// The "Game" selector: a dropdown over the IWADs' descriptions when two or more are installed
// (its "changed" follows the choice into selected_iwad_name), otherwise a label with the one
// row's description. Sets iwad_choices and makes selected_iwad a valid index.
TS_Widget *MakeIwadSelector();

// "Extra command line parameters": ten input boxes bound to extra_params.
void OpenExtraParamsWindow();

// The "Add WADs" window action (key w), which opens OpenAddWadsWindow.
TS_WindowAction *MakeAddWadsAction();
// "Add WADs": ten file selectors bound to extra_wads.
void OpenAddWadsWindow();

// One line for each non-empty extra parameter, in order, exactly as typed.
void WriteExtraParams(ResponseFile *response_file);
// For each non-empty extra WAD, in order, "-file" and then the path in double quotes.
void WriteWadFiles(ResponseFile *response_file);

// The common end of both dialogs: saves both configuration files, shuts the screen down,
// appends the setup's own arguments, runs the game, waits for it and ends the process with
// status 0 whatever the game did. When a file cannot be saved, a message box says why, the
// response file is thrown away and it returns: no game starts.
void LaunchAndExit(ResponseFile *response_file);

// Everything above back to its program-start value (tests).
void ResetNetGameVariables();
