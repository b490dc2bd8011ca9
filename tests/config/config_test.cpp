// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/config.h"

#include "config/controls.h"
#include "foundation/args.h"
#include "foundation/misc.h"
#include "platform/platform.h"
#include "tests/config/config_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "textscreen/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Checks the configuration store from outside: which names its tables hold, how values are read
// and written, and which files it uses. A typical test binds local variables to names, lets Load
// write two files and read them, then compares the variables or the exact bytes of a save. Binding
// comes before loading, since a load fills bound variables only. Bindings keep the addresses of
// locals, so loops reset the store between cases. Tests that end the process, drop privileges or
// limit file sizes run in a child, which reports through its exit status and output.
class ConfigFileTest : public ConfigStoreTest {
  protected:
    // Loads the two files of a game whose default names are main.cfg and extra.cfg.
    void Load(const std::string &main_contents, const std::string &extra_contents = "") {
        // Both files are written, so a test that passes main contents alone gets an empty extra
        // file, not a missing one.
        dir.Write("main.cfg", main_contents);
        dir.Write("extra.cfg", extra_contents);
        // Full paths stand in for the default names. They take effect because the fixture's
        // argument list holds neither "-config" nor "-extraconfig".
        M_SetConfigFileNames(dir.File("main.cfg").c_str(), dir.File("extra.cfg").c_str());
        M_LoadConfigFiles();
    }

    std::string MainFile() const { return ReadTextFile(dir.File("main.cfg")); }
    std::string ExtraFile() const { return ReadTextFile(dir.File("extra.cfg")); }

    // googletest builds a new fixture object for each test, so this member is not carried over
    // from one test to the next.
    TempDir dir;
};

// Pins names and order as literals, because a save writes entries in table order: moving one
// changes the layout of users' files, and renaming one loses its saved value. Some names differ in
// case alone, such as key_lookup and key_lookUp or key_invleft and key_invLeft, and are separate
// entries. A plain TEST is enough, as nothing is bound or loaded.
TEST(ConfigTables, HoldEveryEntryInFileOrder) {
    const std::vector<std::string> main_names = {"mouse_sensitivity",
                                                 "sfx_volume",
                                                 "music_volume",
                                                 "show_talk",
                                                 "voice_volume",
                                                 "show_messages",
                                                 "key_right",
                                                 "key_left",
                                                 "key_up",
                                                 "key_down",
                                                 "key_strafeleft",
                                                 "key_straferight",
                                                 "key_useHealth",
                                                 "key_jump",
                                                 "key_flyup",
                                                 "key_flydown",
                                                 "key_flycenter",
                                                 "key_lookup",
                                                 "key_lookdown",
                                                 "key_lookcenter",
                                                 "key_invquery",
                                                 "key_mission",
                                                 "key_invPop",
                                                 "key_invKey",
                                                 "key_invHome",
                                                 "key_invEnd",
                                                 "key_invleft",
                                                 "key_invright",
                                                 "key_invLeft",
                                                 "key_invRight",
                                                 "key_useartifact",
                                                 "key_invUse",
                                                 "key_invDrop",
                                                 "key_lookUp",
                                                 "key_lookDown",
                                                 "key_fire",
                                                 "key_use",
                                                 "key_strafe",
                                                 "key_speed",
                                                 "use_mouse",
                                                 "mouseb_fire",
                                                 "mouseb_strafe",
                                                 "mouseb_forward",
                                                 "mouseb_jump",
                                                 "use_joystick",
                                                 "joyb_fire",
                                                 "joyb_strafe",
                                                 "joyb_use",
                                                 "joyb_speed",
                                                 "joyb_jump",
                                                 "screenblocks",
                                                 "screensize",
                                                 "detaillevel",
                                                 "snd_channels",
                                                 "snd_musicdevice",
                                                 "snd_sfxdevice",
                                                 "snd_sbport",
                                                 "snd_sbirq",
                                                 "snd_sbdma",
                                                 "snd_mport",
                                                 "usegamma",
                                                 "savedir",
                                                 "messageson",
                                                 "back_flat",
                                                 "nickname",
                                                 "chatmacro0",
                                                 "chatmacro1",
                                                 "chatmacro2",
                                                 "chatmacro3",
                                                 "chatmacro4",
                                                 "chatmacro5",
                                                 "chatmacro6",
                                                 "chatmacro7",
                                                 "chatmacro8",
                                                 "chatmacro9",
                                                 "comport"};
    const std::vector<std::string> extra_names = {"video_driver",
                                                  "window_position",
                                                  "fullscreen",
                                                  "video_display",
                                                  "aspect_ratio_correct",
                                                  "window_width",
                                                  "window_height",
                                                  "fullscreen_width",
                                                  "fullscreen_height",
                                                  "force_software_renderer",
                                                  "startup_delay",
                                                  "graphical_startup",
                                                  "show_envorn",
                                                  "show_diskicon",
                                                  "png_screenshots",
                                                  "snd_samplerate",
                                                  "snd_cachesize",
                                                  "snd_maxslicetime_ms",
                                                  "snd_pitchshift",
                                                  "snd_musiccmd",
                                                  "snd_dmxoption",
                                                  "opl_io_port",
                                                  "use_libsamplerate",
                                                  "libsamplerate_scale",
                                                  "music_pack_path",
                                                  "timidity_cfg_path",
                                                  "gus_patch_path",
                                                  "gus_ram_kb",
                                                  "vanilla_savegame_limit",
                                                  "vanilla_demo_limit",
                                                  "vanilla_keyboard_mapping",
                                                  "player_name",
                                                  "grabmouse",
                                                  "novert",
                                                  "mouse_acceleration",
                                                  "mouse_threshold",
                                                  "mouseb_strafeleft",
                                                  "mouseb_straferight",
                                                  "mouseb_use",
                                                  "mouseb_backward",
                                                  "mouseb_prevweapon",
                                                  "mouseb_nextweapon",
                                                  "dclick_use",
                                                  "joystick_guid",
                                                  "joystick_index",
                                                  "joystick_x_axis",
                                                  "joystick_x_invert",
                                                  "joystick_y_axis",
                                                  "joystick_y_invert",
                                                  "joystick_strafe_axis",
                                                  "joystick_strafe_invert",
                                                  "joystick_physical_button0",
                                                  "joystick_physical_button1",
                                                  "joystick_physical_button2",
                                                  "joystick_physical_button3",
                                                  "joystick_physical_button4",
                                                  "joystick_physical_button5",
                                                  "joystick_physical_button6",
                                                  "joystick_physical_button7",
                                                  "joystick_physical_button8",
                                                  "joystick_physical_button9",
                                                  "joystick_physical_button10",
                                                  "joyb_strafeleft",
                                                  "joyb_straferight",
                                                  "joyb_menu_activate",
                                                  "joyb_toggle_automap",
                                                  "joyb_prevweapon",
                                                  "joyb_nextweapon",
                                                  "key_pause",
                                                  "key_menu_activate",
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
                                                  "key_spy",
                                                  "key_menu_incscreen",
                                                  "key_menu_decscreen",
                                                  "key_menu_screenshot",
                                                  "key_map_toggle",
                                                  "key_map_north",
                                                  "key_map_south",
                                                  "key_map_east",
                                                  "key_map_west",
                                                  "key_map_zoomin",
                                                  "key_map_zoomout",
                                                  "key_map_maxzoom",
                                                  "key_map_follow",
                                                  "key_map_grid",
                                                  "key_map_mark",
                                                  "key_map_clearmark",
                                                  "key_weapon1",
                                                  "key_weapon2",
                                                  "key_weapon3",
                                                  "key_weapon4",
                                                  "key_weapon5",
                                                  "key_weapon6",
                                                  "key_weapon7",
                                                  "key_weapon8",
                                                  "key_prevweapon",
                                                  "key_nextweapon",
                                                  "key_arti_all",
                                                  "key_arti_health",
                                                  "key_arti_poisonbag",
                                                  "key_arti_blastradius",
                                                  "key_arti_teleport",
                                                  "key_arti_teleportother",
                                                  "key_arti_egg",
                                                  "key_arti_invulnerability",
                                                  "key_message_refresh",
                                                  "key_demo_quit",
                                                  "key_multi_msg",
                                                  "key_multi_msgplayer1",
                                                  "key_multi_msgplayer2",
                                                  "key_multi_msgplayer3",
                                                  "key_multi_msgplayer4",
                                                  "key_multi_msgplayer5",
                                                  "key_multi_msgplayer6",
                                                  "key_multi_msgplayer7",
                                                  "key_multi_msgplayer8"};

    const ConfigCollection *main_collection = M_MainConfigCollection();
    const ConfigCollection *extra_collection = M_ExtraConfigCollection();
    // Assertions rather than expectations, because the loops below index the tables and the lists
    // up to these fixed bounds. A shorter one would be read past its end if the test went on.
    ASSERT_EQ(main_collection->count, 76);
    ASSERT_EQ(extra_collection->count, 134);
    ASSERT_EQ(main_names.size(), 76u);
    ASSERT_EQ(extra_names.size(), 134u);
    for (int i = 0; i < 76; ++i) {
        // The expected side is a std::string, so the text is compared and not the pointer.
        EXPECT_EQ(main_collection->variables[i].name, main_names[static_cast<size_t>(i)])
            << "main entry " << i;
    }
    for (int i = 0; i < 134; ++i) {
        EXPECT_EQ(extra_collection->variables[i].name, extra_names[static_cast<size_t>(i)])
            << "extra entry " << i;
    }

    // The loops above check names but not types. These samples tie an index to both, and the name
    // shows at once when an entry has shifted.
    struct Position {
        const ConfigCollection *collection;
        int index;
        const char *name;
        ConfigVariableType type;
    };
    // The samples cover the first and last entry of both tables and each of the five types used:
    // plain, hexadecimal and key integers, floats and strings.
    const Position positions[] = {
        {main_collection, 0, "mouse_sensitivity", DEFAULT_INT},
        {main_collection, 6, "key_right", DEFAULT_KEY},
        {main_collection, 61, "savedir", DEFAULT_STRING},
        {main_collection, 65, "chatmacro0", DEFAULT_STRING},
        {main_collection, 75, "comport", DEFAULT_INT},
        {extra_collection, 0, "video_driver", DEFAULT_STRING},
        {extra_collection, 21, "opl_io_port", DEFAULT_INT_HEX},
        {extra_collection, 23, "libsamplerate_scale", DEFAULT_FLOAT},
        {extra_collection, 34, "mouse_acceleration", DEFAULT_FLOAT},
        {extra_collection, 61, "joystick_physical_button10", DEFAULT_INT},
        {extra_collection, 68, "key_pause", DEFAULT_KEY},
        {extra_collection, 133, "key_multi_msgplayer8", DEFAULT_KEY},
    };
    for (const Position &p : positions) {
        const ConfigVariable &variable = p.collection->variables[p.index];
        EXPECT_STREQ(variable.name, p.name);
        EXPECT_EQ(variable.type, p.type) << p.name;
    }
}

