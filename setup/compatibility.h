// SPDX-License-Identifier: GPL-2.0-or-later
// The compatibility dialog: the vanilla savegame and demo limits, the same for every family.
#pragma once

// Nonzero means the limit applies; both default to 1.
extern int vanilla_savegame_limit;
extern int vanilla_demo_limit;

// Binds both entries; the first of the dialogs' binding steps in BindGameVariables.
void BindCompatibilityVariables();

// The main menu's "Compatibility": the window "Compatibility".
void OpenCompatibilityDialog();

// Puts both limits back to 1 (tests).
void ResetCompatibilityVariables();
