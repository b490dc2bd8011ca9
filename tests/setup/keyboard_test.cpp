// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/keyboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/controls.h"
#include "setup/game_select.h"
#include "tests/setup/setup_fixture.h"
#include "tests/setup/startup_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/fake_game/fake_game_record.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#include "textscreen/textscreen.h"

namespace {

// The label of a content row: its text up to the first run of two blanks.
std::string LabelOf(const std::string &row) {
    // A row of blanks has no first letter to cut from, so it yields an empty label, which
    // LabelsWhileScrolling then drops.
    const size_t start = row.find_first_not_of(' ');
    if (start == std::string::npos) {
        return "";
    }
    // Single blanks stay inside a label, so "Weapon 1" survives whole. With "  Jump      SPACE",
    // start is 2 and the next double blank is at 6, so 4 characters are kept: "Jump". When no
    // double blank follows, the huge count from npos makes substr run to the end of the row.
    return row.substr(start, row.find("  ", start) - start);
}

// The rows of the active window's content below the divider under its title.
int ContentRows() {
    const TS_Widget *content = TS_WIDGET(TS_GetActiveWindow());
    // The divider takes the content's first row and is not counted, which is also why
    // LabelsWhileScrolling starts reading at y + 1.
    return content->height - 1;
}

// Every row label of the active window's content, in order, scrolling its pane down with the
// arrow keys until nothing new appears. Scroll bar cells are no labels.
std::vector<std::string> LabelsWhileScrolling() {
    std::vector<std::string> labels;
    // All 80 passes run, even once the pane has reached its end. The number has to stay above the
    // key presses the longest list needs, or its last labels go missing; the longest list expected
    // here has 52 labels. The first pass reads the screen before any key is pressed, so the dialog
    // must already be drawn.
    for (int step = 0; step < 80; ++step) {
        TS_Widget *content = TS_WIDGET(TS_GetActiveWindow());
        for (int y = content->y + 1; y < content->y + content->height; ++y) {
            std::string label = LabelOf(TsScreenRow(y, content->x, content->width));
            // Only ASCII letters count, so blank rows and rows holding nothing but drawing
            // characters are skipped, while headings such as "- View -" are kept as labels.
            const bool has_letter = std::any_of(label.begin(), label.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            });
            // Consecutive passes see mostly the same rows, so a label is added only at its first
            // sighting, which keeps the order from top to bottom. Two different rows with the same
            // label would show up as one.
            if (has_letter && std::find(labels.begin(), labels.end(), label) == labels.end()) {
                labels.push_back(label);
            }
        }
        // The key is only queued here. It has to be dispatched and the desktop redrawn before the
        // next pass, which would otherwise read the old screen again.
        TsPushScancode(SDL_SCANCODE_DOWN);
        TsDispatchAll();
        TS_DrawDesktop();
    }
    return labels;
}

// Keeps the order of the parts and of the rows within them, because the tests compare whole lists
// element by element.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const std::vector<std::string> &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Rows shared by several families, each list led by its section heading. Order matters, as the
// lists are compared with what scrolling finds from top to bottom.
const std::vector<std::string> view_rows = {"- View -", "Look up", "Look down", "Center view"};
const std::vector<std::string> flying_rows = {"- Flying -", "Fly up", "Fly down", "Fly center"};
const std::vector<std::string> weapon_rows = {
    "- Weapons -", "Weapon 1", "Weapon 2", "Weapon 3",        "Weapon 4",   "Weapon 5",
    "Weapon 6",    "Weapon 7", "Weapon 8", "Previous weapon", "Next weapon"};

class KeyboardTest : public SetupDialogTest {
  protected:
    // Reaches the dialog through its main menu entry, whereas OpenAlone is handed
    // OpenKeyboardDialog directly.
    TS_Window *OpenFor(const char *game) {
        return OpenFromMainMenu(game, "Configure Keyboard", "Keyboard configuration");
    }
};

TEST_F(KeyboardTest, MainWindowLayoutPerFamily) {
    struct Case {
        const char *game;
        bool jump;
    };
    for (const Case c :
         {Case{"vorn", false}, Case{"umbrane", false}, Case{"runak", true}, Case{"tolvar", true}}) {
        SCOPED_TRACE(c.game);
        TS_Window *window = OpenFor(c.game);
        // An assertion rather than an expectation, since building a std::string from a null
        // pointer on the next line is undefined. The action is checked the same way before its
        // label is read.
        ASSERT_NE(window->help_url, nullptr);
        EXPECT_TRUE(std::string(window->help_url).ends_with("setup-keyboard"));
        ASSERT_NE(window->actions[TS_ACTION_CENTER], nullptr);
        EXPECT_STREQ(window->actions[TS_ACTION_CENTER]->label, "Test");
        EXPECT_EQ(window->actions[TS_ACTION_CENTER]->key, 't');
        EXPECT_NE(window->actions[TS_ACTION_LEFT], nullptr);
        EXPECT_NE(window->actions[TS_ACTION_RIGHT], nullptr);
        EXPECT_EQ(FindOnScreen("Jump").has_value(), c.jump) << ScreenText();
    }
    // One golden screen for each layout: vorn stands for the families without "Jump", runak for
    // those with it.
    OpenAlone("vorn", OpenKeyboardDialog);
    TsExpectGoldenScreen(GoldenPath("keyboard-vorn.txt"));
    OpenAlone("runak", OpenKeyboardDialog);
    TsExpectGoldenScreen(GoldenPath("keyboard-runak.txt"));
}

