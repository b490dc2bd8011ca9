// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/netgame.h"

#include "config/config.h"
#include "game/iwad.h"
#include "platform/platform.h"
#include "setup/game_select.h"
#include "setup/launcher.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_game/fake_game_record.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#include "textscreen/textscreen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks the parts shared by the network game screens: the IWAD selector, the windows for extra
// parameters and WADs, the writers that turn their texts into response file lines, and the launch
// that ends the setup. The window tests run in this process, pushing events and then comparing the
// global variables and the drawn screen. The launch tests run in a child process because a
// successful launch ends the process, and they judge it by its exit status, the record left by a
// fake game and the files on disk.
std::vector<std::string> ChoiceNames() {
    std::vector<std::string> names;
    for (const IwadInfo **row = iwad_choices; row != nullptr && *row != nullptr; ++row) {
        names.push_back((*row)->name);
    }
    return names;
}

// Types ASCII text into the control being edited, one character per event as a keyboard does.
void Type(const std::string &text) {
    // The text is cut byte by byte, so a character of several UTF-8 bytes would arrive as broken
    // pieces; hence ASCII.
    for (char c : text) {
        TsPushText(std::string(1, c).c_str());
    }
    TsDispatchAll();
}

// The shared parts with the screen open, a family applied over an IWAD tree of the test's own.
class NetGameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running without a screen; TearDown still
        // runs.
        ASSERT_TRUE(screen.ok());
        ResetNetGameVariables();
    }
    void TearDown() override {
        // The windows go first, so that none is still open on the variables while they are reset.
        // The variables are global and would otherwise carry over into the next test.
        TsCloseAllWindows();
        ResetNetGameVariables();
    }

    // With no names given, no IWAD is installed and the selector has to use the family's fallback
    // row.
    void Apply(const std::string &family, const std::vector<const char *> &wads = {}) {
        iwads.Apply(family, wads);
    }

    // A window holding the selector, drawn.
    TS_Widget *ShowSelector() {
        TS_Window *window = TS_NewWindow("Selector");
        TS_Widget *selector = MakeIwadSelector();
        TS_AddToTable(window, selector);
        TS_DrawDesktop();
        return selector;
    }

    // Declared first, so the screen is set up before the IWAD tree and is the last member to be
    // destroyed.
    TsScreenGuard screen;
    SelectionState iwads;
};

TEST_F(NetGameTest, SelectorOffersTheInstalledIwadsOrTheFamilysFallbackRow) {
    // One selector to build: `installed` are the files put in the tree, `dropdown` tells whether
    // the widget can be selected, `shown` is the text drawn for the current entry, and `choices`
    // are the file names of the rows in order.
    struct Case {
        const char *family;
        std::vector<const char *> installed;
        bool dropdown;
        const char *shown;
        std::vector<std::string> choices;
    };
    // A single row is plain text whether it is installed or a fallback; a dropdown appears in the
    // case with several. That last case lists its files in another order than it expects them
    // back, which shows that the rows do not follow the order of installing: vorn2.wad comes first
    // and so is the default.
    const Case cases[] = {
        {"vorn", {}, false, "Vorn", {"vorn.wad"}},
        {"umbrane", {}, false, "Umbrane", {"umbrane.wad"}},
        {"runak", {}, false, "Runak", {"runak.wad"}},
        {"tolvar", {}, false, "Tolvar", {"tolvar1.wad"}},
        {"vorn", {"vorn2.wad"}, false, "Vorn II", {"vorn2.wad"}},
        // Another family's IWAD is not this family's choice.
        {"umbrane", {"vorn2.wad"}, false, "Umbrane", {"umbrane.wad"}},
        {"vorn",
         {"plim.wad", "vorn.wad", "vorn2.wad"},
         true,
         "Vorn II",
         {"vorn2.wad", "vorn.wad", "plim.wad"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.family) + " with " + std::to_string(c.installed.size()));
        // SetUp runs once for the whole loop, so each case has to clear the windows and variables
        // of the one before, or its selection would leak in.
        TsCloseAllWindows();
        ResetNetGameVariables();
        SelectionState tree;
        tree.Apply(c.family, c.installed);

        TS_Widget *selector = ShowSelector();
        EXPECT_EQ(TS_SelectableWidget(selector) != 0, c.dropdown);
        EXPECT_TRUE(FindOnScreen(c.shown).has_value()) << ScreenText();
        EXPECT_EQ(ChoiceNames(), c.choices);
        EXPECT_EQ(selected_iwad, 0);
        EXPECT_STREQ(selected_iwad_name, c.choices[0].c_str());
    }
    // The fallback of the first family is its registered edition (three episodes).
    TsCloseAllWindows();
    ResetNetGameVariables();
    SelectionState none;
    none.Apply("vorn");
    // The selector is made for its effect on iwad_choices. No window owns the widget, so it is
    // destroyed by hand, and the rows are still there to read afterwards.
    TS_DestroyWidget(MakeIwadSelector());
    EXPECT_EQ(iwad_choices[0]->mode, GAMEMODE_REGISTERED);
    EXPECT_EQ(iwad_choices[0]->mission, MISSION_VORN);
}

