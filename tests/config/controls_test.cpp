// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/controls.h"

#include "config/config.h"
#include "tests/config/config_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "textscreen/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using ControlsTest = ConfigStoreTest;

// Merges the names bound in the main and extra collections into one set, so a comparison ignores
// binding order and which collection holds an entry. A name present in both would show up once.
std::set<std::string> AllBoundNames() {
    std::set<std::string> names;
    for (const ConfigCollection *collection :
         {M_MainConfigCollection(), M_ExtraConfigCollection()}) {
        for (const std::string &name : BoundNames(collection)) {
            names.insert(name);
        }
    }
    return names;
}

// Checks the forward lookup from a scan code to a key code. Unmapped codes inside the table, such
// as 84 or 89, and values beyond either end, such as -1 and 1000, must all give 0, so callers can
// pass a raw number without a range check.
TEST(ScanCodes, TranslateToKeyCodes) {
    struct Case {
        int scan_code;
        int key;
    };
    // Several keys are reached from two scan codes: 42 and 54 both give KEY_SHIFT, and 12 and 74
    // both give '-'. The reverse lookup therefore has to choose between them.
    const Case cases[] = {
        {0, 0},         {1, KEY_ESC},    {2, '1'},         {10, '9'},       {11, '0'},
        {12, '-'},      {13, '='},       {14, KEY_BACKSP}, {15, KEY_TAB},   {16, 'q'},
        {25, 'p'},      {26, '['},       {27, ']'},        {28, KEY_ENTER}, {29, KEY_CTRL},
        {30, 'a'},      {31, 's'},       {38, 'l'},        {39, ';'},       {40, '\''},
        {41, '`'},      {42, KEY_SHIFT}, {43, '\\'},       {47, 'v'},       {50, 'm'},
        {51, ','},      {53, '/'},       {54, KEY_SHIFT},  {55, '*'},       {56, KEY_ALT},
        {57, ' '},      {58, KEY_CAPS},  {59, KEY_F1},     {63, KEY_F5},    {64, KEY_F6},
        {68, KEY_F10},  {69, KEY_PAUSE}, {70, KEY_SCRLCK}, {71, KEY_HOME},  {72, KEY_UP},
        {73, KEY_PGUP}, {74, '-'},       {75, KEY_LEFT},   {76, '5'},       {77, KEY_RIGHT},
        {78, '+'},      {79, KEY_END},   {80, KEY_DOWN},   {81, KEY_PGDN},  {82, KEY_INS},
        {83, KEY_DEL},  {84, 0},         {86, 0},          {87, KEY_F11},   {88, KEY_F12},
        {89, 0},        {95, 0},         {96, 0},          {125, 0},        {126, KEY_PRTSC},
        {127, 0},       {128, 0},        {-1, 0},          {1000, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(M_ScanCodeToKey(c.scan_code), c.key) << "scan code " << c.scan_code;
    }
}

// Checks the reverse lookup, which must return the smallest scan code when several give the same
// key. For '-' the candidates are 12 and 74, so the answer is 12; for KEY_SHIFT they are 42 and
// 54, so it is 42.
TEST(ScanCodes, KeyCodesFindTheirLowestScanCode) {
    struct Case {
        int key;
        int scan_code;
    };
    // A key that no scan code produces gives -1, which stays distinct from 0, the valid answer for
    // key 0. Letters are mapped in lower case, so 'A' is not found.
    const Case cases[] = {
        {0, 0},
        {'-', 12},
        {'5', 6},
        {KEY_SHIFT, 42},
        {KEY_CTRL, 29},
        {KEY_PRTSC, 126},
        {KEY_F12, 88},
        {'+', 78},
        {KEY_NUMLCK, -1},
        {'A', -1},
        {KEY_MOUSE_LEFT, -1},
        {-1, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(M_KeyToScanCode(c.key), c.scan_code) << "key " << c.key;
    }
    // Going from scan code to key and back need not return the same scan code, but it must return
    // the same key. Scan code 54 gives KEY_SHIFT, which maps back to 42, which gives KEY_SHIFT
    // again. A nonzero key missing from the reverse lookup would yield -1, then 0, and fail here.
    for (int scan_code = 0; scan_code < SCAN_CODE_COUNT; ++scan_code) {
        int key = M_ScanCodeToKey(scan_code);
        EXPECT_EQ(M_ScanCodeToKey(M_KeyToScanCode(key)), key) << "scan code " << scan_code;
    }
}

// Pins the exact set of names that each bind function registers. Because whole sets are compared,
// an extra entry fails the test just as a missing one does, so adding a control to a group means
// adding its name here.
TEST_F(ControlsTest, EachGroupBindsItsEntries) {
    struct Case {
        const char *group;
        // A plain function pointer takes both the bind functions and lambdas without captures. The
        // lambdas let BindChatControls, which needs a player count, fit the same signature.
        void (*bind)();
        std::set<std::string> names;
    };
    const Case cases[] = {
        {"basic",
         BindBasicControls,
         {"key_right",
          "key_left",
          "key_up",
          "key_down",
          "key_strafeleft",
          "key_straferight",
          "key_fire",
          "key_use",
          "key_strafe",
          "key_speed",
          "mouseb_fire",
          "mouseb_strafe",
          "mouseb_forward",
          "joyb_fire",
          "joyb_strafe",
          "joyb_use",
          "joyb_speed",
          "joyb_menu_activate",
          "joyb_toggle_automap",
          "joyb_strafeleft",
          "joyb_straferight",
          "mouseb_strafeleft",
          "mouseb_straferight",
          "mouseb_use",
          "mouseb_backward",
          "dclick_use",
          "key_pause",
          "key_message_refresh"}},
        {"fly, look and inventory",
         BindFlyLookInventoryControls,
         {"key_flyup", "key_flydown", "key_flycenter", "key_lookup", "key_lookdown",
          "key_lookcenter", "key_invleft", "key_invright", "key_useartifact"}},
        {"jump and artifacts",
         BindJumpArtifactControls,
         {"key_jump", "mouseb_jump", "joyb_jump", "key_arti_all", "key_arti_health",
          "key_arti_poisonbag", "key_arti_blastradius", "key_arti_teleport",
          "key_arti_teleportother", "key_arti_egg", "key_arti_invulnerability"}},
        {"Tolvar",
         BindTolvarControls,
         {"key_jump", "key_lookUp", "key_lookDown", "key_invLeft", "key_invRight", "key_useHealth",
          "key_invquery", "key_mission", "key_invPop", "key_invKey", "key_invHome", "key_invEnd",
          "key_invUse", "key_invDrop", "mouseb_jump", "joyb_jump"}},
        {"weapons",
         BindWeaponControls,
         {"key_weapon1", "key_weapon2", "key_weapon3", "key_weapon4", "key_weapon5", "key_weapon6",
          "key_weapon7", "key_weapon8", "key_prevweapon", "key_nextweapon", "joyb_prevweapon",
          "joyb_nextweapon", "mouseb_prevweapon", "mouseb_nextweapon"}},
        {"automap",
         BindAutomapControls,
         {"key_map_north", "key_map_south", "key_map_east", "key_map_west", "key_map_zoomin",
          "key_map_zoomout", "key_map_toggle", "key_map_maxzoom", "key_map_follow", "key_map_grid",
          "key_map_mark", "key_map_clearmark"}},
        {"menu",
         BindMenuControls,
         {"key_menu_activate",
          "key_menu_up",
          "key_menu_down",
          "key_menu_left",
          "key_menu_right",
          "key_menu_back",
          "key_menu_forward",
          "key_menu_confirm",
          "key_menu_abort",
          "key_menu_help",
          "key_menu_save",
          "key_menu_load",
          "key_menu_volume",
          "key_menu_detail",
          "key_menu_qsave",
          "key_menu_endgame",
          "key_menu_messages",
          "key_menu_qload",
          "key_menu_quit",
          "key_menu_gamma",
          "key_menu_incscreen",
          "key_menu_decscreen",
          "key_menu_screenshot",
          "key_demo_quit",
          "key_spy"}},
        {"chat for four",
         [] { BindChatControls(4); },
         {"key_multi_msg", "key_multi_msgplayer1", "key_multi_msgplayer2", "key_multi_msgplayer3",
          "key_multi_msgplayer4"}},
        {"chat for none", [] { BindChatControls(0); }, {"key_multi_msg"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        // Bindings accumulate across calls, so without this reset each case would also see the
        // names of the groups bound before it.
        M_ResetConfigBindings();
        c.bind();
        EXPECT_EQ(AllBoundNames(), c.names);
    }
}

// Entry names that differ only in case, such as key_lookup and key_lookUp, must point at the same
// int, so game code reads one variable whichever group was bound.
TEST_F(ControlsTest, SharedEntriesBindOneVariable) {
    struct Case {
        const char *runak_name;
        const char *tolvar_name;
        int *variable;
    };
    // key_jump has the same spelling in both groups, so its row checks that binding it a second
    // time still leaves it on the same variable.
    const Case cases[] = {
        {"key_lookup", "key_lookUp", &key_lookup},
        {"key_lookdown", "key_lookDown", &key_lookdown},
        {"key_invleft", "key_invLeft", &key_invleft},
        {"key_invright", "key_invRight", &key_invright},
        {"key_jump", "key_jump", &key_jump},
    };
    // All three groups are bound with no reset between them, so both spellings exist at once when
    // the locations are compared.
    BindFlyLookInventoryControls();
    BindJumpArtifactControls();
    BindTolvarControls();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.runak_name);
        EXPECT_EQ(FindEntry(c.runak_name)->location, c.variable);
        EXPECT_EQ(FindEntry(c.tolvar_name)->location, c.variable);
    }
    BindChatControls(8);
    for (int i = 0; i < 8; ++i) {
        // Entry names count players from 1 while the array counts from 0: i = 0 pairs
        // key_multi_msgplayer1 with key_multi_msgplayer[0], and i = 7 pairs key_multi_msgplayer8
        // with key_multi_msgplayer[7].
        std::string name = "key_multi_msgplayer" + std::to_string(i + 1);
        EXPECT_EQ(FindEntry(name.c_str())->location, &key_multi_msgplayer[i]) << name;
    }
}

// Checks which spellings reach the saved files. Variables are shared between families, but a save
// must write just the names bound in that round, so the names in the file depend on the groups
// chosen.
TEST_F(ControlsTest, EachFamilyWritesItsOwnNamesForSharedSettings) {
    struct Case {
        const char *family;
        void (*bind)();
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The first family adds nothing to the four common groups, so it has only absences to check.
    // The other two list each other's spellings as absent, which relies on the text search being
    // case sensitive.
    const Case cases[] = {
        {"Vorn",
         [] {},
         {},
         {"key_flyup", "key_flydown", "key_flycenter", "key_lookup", "key_lookdown",
          "key_lookcenter", "key_invleft", "key_invright", "key_useartifact", "key_jump",
          "mouseb_jump", "joyb_jump", "key_arti_all", "key_lookUp", "key_invLeft",
          "key_useHealth"}},
        {"Runak",
         [] {
             BindFlyLookInventoryControls();
             BindJumpArtifactControls();
         },
         {"key_lookup", "key_lookdown", "key_invleft", "key_invright", "key_jump", "key_arti_all"},
         {"key_lookUp", "key_lookDown", "key_invLeft", "key_invRight", "key_useHealth"}},
        {"Tolvar",
         BindTolvarControls,
         {"key_lookUp", "key_lookDown", "key_invLeft", "key_invRight", "key_jump", "key_useHealth"},
         {"key_lookup", "key_lookdown", "key_invleft", "key_invright", "key_flyup",
          "key_arti_all"}},
    };
    // One directory serves all the rounds, so each load after the first reads what the previous
    // round saved. The Tolvar round starts from files holding key_lookup and key_arti_all, and its
    // save must drop them because they are no longer bound.
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family);
        M_ResetConfigBindings();
        BindBasicControls();
        BindWeaponControls();
        BindAutomapControls();
        BindMenuControls();
        c.bind();
        M_SetConfigFileNames(dir.File("main.cfg").c_str(), dir.File("extra.cfg").c_str());
        M_LoadConfigFiles();
        EXPECT_TRUE(M_SaveConfigFiles().ok());
        // The two files are joined because the test does not care which of them holds an entry.
        std::string file = ReadTextFile(dir.File("main.cfg")) + ReadTextFile(dir.File("extra.cfg"));
        for (const std::string &name : c.present) {
            // The leading newline and trailing space make the search match a whole entry name at
            // the start of a line, not part of a longer name.
            EXPECT_NE(file.find("\n" + name + " "), std::string::npos) << name;
        }
        for (const std::string &name : c.absent) {
            EXPECT_EQ(file.find("\n" + name + " "), std::string::npos) << name;
        }
    }
}

// Eight is the highest player count that has entry names. With nine, the lookup of
// key_multi_msgplayer9 fails and ends the process, so the call runs in a child whose exit status
// and error text can be examined.
TEST_F(ControlsTest, ChatForMoreThanEightPlayersIsFatal) {
    ChildResult result = RunInChild([] { BindChatControls(9); });
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_EQ(result.err, "Unknown configuration variable: 'key_multi_msgplayer9'\n\n");
}

// Reads the control variables with no group bound. They are globals shared by the tests in a
// process, so the expected values hold only if changes made by an earlier test have been undone
// before this one starts.
TEST_F(ControlsTest, VariablesStartWithTheirDefaults) {
    struct Case {
        const char *entry;
        // Holds a copy taken when the table is built, not a reference to the variable.
        int value;
        int expected;
    };
    // Not every control starts out assigned. key_nextweapon and key_multi_msgplayer8 start at 0,
    // the same value an unmapped scan code gives, while button settings such as mouseb_jump and
    // joyb_menu_activate use -1.
    const Case cases[] = {
        {"key_right", key_right, KEY_RIGHT},
        {"key_up", key_up, KEY_UP},
        {"key_strafeleft", key_strafeleft, ','},
        {"key_fire", key_fire, KEY_CTRL},
        {"key_use", key_use, ' '},
        {"key_strafe", key_strafe, KEY_ALT},
        {"key_speed", key_speed, KEY_SHIFT},
        {"mouseb_forward", mouseb_forward, 2},
        {"joyb_use", joyb_use, 3},
        {"joyb_speed", joyb_speed, 2},
        {"joyb_menu_activate", joyb_menu_activate, -1},
        {"mouseb_backward", mouseb_backward, -1},
        {"dclick_use", dclick_use, 1},
        {"key_pause", key_pause, KEY_PAUSE},
        {"key_message_refresh", key_message_refresh, KEY_ENTER},
        {"key_flydown", key_flydown, KEY_INS},
        {"key_lookup", key_lookup, KEY_PGDN},
        {"key_lookdown", key_lookdown, KEY_DEL},
        {"key_lookcenter", key_lookcenter, KEY_END},
        {"key_invleft", key_invleft, '['},
        {"key_invright", key_invright, ']'},
        {"key_jump", key_jump, '/'},
        {"mouseb_jump", mouseb_jump, -1},
        {"key_arti_health", key_arti_health, '\\'},
        {"key_arti_poisonbag", key_arti_poisonbag, '0'},
        {"key_arti_invulnerability", key_arti_invulnerability, '5'},
        {"key_invPop", key_invPop, 'z'},
        {"key_invDrop", key_invDrop, KEY_BACKSP},
        {"key_weapon1", key_weapon[0], '1'},
        {"key_weapon8", key_weapon[7], '8'},
        {"key_nextweapon", key_nextweapon, 0},
        {"mouseb_prevweapon", mouseb_prevweapon, -1},
        {"key_map_west", key_map_west, KEY_LEFT},
        {"key_map_maxzoom", key_map_maxzoom, '0'},
        {"key_map_clearmark", key_map_clearmark, 'c'},
        {"key_menu_back", key_menu_back, KEY_BACKSP},
        {"key_menu_abort", key_menu_abort, 'n'},
        {"key_menu_help", key_menu_help, KEY_F1},
        {"key_menu_detail", key_menu_detail, KEY_F5},
        {"key_menu_quit", key_menu_quit, KEY_F10},
        {"key_menu_gamma", key_menu_gamma, KEY_F11},
        {"key_spy", key_spy, KEY_F12},
        {"key_menu_decscreen", key_menu_decscreen, '-'},
        {"key_demo_quit", key_demo_quit, 'q'},
        {"key_multi_msg", key_multi_msg, 't'},
        {"key_multi_msgplayer8", key_multi_msgplayer[7], 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.entry;
    }
}

// BindTolvarControls assigns variables as well as registering names, so it overwrites the common
// defaults: key_lookup moves from KEY_PGDN to KEY_PGUP. It even changes key_message_refresh, whose
// entry is bound by the basic group and not by this one.
TEST_F(ControlsTest, TolvarGroupSetsItsOwnDefaultsBeforeBinding) {
    TempDir dir;
    // Scan code 81 is KEY_PGDN, chosen to differ from the group's KEY_PGUP so that the effect of
    // loading is visible.
    dir.Write("tolvar.cfg", "key_lookUp 81\n");
    BindTolvarControls();
    EXPECT_EQ(key_message_refresh, '/');
    EXPECT_EQ(key_jump, 'a');
    EXPECT_EQ(key_lookdown, KEY_PGDN);
    EXPECT_EQ(key_invleft, KEY_INS);
    EXPECT_EQ(key_invright, KEY_DEL);
    EXPECT_EQ(key_useHealth, 'h');
    EXPECT_EQ(key_lookup, KEY_PGUP);

    // The file still overrides the group's defaults.
    M_SetConfigFileNames(dir.File("tolvar.cfg").c_str(), dir.File("extra.cfg").c_str());
    // Loading has to follow binding. In the opposite order the group's defaults would replace the
    // values read from the file.
    M_LoadConfigFiles();
    EXPECT_EQ(key_lookup, KEY_PGDN);

    // Puts the common defaults back over both the group's values and the loaded one. KEY_PGDN is
    // also the common default of key_lookup, so that variable keeps its value here while the other
    // three change.
    ResetControlDefaults();
    EXPECT_EQ(key_message_refresh, KEY_ENTER);
    EXPECT_EQ(key_lookup, KEY_PGDN);
    EXPECT_EQ(key_invleft, '[');
    EXPECT_EQ(key_jump, '/');
}

// Files store scan codes while variables hold key codes, so a load converts one way and a save
// converts back. This follows KEY_CTRL through both steps as 29.
TEST_F(ControlsTest, ControlKeyRoundTripsThroughItsScanCode) {
    TempDir dir;
    dir.Write("main.cfg", "key_fire                      29\n"
                          "key_use                       157\n");
    BindBasicControls();
    M_SetConfigFileNames(dir.File("main.cfg").c_str(), dir.File("extra.cfg").c_str());
    M_LoadConfigFiles();
    EXPECT_EQ(key_fire, KEY_CTRL);
    // Scan code 157 maps to no key, so loading it replaces the default ' ' with 0 instead of
    // leaving the default in place.
    EXPECT_EQ(key_use, 0);
    EXPECT_TRUE(M_SaveConfigFiles().ok());
    std::string file = ReadTextFile(dir.File("main.cfg"));
    EXPECT_NE(file.find("key_fire                      29\n"), std::string::npos) << file;
    // key_speed is not in the input file, so it is saved from its default, KEY_SHIFT. The file
    // must hold 54 even though M_KeyToScanCode returns 42 for that key, so a save cannot simply
    // write the lowest scan code. Both load as KEY_SHIFT.
    EXPECT_NE(file.find("key_speed                     54\n"), std::string::npos) << file;
}

} // namespace
