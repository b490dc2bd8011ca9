// SPDX-License-Identifier: GPL-2.0-or-later
// The games' control bindings: the program variables that hold them, the groups that bind them
// to configuration entries, and the translation between key codes and the scan codes written in
// the configuration files.
#pragma once

// Key bindings hold a key code (0: no key); mouse and gamepad bindings hold a button number
// (-1: none). Each variable is named after its entry; where the families use different entries
// for one setting, the variable carries the name of the first:
//   key_lookup (also key_lookUp), key_lookdown (key_lookDown),
//   key_invleft (key_invLeft), key_invright (key_invRight).
// The binding of a start-up gives every variable its default first (ResetControlDefaults);
// BindTolvarControls puts Tolvar's defaults into the shared ones.

extern int key_right, key_left, key_up, key_down;
extern int key_strafeleft, key_straferight;
extern int key_fire, key_use, key_strafe, key_speed;
extern int mouseb_fire, mouseb_strafe, mouseb_forward;
extern int joyb_fire, joyb_strafe, joyb_use, joyb_speed;
extern int joyb_menu_activate, joyb_toggle_automap, joyb_strafeleft, joyb_straferight;
extern int mouseb_strafeleft, mouseb_straferight, mouseb_use, mouseb_backward;
extern int dclick_use; // a setting (double click means use), bound with the basic controls
extern int key_pause, key_message_refresh;

extern int key_flyup, key_flydown, key_flycenter;
extern int key_lookup, key_lookdown, key_lookcenter;
extern int key_invleft, key_invright;
extern int key_useartifact;

extern int key_jump, mouseb_jump, joyb_jump;
extern int key_arti_all, key_arti_health, key_arti_poisonbag, key_arti_blastradius;
extern int key_arti_teleport, key_arti_teleportother, key_arti_egg, key_arti_invulnerability;

extern int key_useHealth, key_invquery, key_mission, key_invPop, key_invKey;
extern int key_invHome, key_invEnd, key_invUse, key_invDrop;

extern int key_weapon[8]; // key_weapon1 to key_weapon8
extern int key_prevweapon, key_nextweapon;
extern int joyb_prevweapon, joyb_nextweapon, mouseb_prevweapon, mouseb_nextweapon;

extern int key_map_north, key_map_south, key_map_east, key_map_west;
extern int key_map_zoomin, key_map_zoomout, key_map_toggle, key_map_maxzoom;
extern int key_map_follow, key_map_grid, key_map_mark, key_map_clearmark;

extern int key_menu_activate, key_menu_up, key_menu_down, key_menu_left, key_menu_right;
extern int key_menu_back, key_menu_forward, key_menu_confirm, key_menu_abort;
extern int key_menu_help, key_menu_save, key_menu_load, key_menu_volume, key_menu_detail;
extern int key_menu_qsave, key_menu_endgame, key_menu_messages, key_menu_qload, key_menu_quit;
extern int key_menu_gamma, key_spy, key_menu_incscreen, key_menu_decscreen;
extern int key_menu_screenshot, key_demo_quit;

extern int key_multi_msg;
extern int key_multi_msgplayer[8]; // key_multi_msgplayer1 to key_multi_msgplayer8

// Each group binds its entries with M_BindConfigInt in a fixed order; which groups run is the
// chosen family's business.
void BindBasicControls();
void BindFlyLookInventoryControls(); // Umbrane and Runak
void BindJumpArtifactControls();     // Runak
void BindTolvarControls();           // Tolvar: sets Tolvar's defaults first
void BindWeaponControls();
void BindAutomapControls();
void BindMenuControls();
// key_multi_msg and key_multi_msgplayer1 to key_multi_msgplayer<count>; count is at most 8.
void BindChatControls(int count);

// Puts every control variable back to its default: before the controls are bound, and for a
// fresh start (tests).
void ResetControlDefaults();

inline constexpr int SCAN_CODE_COUNT = 128;

// The key code of a scan code 0 to 127; 0 for any other number.
int M_ScanCodeToKey(int scan_code);
// The lowest scan code that gives `key`; -1 when none does.
int M_KeyToScanCode(int key);
