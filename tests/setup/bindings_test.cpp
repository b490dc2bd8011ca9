// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "config/controls.h"
#include "foundation/args.h"
#include "foundation/misc.h"
#include "game/iwad.h"
#include "platform/platform.h"
#include "setup/compatibility.h"
#include "setup/display.h"
#include "setup/game_select.h"
#include "setup/gamepad.h"
#include "setup/keyboard.h"
#include "setup/mouse.h"
#include "setup/multiplayer.h"
#include "setup/sound.h"
#include "tests/support/environment.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "textscreen/keys.h"

namespace {

// Runs the setup's start-up for four game families and checks the configuration files it writes
// and the variables it fills. A SetupRun isolates arguments, environment, working directory and
// module variables; its Start then applies a family, binds, sets text defaults and loads the
// files. Input files go into the run's directory before Start, and saved files are read back from
// there after M_SaveConfigFiles. Expected contents come from stored fixtures, from generated files
// with a value for every entry, or from tables in the tests. The enumerators index game_families,
// so their order has to match that table.
enum Family { VORN, UMBRANE, RUNAK, TOLVAR };

// The number indexes the table unchecked, so callers pass only 0 to 3, the values of Family.
const char *FamilyName(int family) {
    return game_families[family].title;
}

// Keeps an environment variable at a value of the test's choosing and restores it afterwards.
class EnvVar {
  public:
    // A null value removes the variable for the object's lifetime. Only the name's pointer is
    // kept, so the name has to outlive the object; a string literal does.
    EnvVar(const char *name, const char *value) : name_(name) {
        // The old text is copied before the change, because setenv and unsetenv may invalidate
        // what getenv returned. A variable that was not set leaves old_ without a value, which
        // differs from one set to an empty string.
        if (const char *old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvVar() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            // Setting an empty string here would not do: programs can tell an empty variable from
            // an absent one.
            unsetenv(name_);
        }
    }

  private:
    const char *name_;
    std::optional<std::string> old_;
};

// A start-up as the setup runs it, from program-start state, in a fresh working directory of the
// test's own, with the player name pinned.
class SetupRun {
  public:
    // The old arguments and directory are recorded in the initializer list, before the body
    // replaces either. Extra arguments are copied into words_, so the caller's strings need not
    // outlive the call.
    explicit SetupRun(std::initializer_list<const char *> extra_args = {})
        : old_argc_(qv_argc), old_argv_(qv_argv), old_cwd_(std::filesystem::current_path()) {
        words_.push_back("quillaven-setup");
        words_.insert(words_.end(), extra_args.begin(), extra_args.end());
        // Pointers are taken only once words_ is complete. An insertion after this could move the
        // strings and leave argv_ pointing at freed memory.
        for (std::string &word : words_) {
            argv_.push_back(word.data());
        }
        // The terminating null follows the convention of main's argv and is not counted: with two
        // extra arguments argc is 3 while argv_ holds 4 pointers.
        argv_.push_back(nullptr);
        M_SetArgs(static_cast<int>(words_.size()), argv_.data());
        std::filesystem::current_path(work_.path());
        ResetAll();
    }
    // The body runs before the members are destroyed, so the process leaves the directory and gets
    // its old argument vector back while work_, words_ and argv_ still exist.
    ~SetupRun() {
        std::filesystem::current_path(old_cwd_);
        M_SetArgs(old_argc_, old_argv_);
        ResetAll();
    }
    // A copy would restore the process state a second time, and its argv_ would still point into
    // the other object's words_.
    SetupRun(const SetupRun &) = delete;
    SetupRun &operator=(const SetupRun &) = delete;

    // Files meant as input have to be written here before Start, which is where they are loaded.
    const TempDir &work() const { return work_; }

