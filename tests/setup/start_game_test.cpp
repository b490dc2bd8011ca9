// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/start_game.h"

#include "config/config.h"
#include "game/iwad.h"
#include "setup/game_select.h"
#include "setup/launcher.h"
#include "setup/netgame.h"
#include "setup/shell.h"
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
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Tests the dialog that starts a network game and its shorter level warp form, from the choices on
// screen to the lines the game gets. The helpers find widgets by their visible text, send clicks
// and keys, and redraw so that the next look at the screen is current. The dialogs keep their
// choices in global variables, which the tests read, set directly and reset between cases.
// StartGameTest works on the dialogs in this process and reads the option lines back from a
// response file. StartGameStartupTest runs the whole setup in a child, where a fake game records
// what it was given.
bool Shown(const std::string &text) {
    return FindOnScreen(text).has_value();
}

// The text right of `label` on the first row that holds it, without the frame and the blanks
// around it; empty when no row holds the label.
std::string RightOf(const std::string &label) {
    std::optional<Cell> at = FindOnScreen(label);
    if (!at) {
        return "";
    }
    std::string row = TsScreenRow(at->y);
    // Cuts the row in three steps: everything through the label goes, then everything from the
    // next vertical frame line, then the blanks at both ends. Without a frame line the rest of the
    // row stays, and a row of blanks alone gives an empty string.
    row = row.substr(row.find(label) + label.size());
    row = row.substr(0, row.find("\u2502"));
    const size_t first = row.find_first_not_of(' ');
    const size_t last = row.find_last_not_of(' ');
    return first == std::string::npos ? "" : row.substr(first, last - first + 1);
}

// Clicks the first place on screen that shows `text` and handles the click.
void Click(const std::string &text) {
    // Redraws first, because a variable that a test has just set is not on screen yet. A failed
    // assertion leaves only this helper, and the test goes on.
    TS_DrawDesktop();
    std::optional<Cell> at = FindOnScreen(text);
    ASSERT_TRUE(at.has_value()) << "no \"" << text << "\" on screen\n" << ScreenText();
    TsClickCell(at->x, at->y);
    TsDispatchAll();
    TS_DrawDesktop();
}

void Press(std::initializer_list<SDL_Scancode> keys) {
    // All keys are queued before any is handled, so one call can walk through a window and confirm
    // in it.
    for (SDL_Scancode key : keys) {
        TsPushScancode(key);
    }
    TsDispatchAll();
    TS_DrawDesktop();
}

// Opens the dropdown that shows `shown` and takes the entry `steps` rows further down (up when
// negative).
void Choose(const std::string &shown, int steps) {
    Click(shown);
    // The steps count from the entry now selected, so the result depends on the list's order: -2
    // sends Up twice. With 0 only Return is sent, which takes the same entry again.
    for (int i = 0; i < std::abs(steps); ++i) {
        TsPushScancode(steps > 0 ? SDL_SCANCODE_DOWN : SDL_SCANCODE_UP);
    }
    Press({SDL_SCANCODE_RETURN});
}

// The dialog with the screen open, the family applied over an IWAD tree of the test's own.
class StartGameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running without a screen.
        ASSERT_TRUE(screen.ok());
        ResetNetGameVariables();
        ResetStartGameVariables();
    }
    void TearDown() override {
        // The windows go before the reset, so no dialog is open on the variables while they
        // change.
        TsCloseAllWindows();
        ResetNetGameVariables();
        ResetStartGameVariables();
    }

    void Apply(const std::string &family, const std::vector<const char *> &wads = {}) {
        iwads.Apply(family, wads);
    }

    TS_Window *Open(bool server_mode) {
        if (server_mode) {
            OpenStartGameDialog();
        } else {
            OpenLevelWarpDialog();
        }
        TS_DrawDesktop();
        return TS_GetActiveWindow();
    }

    // The lines the dialog's current choices give, read back from a response file.
    std::string Lines(bool server_mode) {
        // The lines come from the variables and not from the widgets, so a test may set a variable
        // and call this without a redraw.
        return ResponseLines([server_mode](ResponseFile *response_file) {
            WriteGameOptions(response_file, server_mode);
        });
    }

    TsScreenGuard screen;
    SelectionState iwads;
};