TEST_F(KeyboardTest, ExtraControlsPerFamily) {
    struct Case {
        const char *game;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"vorn", weapon_rows},
        {"umbrane", Concat({view_rows,
                            flying_rows,
                            {"- Inventory -", "Inventory left", "Inventory right", "Use artifact"},
                            weapon_rows})},
        {"runak",
         Concat({view_rows,
                 flying_rows,
                 {"- Inventory -", "Inventory left", "Inventory right", "Use artifact",
                  "- Artifacts -", "One of each", "Healing tonic", "Gas satchel", "Shockwave orb",
                  "Recall stone", "Exile rune", "Beast totem", "Warding sigil"},
                 weapon_rows})},
        {"tolvar",
         Concat({view_rows,
                 {"- Inventory -", "Inventory left", "Inventory right", "Home", "End", "Query",
                  "Drop", "Show weapons", "Show mission", "Show keys", "Use", "Use health"},
                 weapon_rows})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.game);
        OpenAlone(c.game, OpenKeyboardDialog);
        Click("More controls...");
        TS_Window *extra = TS_GetActiveWindow();
        EXPECT_STREQ(extra->title, "Extra keyboard controls");
        EXPECT_TRUE(std::string(extra->help_url).ends_with("setup-keyboard"));
        // Vorn's ten weapons fit without a scroll pane; the others scroll through 13 rows.
        EXPECT_EQ(ContentRows(), c.game == std::string("vorn") ? 11 : 13);
        // The golden screens are compared before LabelsWhileScrolling, whose key presses move the
        // selection and scroll the pane.
        if (c.game == std::string("vorn")) {
            TsExpectGoldenScreen(GoldenPath("keyboard-extra-vorn.txt"));
        } else if (c.game == std::string("tolvar")) {
            TsExpectGoldenScreen(GoldenPath("keyboard-extra-tolvar.txt"));
        }
        EXPECT_EQ(LabelsWhileScrolling(), c.rows);
    }
}

TEST_F(KeyboardTest, OtherKeysOfferEightPlayersOnlyToRunakAndTolvar) {
    const std::vector<std::string> common = {
        "- Menu navigation -",
        "Activate menu",
        "Move cursor up",
        "Move cursor down",
        "Move slider left",
        "Move slider right",
        "Go to previous menu",
        "Activate menu item",
        "Confirm action",
        "Cancel action",
        "- Shortcut keys -",
        "Pause game",
        "Help screen",
        "Save game",
        "Load game",
        "Sound volume",
        "Toggle detail",
        "Quick save",
        "End game",
        "Toggle messages",
        "Quick load",
        "Quit game",
        "Toggle gamma",
        "Multiplayer spy",
        "Increase screen size",
        "Decrease screen size",
        "Save a screenshot",
        "Display last message",
        "Finish recording demo",
        "- Map -",
        "Toggle map",
        "Zoom in",
        "Zoom out",
        "Maximum zoom out",
        "Follow mode",
        "Pan north",
        "Pan south",
        "Pan east",
        "Pan west",
        "Toggle grid",
        "Mark location",
        "Clear all marks",
        "- Multiplayer -",
        "Send message",
        "- to player 1",
        "- to player 2",
        "- to player 3",
        "- to player 4",
    };
    // Follows directly after "- to player 4", so the full list for runak and tolvar is the common
    // rows and then these four, 52 in all.
    const std::vector<std::string> more = {"- to player 5", "- to player 6", "- to player 7",
                                           "- to player 8"};
    for (const char *game : {"vorn", "umbrane", "runak", "tolvar"}) {
        SCOPED_TRACE(game);
        OpenAlone(game, OpenKeyboardDialog);
        Click("Other keys...");
        TS_Window *other = TS_GetActiveWindow();
        EXPECT_STREQ(other->title, "Other keys");
        EXPECT_TRUE(std::string(other->help_url).ends_with("setup-keyboard"));
        EXPECT_EQ(ContentRows(), 13);
        // Taken while the pane is still at its top, before the scrolling below.
        if (game == std::string("vorn")) {
            TsExpectGoldenScreen(GoldenPath("keyboard-other-vorn.txt"));
        }
        const bool eight = game == std::string("runak") || game == std::string("tolvar");
        EXPECT_EQ(LabelsWhileScrolling(), eight ? Concat({common, more}) : common);
    }
}