    // What StartSetupForGame does with the configuration: bind, give the multiplayer texts their
    // defaults, load both files (whatever the test put into the working directory). Its messages
    // on standard output are returned.
    std::string Start(int family) {
        // Capture begins before the first step so that messages from any of them are returned.
        // Captures of standard output cannot be nested, so a test must not hold one open around
        // this call.
        testing::internal::CaptureStdout();
        ApplyGame(&game_families[family]);
        BindGameVariables();
        // Both defaults are set before the files are loaded, so an entry in a file wins. With USER
        // pinned to "tester", a line player_name "Kim" still ends as "Kim"; the reverse order
        // would overwrite it.
        SetChatMacroDefaults();
        SetPlayerNameDefault();
        M_LoadConfigFiles();
        return testing::internal::GetCapturedStdout();
    }

    // Looks the name up in the run's own directory, so the result is a saved file only after
    // M_SaveConfigFiles has succeeded.
    std::string MainFile(int family) const {
        return ReadTextFile(work_.File(game_families[family].config_file));
    }
    std::string ExtraFile(int family) const {
        return ReadTextFile(work_.File(game_families[family].extra_config_file));
    }

  private:
    // Called at both ends of a run, so that a start-up neither inherits values from an earlier
    // test nor leaves its own behind. A module with bound variables needs its reset listed here.
    static void ResetAll() {
        M_ResetConfigBindings();
        ResetControlDefaults();
        ResetGameSelection();
        ResetSoundVariables();
        ResetKeyboardVariables();
        ResetMouseVariables();
        ResetGamepadVariables();
        ResetCompatibilityVariables();
        ResetDisplayVariables();
        ResetMultiplayerVariables();
        ResetIwadSearchDirs();
    }

