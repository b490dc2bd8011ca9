// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/sound.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/misc.h"
#include "tests/setup/setup_fixture.h"
#include "tests/setup/startup_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#include "textscreen/textscreen.h"

namespace {

// Drives the sound dialog on a drawn text screen and checks both what it shows and what it leaves
// in the snd_ variables. The fixture opens the dialog from the main menu, and its helpers read
// rows or click cells found by their text. A test that needs other start values writes the
// variables first and then opens the dialog again. Text variables go through SetString, which
// frees the old value, so they must hold null or heap memory. The last test runs the whole setup
// in a child process and reads the saved files instead.
void SetString(char **variable, const char *text) {
    free(*variable);
    *variable = text != nullptr ? M_DupString(text) : nullptr;
}

class SoundTest : public SetupDialogTest {
  protected:
    TS_Window *OpenFor(const char *game) {
        return OpenFromMainMenu(game, "Configure Sound", "Sound configuration");
    }

    // Opens the dialog again from the main menu, as the variables are now.
    TS_Window *Reopen() {
        // Closes from the top down until the main menu is active, because the click below needs
        // its entry. The null check ends the loop when no window is left.
        while (TS_GetActiveWindow() != nullptr &&
               std::strcmp(TS_GetActiveWindow()->title, "Main Menu") != 0) {
            TS_CloseWindow(TS_GetActiveWindow());
        }
        Click("Configure Sound");
        return TS_GetActiveWindow();
    }

    // The radio buttons of the effects section, as shown between its two separators.
    static std::vector<std::string> EffectsRows() {
        std::vector<std::string> rows;
        // The rows run from just below the "Sound effects" heading to just above "Music". Both
        // headings must be on screen, since the results are used unchecked.
        const int first = FindOnScreen("Sound effects")->y + 1;
        const int music = FindOnScreen("Music")->y;
        for (int y = first; y < music; ++y) {
            rows.push_back(TsScreenRow(y, FindOnScreen("Sound effects")->x - 1, 30));
        }
        return rows;
    }

    // Clicks the radio button of the music section labelled `label`.
    static void ChooseMusic(const std::string &label) {
        const int music = FindOnScreen("Music")->y;
        // The search starts below the "Music" heading because "Disabled" labels a button in both
        // sections, and the one for effects comes first.
        for (int y = music + 1; y < TS_SCREEN_H; ++y) {
            const size_t at = TsScreenRow(y).find(label);
            if (at != std::string::npos) {
                // find gives a byte offset, but a click needs a column. Frame and button
                // characters take several bytes in UTF-8, so the characters before the label are
                // counted instead.
                TsClickCell(static_cast<int>(TS_UTF8Length(TsScreenRow(y).substr(0, at).c_str())),
                            y);
                Settle();
                return;
            }
        }
        ADD_FAILURE() << "no music device " << label << "\n" << ScreenText();
    }