TEST_F(StartGameTest, DialogsHoldTheirRowsInOrder) {
    struct Case {
        const char *family;
        std::vector<const char *> wads;
        bool server_mode;
        const char *golden;
    };
    const Case cases[] = {
        {"vorn", {"vorn.wad", "vorn2.wad"}, true, "start-game-vorn.txt"},
        {"runak", {}, true, "start-game-runak.txt"},
        {"vorn", {"vorn.wad", "vorn2.wad"}, false, "level-warp-vorn.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        TsCloseAllWindows();
        ResetNetGameVariables();
        ResetStartGameVariables();
        // A tree for this case alone. It goes out of scope at the end of the pass, before the next
        // case applies its own family.
        SelectionState tree;
        tree.Apply(c.family, c.wads);

        TS_Window *window = Open(c.server_mode);
        ASSERT_NE(window, nullptr);
        TsExpectGoldenScreen(GoldenPath(c.golden));
        EXPECT_STREQ(window->title, c.server_mode ? "Start multiplayer game" : "Level Warp");
        const std::string url = window->help_url;
        const std::string page = c.server_mode ? "setup-multi-start" : "setup-level-warp";
        EXPECT_TRUE(url.ends_with(page)) << url;
        EXPECT_STREQ(window->actions[TS_ACTION_CENTER]->label, "Add WADs");
        EXPECT_EQ(window->actions[TS_ACTION_RIGHT]->key, KEY_F10);
    }
}

TEST_F(StartGameTest, GameTypesFollowTheFamily) {
    struct Case {
        const char *family;
        std::vector<std::string> types;
        // The variable the dropdown writes. Tolvar keeps its choice in alt_deathmatch, the other
        // families in game_type.
        int *variable;
    };
    const Case cases[] = {
        {"vorn", {"Co-operative", "Deathmatch", "Deathmatch 2.0"}, &game_type},
        {"umbrane", {"Co-operative", "Deathmatch"}, &game_type},
        {"runak", {"Co-operative", "Deathmatch"}, &game_type},
        {"tolvar", {"Normal deathmatch", "Items respawn"}, &alt_deathmatch},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family);
        TsCloseAllWindows();
        ResetStartGameVariables();
        SelectionState tree;
        tree.Apply(c.family);
        Open(true);
        // Walk the dropdown to its last entry; one more step stays there.
        for (size_t i = 1; i < c.types.size() + 1; ++i) {
            Choose(c.types[i - 1], 1);
            const size_t expected = std::min(i, c.types.size() - 1);
            EXPECT_EQ(*c.variable, static_cast<int>(expected));
            EXPECT_EQ(RightOf("Game type"), c.types[expected]) << ScreenText();
        }
        // No class row outside the third family.
        EXPECT_EQ(Shown("Character class"), std::string(c.family) == "runak");
    }
}

TEST_F(StartGameTest, LevelGridOffersTheLevelsOfTheSelectedIwad) {
    struct Case {
        const char *family;
        const char *wad; // null: the family's fallback row
        // Null means that only the level names are checked, without a comparison of the whole
        // screen.
        const char *golden;
        std::vector<const char *> present;
        std::vector<const char *> absent;
    };
    // The names lie on both sides of each grid's end. Vorn's fallback row stops at E3M9, so E4M1
    // must be missing, while with vorn.wad the grid goes on to E4M9.
    const Case cases[] = {
        {"vorn", "vorn2.wad", "select-level-vorn2.txt", {" MAP01 ", " MAP32 "}, {" MAP33 "}},
        {"vorn", "vorn.wad", "select-level-vorn.txt", {" E4M9 "}, {" E5M1 "}},
        {"vorn", nullptr, nullptr, {" E1M1 ", " E3M9 "}, {" E4M1 "}},
        {"vorn", "plim.wad", "select-level-plim.txt", {" E1M5 "}, {" E1M6 ", " E2M1 "}},
        {"umbrane", "umbrane.wad", nullptr, {" E5M9 ", " E6M3 "}, {" E6M4 "}},
        {"runak", nullptr, nullptr, {" MAP60 "}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wad ? c.wad : c.family);
        TsCloseAllWindows();
        ResetNetGameVariables();
        ResetStartGameVariables();
        SelectionState tree;
        // An empty list leaves the family without an IWAD file, which brings up its fallback row.
        tree.Apply(c.family, c.wad != nullptr ? std::vector<const char *>{c.wad}
                                              : std::vector<const char *>{});
        Open(false);
        OpenLevelSelectWindow();
        TS_DrawDesktop();
        EXPECT_STREQ(TS_GetActiveWindow()->title, "Select level");
        if (c.golden != nullptr) {
            TsExpectGoldenScreen(GoldenPath(c.golden));
        }
        for (const char *level : c.present) {
            EXPECT_TRUE(Shown(level)) << level << "\n" << ScreenText();
        }
        for (const char *level : c.absent) {
            EXPECT_FALSE(Shown(level)) << level << "\n" << ScreenText();
        }
    }
}

