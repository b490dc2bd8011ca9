// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/controls.h"

#include "config/config.h"
#include "foundation/misc.h"
#include "textscreen/keys.h"

#include <array>

// The control variables are plain ints at namespace scope, so they hold 0 until
// ResetControlDefaults runs. A new control needs a row in control_defaults as well: without one it
// would start at 0 and keep its last value through a later reset.
int key_right, key_left, key_up, key_down;
int key_strafeleft, key_straferight;
int key_fire, key_use, key_strafe, key_speed;
// Buttons are numbered from 0, so the defaults mark a button control without a button by -1, not
// by 0 as for keys. A button variable left at 0 would share its button with mouseb_fire or
// joyb_fire.
int mouseb_fire, mouseb_strafe, mouseb_forward;
int joyb_fire, joyb_strafe, joyb_use, joyb_speed;
int joyb_menu_activate, joyb_toggle_automap, joyb_strafeleft, joyb_straferight;
int mouseb_strafeleft, mouseb_straferight, mouseb_use, mouseb_backward;
int dclick_use;
int key_pause, key_message_refresh;

int key_flyup, key_flydown, key_flycenter;
// key_lookup, key_lookdown, key_invleft and key_invright can each be bound under two config names:
// the lower-case one in BindFlyLookInventoryControls and one with a capital letter in
// BindTolvarControls.
int key_lookup, key_lookdown, key_lookcenter;
int key_invleft, key_invright;
int key_useartifact;

// Bound under the same three names by both BindJumpArtifactControls and BindTolvarControls;
// running both only sets the same addresses again.
int key_jump, mouseb_jump, joyb_jump;
// The defaults of four of these keys, '5' to '8', are also those of key_weapon[4] to
// key_weapon[7]. Defaults need not be unique across groups.
int key_arti_all, key_arti_health, key_arti_poisonbag, key_arti_blastradius;
int key_arti_teleport, key_arti_teleportother, key_arti_egg, key_arti_invulnerability;

int key_useHealth, key_invquery, key_mission, key_invPop, key_invKey;
int key_invHome, key_invEnd, key_invUse, key_invDrop;

// Indexed from 0 while the config names count from 1: key_weapon[0] is "key_weapon1" and has the
// default '1'.
int key_weapon[8];
int key_prevweapon, key_nextweapon;
int joyb_prevweapon, joyb_nextweapon, mouseb_prevweapon, mouseb_nextweapon;

int key_map_north, key_map_south, key_map_east, key_map_west;
int key_map_zoomin, key_map_zoomout, key_map_toggle, key_map_maxzoom;
int key_map_follow, key_map_grid, key_map_mark, key_map_clearmark;

// By default the arrow keys serve here, in the automap group and for movement alike, so a key code
// alone does not tell which control is meant.
int key_menu_activate, key_menu_up, key_menu_down, key_menu_left, key_menu_right;
int key_menu_back, key_menu_forward, key_menu_confirm, key_menu_abort;
int key_menu_help, key_menu_save, key_menu_load, key_menu_volume, key_menu_detail;
int key_menu_qsave, key_menu_endgame, key_menu_messages, key_menu_qload, key_menu_quit;
int key_menu_gamma, key_spy, key_menu_incscreen, key_menu_decscreen;
int key_menu_screenshot, key_demo_quit;

int key_multi_msg;
// Indexed from 0, with config names counting from 1. All eight default to 0, so no key is assigned
// until a value is set.
int key_multi_msgplayer[8];