// An integer's prefix decides its base, as in C: "010" is octal and gives 8, "0x10" gives 16.
// Reading stops at the first character that does not fit, so "7 apples" gives 7, while "abc" and a
// bare "0x" give 0. Quotes around a number and a carriage return after it do no harm, and
// 2147483648, one more than an int holds, is held at INT_MAX.
TEST_F(ConfigFileTest, IntegerValuesLoadByTheirNotation) {
    struct Case {
        const char *text;
        int expected;
    };
    const Case cases[] = {
        {"5", 5},
        {"-12", -12},
        {"010", 8},
        {"0x10", 16},
        {"0X1f", 31},
        {"0x", 0},
        {"abc", 0},
        {"7 apples", 7},
        {"\"9\"", 9},
        {"42\r", 42},
        {"2147483648", INT_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Drops the binding to the previous round's variable, whose lifetime has ended.
        M_ResetConfigBindings();
        // A start value that no case expects, so a load that leaves the variable untouched fails
        // the test even where the expected result is 0.
        int value = -99;
        M_BindConfigInt("mouse_sensitivity", &value);
        Load(std::string("mouse_sensitivity ") + c.text + "\n");
        EXPECT_EQ(value, c.expected);
    }
}

// The hexadecimal notation belongs to saving: a hex entry also loads from plain decimal, and 904
// is the same number as 0x388. Floats take whole numbers and exponents, and text that is no number
// gives 0, not the value held before.
TEST_F(ConfigFileTest, HexAndFloatValuesLoad) {
    struct HexCase {
        const char *text;
        int expected;
    };
    // 0xfffffffe does not fit a signed int and is taken as a 32-bit pattern: 4294967294 -
    // 4294967296 = -2. That differs from the plain integer entry above, where a value too large
    // stops at INT_MAX. It lets a negative value, saved as eight hex digits, load again.
    const HexCase hex_cases[] = {{"0x388", 0x388}, {"904", 904}, {"0xfffffffe", -2}};
    for (const HexCase &c : hex_cases) {
        SCOPED_TRACE(c.text);
        M_ResetConfigBindings();
        int port = -99;
        M_BindConfigInt("opl_io_port", &port);
        // The first argument is empty because opl_io_port is in the extra table, and its line
        // would be ignored in the main file.
        Load("", std::string("opl_io_port ") + c.text + "\n");
        EXPECT_EQ(port, c.expected);
    }

    struct FloatCase {
        const char *text;
        float expected;
    };
    const FloatCase float_cases[] = {{"0.65", 0.65f}, {"2", 2.0f}, {"1e-1", 0.1f}, {"x", 0.0f}};
    for (const FloatCase &c : float_cases) {
        SCOPED_TRACE(c.text);
        M_ResetConfigBindings();
        float scale = -99.0f;
        M_BindConfigFloat("libsamplerate_scale", &scale);
        Load("", std::string("libsamplerate_scale ") + c.text + "\n");
        // Compares within a few units in the last place, since values such as 0.65 have no exact
        // binary form.
        EXPECT_FLOAT_EQ(scale, c.expected);
    }
}

// Key entries hold scan codes in the file and key codes in memory. The number is first read in the
// usual notations, so 72, 0x48 and octal 0110 all mean the up arrow, and is then translated.
// Values with no key behind them, the negative one included, give 0, which stands for no key.
TEST_F(ConfigFileTest, KeyValuesTranslateFromScanCodes) {
    struct Case {
        const char *text;
        int key;
    };
    // 126 still gives a key, while 127, 128 and 157 do not. "abc" reads as the number 0 and so
    // ends at no key as well.
    const Case cases[] = {
        {"72", KEY_UP}, {"0x48", KEY_UP},   {"0110", KEY_UP}, {"29", KEY_CTRL},
        {"74", '-'},    {"126", KEY_PRTSC}, {"127", 0},       {"128", 0},
        {"157", 0},     {"-1", 0},          {"abc", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        M_ResetConfigBindings();
        int key = -99;
        M_BindConfigInt("key_up", &key);
        Load(std::string("key_up ") + c.text + "\n");
        EXPECT_EQ(key, c.key);
    }
}

// Quotes are removed only as a pair around the whole value: a single quote character, an opening
// quote without a closing one and quotes inside the text all stay. The carriage return has to go
// before the quotes are looked at, or the closing quote in the "x" case would not be the last
// character.
TEST_F(ConfigFileTest, StringValuesLoseOnlyTheirEnclosingQuotes) {
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"\"hello world\"", "hello world"},
        {"\"\"", ""},
        {"\"", "\""},
        {"plain text", "plain text"},
        {"\"a\"b\"", "a\"b"},
        {"\"open", "\"open"},
        {"\"x\"\r", "x"},
        {"\"Ren\xc3\xa9\"", "Ren\xc3\xa9"},
        // Unquoted UTF-8 keeps its last character: only control characters are stripped.
        {"Ren\xc3\xa9", "Ren\xc3\xa9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        M_ResetConfigBindings();
        char *text = nullptr;
        M_BindConfigString("player_name", &text);
        Load("", std::string("player_name ") + c.text + "\n");
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.expected);
        // The loaded string is a heap block that the test owns through its variable, so the test
        // frees it.
        free(text);
    }
}