    // Opens the chip type list and clicks `chip` in it.
    static void ChooseChip(const char *chip) {
        ClickRightOf("Chip type:");
        // Another window than the dialog must be active now, or the list did not open. A popup may
        // have no title, and strcmp must not get null, hence the empty string.
        ASSERT_NE(std::strcmp(TS_GetActiveWindow()->title ? TS_GetActiveWindow()->title : "",
                              "Sound configuration"),
                  0)
            << "no popup\n"
            << ScreenText();
        Click(chip);
    }
};

TEST_F(SoundTest, WindowPerFamily) {
    struct Case {
        const char *game;
        bool pc_speaker;
        bool pitch;
        bool voice;
    };
    // Each row gives a family and which of the three optional rows its window has: only vorn
    // offers the PC speaker, and only tolvar has voices instead of pitch.
    const Case cases[] = {
        {"vorn", true, true, false},
        {"umbrane", false, true, false},
        {"runak", false, true, false},
        {"tolvar", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.game);
        TS_Window *window = OpenFor(c.game);
        ASSERT_NE(window->help_url, nullptr);
        EXPECT_TRUE(std::string(window->help_url).ends_with("setup-sound"));
        EXPECT_EQ(window->frame_y, 3);
        EXPECT_EQ(window->actions[TS_ACTION_CENTER], nullptr);
        EXPECT_NE(window->actions[TS_ACTION_LEFT], nullptr);
        EXPECT_NE(window->actions[TS_ACTION_RIGHT], nullptr);
        EXPECT_EQ(FindOnScreen("PC speaker effects").has_value(), c.pc_speaker);
        EXPECT_EQ(FindOnScreen("Pitch-shifted sounds").has_value(), c.pitch);
        EXPECT_EQ(FindOnScreen("Show text with voices").has_value(), c.voice);
    }
    OpenAlone("vorn", OpenSoundDialog);
    TsExpectGoldenScreen(GoldenPath("sound-vorn.txt"));
    OpenAlone("umbrane", OpenSoundDialog);
    TsExpectGoldenScreen(GoldenPath("sound-umbrane.txt"));
    // Tolvar with native MIDI, showing its two path selectors.
    OpenAlone("tolvar", [] {
        // The values are set before the dialog opens, so the first picture already has the native
        // MIDI block with both paths filled in.
        snd_musicdevice = 8;
        SetString(&timidity_cfg_path, "timidity.cfg");
        SetString(&music_pack_path, "music-packs");
        OpenSoundDialog();
    });
    TsExpectGoldenScreen(GoldenPath("sound-tolvar-midi.txt"));
}

TEST_F(SoundTest, OptionBlocksShowAndHideWithTheirDevice) {
    TS_Window *window = OpenFor("vorn");
    // With music disabled no option block is open, so the height after this redraw is the base
    // that the rows of each block are added to.
    snd_musicdevice = 0;
    TS_DrawDesktop();
    const int plain = window->frame_h;
    EXPECT_FALSE(FindOnScreen("Chip type:").has_value());

    // The native MIDI block adds four rows, the GUS block two, the OPL block one.
    struct Case {
        const char *device;
        int value;
        int extra_rows;
        const char *shown;
    };
    // Every height is compared with the plain one and not with the previous case. Going from
    // native MIDI to GUS must give plain + 2, which fails if the four MIDI rows stay behind.
    const Case cases[] = {
        {"Native MIDI", 8, 4, "Timidity configuration file:"},
        {"GUS (emulated)", 5, 2, "Path to patch files:"},
        {"OPL (Adlib/Soundblaster)", 3, 1, "Chip type:"},
        {"Disabled", 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        ChooseMusic(c.device);
        EXPECT_EQ(snd_musicdevice, c.value);
        EXPECT_EQ(window->frame_h, plain + c.extra_rows);
        for (const char *label : {"Timidity configuration file:", "Digital music pack directory:",
                                  "Path to patch files:", "Chip type:"}) {
            // Native MIDI is the one device with two labels. The table names the first, and the
            // test for 'D' adds "Digital music pack directory:", the only label of the four that
            // starts with that letter.
            const bool expected = c.shown != nullptr && (std::strcmp(label, c.shown) == 0 ||
                                                         (c.value == 8 && label[0] == 'D'));
            EXPECT_EQ(FindOnScreen(label).has_value(), expected) << label;
        }
    }

    // The GUS block edits the patch path.
    SetString(&gus_patch_path, "/gus/patches");
    ChooseMusic("GUS (emulated)");
    // The path has a row of its own below its label, so the row after the label is searched.
    const int path_row = FindOnScreen("Path to patch files:")->y;
    EXPECT_NE(TsScreenRow(path_row + 1).find("/gus/patches"), std::string::npos)
        << TsScreenRow(path_row + 1);

    // Digital effects show the pitch option; disabling them hides it at once.
    Click("Disabled");
    EXPECT_EQ(snd_sfxdevice, 0);
    EXPECT_FALSE(FindOnScreen("Pitch-shifted sounds").has_value());
    Click("Digital sound effects");
    EXPECT_EQ(snd_sfxdevice, 3);
    EXPECT_TRUE(FindOnScreen("Pitch-shifted sounds").has_value());
}

TEST_F(SoundTest, PcSpeakerFromAFileShowsNoEffectsDeviceForOtherFamilies) {
    StartFor("umbrane");
    // Value 1 is the PC speaker, for which umbrane has no button. None of the effects buttons may
    // then be marked, while vorn marks its own for the same value.
    snd_sfxdevice = 1;
    Reopen();
    for (const std::string &row : EffectsRows()) {
        EXPECT_EQ(row.find("(•)"), std::string::npos) << row;
    }
    StartFor("vorn");
    snd_sfxdevice = 1;
    Reopen();
    EXPECT_TRUE(FindOnScreen("(•) PC speaker effects").has_value()) << ScreenText();
}

TEST_F(SoundTest, ChipTypeComesFromAndGoesIntoTheDmxOption) {
    struct Case {
        const char *dmxoption;
        const char *shown;
        const char *choose;
        const char *stored;
    };
    // Reading looks for -opl3 anywhere in the text, but choosing replaces the whole text. "-opl3
    // -reverse" shows OPL3, and taking OPL3 again stores just "-opl3"; OPL2 is stored as an empty
    // string, also where the variable was null.
    const Case cases[] = {
        {"-opl3 -reverse", "OPL3", "OPL3", "-opl3"},
        {"-reverse -opl3", "OPL3", "OPL2", ""},
        {nullptr, "OPL2", "OPL3", "-opl3"},
        {"", "OPL2", "OPL2", ""},
        {"-reverse", "OPL2", "OPL2", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dmxoption ? c.dmxoption : "(null)");
        StartFor("vorn");
        SetString(&snd_dmxoption, c.dmxoption);
        Reopen();
        EXPECT_NE(TsScreenRow(FindOnScreen("Chip type:")->y).find(c.shown), std::string::npos)
            << ScreenText();
        ChooseChip(c.choose);
        ASSERT_NE(snd_dmxoption, nullptr);
        EXPECT_STREQ(snd_dmxoption, c.stored);
        // Taking an entry also closes the list, so the dialog is the active window again.
        EXPECT_EQ(std::string(TS_GetActiveWindow()->title), "Sound configuration");
    }
}

// A whole run: devices and the chip chosen in the window are in the files after "Yes".
TEST(SoundStartupTest, ChoicesAreSaved) {
    ResetSetupState();
    TempDir config;
    const std::string main_path = config.File("umbrane.cfg");
    const std::string extra_path = config.File("quillaven-umbrane.cfg");
    // "Disabled" is meant for the effects, as the saved values show. The first Escape closes the
    // dialog, the second opens the quit prompt, and Return takes "Yes".
    const std::vector<SetupStep> steps = {
        "Configure Sound",   ClickControlOf("Chip type:"), "OPL3", "Disabled", SDL_SCANCODE_ESCAPE,
        SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN};
    ChildResult result = RunSetupInChild({"quillaven-setup", "-game", "umbrane", "-config",
                                          main_path, "-extraconfig", extra_path, "-nogui"},
                                         steps);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string main_file = ReadTextFile(main_path);
    const std::string extra_file = ReadTextFile(extra_path);
    EXPECT_NE(main_file.find("snd_sfxdevice                 0\n"), std::string::npos) << main_file;
    // No step touches the music device, so 3 is its default, and it is the device whose block
    // holds the chip type.
    EXPECT_NE(main_file.find("snd_musicdevice               3\n"), std::string::npos) << main_file;
    EXPECT_NE(extra_file.find("snd_dmxoption                 \"-opl3\"\n"), std::string::npos)
        << extra_file;
    ResetSetupState();
}

} // namespace