namespace {

// Pairs the address of a control with its default. The rows can stand in any order, as each is
// applied on its own.
struct ControlDefault {
    // Must not be null, since the reset writes through it unchecked. The table being const
    // protects the pointer, not the int behind it.
    int *variable;
    // A key code for key controls, where 0 means no key, or a button number for button controls,
    // where -1 means none.
    int value;
};

// The one list of defaults, applied by ResetControlDefaults.
const ControlDefault control_defaults[] = {
    {&key_right, KEY_RIGHT},
    {&key_left, KEY_LEFT},
    {&key_up, KEY_UP},
    {&key_down, KEY_DOWN},
    {&key_strafeleft, ','},
    {&key_straferight, '.'},
    {&key_fire, KEY_CTRL},
    {&key_use, ' '},
    {&key_strafe, KEY_ALT},
    {&key_speed, KEY_SHIFT},
    {&mouseb_fire, 0},
    {&mouseb_strafe, 1},
    {&mouseb_forward, 2},
    {&joyb_fire, 0},
    {&joyb_strafe, 1},
    {&joyb_use, 3},
    {&joyb_speed, 2},
    {&joyb_menu_activate, -1},
    {&joyb_toggle_automap, -1},
    {&joyb_strafeleft, -1},
    {&joyb_straferight, -1},
    {&mouseb_strafeleft, -1},
    {&mouseb_straferight, -1},
    {&mouseb_use, -1},
    {&mouseb_backward, -1},
    {&dclick_use, 1},
    {&key_pause, KEY_PAUSE},
    {&key_message_refresh, KEY_ENTER},

    {&key_flyup, KEY_PGUP},
    {&key_flydown, KEY_INS},
    {&key_flycenter, KEY_HOME},
    {&key_lookup, KEY_PGDN},
    {&key_lookdown, KEY_DEL},
    {&key_lookcenter, KEY_END},
    {&key_invleft, '['},
    {&key_invright, ']'},
    {&key_useartifact, KEY_ENTER},

    {&key_jump, '/'},
    {&mouseb_jump, -1},
    {&joyb_jump, -1},
    {&key_arti_all, KEY_BACKSP},
    {&key_arti_health, '\\'},
    {&key_arti_poisonbag, '0'},
    {&key_arti_blastradius, '9'},
    {&key_arti_teleport, '8'},
    {&key_arti_teleportother, '7'},
    {&key_arti_egg, '6'},
    {&key_arti_invulnerability, '5'},

    {&key_useHealth, 'h'},
    {&key_invquery, 'q'},
    {&key_mission, 'w'},
    {&key_invPop, 'z'},
    {&key_invKey, 'k'},
    {&key_invHome, KEY_HOME},
    {&key_invEnd, KEY_END},
    {&key_invUse, KEY_ENTER},
    {&key_invDrop, KEY_BACKSP},

    {&key_weapon[0], '1'},
    {&key_weapon[1], '2'},
    {&key_weapon[2], '3'},
    {&key_weapon[3], '4'},
    {&key_weapon[4], '5'},
    {&key_weapon[5], '6'},
    {&key_weapon[6], '7'},
    {&key_weapon[7], '8'},
    {&key_prevweapon, 0},
    {&key_nextweapon, 0},
    {&joyb_prevweapon, -1},
    {&joyb_nextweapon, -1},
    {&mouseb_prevweapon, -1},
    {&mouseb_nextweapon, -1},

    {&key_map_north, KEY_UP},
    {&key_map_south, KEY_DOWN},
    {&key_map_east, KEY_RIGHT},
    {&key_map_west, KEY_LEFT},
    {&key_map_zoomin, '='},
    {&key_map_zoomout, '-'},
    {&key_map_toggle, KEY_TAB},
    {&key_map_maxzoom, '0'},
    {&key_map_follow, 'f'},
    {&key_map_grid, 'g'},
    {&key_map_mark, 'm'},
    {&key_map_clearmark, 'c'},

    {&key_menu_activate, KEY_ESC},
    {&key_menu_up, KEY_UP},
    {&key_menu_down, KEY_DOWN},
    {&key_menu_left, KEY_LEFT},
    {&key_menu_right, KEY_RIGHT},
    {&key_menu_back, KEY_BACKSP},
    {&key_menu_forward, KEY_ENTER},
    {&key_menu_confirm, 'y'},
    {&key_menu_abort, 'n'},
    {&key_menu_help, KEY_F1},
    {&key_menu_save, KEY_F2},
    {&key_menu_load, KEY_F3},
    {&key_menu_volume, KEY_F4},
    {&key_menu_detail, KEY_F5},
    {&key_menu_qsave, KEY_F6},
    {&key_menu_endgame, KEY_F7},
    {&key_menu_messages, KEY_F8},
    {&key_menu_qload, KEY_F9},
    {&key_menu_quit, KEY_F10},
    {&key_menu_gamma, KEY_F11},
    {&key_spy, KEY_F12},
    {&key_menu_incscreen, '='},
    {&key_menu_decscreen, '-'},
    {&key_menu_screenshot, 0},
    {&key_demo_quit, 'q'},

    {&key_multi_msg, 't'},
    {&key_multi_msgplayer[0], 0},
    {&key_multi_msgplayer[1], 0},
    {&key_multi_msgplayer[2], 0},
    {&key_multi_msgplayer[3], 0},
    {&key_multi_msgplayer[4], 0},
    {&key_multi_msgplayer[5], 0},
    {&key_multi_msgplayer[6], 0},
    {&key_multi_msgplayer[7], 0},
};

// Key code by scan code. Some keys stand twice (shift at 42 and 54; '-' at 12 and 74; '5' at 6
// and 76): a save picks the lowest, except that shift is always written as the right shift key.
constexpr std::array<int, SCAN_CODE_COUNT> scan_code_table = {
    // 0 to 15
    0, KEY_ESC, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', KEY_BACKSP, KEY_TAB,
    // 16 to 31
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', KEY_ENTER, KEY_CTRL, 'a', 's',
    // 32 to 47
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', KEY_SHIFT, '\\', 'z', 'x', 'c', 'v',
    // 48 to 63
    'b', 'n', 'm', ',', '.', '/', KEY_SHIFT, '*', KEY_ALT, ' ', KEY_CAPS, KEY_F1, KEY_F2, KEY_F3,
    KEY_F4, KEY_F5,
    // 64 to 79
    KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_PAUSE, KEY_SCRLCK, KEY_HOME, KEY_UP, KEY_PGUP, '-',
    KEY_LEFT, '5', KEY_RIGHT, '+', KEY_END,
    // 80 to 95
    KEY_DOWN, KEY_PGDN, KEY_INS, KEY_DEL, 0, 0, 0, KEY_F11, KEY_F12, 0, 0, 0, 0, 0, 0, 0,
    // 96 to 127: nothing but print screen at 126
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, KEY_PRTSC, 0};

} // namespace