// Both parts of a line have a length limit in the reader. What exceeds it must be dropped up to
// the end of the line; otherwise the tail would be read as a new name and value, and the entries
// after it would be lost or mixed up.
TEST_F(ConfigFileTest, OverlongLineIsCutAndNeverEatsTheNextEntry) {
    char *macro = nullptr;
    int sensitivity = 0;
    int volume = 0;
    M_BindConfigString("chatmacro0", &macro);
    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    M_BindConfigInt("sfx_volume", &volume);
    // A value of 122 characters, then a name of 100: the reader takes 99 and 79 of them, and
    // the rest of each line is passed over instead of being read as an entry.
    Load("chatmacro0 \"" + std::string(120, 'x') + "\"\nmouse_sensitivity 7\n" +
         std::string(100, 'n') + " 4\nsfx_volume 6\n");
    ASSERT_NE(macro, nullptr);
    // The 99 characters taken are the opening quote and 98 of the 120 letters. The closing quote
    // is in the part that was dropped, so no pair encloses the value and the opening quote stays
    // in it.
    EXPECT_EQ(std::string(macro), "\"" + std::string(98, 'x'));
    // These two lines follow an overlong value and an overlong name. Both arriving intact shows
    // that reading goes on at the start of the next line.
    EXPECT_EQ(sensitivity, 7);
    EXPECT_EQ(volume, 6);
    free(macro);
}

// The writer has to respect the reader's limit. A longer value would lose its closing quote on the
// next load and come back changed, as in the test above. So the text is cut at saving, and what
// was saved must load again unchanged.
TEST_F(ConfigFileTest, LongStringsAreSavedCutToWhatReadsBackWhole) {
    const std::string infinity = "\xe2\x88\x9e"; // three bytes
    std::string forty_infinities;
    std::string thirty_two_infinities;
    for (int i = 0; i < 40; ++i) {
        forty_infinities += infinity;
        // 97 / 3 gives 32 whole characters of three bytes, 96 bytes in all. A thirty-third would
        // need 99 bytes and would have to be split to fill the one byte left.
        if (i < 32) {
            thirty_two_infinities += infinity;
        }
    }
    struct Case {
        std::string text;
        std::string saved;
    };
    // Within the quotes 97 bytes fit the reader's 99; a character is never split, and a line
    // break would end the line.
    const Case cases[] = {
        {std::string(98, 'a'), std::string(97, 'a')},
        {std::string(97, 'b'), std::string(97, 'b')},
        {forty_infinities, thirty_two_infinities},
        {"first line\nsecond line", "first line"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char *macro = M_DupString(c.text.c_str());
        // A second string right behind the first, to show that a cut value does not damage the
        // line after it.
        char *next = M_DupString("next");
        M_BindConfigString("chatmacro0", &macro);
        M_BindConfigString("chatmacro1", &next);
        // Empty files set the paths and leave both strings as they are.
        Load("");
        ASSERT_TRUE(M_SaveConfigFiles().ok());
        // A name is padded to 30 columns before its value: "chatmacro0" has 10 letters and is
        // followed by 20 spaces. The expected lines in the other tests have the same layout.
        EXPECT_EQ(MainFile(), "chatmacro0                    \"" + c.saved +
                                  "\"\nchatmacro1                    \"next\"\n")
            << c.text;
        free(macro);
        free(next);
        // With both pointers null, the values checked below can come from the file alone.
        macro = nullptr;
        next = nullptr;
        M_LoadConfigFiles();
        ASSERT_NE(macro, nullptr);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(std::string(macro), c.saved);
        EXPECT_EQ(std::string(next), "next");
        free(macro);
        free(next);
        // Done at the end of the round here, as both strings are freed and the variables are about
        // to go out of scope.
        M_ResetConfigBindings();
    }
}

// A file with Windows line ends has to give the same values on every platform. The unquoted
// nickname is the telling case: no closing quote marks its end, so a carriage return left behind
// would become part of the text.
TEST_F(ConfigFileTest, CrLfFileLoadsLikeLfFile) {
    const std::string lf = "mouse_sensitivity 7\n"
                           "key_up 17\n"
                           "savedir \"saves\"\n"
                           "nickname bare\n";
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    for (const std::string &contents : {lf, crlf}) {
        M_ResetConfigBindings();
        int sensitivity = 0;
        int key = 0;
        char *savedir = nullptr;
        char *nickname = nullptr;
        M_BindConfigInt("mouse_sensitivity", &sensitivity);
        M_BindConfigInt("key_up", &key);
        M_BindConfigString("savedir", &savedir);
        M_BindConfigString("nickname", &nickname);
        Load(contents);
        EXPECT_EQ(sensitivity, 7);
        // Scan code 17 is the W key, so the key entry goes through its translation with both kinds
        // of line end.
        EXPECT_EQ(key, 'w');
        ASSERT_NE(savedir, nullptr);
        ASSERT_NE(nickname, nullptr);
        EXPECT_STREQ(savedir, "saves");
        EXPECT_STREQ(nickname, "bare");
        free(savedir);
        free(nickname);
    }
}

// The line break counts as space between a name and its value. The 7 therefore belongs to
// mouse_sensitivity, and sfx_volume after it shows that the reader is back in step with the lines.
TEST_F(ConfigFileTest, NameAloneOnALineTakesTheNextLineAsValue) {
    int sensitivity = 0;
    int volume = 0;
    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    M_BindConfigInt("sfx_volume", &volume);
    Load("mouse_sensitivity\n7\nsfx_volume 3\n");
    EXPECT_EQ(sensitivity, 7);
    EXPECT_EQ(volume, 3);
}

// A line has an effect when its name is in the table of the file being read and is bound. Here
// opl_io_port keeps 0x388 although the main file says 0x220, and mouse_sensitivity keeps the main
// file's 9 although the extra file says 1. Skipped lines do not stop the load: the valid entry
// comes last.
TEST_F(ConfigFileTest, LoadSkipsUnknownUnboundAndOtherFilesNames) {
    int sensitivity = 5;
    int port = 0x388;
    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    M_BindConfigInt("opl_io_port", &port);
    // music_volume stays unbound; opl_io_port belongs to the extra file only.
    Load("no_such_entry 1\nmusic_volume 3\nopl_io_port 0x220\nmouse_sensitivity 9\n",
         "mouse_sensitivity 1\n");
    EXPECT_EQ(sensitivity, 9);
    EXPECT_EQ(port, 0x388);
}

TEST_F(ConfigFileTest, MissingFilesKeepDefaults) {
    int sensitivity = 5;
    float scale = 0.65f;
    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    M_BindConfigFloat("libsamplerate_scale", &scale);
    // Load is not used here because it would create the files.
    M_SetConfigFileNames(dir.File("none.cfg").c_str(), dir.File("none-extra.cfg").c_str());
    M_LoadConfigFiles();
    EXPECT_EQ(sensitivity, 5);
    EXPECT_FLOAT_EQ(scale, 0.65f);
}

// A name has one binding at a time. The second call replaces the first without an error, and the
// variable bound before is no longer written.
TEST_F(ConfigFileTest, RebindingMovesTheEntryToTheNewVariable) {
    int first = 0;
    int second = 0;
    M_BindConfigInt("mouse_sensitivity", &first);
    M_BindConfigInt("mouse_sensitivity", &second);
    Load("mouse_sensitivity 7\n");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 7);
}

