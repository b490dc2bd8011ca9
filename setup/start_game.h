// SPDX-License-Identifier: GPL-2.0-or-later
// The game options dialog in its two forms: "Start multiplayer game" runs the game as a network
// server, "Level Warp" runs it directly at a chosen level. Both offer the IWAD, skill, level and
// monster options; the server form adds game type, time limit, UDP port and master-server
// registration. The choices live for the whole run and are never saved.
#pragma once

struct ResponseFile;

// How the selected IWAD names its levels, and so the form of "-warp".
enum WarpKind : int {
    WARP_EPISODE_AND_MAP = 0, // "-warp episode map"
    WARP_MAP_ONLY = 1,        // "-warp map"
};

extern int skill;        // 0 to 4; written as -skill skill + 1
extern int warp_episode; // used with WARP_EPISODE_AND_MAP
extern int warp_map;
extern WarpKind warp_kind;
extern int udp_port;
extern int game_type;      // 0 co-operative, 1 deathmatch, 2 deathmatch 2.0
extern int alt_deathmatch; // Tolvar's game type: 0 normal deathmatch, 1 items respawn
extern int time_limit;     // minutes; 0 means none
extern int no_monsters;
extern int fast_monsters;
extern int respawn_monsters;
extern int private_server; // not registered with the master server

// The main menu's "Start a Network Game" and its "Warp" action.
void OpenStartGameDialog();
void OpenLevelWarpDialog();

// The dialog over the current choices; the server-only rows only when `server_mode` is set.
void BuildGameOptionsDialog(const char *title, bool server_mode);

// Follows a change of IWAD or class: recomputes how levels are named (resetting the level to
// the first only when that changes) and gives the skill dropdown the matching names.
void OnGameChanged();

// Shows the chosen level on the level-warp button of the open dialog.
void UpdateWarpButtonLabel();

// "Select level": a grid of buttons, one per level the selected IWAD has.
void OpenLevelSelectWindow();

// Writes the game's command line for the current choices, then launches the game and ends the
// setup. It returns only when the settings could not be saved (a message box says why).
void StartGame(bool server_mode);

// The lines StartGame writes before the launch: extra parameters, IWAD, skill, class, monster
// options, level, the server's lines in server mode, extra WAD files.
void WriteGameOptions(ResponseFile *response_file, bool server_mode);

// Every choice back to its start value: at the start-up (StartSetupForGame) and for tests.
void ResetStartGameVariables();