// Overwrites every control, including values loaded from a file or set by BindTolvarControls. It
// therefore has to run before both. It touches only the variables, so existing bindings stay in
// place.
void ResetControlDefaults() {
    for (const ControlDefault &entry : control_defaults) {
        *entry.variable = entry.value;
    }
}

// Looks the key code up directly by index. Scan code 57 gives ' ', while 84, which has no key in
// the table, gives 0, the same result as a code out of range.
int M_ScanCodeToKey(int scan_code) {
    // The check has to come before the cast below: a negative value turned into size_t would
    // become a huge index.
    if (scan_code < 0 || scan_code >= SCAN_CODE_COUNT) {
        return 0;
    }
    return scan_code_table[static_cast<size_t>(scan_code)];
}

// The reverse lookup, a linear search through the same table, so both directions stay in step when
// an entry changes. It does not always undo M_ScanCodeToKey: scan code 76 gives '5', and '5' gives
// 6 here.
int M_KeyToScanCode(int key) {
    // The upward order decides which scan code a doubled key gets: '-' gives 12, not 74. Shift
    // gets no special treatment here and gives 42, so a caller that wants 54 must choose it
    // itself.
    for (int scan_code = 0; scan_code < SCAN_CODE_COUNT; ++scan_code) {
        // Key 0 matches the very first entry and returns 0. The other empty entries are never
        // reached, and 0 is a valid result, not a failure.
        if (scan_code_table[static_cast<size_t>(scan_code)] == key) {
            return scan_code;
        }
    }
    // No entry holds the key. The value lies outside the table, so it cannot be mistaken for a
    // scan code.
    return -1;
}

// Like the other binding functions, this ties config names to addresses, so it belongs before
// M_LoadConfigFiles: a value can be stored only through a bound entry. Each name must exist in one
// of the two collections, or the program ends with a fatal error. The type of the entry, not the
// prefix of the variable, decides whether a value is translated as a scan code.
void BindBasicControls() {
    M_BindConfigInt("key_right", &key_right);
    M_BindConfigInt("key_left", &key_left);
    M_BindConfigInt("key_up", &key_up);
    M_BindConfigInt("key_down", &key_down);
    M_BindConfigInt("key_strafeleft", &key_strafeleft);
    M_BindConfigInt("key_straferight", &key_straferight);
    M_BindConfigInt("key_fire", &key_fire);
    M_BindConfigInt("key_use", &key_use);
    M_BindConfigInt("key_strafe", &key_strafe);
    M_BindConfigInt("key_speed", &key_speed);
    M_BindConfigInt("mouseb_fire", &mouseb_fire);
    M_BindConfigInt("mouseb_strafe", &mouseb_strafe);
    M_BindConfigInt("mouseb_forward", &mouseb_forward);
    M_BindConfigInt("joyb_fire", &joyb_fire);
    M_BindConfigInt("joyb_strafe", &joyb_strafe);
    M_BindConfigInt("joyb_use", &joyb_use);
    M_BindConfigInt("joyb_speed", &joyb_speed);
    M_BindConfigInt("joyb_menu_activate", &joyb_menu_activate);
    M_BindConfigInt("joyb_toggle_automap", &joyb_toggle_automap);
    M_BindConfigInt("joyb_strafeleft", &joyb_strafeleft);
    M_BindConfigInt("joyb_straferight", &joyb_straferight);
    M_BindConfigInt("mouseb_strafeleft", &mouseb_strafeleft);
    M_BindConfigInt("mouseb_straferight", &mouseb_straferight);
    M_BindConfigInt("mouseb_use", &mouseb_use);
    M_BindConfigInt("mouseb_backward", &mouseb_backward);
    M_BindConfigInt("dclick_use", &dclick_use);
    M_BindConfigInt("key_pause", &key_pause);
    M_BindConfigInt("key_message_refresh", &key_message_refresh);
}