// Fixes the file format byte by byte. Keys become scan codes, a null string is written as an empty
// pair of quotes, and quotes inside a text are not escaped, which works because the reader strips
// just the outer pair. Hex entries get a 0x prefix and floats six decimals.
TEST_F(ConfigFileTest, SaveWritesExactBytesInTableOrder) {
    int sensitivity = 5;
    int up = KEY_UP;
    int speed = KEY_SHIFT;
    // The strings are arrays on the stack, not heap blocks, so nothing in this test may free them.
    // Loading leaves them in place, since the files do not exist yet.
    char savedir_text[] = "runkdata/";
    char *savedir = savedir_text;
    char *nickname = nullptr;
    char macro_text[] = "He said \"hi\"";
    char *macro = macro_text;
    int port = 0x388;
    float scale = 0.65f;
    float acceleration = 2.0f;
    int index = -1;
    int button = 10;
    // Bound in reverse: the file follows the table, not the binding order.
    M_BindConfigInt("joystick_physical_button10", &button);
    M_BindConfigInt("joystick_index", &index);
    M_BindConfigFloat("mouse_acceleration", &acceleration);
    M_BindConfigFloat("libsamplerate_scale", &scale);
    M_BindConfigInt("opl_io_port", &port);
    M_BindConfigString("chatmacro0", &macro);
    M_BindConfigString("nickname", &nickname);
    M_BindConfigString("savedir", &savedir);
    M_BindConfigInt("key_speed", &speed);
    M_BindConfigInt("key_up", &up);
    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    M_SetConfigFileNames(dir.File("main.cfg").c_str(), dir.File("extra.cfg").c_str());
    M_LoadConfigFiles();
    EXPECT_TRUE(M_SaveConfigFiles().ok());

    EXPECT_EQ(MainFile(), "mouse_sensitivity             5\n"
                          "key_up                        72\n"
                          "key_speed                     54\n"
                          "savedir                       \"runkdata/\"\n"
                          "nickname                      \"\"\n"
                          "chatmacro0                    \"He said \"hi\"\"\n");
    EXPECT_EQ(ExtraFile(), "opl_io_port                   0x388\n"
                           "libsamplerate_scale           0.650000\n"
                           "mouse_acceleration            2.000000\n"
                           "joystick_index                -1\n"
                           "joystick_physical_button10    10\n");

    // A negative hex entry is written as its 32-bit pattern, the counterpart of loading 0xfffffffe
    // as -2.
    port = -1;
    EXPECT_TRUE(M_SaveConfigFiles().ok());
    EXPECT_NE(ExtraFile().find("opl_io_port                   0xffffffff\n"), std::string::npos);
    // Nothing but the two files may be left in the directory after two saves, so no helper file
    // stays behind.
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"extra.cfg", "main.cfg"}));
}

// A save rebuilds the file from the bound entries and copies nothing over from the old text. Lines
// that were skipped on load are therefore gone afterwards. The extra file's lines also change
// places, because opl_io_port stands before player_name in the table.
TEST_F(ConfigFileTest, LoadThenSaveRoundTripsAndDropsWhatIsNotBound) {
    int blocks = 9;
    int port = 0;
    char *name = nullptr;
    M_BindConfigInt("screenblocks", &blocks);
    M_BindConfigInt("opl_io_port", &port);
    M_BindConfigString("player_name", &name);
    // screensize belongs to another family; video_display is never bound.
    Load("screensize                    10\n"
         "screenblocks                  11\n",
         "video_display                 0\n"
         "player_name                   \"Ann\"\n"
         "opl_io_port                   0x220\n");
    EXPECT_TRUE(M_SaveConfigFiles().ok());
    EXPECT_EQ(MainFile(), "screenblocks                  11\n");
    EXPECT_EQ(ExtraFile(), "opl_io_port                   0x220\n"
                           "player_name                   \"Ann\"\n");
    free(name);
}

// Translating a key back is ambiguous, since '-' is scan code 12 on the main keys and 74 on the
// keypad. The store keeps the code it read and writes it again while the key still matches;
// otherwise it takes the lowest code. Shift is the exception: 42 loads as KEY_SHIFT but is saved
// as 54. A key that has no scan code is written as its own number.
TEST_F(ConfigFileTest, KeysAreSavedAsScanCodes) {
    struct Case {
        const char *loaded; // the file's value, or null when the file has no line
        int key;            // the key code at the time of saving
        const char *saved;
        const char *why;
    };
    // Each row is a load, a change in memory and a save. In the second row 74 is read as '-', the
    // key becomes 'a', and 30 is written. In the first the key is still '-', so 74 stays instead
    // of turning into 12.
    const Case cases[] = {
        {"74", '-', "74", "unchanged keypad minus keeps its scan code"},
        {"74", 'a', "30", "changed key is written by the table"},
        {"76", '5', "76", "unchanged keypad 5 keeps its scan code"},
        {nullptr, '-', "12", "lowest scan code of a key that stands twice"},
        {nullptr, '5', "6", "lowest scan code of a key that stands twice"},
        {"42", KEY_SHIFT, "54", "shift is always the right shift key"},
        {nullptr, KEY_SHIFT, "54", "shift is always the right shift key"},
        {"29", KEY_CTRL, "29", "left control"},
        {nullptr, 0, "0", "no key"},
        {nullptr, KEY_NUMLCK, "197", "a key without a scan code is written as itself"},
        {nullptr, KEY_MOUSE_LEFT, "256", "a key without a scan code is written as itself"},
        {"128", 0, "128", "an untranslatable scan code is kept while the key stays 0"},
        {"128", KEY_UP, "72", "an untranslatable scan code replaced by a key"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.why) + ", loaded " + (c.loaded ? c.loaded : "nothing"));
        M_ResetConfigBindings();
        int key = 0;
        M_BindConfigInt("key_fire", &key);
        Load(c.loaded != nullptr ? std::string("key_fire ") + c.loaded + "\n" : "");
        // Set after the load, as a change made by the user would be. When it equals the loaded
        // key, it counts as no change.
        key = c.key;
        EXPECT_TRUE(M_SaveConfigFiles().ok());
        EXPECT_EQ(MainFile(), std::string("key_fire                      ") + c.saved + "\n");
    }
}

// The save in between must not overwrite the remembered scan code. If writing 30 for 'a' replaced
// the 74, the return to '-' would give 12, and the binding would move from the keypad to the main
// keys.
TEST_F(ConfigFileTest, KeyReadAsDuplicateScanCodeSurvivesAChangeAndBack) {
    int key = 0;
    M_BindConfigInt("key_fire", &key);
    Load("key_fire 74\n");
    ASSERT_EQ(key, '-');
    key = 'a';
    EXPECT_TRUE(M_SaveConfigFiles().ok());
    EXPECT_EQ(MainFile(), "key_fire                      30\n");
    key = '-';
    EXPECT_TRUE(M_SaveConfigFiles().ok());
    EXPECT_EQ(MainFile(), "key_fire                      74\n");
}