    // These members come before work_, so the environment is already pinned when the directory is
    // made, and it is restored last, since members are destroyed in reverse order.
    EnvVar user_{"USER", "tester"};
    EnvVar username_{"USERNAME", nullptr};
    EnvVar wad_dir_{"VORNWADDIR", nullptr};
    EnvVar wad_path_{"VORNWADPATH", nullptr};
    int old_argc_;
    char **old_argv_;
    std::filesystem::path old_cwd_;
    TempDir work_;
    // Owns the characters that argv_ points to; it must not change once the constructor has filled
    // argv_.
    std::vector<std::string> words_;
    std::vector<char *> argv_;
};

// The line ends are dropped, so "a\nb" and "a\nb\n" both give two lines, and an empty text gives
// none. Empty lines in between are kept.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Compares line by line so that a failure names the first entry that differs.
void ExpectSameLines(const std::string &actual, const std::string &expected,
                     const std::string &what) {
    std::vector<std::string> a = Lines(actual);
    std::vector<std::string> e = Lines(expected);
    // Stops at the end of the shorter text; surplus lines are left to the count check below. Only
    // the first difference is reported, since one missing entry would shift every line after it.
    for (size_t i = 0; i < a.size() && i < e.size(); ++i) {
        if (a[i] != e[i]) {
            ADD_FAILURE() << what << " line " << i + 1 << ":\n  actual:   " << a[i]
                          << "\n  expected: " << e[i];
            return;
        }
    }
    EXPECT_EQ(a.size(), e.size()) << what << ": line count";
    // Catches what the split hides, such as a final newline present in only one of the texts.
    EXPECT_EQ(actual, expected) << what << ": bytes (line ends)";
}

// The fixture holds the POSIX form of the one path in the files, Runak's save directory.
std::string GoldenBytes(const char *file_name) {
    std::string bytes = ReadFileBytes(GoldenPath(file_name));
    // With '/' as the separator the fixture is used as it is. With a backslash, "runkdata/"
    // becomes "runkdata\" inside its quotes; a fixture without that path is returned unchanged.
    if (PL_DIR_SEPARATOR != '/') {
        const std::string posix = "\"runkdata/\"";
        size_t at = bytes.find(posix);
        if (at != std::string::npos) {
            bytes.replace(at, posix.size(), std::string("\"runkdata") + PL_DIR_SEPARATOR + "\"");
        }
    }
    return bytes;
}

// Values that no default has, in variables of every module a start-up binds.
void OverwriteBoundVariables() {
    // Has to run between the construction of a SetupRun and its Start, because the constructor
    // resets these variables.
    key_right = 'q';     // controls
    joyb_speed = 5;      // controls, the gamepad's speed button
    joystick_y_axis = 4; // gamepad
    use_mouse = 0;       // mouse
    mouse_acceleration = 9.5f;
    vanilla_keyboard_mapping = 0;               // keyboard
    snd_musicdevice = MUSIC_DEVICE_NATIVE_MIDI; // sound
    snd_channels = 2;
    screenblocks = 3; // screen and game entries
    // The old string is released first, so back_flat must be null or heap memory at this point.
    // The replacement is a duplicate and not a literal, so that it can be freed in the same way.
    free(back_flat);
    back_flat = M_DupString("FLAT99");
}

// The binding gives every entry its default, so whatever the process held before a start-up does
// not reach the files.
TEST(GoldenFilesTest, SaveWithoutInputFilesWritesExactlyTheFamilysDefaults) {
    // Taken before any SetupRun moves the process into a temporary directory, so kept files end up
    // where the test was started.
    const std::string keep_dir = std::filesystem::current_path().string();
    for (int family = VORN; family <= TOLVAR; ++family) {
        for (bool overwritten : {false, true}) {
            SCOPED_TRACE(std::string(FamilyName(family)) +
                         (overwritten ? ", over other values" : ", from program-start state"));
            // A new run for each case gives it an empty directory; a file saved by the previous
            // case would otherwise be loaded as input.
            SetupRun run;
            if (overwritten) {
                OverwriteBoundVariables();
            }
            run.Start(family);
            EXPECT_TRUE(M_SaveConfigFiles().ok());
            const GameFamily &f = game_families[family];
            // The files are read here, after the save, and each is paired with its fixture's name,
            // which is the same as the configuration file's name.
            for (const auto &[file_name, actual] :
                 {std::pair{f.config_file, run.MainFile(family)},
                  std::pair{f.extra_config_file, run.ExtraFile(family)}}) {
                std::string expected = GoldenBytes(file_name);
                // An unreadable fixture is reported on its own, so that it is not mistaken for a
                // save that wrote too much.
                EXPECT_FALSE(expected.empty()) << "missing fixture " << GoldenPath(file_name);
                ExpectSameLines(actual, expected, file_name);
                if (actual != expected) {
                    // Left beside the test for a reviewer to diff against the fixture.
                    std::string kept = keep_dir + "/" + file_name + ".actual";
                    // Binary mode keeps the line ends exactly as they were saved, which matters
                    // when the only difference is in them.
                    FILE *out = fopen(kept.c_str(), "wb");
                    if (out != nullptr) {
                        fwrite(actual.data(), 1, actual.size(), out);
                        fclose(out);
                    }
                    ADD_FAILURE() << "written bytes kept in " << kept;
                }
            }
        }
    }
}

// Every entry of both tables that the family does not bind; all others are written.
struct Unwritten {
    int family;
    // Names are separated by spaces and split by Words; the main and extra tables are listed apart
    // because each has its own file.
    const char *main;
    const char *extra;
};

// Names are case-sensitive: Vorn leaves out both key_invleft and key_invLeft, Umbrane only the
// latter. A name left out may have a counterpart for the same variable, as with Tolvar, which has
// screensize in place of screenblocks. An entry newly bound for a family must be taken out of its
// row, and a new unbound one added.
const Unwritten unwritten[] = {
    {VORN,
     "show_talk voice_volume key_useHealth key_jump key_flyup key_flydown key_flycenter "
     "key_lookup key_lookdown key_lookcenter key_invquery key_mission key_invPop key_invKey "
     "key_invHome key_invEnd key_invleft key_invright key_invLeft key_invRight key_useartifact "
     "key_invUse key_invDrop key_lookUp key_lookDown mouseb_jump joyb_jump screensize savedir "
     "messageson back_flat nickname comport",
     "video_display graphical_startup key_arti_all key_arti_health key_arti_poisonbag "
     "key_arti_blastradius key_arti_teleport key_arti_teleportother key_arti_egg "
     "key_arti_invulnerability key_multi_msgplayer5 key_multi_msgplayer6 key_multi_msgplayer7 "
     "key_multi_msgplayer8"},
    {UMBRANE,
     "show_talk voice_volume show_messages key_useHealth key_jump key_invquery key_mission "
     "key_invPop key_invKey key_invHome key_invEnd key_invLeft key_invRight key_invUse "
     "key_invDrop key_lookUp key_lookDown mouseb_jump joyb_jump screensize detaillevel savedir "
     "messageson back_flat nickname comport",
     "video_display show_diskicon key_arti_all key_arti_health key_arti_poisonbag "
     "key_arti_blastradius key_arti_teleport key_arti_teleportother key_arti_egg "
     "key_arti_invulnerability key_multi_msgplayer5 key_multi_msgplayer6 key_multi_msgplayer7 "
     "key_multi_msgplayer8"},
    {RUNAK,
     "show_talk voice_volume show_messages key_useHealth key_invquery key_mission key_invPop "
     "key_invKey key_invHome key_invEnd key_invLeft key_invRight key_invUse key_invDrop "
     "key_lookUp key_lookDown screensize detaillevel back_flat nickname comport",
     "video_display show_envorn show_diskicon"},
    {TOLVAR,
     "show_messages key_flyup key_flydown key_flycenter key_lookup key_lookdown key_lookcenter "
     "key_invleft key_invright key_useartifact screenblocks detaillevel savedir messageson",
     "video_display key_arti_all key_arti_health key_arti_poisonbag key_arti_blastradius "
     "key_arti_teleport key_arti_teleportother key_arti_egg key_arti_invulnerability "
     "key_multi_msg key_multi_msgplayer1 key_multi_msgplayer2 key_multi_msgplayer3 "
     "key_multi_msgplayer4 key_multi_msgplayer5 key_multi_msgplayer6 key_multi_msgplayer7 "
     "key_multi_msgplayer8"},
};

// Splits at any run of white space. The lists are built from adjacent literals, so each piece
// needs its closing space, or the last name would fuse with the first of the next piece.
std::set<std::string> Words(const char *text) {
    std::set<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) {
        words.insert(word);
    }
    return words;
}