// Calling this together with BindTolvarControls would tie two config names to each of four
// variables, so setting either name would change the same control.
void BindFlyLookInventoryControls() {
    M_BindConfigInt("key_flyup", &key_flyup);
    M_BindConfigInt("key_flydown", &key_flydown);
    M_BindConfigInt("key_flycenter", &key_flycenter);
    M_BindConfigInt("key_lookup", &key_lookup);
    M_BindConfigInt("key_lookdown", &key_lookdown);
    M_BindConfigInt("key_lookcenter", &key_lookcenter);
    M_BindConfigInt("key_invleft", &key_invleft);
    M_BindConfigInt("key_invright", &key_invright);
    M_BindConfigInt("key_useartifact", &key_useartifact);
}

void BindJumpArtifactControls() {
    M_BindConfigInt("key_jump", &key_jump);
    M_BindConfigInt("mouseb_jump", &mouseb_jump);
    M_BindConfigInt("joyb_jump", &joyb_jump);
    M_BindConfigInt("key_arti_all", &key_arti_all);
    M_BindConfigInt("key_arti_health", &key_arti_health);
    M_BindConfigInt("key_arti_poisonbag", &key_arti_poisonbag);
    M_BindConfigInt("key_arti_blastradius", &key_arti_blastradius);
    M_BindConfigInt("key_arti_teleport", &key_arti_teleport);
    M_BindConfigInt("key_arti_teleportother", &key_arti_teleportother);
    M_BindConfigInt("key_arti_egg", &key_arti_egg);
    M_BindConfigInt("key_arti_invulnerability", &key_arti_invulnerability);
}

// Changes six defaults before binding. Call it after ResetControlDefaults, which would undo the
// changes, and before M_LoadConfigFiles, as it would otherwise overwrite what the user has saved.
void BindTolvarControls() {
    // Bound in BindBasicControls, not here. The general default, KEY_ENTER, is also that of
    // key_invUse, which this function binds.
    key_message_refresh = '/';
    // The general default '/' has just gone to key_message_refresh, so the two would otherwise
    // share a key.
    key_jump = 'a';
    // The general defaults are KEY_PGDN for looking up and KEY_DEL for looking down. Both lines
    // are needed: with only one changed, KEY_PGDN could serve both directions or KEY_DEL could
    // clash with key_invright below.
    key_lookup = KEY_PGUP;
    key_lookdown = KEY_PGDN;
    key_invleft = KEY_INS;
    key_invright = KEY_DEL;

    M_BindConfigInt("key_jump", &key_jump);
    // The capitals in these four names belong to the config entries and differ from the variable
    // names. Keep the spelling, as an unknown name is fatal.
    M_BindConfigInt("key_lookUp", &key_lookup);
    M_BindConfigInt("key_lookDown", &key_lookdown);
    M_BindConfigInt("key_invLeft", &key_invleft);
    M_BindConfigInt("key_invRight", &key_invright);
    M_BindConfigInt("key_useHealth", &key_useHealth);
    M_BindConfigInt("key_invquery", &key_invquery);
    M_BindConfigInt("key_mission", &key_mission);
    M_BindConfigInt("key_invPop", &key_invPop);
    M_BindConfigInt("key_invKey", &key_invKey);
    M_BindConfigInt("key_invHome", &key_invHome);
    M_BindConfigInt("key_invEnd", &key_invEnd);
    M_BindConfigInt("key_invUse", &key_invUse);
    M_BindConfigInt("key_invDrop", &key_invDrop);
    M_BindConfigInt("mouseb_jump", &mouseb_jump);
    M_BindConfigInt("joyb_jump", &joyb_jump);
}