// A reset drops three things: the bindings, the file paths and the scan codes read. The variable
// itself still holds '-', so the last check tells whether the old 74 was forgotten: without it the
// lowest code, 12, is written.
TEST_F(ConfigFileTest, ResetForgetsBindingsAndScanCodesRead) {
    int key = 0;
    M_BindConfigInt("key_fire", &key);
    Load("key_fire 74\n");
    M_ResetConfigBindings();
    EXPECT_TRUE(BoundNames(M_MainConfigCollection()).empty());
    EXPECT_TRUE(M_MainConfigCollection()->path.empty());

    M_BindConfigInt("key_fire", &key);
    // The paths are given explicitly because the reset has emptied those in the collections.
    EXPECT_TRUE(
        M_SaveConfigFilesTo(dir.File("again.cfg").c_str(), dir.File("again-extra.cfg").c_str())
            .ok());
    EXPECT_EQ(ReadTextFile(dir.File("again.cfg")), "key_fire                      12\n");
}

// Writing copies elsewhere must not redirect later saves. Three values tell the steps apart: 5 is
// in the original file, 6 goes to the copies, and 7 goes to the main file again.
TEST_F(ConfigFileTest, SaveToOtherPathsKeepsTheDecidedPaths) {
    int sensitivity = 0;
    int port = 0;
    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    M_BindConfigInt("opl_io_port", &port);
    Load("mouse_sensitivity 5\n", "opl_io_port 0x388\n");

    sensitivity = 6;
    EXPECT_TRUE(
        M_SaveConfigFilesTo(dir.File("tmp.cfg").c_str(), dir.File("extratmp.cfg").c_str()).ok());
    EXPECT_EQ(ReadTextFile(dir.File("tmp.cfg")), "mouse_sensitivity             6\n");
    EXPECT_EQ(ReadTextFile(dir.File("extratmp.cfg")), "opl_io_port                   0x388\n");
    // Still the single space as the test wrote it. A save would have padded the name to 30
    // columns, so even an unchanged value would show up here.
    EXPECT_EQ(ReadFileBytes(dir.File("main.cfg")), "mouse_sensitivity 5\n");

    sensitivity = 7;
    EXPECT_TRUE(M_SaveConfigFiles().ok());
    EXPECT_EQ(MainFile(), "mouse_sensitivity             7\n");
    EXPECT_EQ(ReadTextFile(dir.File("tmp.cfg")), "mouse_sensitivity             6\n");
}

// Saving copies treats links differently from saving the user's own files: a link at the target
// name is replaced by a new regular file, so the text goes to the requested place and not to
// wherever the link points. The copies can be read and written by their owner alone.
TEST_F(ConfigFileTest, SaveToOtherPathsReplacesLinksAndKeepsTheCopiesPrivate) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows, and files there have no "
                    "permission bits for the user alone";
#endif
    int sensitivity = 0;
    int port = 0;
    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    M_BindConfigInt("opl_io_port", &port);
    Load("mouse_sensitivity 5\n", "opl_io_port 0x388\n");

    // A link at a copy's name is replaced, never written through; a link at the name with
    // ".tmp" is somebody else's and stays.
    const std::string victim = dir.Write("victim", "not yours\n");
    const std::string victim_tmp = dir.Write("victim-tmp", "not yours either\n");
    // One link stands at a copy's own name and the other at a likely name for a helper file. The
    // contents of both victims show whether anything was written through them.
    fs::create_symlink(victim, dir.File("tmp.cfg"));
    fs::create_symlink(victim_tmp, dir.File("extratmp.cfg.tmp"));

    EXPECT_TRUE(
        M_SaveConfigFilesTo(dir.File("tmp.cfg").c_str(), dir.File("extratmp.cfg").c_str()).ok());
    EXPECT_EQ(ReadFileBytes(victim), "not yours\n");
    EXPECT_EQ(ReadFileBytes(victim_tmp), "not yours either\n");
    EXPECT_TRUE(fs::is_symlink(dir.File("extratmp.cfg.tmp")));
    for (const char *name : {"tmp.cfg", "extratmp.cfg"}) {
        const fs::path copy = dir.File(name);
        EXPECT_FALSE(fs::is_symlink(copy)) << name;
        // The mask keeps the read, write and execute bits of owner, group and others, so special
        // mode bits do not affect the comparison.
        EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;
    }
    EXPECT_EQ(ReadTextFile(dir.File("tmp.cfg")), "mouse_sensitivity             5\n");
    EXPECT_EQ(ReadTextFile(dir.File("extratmp.cfg")), "opl_io_port                   0x388\n");
}

// The first half saves successfully beside entries that already hold the ".tmp" names, so the
// store cannot count on that name being free. The second half fails for both files and checks that
// the reports are complete, in order, and that nothing was created or removed.
TEST_F(ConfigFileTest, FailedSaveNamesTheFileAndTheReasonAndLeavesEverythingAsItWas) {
    int sensitivity = 0;
    int port = 0;
    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    M_BindConfigInt("opl_io_port", &port);
    const std::string old_main = "mouse_sensitivity 5\n# the user's own file\n";
    Load(old_main, "opl_io_port 0x388\n");
    sensitivity = 9;

    // Files of other people at the names with ".tmp" neither stop a save nor are touched.
    fs::create_directory(dir.File("main.cfg.tmp"));
    // A directory with something in it cannot simply be removed or replaced by a file, and the
    // contents show that it was left alone.
    dir.Write("main.cfg.tmp/keep", "x");
    dir.Write("extra.cfg.tmp", "unrelated\n");
    ASSERT_TRUE(M_SaveConfigFiles().ok());
    EXPECT_EQ(MainFile(), "mouse_sensitivity             9\n");
    EXPECT_EQ(ReadFileBytes(dir.File("main.cfg.tmp/keep")), "x");
    EXPECT_EQ(ReadFileBytes(dir.File("extra.cfg.tmp")), "unrelated\n");

    // A directory in a file's place, and a directory that does not exist: both reported, in
    // order, with the path as given and the reason.
    fs::create_directory(dir.File("taken.cfg"));
    dir.Write("taken.cfg/keep", "x");
    ConfigSaveResult result =
        M_SaveConfigFilesTo(dir.File("taken.cfg").c_str(), dir.File("missing/extra.cfg").c_str());
    // An assertion, since the next lines index both failures. There being two shows that a failed
    // main file does not keep the extra file from being tried.
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].path, dir.File("taken.cfg"));
    EXPECT_EQ(result.failures[0].reason, "Not a regular file");
    EXPECT_EQ(result.failures[1].path, dir.File("missing/extra.cfg"));
    EXPECT_EQ(result.failures[1].reason, PL_ErrorText(ENOENT));
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(fs::is_directory(dir.File("taken.cfg")));
    // The missing directory is reported, not created.
    EXPECT_FALSE(FileExists(dir.File("missing")));

    // The list is the same as before the failed save except for taken.cfg, which the test made. A
    // helper file left behind by the failure would show up here.
    EXPECT_EQ(NamesIn(dir.path()),
              (std::vector<std::string>{"extra.cfg", "extra.cfg.tmp", "main.cfg", "main.cfg.tmp",
                                        "taken.cfg"}));
}

