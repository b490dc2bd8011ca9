// SPDX-License-Identifier: GPL-2.0-or-later
// The player's name and the ten chat macros: their start-up defaults and the "Multiplayer
// Configuration" dialog that edits them.
#pragma once

inline constexpr int NUM_CHAT_MACROS = 10;

// Heap strings or null (no string yet). BindGameVariables binds player_name to "player_name"
// and chat_macros[i] to "chatmacro<i>".
extern char *player_name;
extern char *chat_macros[NUM_CHAT_MACROS];

// Gives every macro that holds no string (null) a copy of its default text; a macro holding a
// string, even an empty one, is kept. Run after binding, before the configuration is read.
void SetChatMacroDefaults();

// When player_name holds no string, takes "USER", else "USERNAME", else "player" from the
// environment; then converts whatever player_name holds from the OEM code page to UTF-8.
void SetPlayerNameDefault();

// The main menu's "Multiplayer Configuration".
void OpenMultiplayerConfigDialog();

// Frees the name and every macro and leaves them without a string (tests).
void ResetMultiplayerVariables();