TEST_F(StartGameTest, LevelButtonSetsTheLevelClosesTheGridAndIsSelectedNextTime) {
    Apply("vorn", {"vorn2.wad"});
    TS_Window *dialog = Open(false);
    EXPECT_EQ(RightOf("Level warp"), "MAP01") << ScreenText();

    // The button in the dialog carries the current level as its label, so clicking that text opens
    // the grid.
    Click("MAP01");
    Click(" MAP17 ");
    EXPECT_EQ(TS_GetActiveWindow(), dialog);
    EXPECT_EQ(warp_map, 17);
    EXPECT_EQ(RightOf("Level warp"), "MAP17") << ScreenText();

    // The grid opens on the current level: one step down is the map below it.
    Click("MAP17");
    Press({SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN});
    EXPECT_EQ(warp_map, 18);
    EXPECT_EQ(TS_GetActiveWindow(), dialog);

    TsCloseAllWindows();
    // Drops map 18 from the first half, so that the episode form starts at E1M1.
    ResetNetGameVariables();
    SelectionState tree;
    tree.Apply("vorn", {"vorn.wad"});
    dialog = Open(false);
    EXPECT_EQ(RightOf("Level warp"), "E1M1") << ScreenText();
    Click("E1M1");
    Click(" E2M5 ");
    EXPECT_EQ(warp_episode, 2);
    EXPECT_EQ(warp_map, 5);
    EXPECT_EQ(RightOf("Level warp"), "E2M5") << ScreenText();
    Click("E2M5");
    // Episodes lie side by side in this grid. A step right from E2M5 changes the episode to 3 and
    // keeps map 5.
    Press({SDL_SCANCODE_RIGHT, SDL_SCANCODE_RETURN});
    EXPECT_EQ(warp_episode, 3);
    EXPECT_EQ(warp_map, 5);
}

TEST_F(StartGameTest, LevelIsResetOnlyWhenTheWayLevelsAreNamedChanges) {
    // Choices in table order: Vorn II, Vorn, Vorn Shareware, Zorq.
    Apply("vorn", {"zorq.wad", "vorn1.wad", "vorn.wad", "vorn2.wad"});
    Open(false);
    // Set behind the dialog's back, so the button's label has to be brought up to date by hand.
    warp_map = 7;
    UpdateWarpButtonLabel();

    // Three steps down from entry 0 reach Zorq at entry 3. Both name levels by map number alone,
    // so map 7 stays.
    Choose("Vorn II", 3); // Zorq numbers its maps too
    EXPECT_EQ(warp_map, 7);
    EXPECT_EQ(RightOf("Level warp"), "MAP07") << ScreenText();

    Choose("Zorq", 0); // the same entry again changes nothing
    EXPECT_EQ(warp_map, 7);

    // Up from entry 3 to entry 1, Vorn. It names levels by episode and map, where a lone 7 has no
    // meaning, so both start again at 1.
    Choose("Zorq", -2);
    EXPECT_STREQ(selected_iwad_name, "vorn.wad");
    EXPECT_EQ(warp_kind, WARP_EPISODE_AND_MAP);
    EXPECT_EQ(warp_episode, 1);
    EXPECT_EQ(warp_map, 1);
    EXPECT_EQ(RightOf("Level warp"), "E1M1") << ScreenText();

    // The label is not updated by hand this time. It still reads E1M1 until the next choice, and
    // must read E2M5 after it.
    warp_episode = 2;
    warp_map = 5;
    Choose("Vorn ", 1); // the shareware edition names levels by episode as well
    EXPECT_STREQ(selected_iwad_name, "vorn1.wad");
    EXPECT_EQ(warp_episode, 2);
    EXPECT_EQ(warp_map, 5);
    EXPECT_EQ(RightOf("Level warp"), "E2M5") << ScreenText();

    // Up from entry 2 to entry 0, back to plain map numbers: map 5 falls back to 1, though MAP05
    // would exist.
    Choose("Vorn Shareware", -2);
    EXPECT_STREQ(selected_iwad_name, "vorn2.wad");
    EXPECT_EQ(warp_map, 1);
    EXPECT_EQ(RightOf("Level warp"), "MAP01") << ScreenText();
}