// Scan codes whose keys stand only once in the table, so that a key read from them is written
// back as the same number even once the binding has been moved; 42 (shift) would come back as 54.
std::vector<int> DistinctScanCodes() {
    std::vector<int> codes;
    // Starts at 1, and a code without a key is skipped, so 0 never enters the list. The round trip
    // then rejects a code whose key leads back to another one.
    for (int code = 1; code < SCAN_CODE_COUNT; ++code) {
        int key = M_ScanCodeToKey(code);
        if (key != 0 && M_KeyToScanCode(key) == code && key != KEY_SHIFT) {
            codes.push_back(code);
        }
    }
    return codes;
}

// One line per entry of the collection, each with a value of its own, written the way a save
// writes it: a file that a save of the same values reproduces line for line.
std::string EveryEntryFile(const ConfigCollection *collection, int first_number) {
    // Worked out on the first call and shared by later ones. The list must not be empty, since its
    // size is the divisor for key entries.
    static const std::vector<int> scan_codes = DistinctScanCodes();
    std::string text;
    for (int i = 0; i < collection->count; ++i) {
        const ConfigVariable &variable = collection->variables[i];
        // Numbers rise by one per entry, so two variables bound the wrong way round show up as
        // swapped values.
        int number = first_number + i;
        char value[64];
        switch (variable.type) {
        case DEFAULT_INT:
            snprintf(value, sizeof value, "%d", number);
            break;
        case DEFAULT_INT_HEX:
            // The save is expected to write these in hexadecimal, so number 2000 has to appear as
            // 0x7d0.
            snprintf(value, sizeof value, "0x%x", number);
            break;
        case DEFAULT_STRING:
            snprintf(value, sizeof value, "\"text %d\"", number);
            break;
        case DEFAULT_FLOAT:
            // A quarter is exact in binary, so 1003.25 is written as 1003.250000 and survives
            // reading and saving without a rounding difference.
            snprintf(value, sizeof value, "%f", number + 0.25);
            break;
        case DEFAULT_KEY:
            // Key entries hold scan codes, which have a small range, so the number only selects
            // one from the list. Neighbouring entries differ, but values repeat after
            // scan_codes.size() entries.
            snprintf(value, sizeof value, "%d",
                     scan_codes[static_cast<size_t>(number) % scan_codes.size()]);
            break;
        }
        char line[160];
        // The name is padded to 29 columns and followed by a space, so values start in column 31.
        // The padding has to equal the save's own, because the lines are compared character by
        // character.
        snprintf(line, sizeof line, "%-29s %s\n", variable.name, value);
        text += line;
    }
    return text;
}