#ifndef _WIN32
// A user may keep the real file elsewhere and link to it. A save has to follow the links to the
// end and replace that file, leaving the links and the file's permissions in place. Replacing
// main.cfg itself would cut the link and leave the real file out of date.
TEST_F(ConfigFileTest, SaveWritesTheFileALinkNamesAndKeepsItsPermissions) {
    int sensitivity = 0;
    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    fs::create_directory(dir.File("real"));
    const std::string target = dir.Write("real/main.cfg", "mouse_sensitivity 5\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    // A relative link, through a second one; the extra file's link points nowhere yet.
    fs::create_symlink("real/main.cfg", dir.File("middle.cfg"));
    // main.cfg leads to middle.cfg and that to real/main.cfg. Relative targets count from the
    // directory holding the link, so a path taken from a link has to be joined to that directory
    // first.
    fs::create_symlink("middle.cfg", dir.File("main.cfg"));
    fs::create_symlink("real/extra.cfg", dir.File("extra.cfg"));
    M_SetConfigFileNames(dir.File("main.cfg").c_str(), dir.File("extra.cfg").c_str());
    M_LoadConfigFiles();
    EXPECT_EQ(sensitivity, 5);

    sensitivity = 8;
    ASSERT_TRUE(M_SaveConfigFiles().ok());
    EXPECT_TRUE(fs::is_symlink(dir.File("main.cfg")));
    EXPECT_TRUE(fs::is_symlink(dir.File("middle.cfg")));
    EXPECT_EQ(ReadTextFile(target), "mouse_sensitivity             8\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The link pointed to a file that did not exist. The save creates that file in real/ and keeps
    // the link.
    EXPECT_TRUE(fs::is_symlink(dir.File("extra.cfg")));
    EXPECT_TRUE(fs::is_regular_file(dir.File("real/extra.cfg")));

    // Group and others' bits come back as they were too.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    // A second save with wider permissions, because the first used owner-only bits, which a newly
    // created private file could have had by chance.
    ASSERT_TRUE(M_SaveConfigFiles().ok());
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    // A helper file would be made beside the real file, so this is the directory to check for
    // leftovers.
    EXPECT_EQ(NamesIn(dir.File("real")), (std::vector<std::string>{"extra.cfg", "main.cfg"}));
}

// A FIFO, a device or a directory at a configuration path is passed over on load (a FIFO
// would block the open for ever) and reported on save. The child has a minute before it is
// killed, so a regression fails instead of hanging the suite.
TEST_F(ConfigFileTest, FifoDeviceOrDirectoryAtAPathIsSkippedAndNotSaved) {
    ASSERT_EQ(mkfifo(dir.File("fifo.cfg").c_str(), 0600), 0);
    fs::create_directory(dir.File("directory.cfg"));
    // /dev/zero can be opened but has no end, so a reader that started on it would not finish.
    for (const std::string &path :
         {dir.File("fifo.cfg"), dir.File("directory.cfg"), std::string("/dev/zero")}) {
        ChildResult result = RunInChild([&] {
            alarm(60);
            int sensitivity = 3;
            M_BindConfigInt("mouse_sensitivity", &sensitivity);
            // The same path serves both files, which is why two failures are expected for it.
            SetTestArgs({"quillaven-setup", "-nogui", "-config", path, "-extraconfig", path});
            M_LoadConfigFiles();
            ConfigSaveResult saved = M_SaveConfigFiles();
            fprintf(stderr, "%d|%zu|%s", sensitivity, saved.failures.size(),
                    saved.failures.empty() ? "" : saved.failures[0].reason.c_str());
        });
        EXPECT_EQ(result.exit_status, 0) << path;
        // The 3 is the value set before loading, so nothing was read; the 2 counts the failed
        // saves; the text is the reason given for the first.
        EXPECT_EQ(result.err, "3|2|Not a regular file") << path;
    }
    // The special files are still there and have not been replaced by regular ones.
    EXPECT_TRUE(fs::is_fifo(dir.File("fifo.cfg")));
    EXPECT_TRUE(fs::is_directory(dir.File("directory.cfg")));
}

// Runs `body` in a child process as an unprivileged user, with `dir` handed over to that user:
// root may write any file, so a test of permissions must not run as root.
ChildResult RunUnprivileged(const TempDir &dir, const std::function<void()> &body) {
    if (geteuid() == 0) {
        for (const auto &entry : fs::recursive_directory_iterator(dir.path())) {
            // lchown changes a link itself and not the file it points to. The iterator does not
            // yield the top directory, so that is handed over separately below.
            EXPECT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
        }
        EXPECT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
    }
    return RunInChild([&] {
        // The group has to change first: once the user id is given up, the process no longer has
        // the right to change its groups. Setting the real, effective and saved ids together
        // leaves no way back to root. A process that is not root skips this and runs the body as
        // it is.
        if (geteuid() == 0 &&
            (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) {
            fprintf(stderr, "cannot drop privileges");
            // _exit ends the child at once without running exit handlers, and the status 3 makes
            // the failure visible to the test.
            _exit(3);
        }
        body();
    });
}

// Loads both files, sets `*variable` to 9 and saves, as an unprivileged user; every file not
// saved is reported on standard error as "path: reason".
ChildResult LoadChangeAndSaveUnprivileged(const TempDir &dir, int *variable) {
    // `variable` has to be the one bound to the entry, or the save would write the loaded value
    // again. The change happens in the child's memory, so the caller's variable keeps its value
    // for a further round.
    return RunUnprivileged(dir, [&] {
        M_LoadConfigFiles();
        *variable = 9;
        for (const ConfigSaveFailure &failure : M_SaveConfigFiles().failures) {
            fprintf(stderr, "%s: %s\n", failure.path.c_str(), failure.reason.c_str());
        }
    });
}

// The directory is writable, so putting a new file in place of the old one would succeed whatever
// the old file's permissions are. The store therefore has to respect these itself. For an
// unreadable file it also has to remember the failed load, because saving would replace settings
// that it has not seen by defaults.
TEST_F(ConfigFileTest, SaveLeavesFilesTheUserMayNotWriteOrCouldNotRead) {
    int sensitivity = 0;
    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    const std::string old_main = "mouse_sensitivity 5\n";
    struct Case {
        fs::perms mode;
        const char *reason;
    };
    // 0444: read, but may not be written. 0200 and 000: could not be read, so they loaded as
    // defaults, which must never take the place of the user's settings.
    const Case cases[] = {
        {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
         "Permission denied"},
        {fs::perms::owner_write,
         "It could not be read (Permission denied), so it was left as it is"},
        {fs::perms::none, "It could not be read (Permission denied), so it was left as it is"},
    };
    for (const Case &c : cases) {
        const std::string main_path = dir.Write("main.cfg", old_main);
        fs::permissions(main_path, c.mode);
        // Set in the parent; the child starts with the paths and the binding made here.
        M_SetConfigFileNames(main_path.c_str(), dir.File("extra.cfg").c_str());
        ChildResult result = LoadChangeAndSaveUnprivileged(dir, &sensitivity);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.err, main_path + ": " + c.reason + "\n");
        // Gives the owner's rights back before the file is read, as the parent may itself be
        // running without root's privileges.
        fs::permissions(main_path, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(ReadFileBytes(main_path), old_main);
        EXPECT_EQ(fs::status(main_path).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
        // extra.cfg was written although the main file was refused.
        EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"extra.cfg", "main.cfg"}));
        // Both files go, so that the next round's extra file is again a new one and its main file
        // starts with fresh permissions.
        fs::remove(main_path);
        fs::remove(dir.File("extra.cfg"));
    }
}

// Replacing a file through a helper beside it needs a directory that can be written. Where that is
// not so, the store falls back to writing over the existing file, which its own permissions allow.
TEST_F(ConfigFileTest, SaveWritesInPlaceWhereNothingCanBeCreatedBesideTheFile) {
    int sensitivity = 0;
    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    // The old text is longer than the new one. Writing over it must also cut the file, or the end
    // of this second line would remain after the saved entry.
    const std::string main_path = dir.Write("main.cfg", "mouse_sensitivity 5\n# and a long tail\n");
    M_SetConfigFileNames(main_path.c_str(), dir.File("extra.cfg").c_str());
    // Read and execute rights let the child list the directory and reach its files, but not
    // create, rename or remove entries.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    ChildResult result = LoadChangeAndSaveUnprivileged(dir, &sensitivity);
    // Restored before any check, so that the directory can be used normally even when an
    // expectation fails.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // The main file is written over; the missing extra file cannot be created.
    EXPECT_EQ(result.err, dir.File("extra.cfg") + ": Permission denied\n");
    EXPECT_EQ(MainFile(), "mouse_sensitivity             9\n");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"main.cfg"});
}