void BindWeaponControls() {
    char name[32];
    for (int i = 0; i < 8; ++i) {
        // Runs from "key_weapon1" to "key_weapon8". The buffer is filled anew on each pass, since
        // the binding needs the name only to find the entry.
        M_FormatString(name, sizeof name, "key_weapon%i", i + 1);
        M_BindConfigInt(name, &key_weapon[i]);
    }
    M_BindConfigInt("key_prevweapon", &key_prevweapon);
    M_BindConfigInt("key_nextweapon", &key_nextweapon);
    M_BindConfigInt("joyb_prevweapon", &joyb_prevweapon);
    M_BindConfigInt("joyb_nextweapon", &joyb_nextweapon);
    M_BindConfigInt("mouseb_prevweapon", &mouseb_prevweapon);
    M_BindConfigInt("mouseb_nextweapon", &mouseb_nextweapon);
}

void BindAutomapControls() {
    M_BindConfigInt("key_map_north", &key_map_north);
    M_BindConfigInt("key_map_south", &key_map_south);
    M_BindConfigInt("key_map_east", &key_map_east);
    M_BindConfigInt("key_map_west", &key_map_west);
    M_BindConfigInt("key_map_zoomin", &key_map_zoomin);
    M_BindConfigInt("key_map_zoomout", &key_map_zoomout);
    M_BindConfigInt("key_map_toggle", &key_map_toggle);
    M_BindConfigInt("key_map_maxzoom", &key_map_maxzoom);
    M_BindConfigInt("key_map_follow", &key_map_follow);
    M_BindConfigInt("key_map_grid", &key_map_grid);
    M_BindConfigInt("key_map_mark", &key_map_mark);
    M_BindConfigInt("key_map_clearmark", &key_map_clearmark);
}

void BindMenuControls() {
    M_BindConfigInt("key_menu_activate", &key_menu_activate);
    M_BindConfigInt("key_menu_up", &key_menu_up);
    M_BindConfigInt("key_menu_down", &key_menu_down);
    M_BindConfigInt("key_menu_left", &key_menu_left);
    M_BindConfigInt("key_menu_right", &key_menu_right);
    M_BindConfigInt("key_menu_back", &key_menu_back);
    M_BindConfigInt("key_menu_forward", &key_menu_forward);
    M_BindConfigInt("key_menu_confirm", &key_menu_confirm);
    M_BindConfigInt("key_menu_abort", &key_menu_abort);
    M_BindConfigInt("key_menu_help", &key_menu_help);
    M_BindConfigInt("key_menu_save", &key_menu_save);
    M_BindConfigInt("key_menu_load", &key_menu_load);
    M_BindConfigInt("key_menu_volume", &key_menu_volume);
    M_BindConfigInt("key_menu_detail", &key_menu_detail);
    M_BindConfigInt("key_menu_qsave", &key_menu_qsave);
    M_BindConfigInt("key_menu_endgame", &key_menu_endgame);
    M_BindConfigInt("key_menu_messages", &key_menu_messages);
    M_BindConfigInt("key_menu_qload", &key_menu_qload);
    M_BindConfigInt("key_menu_quit", &key_menu_quit);
    M_BindConfigInt("key_menu_gamma", &key_menu_gamma);
    M_BindConfigInt("key_menu_incscreen", &key_menu_incscreen);
    M_BindConfigInt("key_menu_decscreen", &key_menu_decscreen);
    M_BindConfigInt("key_menu_screenshot", &key_menu_screenshot);
    M_BindConfigInt("key_demo_quit", &key_demo_quit);
    // Bound with the menu keys despite its different prefix, so a game that skips this function
    // leaves key_spy unbound.
    M_BindConfigInt("key_spy", &key_spy);
}

// Binds the general message key and one key for each of the first `count` players. With 4, the
// names end in 1 to 4 and the entries for 5 to 8 stay unbound, so a save does not write them. With
// 0 or less, only the general key is bound.
void BindChatControls(int count) {
    M_BindConfigInt("key_multi_msg", &key_multi_msg);
    // Large enough for any count: 19 characters of fixed text, at most 10 digits and the
    // terminator make 30.
    char name[32];
    for (int i = 1; i <= count; ++i) {
        M_FormatString(name, sizeof name, "key_multi_msgplayer%i", i);
        // Past the eighth player the name is unknown, which the binding reports as fatal.
        M_BindConfigInt(name, i <= 8 ? &key_multi_msgplayer[i - 1] : nullptr);
    }
}