TEST_F(StartGameTest, SkillNamesFollowTheFamilyTheClassAndPlim) {
    // The middle skill's name, as each of the seven tables gives it.
    std::vector<std::string> names;
    for (const char *family : {"vorn", "umbrane", "tolvar", "runak"}) {
        SCOPED_TRACE(family);
        TsCloseAllWindows();
        ResetNetGameVariables();
        SelectionState tree;
        tree.Apply(family);
        Open(true);
        // One name for each family, and two more from runak's other classes, make six. Plim, added
        // after the loop, is the seventh.
        names.push_back(RightOf("Skill"));
        if (std::string(family) == "runak") {
            // The two other classes, through the class dropdown.
            Choose("Fighter", 1);
            names.push_back(RightOf("Skill"));
            Choose("Cleric", 1);
            names.push_back(RightOf("Skill"));
            EXPECT_EQ(player_class, 2);
            // Changing the class changes only the words. Index 2, the middle skill, must survive
            // both changes.
            EXPECT_EQ(skill, 2) << "the index is kept";
        }
    }

    TsCloseAllWindows();
    ResetNetGameVariables();
    Apply("vorn", {"vorn.wad", "plim.wad"});
    Open(true);
    Choose("Vorn", 1);
    EXPECT_STREQ(selected_iwad_name, "plim.wad");
    names.push_back(RightOf("Skill"));

    // Fatal, because names[0] is used further down. The loops then compare every pair, since two
    // equal names would mean that two cases share a table.
    ASSERT_EQ(names.size(), 7u);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(names[i].empty()) << i;
        for (size_t j = i + 1; j < names.size(); ++j) {
            EXPECT_NE(names[i], names[j]) << i << " and " << j;
        }
    }
    // Back to an IWAD of the family's own: its names return.
    Choose("Plim Quest", -1);
    // Plim changes the names only while it is selected; names[0] is the one read for vorn at the
    // start.
    EXPECT_STREQ(selected_iwad_name, "vorn.wad");
    EXPECT_EQ(RightOf("Skill"), names[0]);
}

TEST_F(StartGameTest, RunakServerWritesTheExpectedLinesAfterTheExtraParameters) {
    Apply("runak", {"runak.wad"});
    // The filled slots leave gaps on purpose: the empty ones before and between them must not add
    // lines. The %s must come out as it stands, which shows that the text is not used as a format.
    extra_params[0] = strdup("-nomusic");
    extra_params[3] = strdup("-deh 100%s.deh");
    extra_wads[2] = strdup("/wads/my maps/r1.wad");
    Open(true);
    Choose("Fighter", 1);
    Choose("Co-operative", 1);
    // The extra parameters come first and the WAD files last, with quotes around the path because
    // it holds a blank. Skill index 2 is written as 3, while the class is written as its index,
    // and a game with numbered maps gets one number after -warp.
    EXPECT_EQ(Lines(true), "-nomusic\n"
                           "-deh 100%s.deh\n"
                           "-iwad runak.wad\n"
                           "-skill 3\n"
                           "-class 1\n"
                           "-warp 1\n"
                           "-server\n"
                           "-port 2342\n"
                           "-deathmatch\n"
                           "-file\n"
                           "\"/wads/my maps/r1.wad\"\n");
}

TEST_F(StartGameTest, TolvarGameTypesWriteAltdeathOrNothing) {
    Apply("tolvar");
    Open(true);
    // The normal game type writes no line of its own in this family, unlike the deathmatch of the
    // others. With no IWAD applied, the fallback name tolvar1.wad is written.
    EXPECT_EQ(Lines(true), "-iwad tolvar1.wad\n-skill 3\n-warp 1\n-server\n-port 2342\n");
    Choose("Normal deathmatch", 1);
    EXPECT_EQ(alt_deathmatch, 1);
    EXPECT_EQ(Lines(true), "-iwad tolvar1.wad\n-skill 3\n-warp 1\n-server\n-port 2342\n"
                           "-altdeath\n");
}