TEST_F(KeyboardTest, AlwaysRunShowsAndStoresTheGamepadSpeedButton) {
    struct Case {
        int joyb_speed;
        bool marked;
        int after_toggle;
    };
    // 20 is the lowest marked value and 19 the highest unmarked one among the cases, which pins
    // the limit between them. Switching on stores 29 and switching off stores 0, whatever was
    // there before.
    const Case cases[] = {
        {29, true, 0}, {20, true, 0}, {19, false, 29}, {2, false, 29}, {0, false, 29}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.joyb_speed);
        StartFor("vorn");
        // Set before the dialog opens, so the first check shows the mark being derived from the
        // stored value.
        joyb_speed = c.joyb_speed;
        Click("Configure Keyboard");
        EXPECT_EQ(FindOnScreen("(•) Always run").has_value(), c.marked) << ScreenText();
        Click("Always run");
        EXPECT_EQ(joyb_speed, c.after_toggle);
        Click("Always run");
        // The second click goes the other way and does not bring back the starting value: 20
        // becomes 0 and then 29, and 19 becomes 29 and then 0.
        EXPECT_EQ(joyb_speed, c.after_toggle == 0 ? 29 : 0);
    }
}

TEST_F(KeyboardTest, NativeKeyboardMappingIsMarkedWhileTheVanillaMappingIsOff) {
    OpenFor("vorn");
    // The box shows the inverse of the variable: 1 leaves it unmarked, and marking it stores 0.
    EXPECT_EQ(vanilla_keyboard_mapping, 1);
    EXPECT_TRUE(FindOnScreen("( ) Use native keyboard mapping").has_value()) << ScreenText();
    Click("Use native keyboard mapping");
    EXPECT_EQ(vanilla_keyboard_mapping, 0);
    EXPECT_TRUE(FindOnScreen("(•) Use native keyboard mapping").has_value()) << ScreenText();
}

// Whole runs of the setup: a key bound in the dialog is in the family's file after "Yes", and
// the Test action runs the game on copies holding the new key.
class KeyboardStartupTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetSetupState(); }
    void TearDown() override { ResetSetupState(); }

    // The directories must be declared before the paths below, because members are initialized in
    // order of declaration and the paths are built from them. The record is kept out of the
    // directory that serves as TEMP.
    TempDir config;
    TempDir temp;
    TempDir records;
    const std::string main_path = config.File("runak.cfg");
    const std::string extra_path = config.File("quillaven-runak.cfg");
    const std::string record_path = records.File("run");
};

TEST_F(KeyboardStartupTest, KeyBoundInTheDialogIsSavedAndTested) {
    // Both variables are set before the child starts, so that it inherits them, and the game it
    // runs in turn.
    ScopedEnv temp_env("TEMP", temp.path().c_str());
    ScopedEnv record_env(FAKE_GAME_RECORD_ENV, record_path.c_str());
    // The key input of the "Jump" row, the key, the Test action, then out through the quit
    // prompt's "Yes".
    const std::vector<SetupStep> steps = {
        "Configure Keyboard", ClickControlOf("Jump"), SDL_SCANCODE_J,     SDL_SCANCODE_T,
        SDL_SCANCODE_ESCAPE,  SDL_SCANCODE_ESCAPE,    SDL_SCANCODE_RETURN};
    ChildResult result = RunSetupInChild({"quillaven-setup", "-game", "runak", "-config", main_path,
                                          "-extraconfig", extra_path, "-nogui"},
                                         steps);
    EXPECT_EQ(result.exit_status, 0) << result.err;

    // J is scan code 36.
    const std::string saved = ReadTextFile(main_path);
    // The blanks after the name are part of the match, and the closing newline keeps a longer
    // number such as 360 from passing.
    EXPECT_NE(saved.find("key_jump                      36\n"), std::string::npos) << saved;

    FakeGameRun run;
    // Stops the test when there is no record, since the checks below would only look at an empty
    // run.
    ASSERT_TRUE(ReadFakeGameRecord(record_path, &run)) << "the test run did not start";
    // With a start position of 0, rfind can match only at the very beginning, so this checks that
    // "-testcontrols" is the first line of the response file.
    EXPECT_EQ(TextFromFile(run.response_bytes).rfind("-testcontrols\n", 0), 0u);
    ASSERT_EQ(run.configs.size(), 2u);
    // The Test key is pressed before the quit prompt is answered, so the copy has to carry the key
    // just bound in the dialog.
    EXPECT_NE(TextFromFile(run.configs[0].bytes).find("key_jump                      36\n"),
              std::string::npos);
}

} // namespace