// Another reason for the same fallback: the directory can be written, but a helper name made
// longer than the file's own is refused by the file system.
TEST_F(ConfigFileTest, SaveWritesInPlaceWhenTheNameIsTooLongForAnotherBesideIt) {
    int sensitivity = 0;
    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    // The longest name the file system takes leaves no room for a name beside it.
    const std::string long_name(255 - 4, 'n');
    // 251 letters and the four of ".cfg" make 255 bytes, the usual limit for one name. The extra
    // file's name is just as long and does not exist yet, so the fallback has to create a file as
    // well as write over one.
    const std::string main_path = dir.Write(long_name + ".cfg", "mouse_sensitivity 5\n");
    M_SetConfigFileNames(main_path.c_str(), dir.File(long_name + ".xcf").c_str());
    M_LoadConfigFiles();
    sensitivity = 9;
    ASSERT_TRUE(M_SaveConfigFiles().ok());
    EXPECT_EQ(ReadTextFile(main_path), "mouse_sensitivity             9\n");
    EXPECT_TRUE(FileExists(dir.File(long_name + ".xcf")));
    // Counting is enough here: two files mean that no helper was left over.
    EXPECT_EQ(NamesIn(dir.path()).size(), 2u);
}
#endif

// A save must not destroy the old settings before the new ones are completely written. A limit on
// file size makes the write fail part of the way through, and the old file has to be there
// afterwards, byte for byte.
TEST_F(ConfigFileTest, SaveThatCannotWriteEveryByteKeepsTheOldFile) {
    int sensitivity = 0;
    // The sensitivity line takes 30 columns, one digit and a line break, 32 bytes, and would fit
    // the limit of 40. The macro's line takes the file over it, so the failure comes after some
    // bytes could be written.
    char macro_text[] = "a chat macro long enough to pass the file size limit of the save";
    char *macro = macro_text;
    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    M_BindConfigString("chatmacro0", &macro);
    const std::string old_main = "mouse_sensitivity 5\n";
    Load(old_main);

#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit to stand in for a full disk";
#else
    ChildResult result = RunInChild([] {
        // Writes past 40 bytes fail, as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        // Going past this limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write returns an error instead, which the store can report. Limits apply to
        // the process, so this has to be done in a child.
        rlimit limit{40, 40};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        for (const ConfigSaveFailure &failure : M_SaveConfigFiles().failures) {
            fprintf(stderr, "%s: %s\n", failure.path.c_str(), failure.reason.c_str());
        }
    });
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // The main file is reported with the system's reason; the short extra file fits.
    EXPECT_EQ(result.err, dir.File("main.cfg") + ": File too large\n");
    EXPECT_EQ(ReadFileBytes(dir.File("main.cfg")), old_main);
    // The partly written new file must have been removed.
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"extra.cfg", "main.cfg"}));
#endif
}

// The command line decides over the game's names, and does so for each of the two files
// separately: "-extraconfig" alone leaves the main file at its default. The messages on standard
// output are pinned too, down to the tab and the leading spaces.
TEST_F(ConfigFileTest, PathsComeFromTheCommandLineOrTheGame) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int sensitivity;
        int port;
    };
    // Four files with values of their own, so the two numbers read tell which pair was used: 1
    // stands for the user's files and 2 for the game's.
    dir.Write("own.cfg", "mouse_sensitivity 1\n");
    dir.Write("own-extra.cfg", "opl_io_port 0x1\n");
    dir.Write("main.cfg", "mouse_sensitivity 2\n");
    dir.Write("extra.cfg", "opl_io_port 0x2\n");
    const std::string own = dir.File("own.cfg");
    const std::string own_extra = dir.File("own-extra.cfg");
    const std::string main = dir.File("main.cfg");
    const std::string extra = dir.File("extra.cfg");
    // With "-config", the main file is announced twice, once as the default file and once as the
    // place to save. The extra file is announced only when it comes from the command line.
    const Case cases[] = {
        {{}, "saving config in " + main + "\n", 2, 2},
        {{"-config", own, "-extraconfig", own_extra},
         "\tdefault file: " + own + "\nsaving config in " + own +
             "\n        extra configuration file: " + own_extra + "\n",
         1,
         1},
        {{"-extraconfig", own_extra},
         "saving config in " + main + "\n        extra configuration file: " + own_extra + "\n",
         2,
         1},
        // A parameter without its value is not found.
        {{"-config"}, "saving config in " + main + "\n", 2, 2},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const std::string &arg : c.args) {
            joined += arg + " ";
        }
        SCOPED_TRACE(joined);
        ChildResult result = RunInChild([&] {
            std::vector<std::string> args = {"quillaven-setup", "-nogui"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            SetTestArgs(args);

            int sensitivity = 0;
            int port = 0;
            M_BindConfigInt("mouse_sensitivity", &sensitivity);
            M_BindConfigInt("opl_io_port", &port);
            // The default names are passed in each case, so the rows with parameters show that
            // these win.
            M_SetConfigFileNames(main.c_str(), extra.c_str());
            M_LoadConfigFiles();
            // Written to standard error, which keeps the values apart from the store's messages on
            // standard output.
            fprintf(stderr, "%d %d", sensitivity, port);
        });
        ASSERT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, std::to_string(c.sensitivity) + " " + std::to_string(c.port));
    }
}

// The result is a heap string owned by the caller, and it is empty, not null, when no directory
// was asked for or it could not be made. A directory that is named gets a separator at its end, so
// a file name can be added directly.
TEST_F(ConfigFileTest, SaveDirectoryComesFromTheCommandLine) {
    ChildResult none = RunInChild([] {
        char *directory = M_GetSaveDirectory();
        fprintf(stderr, "[%s]", directory);
        free(directory);
    });
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "[]");

    const std::string saves = dir.File("saves");
    // The order matters: the first child creates the directory on disk, and the second finds it
    // there. Both must report the same.
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "existing directory" : "missing directory");
        ChildResult result = RunInChild([&] {
            SetTestArgs({"quillaven-setup", "-nogui", "-savedir", saves});
            char *directory = M_GetSaveDirectory();
            fprintf(stderr, "[%s]", directory);
            free(directory);
        });
        EXPECT_EQ(result.out, "Save directory changed to " + saves + PL_DIR_SEPARATOR_STR + ".\n");
        EXPECT_EQ(result.err, "[" + saves + PL_DIR_SEPARATOR_STR + "]");
        EXPECT_TRUE(fs::is_directory(saves));
    }

    // A directory that cannot be made changes nothing, and says so on standard error.
    const std::string unmade = dir.File("no-parent") + PL_DIR_SEPARATOR_STR + "saves";
    ChildResult failed = RunInChild([&] {
        SetTestArgs({"quillaven-setup", "-nogui", "-savedir", unmade});
        char *directory = M_GetSaveDirectory();
        fprintf(stderr, "[%s]", directory);
        free(directory);
    });
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "Could not create the save directory " + unmade + ": " +
                              PL_ErrorText(ENOENT) + "\n[]");
    EXPECT_FALSE(FileExists(dir.File("no-parent")));
}