TEST_F(NetGameTest, DropdownChoiceBecomesTheIwadNameAndSurvivesTheNextSelector) {
    // The rows come out as vorn2.wad at index 0 and vorn.wad at index 1, the reverse of the order
    // given here.
    Apply("vorn", {"vorn.wad", "vorn2.wad"});
    ShowSelector();
    EXPECT_STREQ(selected_iwad_name, "vorn2.wad");

    TsPushScancode(SDL_SCANCODE_RETURN); // opens the popup on the current entry
    // Dispatched on its own, so that the popup is open before Down and Return arrive and go to it.
    TsDispatchAll();
    TsPushScancode(SDL_SCANCODE_DOWN);
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_EQ(selected_iwad, 1);
    EXPECT_STREQ(selected_iwad_name, "vorn.wad");

    // A new selector shows the choice of the last one.
    TsCloseAllWindows();
    ShowSelector();
    EXPECT_EQ(selected_iwad, 1);
    EXPECT_STREQ(selected_iwad_name, "vorn.wad");
    EXPECT_TRUE(FindOnScreen("Vorn ").has_value()) << ScreenText();

    // An index the rows do not reach falls back to the first row.
    TsCloseAllWindows();
    // With two rows the valid indexes are 0 and 1, so 2 is the first one out of range. Such an
    // index can be left over when the last selector had more rows than the new one.
    selected_iwad = 2;
    ShowSelector();
    EXPECT_EQ(selected_iwad, 0);
    EXPECT_STREQ(selected_iwad_name, "vorn2.wad");
}

TEST_F(NetGameTest, ExtraParametersWindowEditsTheTenTexts) {
    // Filled before the window opens, to show that existing texts are displayed and that editing
    // the first box leaves the second alone.
    extra_params[1] = strdup("-nosound");
    OpenExtraParamsWindow();
    TS_DrawDesktop();
    TsExpectGoldenScreen(GoldenPath("extra-params.txt"));

    // The first box is selected: type into it.
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    Type("-record demo1");
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_STREQ(extra_params[0], "-record demo1");
    EXPECT_STREQ(extra_params[1], "-nosound");

    // Closing keeps the texts; reopening shows them.
    TsCloseAllWindows();
    OpenExtraParamsWindow();
    TS_DrawDesktop();
    EXPECT_TRUE(FindOnScreen("-record demo1").has_value()) << ScreenText();
}

TEST_F(NetGameTest, AddWadsActionOpensTenFileSelectors) {
    TS_Window *dialog = TS_NewWindow("Dialog");
    TS_WindowAction *action = MakeAddWadsAction();
    EXPECT_EQ(action->key, 'w');
    EXPECT_STREQ(action->label, "Add WADs");
    TS_SetWindowAction(dialog, TS_ACTION_CENTER, action);

    // The dialog is the active window, so the action's key reaches it and opens the new window on
    // top.
    TsPushScancode(SDL_SCANCODE_W);
    TsDispatchAll();
    TS_Window *wads = TS_GetActiveWindow();
    ASSERT_NE(wads, dialog);
    EXPECT_STREQ(wads->title, "Add WADs");
    TS_DrawDesktop();
    TsExpectGoldenScreen(GoldenPath("add-wads.txt"));

    // Down leaves the first selector for the second, so the path lands in slot 1 and slot 0 stays
    // null. The space in the path is kept as typed; quotes are added when the line is written.
    TsPushScancode(SDL_SCANCODE_DOWN);
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    Type("/wads/my maps.wad");
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_EQ(extra_wads[0], nullptr);
    EXPECT_STREQ(extra_wads[1], "/wads/my maps.wad");
}

TEST_F(NetGameTest, WritersPutEachNonEmptyTextOnItsLinesInOrder) {
    EXPECT_EQ(ResponseLines(WriteExtraParams), "");
    EXPECT_EQ(ResponseLines(WriteWadFiles), "");

    // Slots left null and slots holding "" are both skipped, and gaps do not end the list: slot 9
    // is still written after the empty ones. The percent signs must come out unchanged, which
    // fails if a text is ever used as a format string.
    extra_params[0] = strdup("-nomusic");
    extra_params[2] = strdup("");
    extra_params[4] = strdup("-deh 100%s%d%%.deh");
    extra_params[9] = strdup("-turbo 150");
    extra_wads[1] = strdup("/games/my maps/e1.wad");
    extra_wads[3] = strdup("");
    extra_wads[9] = strdup("plain.wad");
    EXPECT_EQ(ResponseLines(WriteExtraParams), "-nomusic\n"
                                               "-deh 100%s%d%%.deh\n"
                                               "-turbo 150\n");
    // Each WAD gets a -file line of its own and is quoted even without a space in its name,
    // whereas the extra parameters above are written as typed, so one line can hold an option and
    // its value.
    EXPECT_EQ(ResponseLines(WriteWadFiles), "-file\n"
                                            "\"/games/my maps/e1.wad\"\n"
                                            "-file\n"
                                            "\"plain.wad\"\n");
}