std::string WithoutEntries(const std::string &text, const std::set<std::string> &names) {
    std::string kept;
    for (const std::string &line : Lines(text)) {
        // The name ends at the first space of the padding and is compared whole, so leaving out
        // key_jump does not touch a longer name that begins with it.
        if (names.count(line.substr(0, line.find(' '))) == 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

TEST(BindingsTest, EachFamilyWritesExactlyItsEntriesAndKeepsEveryValue) {
    for (const Unwritten &expected : unwritten) {
        SCOPED_TRACE(FamilyName(expected.family));
        SetupRun run;
        const GameFamily &family = game_families[expected.family];
        // The bases 1000 and 2000 keep the two files' numbers apart as long as the main table has
        // no more than 1000 entries, so a value landing in the wrong file is noticed.
        std::string main_in = EveryEntryFile(M_MainConfigCollection(), 1000);
        std::string extra_in = EveryEntryFile(M_ExtraConfigCollection(), 2000);
        run.work().Write(family.config_file, main_in);
        run.work().Write(family.extra_config_file, extra_in);

        run.Start(expected.family);
        EXPECT_TRUE(M_SaveConfigFiles().ok());

        std::string main_out = run.MainFile(expected.family);
        std::string extra_out = run.ExtraFile(expected.family);
        // Every bound entry holds a variable of its own: a value read comes back unchanged, so
        // no two entries of the family share a variable and none was given a default after the
        // files were read.
        ExpectSameLines(main_out, WithoutEntries(main_in, Words(expected.main)),
                        family.config_file);
        ExpectSameLines(extra_out, WithoutEntries(extra_in, Words(expected.extra)),
                        family.extra_config_file);
        // Setting a value is refused for a name that is not bound. This comes after both files
        // were read back, so a set that wrongly succeeded could not disturb the comparison above.
        for (const std::string &name : Words(expected.main)) {
            EXPECT_EQ(M_SetConfigValue(name.c_str(), "1"), false) << name << " is bound";
        }
        for (const std::string &name : Words(expected.extra)) {
            EXPECT_EQ(M_SetConfigValue(name.c_str(), "1"), false) << name << " is bound";
        }
    }
}

TEST(BindingsTest, FamilyDefaultsBeforeAnyFileIsRead) {
    struct Expected {
        int family;
        int sfx_volume, music_volume, snd_pitchshift, screenblocks;
        int key_message_refresh, key_jump, key_lookup, key_lookdown, key_invleft, key_invright;
        // Must have eight characters, since the loop below reads that many. For "gibr...." the
        // first four entries are letters and players 5 to 8 expect 0.
        const char *player_keys; // key_multi_msgplayer1 to 8; '.' for no key
    };
    const Expected cases[] = {
        {VORN, 8, 8, 0, 9, KEY_ENTER, '/', KEY_PGDN, KEY_DEL, '[', ']', "gibr...."},
        {UMBRANE, 10, 10, 1, 9, KEY_ENTER, '/', KEY_PGDN, KEY_DEL, '[', ']', "gyrb...."},
        {RUNAK, 10, 10, 1, 9, KEY_ENTER, '/', KEY_PGDN, KEY_DEL, '[', ']', "brygjwhp"},
        {TOLVAR, 8, 13, 0, 10, '/', 'a', KEY_PGUP, KEY_PGDN, KEY_INS, KEY_DEL, "........"},
    };
    for (const Expected &e : cases) {
        SCOPED_TRACE(FamilyName(e.family));
        SetupRun run;
        // No file was written into the directory, so what is checked below comes from the bindings
        // and the text defaults alone.
        run.Start(e.family);
        EXPECT_EQ(sfx_volume, e.sfx_volume);
        EXPECT_EQ(music_volume, e.music_volume);
        EXPECT_EQ(snd_pitchshift, e.snd_pitchshift);
        EXPECT_EQ(screenblocks, e.screenblocks);
        EXPECT_EQ(key_message_refresh, e.key_message_refresh);
        EXPECT_EQ(key_jump, e.key_jump);
        EXPECT_EQ(key_lookup, e.key_lookup);
        EXPECT_EQ(key_lookdown, e.key_lookdown);
        EXPECT_EQ(key_invleft, e.key_invleft);
        EXPECT_EQ(key_invright, e.key_invright);
        for (int i = 0; i < 8; ++i) {
            int key = e.player_keys[i] == '.' ? 0 : e.player_keys[i];
            EXPECT_EQ(key_multi_msgplayer[i], key) << "key_multi_msgplayer" << i + 1;
        }
        // Defaults shared by all families.
        EXPECT_STREQ(gus_patch_path, "");
        EXPECT_STREQ(music_pack_path, "");
        EXPECT_STREQ(timidity_cfg_path, "");
        EXPECT_EQ(opl_io_port, 0x388);
        EXPECT_FLOAT_EQ(libsamplerate_scale, 0.65f);
        EXPECT_FLOAT_EQ(mouse_acceleration, 2.0f);
        EXPECT_EQ(vanilla_keyboard_mapping, 1);
        EXPECT_EQ(joystick_index, -1);
        EXPECT_EQ(joystick_strafe_axis, -1);
        // Each virtual button starts on the physical button of the same number.
        for (int i = 0; i < NUM_VIRTUAL_BUTTONS; ++i) {
            EXPECT_EQ(joystick_physical_buttons[i], i);
        }
        // Comes from the USER variable that SetupRun pins; without that the result would depend on
        // who runs the test.
        EXPECT_STREQ(player_name, "tester");
    }
}

TEST(BindingsTest, EntriesReachTheirProgramVariables) {
    struct Case {
        int family;
        bool main_file;
        const char *line;
        // A lambda without captures, so it converts to a plain function pointer. It reads the
        // globals when called, which must be after Start. The floats in the table, 0.5 and 1.5,
        // are exact in binary, so == is enough.
        bool (*holds)();
    };
    // Some variables are reached under different names: show_messages and messageson both set
    // show_messages, and screenblocks and screensize both set screenblocks. The family in each row
    // has to be one that binds the name.
    const Case cases[] = {
        {VORN, true, "show_messages 0", [] { return show_messages == 0; }},
        {RUNAK, true, "messageson 0", [] { return show_messages == 0; }},
        {TOLVAR, true, "screensize 7", [] { return screenblocks == 7; }},
        {UMBRANE, true, "screenblocks 5", [] { return screenblocks == 5; }},
        {VORN, true, "detaillevel 1", [] { return detaillevel == 1; }},
        {TOLVAR, true, "back_flat \"F_GRASS\"", [] { return std::string(back_flat) == "F_GRASS"; }},
        {TOLVAR, true, "nickname \"Ash\"", [] { return std::string(nickname) == "Ash"; }},
        {TOLVAR, true, "comport 2", [] { return comport == 2; }},
        {TOLVAR, true, "voice_volume 3", [] { return voice_volume == 3; }},
        {TOLVAR, true, "show_talk 1", [] { return show_talk == 1; }},
        {VORN, true, "chatmacro9 \"Bye\"", [] { return std::string(chat_macros[9]) == "Bye"; }},
        {VORN, true, "snd_sfxdevice 1", [] { return snd_sfxdevice == 1; }},
        {VORN, true, "mouse_sensitivity 12", [] { return mouse_sensitivity == 12; }},
        {VORN, true, "use_joystick 1", [] { return use_joystick == 1; }},
        {VORN, false, "opl_io_port 0x220", [] { return opl_io_port == 0x220; }},
        {VORN, false, "libsamplerate_scale 0.5", [] { return libsamplerate_scale == 0.5f; }},
        {VORN, false, "mouse_acceleration 1.5", [] { return mouse_acceleration == 1.5f; }},
        {VORN, false, "novert 1", [] { return novert == 1; }},
        {VORN, false, "snd_dmxoption \"-opl3\"",
         [] { return std::string(snd_dmxoption) == "-opl3"; }},
        {VORN, false, "gus_patch_path \"pats\"",
         [] { return std::string(gus_patch_path) == "pats"; }},
        {VORN, false, "joystick_guid \"03000000\"",
         [] { return std::string(joystick_guid) == "03000000"; }},
        {VORN, false, "joystick_physical_button10 4",
         [] { return joystick_physical_buttons[10] == 4; }},
        {VORN, false, "vanilla_keyboard_mapping 0", [] { return vanilla_keyboard_mapping == 0; }},
        {VORN, false, "player_name \"Kim\"", [] { return std::string(player_name) == "Kim"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(FamilyName(c.family)) + ": " + c.line);
        SetupRun run;
        const GameFamily &family = game_families[c.family];
        // The file holds this one line, with a single space where a save would pad, so loading
        // must not depend on the column.
        run.work().Write(c.main_file ? family.config_file : family.extra_config_file,
                         std::string(c.line) + "\n");
        run.Start(c.family);
        EXPECT_TRUE(c.holds());
    }
}

TEST(BindingsTest, RunakSaveDirectory) {
    {
        SCOPED_TRACE("no -savedir, no savedir line");
        SetupRun run;
        run.Start(RUNAK);
        // The default ends in a separator, while a directory read from the file, in the next case,
        // is kept exactly as written.
        EXPECT_EQ(std::string(savedir), std::string("runkdata") + PL_DIR_SEPARATOR);
    }
    {
        SCOPED_TRACE("the file's own save directory");
        SetupRun run;
        run.work().Write("runak.cfg", "savedir                       \"games/runak\"\n");
        run.Start(RUNAK);
        EXPECT_STREQ(savedir, "games/runak");
    }
    {
        SCOPED_TRACE("-savedir");
        TempDir place;
        std::string directory = place.File("saves");
        // The run copies the argument, so the pointer from c_str() is needed only during
        // construction. place is declared first and therefore outlives the run.
        SetupRun run({"-savedir", directory.c_str()});
        std::string output = run.Start(RUNAK);
        std::string expected = directory + PL_DIR_SEPARATOR;
        EXPECT_EQ(std::string(savedir), expected);
        // File only names the path, as the last case shows by finding nothing there, so it is the
        // start-up that creates the directory.
        EXPECT_TRUE(std::filesystem::is_directory(directory));
        EXPECT_NE(output.find("Save directory changed to " + expected + ".\n"), std::string::npos)
            << output;
    }
    {
        SCOPED_TRACE("-savedir for another family");
        TempDir place;
        std::string directory = place.File("saves");
        SetupRun run({"-savedir", directory.c_str()});
        // The same argument has no effect for a family without a savedir entry: no message is
        // printed and no directory is made.
        std::string output = run.Start(VORN);
        EXPECT_EQ(output.find("Save directory"), std::string::npos) << output;
        EXPECT_FALSE(std::filesystem::exists(directory));
    }
}

} // namespace