TEST_F(StartGameTest, EveryOptionHasItsLineAndWarpModeWritesNoServerLines) {
    Apply("vorn", {"vorn.wad"});
    Open(true);
    // Every option gets a value that differs from its default, so that each line has to appear.
    // Index 0 is the lowest skill and must give "-skill 1".
    skill = 0;
    no_monsters = 1;
    fast_monsters = 1;
    respawn_monsters = 1;
    warp_episode = 3;
    warp_map = 4;
    udp_port = 2400;
    game_type = 2;
    time_limit = 20;
    private_server = 1;
    // The lines both forms share. The warp form must write exactly these, although the port, game
    // type, time limit and private server are still set.
    const std::string common = "-iwad vorn.wad\n-skill 1\n-nomonsters\n-fast\n-respawn\n"
                               "-warp 3 4\n";
    EXPECT_EQ(Lines(true), common + "-server\n-port 2400\n-altdeath\n-timer 20\n-privateserver\n");
    // Types 1 and 2 each give a single line, -deathmatch or -altdeath, never both. Type 0,
    // co-operative, gives neither.
    game_type = 1;
    EXPECT_EQ(Lines(true),
              common + "-server\n-port 2400\n-deathmatch\n-timer 20\n-privateserver\n");
    EXPECT_EQ(Lines(false), common);
}

TEST_F(StartGameTest, ChoicesSurviveClosingAndReopening) {
    Apply("vorn", {"vorn.wad", "vorn2.wad"});
    Open(true);
    Choose("Vorn II", 1);
    Click("Fast monsters");
    // The box says the opposite of its variable: it starts out checked, and the click that clears
    // it sets no_monsters to 1.
    Click("Monsters enabled");
    Choose("Co-operative", 2);
    // The IWAD was changed to Vorn above, so the level is E1M1 by now. Choosing the level before
    // the IWAD would lose it, as the change of naming resets it.
    Click("E1M1");
    Click(" E3M2 ");
    EXPECT_EQ(fast_monsters, 1);
    EXPECT_EQ(no_monsters, 1);
    const std::string before = ScreenText();

    Press({SDL_SCANCODE_ESCAPE});
    EXPECT_FALSE(Shown("Start multiplayer game"));
    Open(true);
    // The whole screen is compared, so a choice without a check of its own is covered too.
    EXPECT_EQ(ScreenText(), before);
    // The two blanks tell this row from "Game type", which begins with the same word.
    EXPECT_EQ(RightOf("Game  "), "Vorn") << ScreenText();
    EXPECT_EQ(RightOf("Level warp"), "E3M2") << ScreenText();
    EXPECT_EQ(RightOf("Game type"), "Deathmatch 2.0") << ScreenText();

    // The warp form shows the same choices.
    Press({SDL_SCANCODE_ESCAPE});
    Open(false);
    EXPECT_EQ(RightOf("Level warp"), "E3M2") << ScreenText();
}

// Whole runs of the setup in a child: the dialog is opened from the main menu, F10 starts the
// game, and the fake game records what it was given.
class StartGameStartupTest : public ::testing::Test {
  protected:
    ChildResult RunFor(const std::string &game, const std::vector<SetupStep> &steps,
                       const std::function<void()> &prepare = {}) {
        // Kept for PassedThrough, which builds the expected arguments from it. RunFor therefore
        // has to come first in a test.
        game_ = game;
        return RunSetupInChild({"quillaven-setup", "-game", game, "-config", main_path,
                                "-extraconfig", extra_path, "-nogui"},
                               steps, prepare);
    }

    FakeGameRun Recorded() const {
        FakeGameRun run;
        // Not fatal, since a function that returns a value cannot use ASSERT. When the record is
        // missing, the caller gets an empty run.
        EXPECT_TRUE(ReadFakeGameRecord(record_path, &run)) << "the game did not run";
        return run;
    }