// LaunchAndExit in a child: the setup ends with status 0 after the game ran with the caller's
// lines and the setup's own arguments, the configuration saved first.
class LaunchAndExitTest : public ::testing::Test {
  protected:
    // Runs the launch for `family` in a child and returns its status and output. The setup's
    // arguments include a name with a space, to see it quoted in the response file.
    ChildResult LaunchIn(const char *family) {
        return RunInChild([&] {
            ResetGameSelection();
            M_ResetConfigBindings();
            ArgList args;
            args.Set({"quillaven-setup", "-config", main_path, "-extraconfig", extra_path, "-nogui",
                      "-file", "a b.wad"});
            ApplyGame(&FamilyNamed(family));
            // Static, because the configuration keeps being used up to the end of the process, and
            // the bound address must stay valid that long. No file exists yet when the settings
            // are loaded, so the 5 is the value that gets saved.
            static int value = 5;
            M_BindConfigInt("mouse_sensitivity", &value);
            M_LoadConfigFiles();
            TsScreenGuard screen;
            ResponseFile *response_file = NewResponseFile();
            AddResponseLine(response_file, "-warp 3");
            LaunchAndExit(response_file);
            // Reached only if the launch came back, which makes the child fail instead of ending
            // quietly with 0.
            ADD_FAILURE() << "LaunchAndExit returned: the setup did not end";
        });
    }

    // The members build on one another, so their order matters: the paths need their directories,
    // and the environment variables need the paths. Records and configuration lie outside `temp`,
    // so whatever is found in `temp` after a run was left there by the launch.
    TempDir temp;
    TempDir records;
    TempDir config;
    const std::string main_path = config.File("main.cfg");
    const std::string extra_path = config.File("extra.cfg");
    const std::string record_path = records.File("run");
    ScopedEnv temp_env{"TEMP", temp.path().c_str()};
    ScopedEnv record_env{FAKE_GAME_RECORD_ENV, record_path.c_str()};
    // The game ends with 9, so a setup status of 0 shows that the game's status is not passed on.
    ScopedEnv exit_env{FAKE_GAME_EXIT_ENV, "9"};
};

TEST_F(LaunchAndExitTest, SavesRunsTheGameWithPassThroughArgumentsAndEndsWithZero) {
    ChildResult result = LaunchIn("vorn");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    FakeGameRun run;
    ASSERT_TRUE(ReadFakeGameRecord(record_path, &run)) << "the game did not run";
    // The program and one argument naming the response file; the first character of that argument
    // is not part of the path and is cut off below.
    ASSERT_EQ(run.args.size(), 2u);
    // In a directory of its own inside TEMP, removed after the run.
    EXPECT_NE(RunDirectoryOf(run.args[1].substr(1), temp.path()), "") << run.args[1];
    // The caller's line comes first, then the setup's own arguments without its program name. The
    // name with a space is one quoted line.
    EXPECT_EQ(TextFromFile(run.response_bytes), "-warp 3\n-config\n" + main_path +
                                                    "\n-extraconfig\n" + extra_path +
                                                    "\n-nogui\n-file\n\"a b.wad\"\n");
    EXPECT_EQ(ReadTextFile(main_path), "mouse_sensitivity             5\n");
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(LaunchAndExitTest, SettingsThatCannotBeSavedStartNoGameAndSayWhy) {
    // A directory in place of the configuration file makes saving fail.
    fs::create_directory(main_path);
    ChildResult result = RunInChild([&] {
        ResetGameSelection();
        M_ResetConfigBindings();
        ArgList args;
        args.Set({"quillaven-setup", "-config", main_path, "-extraconfig", extra_path, "-nogui"});
        ApplyGame(&FamilyNamed("vorn"));
        static int value = 5;
        M_BindConfigInt("mouse_sensitivity", &value);
        M_LoadConfigFiles();
        TsScreenGuard screen;
        // Unlike in LaunchIn, returning is the expected outcome here, so the body goes on to look
        // at the screen.
        LaunchAndExit(NewResponseFile());
        // Back in the dialog, with the message over it.
        TS_DrawDesktop();
        // The child's screen is out of the parent's reach, so its text travels through stderr and
        // is searched there.
        fprintf(stderr, "%s", TsScreenText().c_str());
        while (TS_Window *window = TS_GetActiveWindow()) {
            TS_CloseWindow(window);
        }
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.err.find("Could not save"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(main_path), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Not a regular file."), std::string::npos) << result.err;
    EXPECT_FALSE(FileExists(record_path)) << "the game was started";
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(LaunchAndExitTest, GameThatCannotStartStillEndsWithZero) {
    // No copy of the fake game stands in for the Tolvar game.
    ChildResult result = LaunchIn("tolvar");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_FALSE(FileExists(record_path));
    // The settings are saved before the start is tried, so they are kept although no game ran.
    EXPECT_TRUE(FileExists(main_path));
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

} // namespace