// Names outside ASCII, and outside the ANSI code page of a western Windows (日本).
TEST_F(ConfigFileTest, FilesAndSaveDirectoryMayHaveAnyName) {
    const std::string sub = "Zoë ö 日本";
    // PathFromUtf8 is needed because on Windows a std::filesystem::path built from plain chars
    // takes them in the system's code page and not as UTF-8.
    ASSERT_TRUE(fs::create_directory(PathFromUtf8(dir.File(sub))));
    const std::string main =
        dir.Write(sub + PL_DIR_SEPARATOR_STR + "默认 ë.cfg", "mouse_sensitivity 3\n");
    const std::string extra =
        dir.Write(sub + PL_DIR_SEPARATOR_STR + "extra ö.cfg", "player_name \"Zoë 日本\"\n");
    const std::string saves = dir.File(sub + PL_DIR_SEPARATOR_STR + "saves ë ö 日");
    SetTestArgs(
        {"quillaven-setup", "-nogui", "-config", main, "-extraconfig", extra, "-savedir", saves});

    int sensitivity = 0;
    char *name = nullptr;
    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    M_BindConfigString("player_name", &name);
    // This test loads in its own process, so standard output is captured to keep the announcements
    // out of the test log and to check the directory message.
    testing::internal::CaptureStdout();
    M_LoadConfigFiles();
    char *save_directory = M_GetSaveDirectory();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sensitivity, 3);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Zoë 日本");
    // The right side is a std::string, so the comparison is by content.
    EXPECT_EQ(save_directory, saves + PL_DIR_SEPARATOR_STR);
    EXPECT_NE(out.find("Save directory changed to " + saves), std::string::npos) << out;
    EXPECT_TRUE(fs::is_directory(PathFromUtf8(saves)));
    free(save_directory);

    sensitivity = 8;
    // The bound string is replaced as a program would do it: free the old block, then store a new
    // one in the same variable, from which the save reads it.
    free(name);
    name = M_DupString("Ölaf 日");
    EXPECT_TRUE(M_SaveConfigFiles().ok());
    EXPECT_EQ(ReadTextFile(main), "mouse_sensitivity             8\n");
    EXPECT_EQ(ReadTextFile(extra), "player_name                   \"Ölaf 日\"\n");
    // The binding still refers to `name`, so it is dropped before the string is freed.
    M_ResetConfigBindings();
    free(name);
}

// Access by name works on the bound variable and has no storage of its own. While an entry is
// known but not bound, setting returns false and changes nothing, and getting returns null. Values
// go through the same conversion as those in a file: "0x10" gives 16, and "72" for a key gives the
// up arrow.
TEST_F(ConfigFileTest, SetAndGetGoThroughTheBoundVariable) {
    int sensitivity = 5;
    int key = 0;
    char *name = nullptr;
    float scale = 0.0f;
    EXPECT_FALSE(M_SetConfigValue("mouse_sensitivity", "0x10"));
    EXPECT_EQ(sensitivity, 5);
    EXPECT_EQ(M_GetConfigString("player_name"), nullptr);

    M_BindConfigInt("mouse_sensitivity", &sensitivity);
    M_BindConfigInt("key_up", &key);
    M_BindConfigString("player_name", &name);
    M_BindConfigFloat("libsamplerate_scale", &scale);
    EXPECT_TRUE(M_SetConfigValue("mouse_sensitivity", "0x10"));
    EXPECT_EQ(sensitivity, 16);
    EXPECT_TRUE(M_SetConfigValue("key_up", "72"));
    EXPECT_EQ(key, KEY_UP);
    EXPECT_TRUE(M_SetConfigValue("libsamplerate_scale", "0.5"));
    EXPECT_FLOAT_EQ(scale, 0.5f);
    EXPECT_TRUE(M_SetConfigValue("player_name", "Ann"));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Ann");
    // Both sides are plain pointers, so this compares addresses: the caller gets the variable's
    // own string and not a copy, and must not free it separately.
    EXPECT_EQ(M_GetConfigString("player_name"), name);
    // Not a string entry.
    EXPECT_EQ(M_GetConfigString("mouse_sensitivity"), nullptr);
    free(name);
}

// A name missing from both tables is a mistake in the program and ends it, in contrast to an
// unknown name in a file, which is skipped. Each call runs in a child because it does not return.
TEST_F(ConfigFileTest, UnknownNameIsFatal) {
    struct Case {
        const char *call;
        // A plain function pointer takes lambdas without captures only. That is why the variables
        // below are static: such a lambda may use them without capturing them.
        void (*run)();
    };
    static int int_variable;
    static float float_variable;
    static char *string_variable;
    const Case cases[] = {
        {"M_BindConfigInt", [] { M_BindConfigInt("no_such_entry", &int_variable); }},
        {"M_BindConfigFloat", [] { M_BindConfigFloat("no_such_entry", &float_variable); }},
        {"M_BindConfigString", [] { M_BindConfigString("no_such_entry", &string_variable); }},
        {"M_SetConfigValue", [] { M_SetConfigValue("no_such_entry", "1"); }},
        {"M_GetConfigString", [] { M_GetConfigString("no_such_entry"); }},
        // Names are compared case-sensitively.
        {"M_BindConfigInt (case)", [] { M_BindConfigInt("Mouse_Sensitivity", &int_variable); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        ChildResult result = RunInChild(c.run);
        EXPECT_EQ(result.exit_status, 255);
        EXPECT_NE(result.err.find("Unknown configuration variable: '"), std::string::npos)
            << result.err;
    }
    // One call is repeated to pin the whole text, including the blank line at its end; the loop
    // looks for the beginning of the message alone.
    ChildResult result = RunInChild([] { M_BindConfigInt("no_such_entry", &int_variable); });
    EXPECT_EQ(result.err, "Unknown configuration variable: 'no_such_entry'\n\n");
}

// Binding checks the entry's type, because the store later reads and writes through the given
// address as that type. An int variable serves plain, hexadecimal and key entries, while float and
// string variables have one type each.
TEST_F(ConfigFileTest, BindingOfTheWrongTypeFailsAnAssertion) {
    struct Case {
        const char *expression;
        void (*run)();
    };
    static int int_variable;
    static float float_variable;
    static char *string_variable;
    // These texts are the conditions as spelled in the store's assertions and appear in the
    // message, so rewording a condition there means changing it here as well.
    const Case cases[] = {
        {"variable->type == DEFAULT_INT || variable->type == DEFAULT_INT_HEX || "
         "variable->type == DEFAULT_KEY",
         [] { M_BindConfigInt("libsamplerate_scale", &int_variable); }},
        {"variable->type == DEFAULT_FLOAT",
         [] { M_BindConfigFloat("mouse_sensitivity", &float_variable); }},
        {"variable->type == DEFAULT_STRING",
         [] { M_BindConfigString("key_up", &string_variable); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        ChildResult result = RunInChild(c.run);
        // A fatal error like any other: the exit handler runs and the status is I_Error's.
        EXPECT_EQ(result.exit_status, 255);
        // Searched for and not compared as a whole, so what stands before the colon is left open,
        // while the condition and the end of the message are fixed.
        EXPECT_NE(result.err.find(std::string(": Assertion `") + c.expression + "' failed.\n\n"),
                  std::string::npos)
            << result.err;
    }
}

} // namespace