    std::string PassedThrough() const {
        // The setup hands its own arguments on to the game, one to a line after the options it
        // wrote, without the program name.
        return "-game\n" + game_ + "\n-config\n" + main_path + "\n-extraconfig\n" + extra_path +
               "\n-nogui\n";
    }

    SelectionState iwads;
    TempDir config;
    TempDir temp;
    TempDir records;
    std::string game_;
    // Members are initialised in the order they are declared, so the directories have to stay
    // above the paths and environment entries made from them. Destruction runs the other way: the
    // environment is restored before the directories go.
    const std::string main_path = config.File("main.cfg");
    const std::string extra_path = config.File("extra.cfg");
    const std::string record_path = records.File("run");
    ScopedEnv temp_env{"TEMP", temp.path().c_str()};
    ScopedEnv record_env{FAKE_GAME_RECORD_ENV, record_path.c_str()};
    ScopedEnv exit_env{FAKE_GAME_EXIT_ENV, "4"};
};

TEST_F(StartGameStartupTest, StartANetworkGameRunsTheServerWithTheChosenOptions) {
    iwads.InstallIwads({"runak.wad"});
    // Whatever the process held before, the start-up gives the options their defaults.
    ChildResult result =
        RunFor("runak", {"Start a Network Game", "Fast monsters", SDL_SCANCODE_F10}, [] {
            // These values must not reach the game. If they did, the file would have "-skill 1",
            // "-respawn" and "-port 4000" where the defaults give 3, no line and 2342.
            skill = 0;
            warp_kind = WARP_EPISODE_AND_MAP;
            warp_map = 7;
            udp_port = 4000;
            respawn_monsters = 1;
        });
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out.find("main loop ended"), std::string::npos);
    FakeGameRun run = Recorded();
    // Fatal, because the second argument is read next. Its first character marks a response file
    // and is not part of the path, so it is cut off before the directory is looked up.
    ASSERT_EQ(run.args.size(), 2u);
    // In a directory of its own inside TEMP, removed after the run.
    EXPECT_NE(RunDirectoryOf(run.args[1].substr(1), temp.path()), "") << run.args[1];
    EXPECT_EQ(TextFromFile(run.response_bytes),
              "-iwad runak.wad\n-skill 3\n-class 0\n-fast\n-warp 1\n-server\n-port 2342\n" +
                  PassedThrough());
    EXPECT_TRUE(FileExists(main_path)) << "saved before the launch";
    EXPECT_TRUE(FileExists(extra_path));
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(StartGameStartupTest, WarpOnF2RunsTheGameAtTheChosenLevel) {
    iwads.InstallIwads({"vorn.wad"});
    // The level button shows E1M1 at the start, and clicking it opens the grid. E4M2 becomes two
    // numbers after -warp, and no server lines follow.
    ChildResult result = RunFor("vorn", {SDL_SCANCODE_F2, "E1M1", " E4M2 ", SDL_SCANCODE_F10});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    FakeGameRun run = Recorded();
    EXPECT_EQ(TextFromFile(run.response_bytes),
              "-iwad vorn.wad\n-skill 3\n-warp 4 2\n" + PassedThrough());
}

TEST_F(StartGameStartupTest, SettingsThatCannotBeSavedStartNoGameAndLeaveTheDialogOpen) {
    // A directory in the place of the configuration file makes writing that file fail.
    fs::create_directory(main_path);
    iwads.InstallIwads({"runak.wad"});
    // Start, look, then close the message and the dialog and leave through "No".
    ChildResult result =
        RunFor("runak", {"Start a Network Game", SDL_SCANCODE_F10, SetupStep::PrintScreen(),
                         SDL_SCANCODE_ESCAPE, SetupStep::PrintScreen(), SDL_SCANCODE_ESCAPE,
                         SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_FALSE(FileExists(record_path)) << "the game was started";
    // The failed save must come before anything is made for the run, or at least leave nothing of
    // it in TEMP.
    EXPECT_TRUE(fs::is_empty(temp.path()));
    const size_t message = result.out.find("Could not save");
    ASSERT_NE(message, std::string::npos) << result.out;
    // Once the message is closed the dialog is the active window again, with its choices.
    const size_t after = result.out.find("Start multiplayer game", message);
    ASSERT_NE(after, std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Could not save", after), std::string::npos) << result.out;
}

} // namespace
