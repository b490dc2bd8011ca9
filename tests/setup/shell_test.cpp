// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/shell.h"

#include "config/config.h"
#include "config/controls.h"
#include "foundation/args.h"
#include "foundation/exit_hook.h"
#include "game/iwad.h"
#include "platform/platform.h"
#include "setup/compatibility.h"
#include "setup/display.h"
#include "setup/game_select.h"
#include "setup/gamepad.h"
#include "setup/icon.h"
#include "setup/keyboard.h"
#include "setup/mouse.h"
#include "setup/multiplayer.h"
#include "setup/sound.h"
#include "tests/setup/setup_fixture.h"
#include "tests/setup/startup_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/fake_game/fake_game_record.h"
#ifdef __linux__
#include "tests/support/full_disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#include "textscreen/textscreen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Tests the setup program's shell in two ways: the main menu and its windows inside the test
// process, and whole runs of the setup in a child process. The in-process tests open the menu for
// a game, queue key presses, dispatch them, redraw and then look for text on the screen or read
// the control variables. The child tests pass a command line and a list of steps, then judge the
// exit status, the printed output, the saved files and the record that a fake game leaves.
// Settings are process globals, so both kinds reset them around a test. Screen text is as fresh as
// the last draw, which is why a draw follows the dispatch wherever rows are searched.
std::vector<std::string> ScreenRows() {
    return TsScreenRows(0, 0, TS_SCREEN_W, TS_SCREEN_H);
}

// The first row that holds `text`, or -1.
int FindRow(const std::string &text) {
    // Takes a new snapshot on each call, so two calls compare correctly only if nothing is redrawn
    // between them. A text that occurs twice gives the upper row.
    std::vector<std::string> rows = ScreenRows();
    for (size_t y = 0; y < rows.size(); ++y) {
        if (rows[y].find(text) != std::string::npos) {
            return static_cast<int>(y);
        }
    }
    return -1;
}

// Joins the rows with newlines for failure messages, so that a failed row check shows the whole
// screen it was made on.
std::string ScreenDump() {
    std::string dump;
    for (const std::string &row : ScreenRows()) {
        dump += row + "\n";
    }
    return dump;
}

// The hidden sequence as scancodes, for tests that go through the event queue. It must match
// hidden_codes entry for entry, or the tests at the two levels would check different sequences.
const std::vector<SDL_Scancode> hidden_keys = {
    SDL_SCANCODE_UP,   SDL_SCANCODE_UP,    SDL_SCANCODE_DOWN,  SDL_SCANCODE_DOWN,
    SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT,  SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_B,    SDL_SCANCODE_A,     SDL_SCANCODE_RETURN};

// The same sequence as the key codes that MainMenuKeyListener receives, for tests that call the
// listener directly. Letters are lower case here.
const std::vector<int> hidden_codes = {KEY_UP,   KEY_UP,    KEY_DOWN, KEY_DOWN, KEY_LEFT, KEY_RIGHT,
                                       KEY_LEFT, KEY_RIGHT, 'b',      'a',      KEY_ENTER};

// Queues the keys without handling them; they take effect when the caller runs TS_DispatchEvents.
void PushKeys(const std::vector<SDL_Scancode> &keys) {
    for (SDL_Scancode key : keys) {
        TsPushScancode(key);
    }
}

// The control variables of the alternative layout and their values.
struct Assignment {
    // Used as the label of a failed comparison, so that the message names the setting and not just
    // two numbers.
    const char *entry;
    // Points at the live global, so a comparison reads the value of that moment and not the one
    // from when the table was built.
    int *variable;
    int value;
};

// Holds the integer settings of the layout; snd_dmxoption is a string and is compared separately.
// The values are those in memory, which for keys differ from what the configuration file holds.
const std::vector<Assignment> &AlternativeLayout() {
    static const std::vector<Assignment> assignments = {
        {"key_up", &key_up, 'w'},
        {"key_down", &key_down, 's'},
        {"key_strafeleft", &key_strafeleft, 'a'},
        {"key_straferight", &key_straferight, 'd'},
        {"key_jump", &key_jump, '/'},
        {"key_lookup", &key_lookup, KEY_PGUP},
        {"key_lookdown", &key_lookdown, KEY_PGDN},
        {"key_lookcenter", &key_lookcenter, KEY_HOME},
        {"key_flyup", &key_flyup, KEY_INS},
        {"key_flydown", &key_flydown, KEY_DEL},
        {"key_flycenter", &key_flycenter, KEY_END},
        {"key_prevweapon", &key_prevweapon, ','},
        {"key_nextweapon", &key_nextweapon, '.'},
        {"key_invleft", &key_invleft, '['},
        {"key_invright", &key_invright, ']'},
        {"key_message_refresh", &key_message_refresh, '\''},
        {"key_mission", &key_mission, 'i'},
        {"key_invPop", &key_invPop, 'o'},
        {"key_invKey", &key_invKey, 'p'},
        {"key_multi_msgplayer1", &key_multi_msgplayer[0], 'g'},
        {"key_multi_msgplayer2", &key_multi_msgplayer[1], 'h'},
        {"key_multi_msgplayer3", &key_multi_msgplayer[2], 'j'},
        {"key_multi_msgplayer4", &key_multi_msgplayer[3], 'k'},
        {"key_multi_msgplayer5", &key_multi_msgplayer[4], 'v'},
        {"key_multi_msgplayer6", &key_multi_msgplayer[5], 'b'},
        {"key_multi_msgplayer7", &key_multi_msgplayer[6], 'n'},
        {"key_multi_msgplayer8", &key_multi_msgplayer[7], 'm'},
        {"mouseb_prevweapon", &mouseb_prevweapon, 4},
        {"mouseb_nextweapon", &mouseb_nextweapon, 3},
        {"snd_musicdevice", &snd_musicdevice, 3},
        {"joyb_speed", &joyb_speed, 29},
        {"vanilla_savegame_limit", &vanilla_savegame_limit, 0},
        {"vanilla_demo_limit", &vanilla_demo_limit, 0},
        {"vanilla_keyboard_mapping", &vanilla_keyboard_mapping, 0},
        {"graphical_startup", &graphical_startup, 0},
        {"show_envorn", &show_envorn, 0},
        {"dclick_use", &dclick_use, 0},
        {"novert", &novert, 1},
        {"png_screenshots", &png_screenshots, 1},
    };
    return assignments;
}

using ShellTest = SetupDialogTest;

// Checks the menu for four games in turn. The labels differ per family, while the order of the
// buttons is the same for all of them.
TEST_F(ShellTest, MainMenuHoldsTheButtonsAndTheFamilysLaunchLabel) {
    struct Case {
        const char *game;
        const char *title;
        const char *launch;
    };
    const Case cases[] = {
        {"vorn", "Quillaven Vorn Setup ver 3.0.0-beta1", "Save parameters and launch VORN"},
        {"umbrane", "Quillaven Umbrane Setup ver 3.0.0-beta1",
         "Save parameters and launch Umbrane"},
        {"runak", "Quillaven Runak Setup ver 3.0.0-beta1", "Save parameters and launch Runak"},
        {"tolvar", "Quillaven Tolvar Setup ver 3.0.0-beta1", "Save parameters and launch TOLVAR!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.game);
        // Closes the windows and resets the state of the round before, so that a title or label
        // found on the screen belongs to this round's game.
        TsCloseAllWindows();
        ResetSetupState();
        StartFor(c.game);

        TS_Window *menu = TS_GetActiveWindow();
        ASSERT_NE(menu, nullptr);
        EXPECT_STREQ(menu->title, "Main Menu");
        ASSERT_NE(menu->help_url, nullptr);
        EXPECT_TRUE(std::string(menu->help_url).ends_with("setup")) << menu->help_url;
        // The title begins at offset 1 of the top row, after a single character. A find that fails
        // gives npos and fails the comparison too.
        EXPECT_EQ(TsScreenRow(0).find(c.title), 1u) << TsScreenRow(0);

        // The other rows are checked relative to this one, so the menu may move as a whole without
        // breaking the test. With this button in row 8, "Compatibility" is in row 13, the launch
        // button in 14, "Start a Network Game" in 16 after a gap, and the key hints in 20.
        const int display = FindRow("Configure Display");
        // Stops here if the button is missing: with -1 as the base, the relative checks that
        // follow would mean nothing.
        ASSERT_GT(display, 0) << ScreenDump();
        EXPECT_EQ(FindRow("Configure Sound"), display + 1) << ScreenDump();
        EXPECT_EQ(FindRow("Configure Keyboard"), display + 2) << ScreenDump();
        EXPECT_EQ(FindRow("Configure Mouse"), display + 3) << ScreenDump();
        EXPECT_EQ(FindRow("Configure Gamepad/Joystick"), display + 4) << ScreenDump();
        const int compatibility = FindRow("Compatibility");
        EXPECT_EQ(compatibility, display + 5) << ScreenDump();
        EXPECT_EQ(FindRow(c.launch), compatibility + 1) << ScreenDump();
        EXPECT_EQ(FindRow("Start a Network Game"), compatibility + 3) << ScreenDump();
        EXPECT_EQ(FindRow("Join a Network Game"), compatibility + 4) << ScreenDump();
        EXPECT_EQ(FindRow("Multiplayer Configuration"), compatibility + 5) << ScreenDump();
        EXPECT_EQ(FindRow("ESC=Quit"), compatibility + 7) << ScreenDump();
        EXPECT_NE(TsScreenRow(compatibility + 7).find("F2=Warp"), std::string::npos)
            << ScreenDump();
    }

    // A mission of no family's own gets the general label.
    TsCloseAllWindows();
    // Sets the mission directly, because this part needs a mission and not a game name to start
    // from.
    selected_mission = MISSION_VORN2;
    OpenMainMenu();
    // OpenMainMenu is called without StartFor here, so the test draws the desktop itself before it
    // searches the rows.
    TS_DrawDesktop();
    EXPECT_GT(FindRow("Save parameters and launch game"), 0) << ScreenDump();
}

// Sends the sequence through the event queue, so the menu's own key handling sees the keys as well
// as the listener. That shows whether the last Enter is kept from the selected button.
TEST_F(ShellTest, HiddenSequenceSwitchesToTheAlternativeLayout) {
    StartFor("vorn");
    TS_Window *menu = TS_GetActiveWindow();

    // From the last button the arrows of the sequence end on it again, so an Enter that got
    // through would open the multiplayer dialog rather than launch.
    // Down more often than there are buttons: the selection stops at the last one.
    PushKeys(std::vector<SDL_Scancode>(16, SDL_SCANCODE_DOWN));
    TS_DispatchEvents();
    TS_DrawDesktop();
    const int multiplayer_row = FindRow("Multiplayer Configuration");
    ASSERT_NE(TS_GetSelectedWidget(&menu->table), nullptr);
    // The selection is identified by its screen row, which ties the widget to the button whose
    // text was found there.
    ASSERT_EQ(TS_GetSelectedWidget(&menu->table)->y, multiplayer_row);

    // The listener passes on all keys but the completing one, so the arrows do move the selection:
    // two ups leave the last button by two, two downs bring it back.
    PushKeys(hidden_keys);
    TS_DispatchEvents();
    for (const Assignment &a : AlternativeLayout()) {
        EXPECT_EQ(*a.variable, a.value) << a.entry;
    }
    EXPECT_STREQ(snd_dmxoption, "-opl3 -reverse");

    TS_Window *message = TS_GetActiveWindow();
    // The checks after this one read the message box, so the test stops if no new window opened.
    ASSERT_NE(message, menu);
    EXPECT_EQ(message->title, nullptr);
    TS_DrawDesktop();
    const int smile_row = FindRow("    \u263a    ");
    ASSERT_GT(smile_row, 0) << ScreenDump();
    const int smile_x = static_cast<int>(TS_UTF8Length(
        TsScreenRow(smile_row).substr(0, TsScreenRow(smile_row).find("\u263a")).c_str()));
    // The cell itself holds character code 1, which the row text shows as U+263A.
    EXPECT_EQ(TsCellChar(smile_x, smile_row), 1);
    // The selection is back where it began, and the window on top was the message and not the
    // multiplayer dialog, so the final Enter did not press the button.
    EXPECT_EQ(TS_GetSelectedWidget(&menu->table)->y, multiplayer_row);

    TsPushScancode(SDL_SCANCODE_ESCAPE);
    TS_DispatchEvents();
    EXPECT_EQ(TS_GetActiveWindow(), menu);

    // The sequence starts over after it was completed.
    ResetControlDefaults();
    PushKeys(hidden_keys);
    TS_DispatchEvents();
    EXPECT_EQ(key_up, 'w');
    EXPECT_NE(TS_GetActiveWindow(), menu);
}

// Calls the listener directly with key codes, which lets the test see for each key whether the
// listener consumed it.
TEST_F(ShellTest, WrongKeyRestartsTheSequenceWithoutCountingAsItsStart) {
    struct Case {
        const char *what;
        std::vector<int> keys;
        bool completes;
    };
    // The wrong 'x' comes where the second down is due. The full sequence follows, so it completes
    // if the progress went back to zero.
    std::vector<int> after_wrong_key = {KEY_UP, KEY_UP, KEY_DOWN, 'x'};
    after_wrong_key.insert(after_wrong_key.end(), hidden_codes.begin(), hidden_codes.end());
    // The third up comes where a down is due and resets the progress without counting as a first
    // up. The full sequence that follows then starts from zero and completes.
    std::vector<int> after_extra_up = {KEY_UP, KEY_UP, KEY_UP};
    after_extra_up.insert(after_extra_up.end(), hidden_codes.begin(), hidden_codes.end());
    // The failing cases tell resetting from weaker rules. If 'x' were merely skipped, "the rest
    // after a wrong key" would complete. In "a wrong up does not start anew" the third up resets
    // to 0, the fourth counts as 1, and the down after it is wrong again, so nothing completes. If
    // the third up counted as a new start, the fourth would be the second up and the case would
    // complete.
    const Case cases[] = {
        {"the whole sequence", hidden_codes, true},
        {"the whole sequence after a wrong key", after_wrong_key, true},
        {"the whole sequence after an extra up", after_extra_up, true},
        {"the rest after a wrong key",
         {KEY_UP, KEY_UP, KEY_DOWN, 'x', KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_LEFT, KEY_RIGHT, 'b',
          'a', KEY_ENTER},
         false},
        {"a wrong up does not start anew",
         {KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_DOWN, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_LEFT,
          KEY_RIGHT, 'b', 'a', KEY_ENTER},
         false},
        {"one key short", std::vector<int>(hidden_codes.begin(), hidden_codes.end() - 1), false},
    };
    StartFor("vorn");
    TS_Window *menu = TS_GetActiveWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Restores key_up to KEY_UP, so that a layout switched by an earlier case cannot pass for
        // the result of this one.
        ResetControlDefaults();
        // The progress outlives a call of the listener, so it is cleared here; otherwise keys
        // matched in one case could count in the next.
        ResetMainMenuKeySequence();
        std::vector<bool> consumed;
        for (int key : c.keys) {
            consumed.push_back(MainMenuKeyListener(menu, key));
        }
        // Only the last key may be consumed, and only when it completes the sequence. Keys before
        // it must reach the menu, or its arrows and Enter would stop working.
        std::vector<bool> expected(c.keys.size(), false);
        expected.back() = c.completes;
        EXPECT_EQ(consumed, expected);
        EXPECT_EQ(key_up, c.completes ? 'w' : KEY_UP);
        EXPECT_EQ(TS_GetActiveWindow() != menu, c.completes);
        // Closes the message box of a completed case. The menu itself stays open, since the
        // listener is called with the same pointer in the next case.
        while (TS_GetActiveWindow() != menu) {
            TS_CloseWindow(TS_GetActiveWindow());
        }
    }
}

// The listener belongs to the main menu, so with another window on top the same keys must leave
// the settings alone. key_up and novert stand for the layout: it would set them to 'w' and 1.
TEST_F(ShellTest, SequenceInAnotherWindowDoesNothingSpecial) {
    StartFor("vorn");
    TS_Window *other = TS_NewWindow("Other");
    PushKeys(hidden_keys);
    TS_DispatchEvents();
    EXPECT_EQ(key_up, KEY_UP);
    EXPECT_EQ(novert, 0);
    EXPECT_EQ(TS_GetActiveWindow(), other);
}

TEST_F(ShellTest, EscapeOpensTheQuitPromptAndEscapeThereReturns) {
    StartFor("vorn");
    TS_Window *menu = TS_GetActiveWindow();
    TsPushScancode(SDL_SCANCODE_ESCAPE);
    TS_DispatchEvents();

    TS_Window *prompt = TS_GetActiveWindow();
    // If the prompt did not open, the checks below would look at the main menu, so the test stops.
    ASSERT_NE(prompt, menu);
    EXPECT_EQ(prompt->title, nullptr);
    // The left and right actions are removed and the centre one reads "Abort"; saving or not is
    // chosen with the two buttons inside the window.
    EXPECT_EQ(prompt->actions[TS_ACTION_LEFT], nullptr);
    EXPECT_EQ(prompt->actions[TS_ACTION_RIGHT], nullptr);
    ASSERT_NE(prompt->actions[TS_ACTION_CENTER], nullptr);
    EXPECT_STREQ(prompt->actions[TS_ACTION_CENTER]->label, "Abort");

    TS_DrawDesktop();
    const int label = FindRow("Exiting setup.");
    ASSERT_GT(label, 0) << ScreenDump();
    EXPECT_EQ(FindRow("Save settings?"), label + 1);
    EXPECT_EQ(FindRow("  Yes  "), label + 2);
    EXPECT_EQ(FindRow("  No   "), label + 3);
    // Centred in a window at least 24 wide: the label's text starts right of the frame's edge.
    const std::string row = TsScreenRow(label);
    // The offsets are bytes and the frame line takes three of them. With the frame at offset p,
    // the first cell inside is at p + 3, so the text must start at p + 6 or later, which means at
    // least three blanks before it.
    EXPECT_GT(row.find("Exiting"), row.find("\u2502") + 5) << row;

    TsPushScancode(SDL_SCANCODE_ESCAPE);
    TS_DispatchEvents();
    EXPECT_EQ(TS_GetActiveWindow(), menu);
    TS_DrawDesktop();
    // Searched after a redraw, because the old screen would still show the prompt.
    EXPECT_EQ(FindRow("Exiting setup."), -1);
}

TEST(ShellIcon, IsOpaqueInsideAndTransparentAtTheCorners) {
    const uint32_t *pixels = SetupIconPixels();
    // Pixels are stored row by row with alpha in the lowest byte, so point (20, 64) is entry 64 *
    // SETUP_ICON_W + 20.
    const auto alpha = [&](int x, int y) { return pixels[y * SETUP_ICON_W + x] & 0xff; };
    // Takes the left and the right column, and the loop body checks the top and the bottom of it,
    // which makes all four corners.
    for (int corner : {0, SETUP_ICON_W - 1}) {
        EXPECT_EQ(alpha(corner, 0), 0u);
        EXPECT_EQ(alpha(corner, SETUP_ICON_H - 1), 0u);
    }
    EXPECT_EQ(alpha(SETUP_ICON_W / 2, SETUP_ICON_H / 2), 0xffu);
    EXPECT_EQ(alpha(20, 64), 0xffu);
}

// Whole start-ups through RunSetup in a child process, typed at by the present hook; the child
// ends through the quit prompt or the launch.
class ShellStartupTest : public ::testing::Test {
  protected:
    // Resets before the test as well as after it, since tests elsewhere in the same process may
    // have changed the global settings.
    void SetUp() override { ResetSetupState(); }
    void TearDown() override { ResetSetupState(); }

    // The basic command line, with both configuration files inside the test's own directory. The
    // order matters: one test replaces the word at index 2, the game's name, and another compares
    // the passed-on words in sequence. Extra words go at the end.
    std::vector<std::string> Args(std::initializer_list<std::string> extra = {}) const {
        std::vector<std::string> words = {"quillaven-setup", "-game",        "vorn",     "-config",
                                          main_path,         "-extraconfig", extra_path, "-nogui"};
        words.insert(words.end(), extra.begin(), extra.end());
        return words;
    }

    // Shortcut for tests whose steps are all scancodes. It hides the free function of the same
    // name inside the fixture, so tests with text or callback steps have to write
    // ::RunSetupInChild.
    ChildResult RunSetupInChild(const std::vector<std::string> &words,
                                const std::vector<SDL_Scancode> &keys,
                                const std::function<void()> &prepare = {}) {
        return ::RunSetupInChild(words, std::vector<SetupStep>(keys.begin(), keys.end()), prepare);
    }

    // Must stay declared before the two paths: members are initialised in the order of
    // declaration, and both paths are made from this directory.
    TempDir config;
    const std::string main_path = config.File("default.cfg");
    const std::string extra_path = config.File("quillaven-vorn.cfg");
    // Written with a single blank, while a save pads the name to 30 columns. The bytes thus show
    // whether the file was rewritten, and the 7 shows whether the old value was read first.
    const std::string old_main = "mouse_sensitivity 7\n";
};

// Down moves from "Yes", which is selected first, to "No". The main file keeps its exact bytes and
// the extra file is not created.
TEST_F(ShellStartupTest, NoInTheQuitPromptWritesNothing) {
    config.Write("default.cfg", old_main);
    ChildResult result =
        RunSetupInChild(Args(), {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out.find("main loop ended"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(main_path), old_main);
    EXPECT_FALSE(FileExists(extra_path));
}

TEST_F(ShellStartupTest, YesInTheQuitPromptWritesBothFiles) {
    config.Write("default.cfg", old_main);
    // Return follows directly, because "Yes" is already selected when the prompt opens.
    ChildResult result = RunSetupInChild(Args(), {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // rfind with position 0 can match only at the start, so this asks whether the file begins with
    // the line. The 7 was loaded and written back in padded form.
    EXPECT_EQ(ReadTextFile(main_path).rfind("mouse_sensitivity             7\n", 0), 0u);
    EXPECT_NE(ReadTextFile(extra_path).find("opl_io_port                   0x388\n"),
              std::string::npos);
}

TEST_F(ShellStartupTest, HiddenSequenceIsSavedByYes) {
    std::vector<SDL_Scancode> keys = hidden_keys;
    // Close the message box, open the quit prompt, choose "Yes".
    keys.insert(keys.end(), {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN});
    ChildResult result = RunSetupInChild(Args(), keys);
    EXPECT_EQ(result.exit_status, 0) << result.err;

    const std::string main_file = ReadTextFile(main_path);
    const std::string extra_file = ReadTextFile(extra_path);
    // Keys are saved as keyboard scan codes and not as the characters held in memory: 'w' becomes
    // 17, 's' 31, 'a' 30 and 'd' 32. The sound device and the joystick button are written as they
    // are.
    for (const char *line :
         {"key_up                        17\n", "key_down                      31\n",
          "key_strafeleft                30\n", "key_straferight               32\n",
          "snd_musicdevice               3\n", "joyb_speed                    29\n"}) {
        EXPECT_NE(main_file.find(line), std::string::npos) << line << main_file;
    }
    // The settings that belong in the extra file, with the same rule for keys: 'g' is saved as 34,
    // while the mouse button stays 4.
    for (const char *line :
         {"snd_dmxoption                 \"-opl3 -reverse\"\n", "novert                        1\n",
          "png_screenshots               1\n", "show_envorn                   0\n",
          "vanilla_savegame_limit        0\n", "key_multi_msgplayer1          34\n",
          "mouseb_prevweapon             4\n"}) {
        EXPECT_NE(extra_file.find(line), std::string::npos) << line << extra_file;
    }
    // Vorn binds no jump key: it changed in memory but is not saved.
    EXPECT_EQ(main_file.find("key_jump"), std::string::npos);
}

TEST_F(ShellStartupTest, LaunchSavesRunsTheGameAndEndsWhateverItReturns) {
    config.Write("default.cfg", old_main);
    TempDir temp;
    // Kept apart from TEMP, because the test requires TEMP to be empty at the end and the record
    // must still be there.
    TempDir records;
    const std::string record_path = records.File("run");
    ScopedEnv temp_env("TEMP", temp.path().c_str());
    ScopedEnv record_env(FAKE_GAME_RECORD_ENV, record_path.c_str());
    // The game ends with 3, while the setup must still end with 0: the game's status is not passed
    // on.
    ScopedEnv exit_env(FAKE_GAME_EXIT_ENV, "3");

    ChildResult result =
        ::RunSetupInChild(Args({"-file", "my maps/e1.wad"}), {"Save parameters and launch"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out.find("main loop ended"), std::string::npos);

    FakeGameRun run;
    ASSERT_TRUE(ReadFakeGameRecord(record_path, &run)) << "the game did not run";
    // The program's name and one argument, which is a single leading character followed by the
    // path of the response file; substr(1) below drops that character.
    ASSERT_EQ(run.args.size(), 2u);
    // In a directory of its own inside TEMP, removed after the run.
    EXPECT_NE(RunDirectoryOf(run.args[1].substr(1), temp.path()), "") << run.args[1];
    // The response file holds the setup's own words without the program name, one to a line. The
    // word with a blank is quoted, as otherwise it would be read as two.
    EXPECT_EQ(TextFromFile(run.response_bytes), "-game\nvorn\n-config\n" + main_path +
                                                    "\n-extraconfig\n" + extra_path +
                                                    "\n-nogui\n-file\n\"my maps/e1.wad\"\n");
    EXPECT_EQ(ReadTextFile(main_path).rfind("mouse_sensitivity             7\n", 0), 0u);
    EXPECT_TRUE(FileExists(extra_path));
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(ShellStartupTest, LaunchOfAGameThatCannotStartSaysSoAndStillEndsWithZero) {
    TempDir temp;
    ScopedEnv temp_env("TEMP", temp.path().c_str());
    // No copy of the fake game stands in for the Tolvar game.
    std::vector<std::string> words = Args();
    // Index 2 is the word after "-game" in Args.
    words[2] = "tolvar";
    ChildResult result = ::RunSetupInChild(words, {"Save parameters and launch"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string game = TestProgramDirectory() + "quillaven-tolvar" + PL_EXE_SUFFIX;
    // Compares up to the colon, as the reason after it comes from the system and may differ
    // between platforms.
    EXPECT_NE(result.err.find("Failed to start the game '" + game + "': "), std::string::npos)
        << result.err;
    EXPECT_TRUE(FileExists(main_path)) << "saved before the launch";
    // The response file and its directory are removed even though no game ran.
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

// The screen as the message shows, then Escape closes the message box, Escape opens the quit
// prompt again and "No" ends the setup.
const std::vector<SetupStep> print_close_and_quit_without_saving = {
    SetupStep::PrintScreen(), SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN,
    SDL_SCANCODE_RETURN};

TEST_F(ShellStartupTest, YesThatCannotSaveSaysWhyAndReturnsToTheMainMenu) {
    // A directory where the main file should be: the save cannot replace it.
    fs::create_directory(main_path);
    // Escape opens the prompt and Return chooses "Yes", which fails to save. The shared steps then
    // print the message and leave through "No"; a second "Yes" would fail the same way.
    std::vector<SetupStep> steps = {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN};
    steps.insert(steps.end(), print_close_and_quit_without_saving.begin(),
                 print_close_and_quit_without_saving.end());
    ChildResult result = ::RunSetupInChild(Args(), steps);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // The message names the file and the reason; the prompt is gone. Closing the message leaves
    // the main menu, whose Escape opens the prompt again, and "No" ends the setup.
    EXPECT_NE(result.out.find("Could not save"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(main_path), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Not a regular file."), std::string::npos) << result.out;
    // The screen was printed while the message showed, so the missing prompt text proves that the
    // prompt had closed by then.
    EXPECT_EQ(result.out.find("Exiting setup."), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("main loop ended"), std::string::npos) << result.out;
    EXPECT_TRUE(fs::is_directory(main_path));
}

TEST_F(ShellStartupTest, LaunchThatCannotSaveSaysWhyAndStartsNoGame) {
    fs::create_directory(main_path);
    TempDir temp;
    TempDir records;
    const std::string record_path = records.File("run");
    ScopedEnv temp_env("TEMP", temp.path().c_str());
    ScopedEnv record_env(FAKE_GAME_RECORD_ENV, record_path.c_str());
    std::vector<SetupStep> steps = {"Save parameters and launch VORN"};
    steps.insert(steps.end(), print_close_and_quit_without_saving.begin(),
                 print_close_and_quit_without_saving.end());
    ChildResult result = ::RunSetupInChild(Args(), steps);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find(main_path), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Not a regular file."), std::string::npos) << result.out;
    // The fake game writes this file when it runs, so its absence shows that the failed save
    // stopped the launch.
    EXPECT_FALSE(FileExists(record_path)) << "the game was started";
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

#ifdef __linux__
// TEMP on a disk with no block left: the response file cannot be written, so no game starts and
// the setup ends as when the file cannot be made, leaving nothing in TEMP.
TEST_F(ShellStartupTest, LaunchWithTempOnAFullDiskStartsNoGameAndEndsWithMinusOne) {
    config.Write("default.cfg", old_main);
    LaunchDirs launch;
    // Only TEMP is on the full disk. The configuration directory is elsewhere, so the save before
    // the launch succeeds and the failure comes from the response file alone.
    RunWithFullFileSystem(launch.temp.path(), {}, [&] {
        ChildResult result = ::RunSetupInChild(Args(), {"Save parameters and launch"});
        // The setup ends with -1, of which the parent sees the low eight bits: 255.
        EXPECT_EQ(result.exit_status, 255) << result.err;
        EXPECT_EQ(result.err, "Error opening response file\n");
        EXPECT_EQ(NamesIn(launch.temp.path()), std::vector<std::string>{"filler"});
    });
    // Where no full disk could be made the setup never ran, so nothing was saved to look at.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    EXPECT_FALSE(FileExists(launch.record_path)) << "the game was started";
    EXPECT_EQ(ReadTextFile(main_path).rfind("mouse_sensitivity             7\n", 0), 0u)
        << "saved before the launch";
}

// The settings on a disk with no block left: "Yes" and the launch both say that nothing was
// saved, keep the old file and start no game. A failed save taken for success would start the
// game on the old files.
TEST_F(ShellStartupTest, SaveOnAFullDiskIsReportedAndStartsNoGame) {
    struct Case {
        const char *what;
        std::vector<SetupStep> steps;
    };
    const Case cases[] = {
        {"quit prompt", {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN}},
        {"launch", {"Save parameters and launch"}},
    };
    LaunchDirs launch;
    // Here the configuration directory is the full disk and TEMP is not. The old file is put there
    // beforehand, since nothing could be written later.
    RunWithFullFileSystem(config.path(), {{"default.cfg", old_main}}, [&] {
        // Both cases run on the same disk. The second can rely on the old file because the first
        // has checked that it is unchanged.
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<SetupStep> steps = c.steps;
            steps.insert(steps.end(), print_close_and_quit_without_saving.begin(),
                         print_close_and_quit_without_saving.end());
            ChildResult result = ::RunSetupInChild(Args(), steps);
            EXPECT_EQ(result.exit_status, 0) << result.err;
            EXPECT_NE(result.out.find("Could not save"), std::string::npos) << result.out;
            EXPECT_NE(result.out.find("No space left on device."), std::string::npos) << result.out;
            EXPECT_EQ(ReadFileBytes(main_path), old_main);
            // No half-written file is left beside the old one, and the extra file was not created
            // either.
            EXPECT_EQ(NamesIn(config.path()), (std::vector<std::string>{"default.cfg", "filler"}));
        }
    });
    EXPECT_FALSE(FileExists(launch.record_path)) << "a game was started";
    EXPECT_TRUE(fs::is_empty(launch.temp.path()));
}
#endif

// Every end of the setup, normal or failed, goes through the foundation's exit, so that an
// installed exit handler sees it with the status the process ends with.
TEST_F(ShellStartupTest, EveryEndGoesThroughTheExitHandler) {
    struct Case {
        const char *what;
        std::vector<SetupStep> steps;
        // Points TEMP at a directory that does not exist, so the response file cannot be made.
        bool temp_missing;
        bool screen_fails;
        // The status as the parent sees it: 255 stands for an exit with -1.
        int status;
    };
    const Case cases[] = {
        {"quit without saving",
         {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN},
         false,
         false,
         0},
        {"quit and save", {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN}, false, false, 0},
        {"launch", {"Save parameters and launch"}, false, false, 0},
        {"level warp", {SDL_SCANCODE_F2, SDL_SCANCODE_F10}, false, false, 0},
        {"response file not made", {"Save parameters and launch"}, true, false, 255},
        {"screen not opened", {}, false, true, 255},
    };
    SelectionState iwads;
    iwads.InstallIwads({"vorn.wad"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LaunchDirs launch;
        ScopedEnv temp_env("TEMP", c.temp_missing ? config.File("no-such-directory").c_str()
                                                  : launch.temp.path().c_str());
        // The preparation runs in the child before the setup, so neither the video driver nor the
        // handler is set up for the test process by this call.
        ChildResult result = ::RunSetupInChild(Args(), c.steps, [&c] {
            if (c.screen_fails) {
                setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            }
            // The handler prints what it was given and then ends the process with that same
            // status, so the output and the exit status can be compared with each other.
            I_SetExitHandler([](int status) {
                printf("exit handler: %d\n", status);
                fflush(stdout);
                exit(status);
            });
        });
        EXPECT_EQ(result.exit_status, c.status) << result.err;
        // The handler receives the full value, so it reports -1 where the parent sees 255.
        EXPECT_NE(result.out.find("exit handler: " + std::to_string(c.status == 255 ? -1 : 0)),
                  std::string::npos)
            << result.out;
    }
}

#ifdef __linux__
// Another program holds a lock on the main file (as "flock -s default.cfg sleep 20" does), which
// has a second name, so the save writes it in place and must take the lock: "Yes" waits a few
// seconds at most, then says that the file is in use and keeps the settings.
TEST_F(ShellStartupTest, YesWhileAnotherProgramLocksTheFileSaysItIsInUse) {
    config.Write("default.cfg", old_main);
    fs::create_hard_link(main_path, config.File("default.cfg.link"));
    // Close-on-exec keeps the descriptor out of any program started later. A flock lasts while any
    // copy of its descriptor is open, so an inherited copy would keep the lock after close().
    const int held = open(main_path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A shared lock is enough: it cannot coexist with the exclusive lock that a writer takes. It
    // is held until the child has ended.
    ASSERT_EQ(flock(held, LOCK_SH), 0);
    std::vector<SetupStep> steps = {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN};
    steps.insert(steps.end(), print_close_and_quit_without_saving.begin(),
                 print_close_and_quit_without_saving.end());
    ChildResult result = ::RunSetupInChild(Args(), steps);
    close(held);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("Could not save"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("The file is in use by another program."), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("Exiting setup."), std::string::npos) << result.out;
    // The save writes this file in place, so unchanged bytes show that it was not cut short before
    // the lock was obtained.
    EXPECT_EQ(ReadFileBytes(main_path), old_main);
}
#endif

// Started from a menu entry ("-userdir", in the home directory) the setup saves into the
// family's per-user directory and the game runs there, and nothing else lands in the home
// directory; started from a shell it works where it is started. Windows keeps its files beside
// the game and ignores the option.
TEST_F(ShellStartupTest, UserdirMovesTheFilesAndTheGameIntoTheFamilysOwnDirectory) {
    struct Case {
        bool userdir;
        std::string directory; // below home, where the files and the game's run are
    };
    const Case cases[] = {
#ifdef _WIN32
        {true, ""},
#else
        {true, "/.local/share/quillaven-umbrane"},
#endif
        {false, ""},
    };
    // Made before the runs: on Windows the child of each run goes through the test again.
    TempDir homes[std::size(cases)];
    LaunchDirs launch;
    // Unset, so that the per-user directory is derived from HOME, which gives the ".local/share"
    // below it.
    ScopedEnv data_env("XDG_DATA_HOME", nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.userdir ? "-userdir" : "from a shell");
        const TempDir &home = homes[i];
        ScopedEnv home_env("HOME", home.path().c_str());
        // A record file for each run, so that the record of the first run cannot pass for that of
        // the second.
        const std::string record_path = launch.records.File("run-" + std::to_string(i));
        ScopedEnv record_env(FAKE_GAME_RECORD_ENV, record_path.c_str());
        std::vector<std::string> words = {"quillaven-setup", "-game", "umbrane", "-nogui"};
        if (c.userdir) {
            words.push_back("-userdir");
        }
        ChildResult result = ::RunSetupInChild(words, {"Save parameters and launch"}, [&] {
            // Makes the home directory the starting point of the child. In the run without
            // "-userdir" the files must therefore appear right there.
            ASSERT_EQ(PL_SetWorkingDirectory(home.path().c_str()), 0);
        });
        EXPECT_EQ(result.exit_status, 0) << result.err;

        const std::string directory = home.path() + c.directory;
        for (const char *file : {"umbrane.cfg", "quillaven-umbrane.cfg"}) {
            EXPECT_TRUE(FileExists(directory + PL_DIR_SEPARATOR_STR + file)) << file;
        }
        FakeGameRun run;
        ASSERT_TRUE(ReadFakeGameRecord(record_path, &run)) << "the game did not run";
        // Compares the directories themselves and not their spelling, since the game may report
        // the same place by another path, for example through a symbolic link.
        EXPECT_TRUE(fs::equivalent(PathFromUtf8(run.working_directory), PathFromUtf8(directory)))
            << run.working_directory;
        if (!c.directory.empty()) {
            // The one name allowed in the home directory is the top of the per-user path, so no
            // configuration file was left beside it.
            EXPECT_EQ(NamesIn(home.path()), std::vector<std::string>{".local"});
        }
    }
}

#ifndef _WIN32
// A per-user directory that cannot be made ends the setup as a fatal error that says why,
// before anything is saved anywhere.
TEST_F(ShellStartupTest, UserdirThatCannotBeMadeIsAFatalError) {
    TempDir dir;
    // HOME names a regular file, so making a directory below it fails with "Not a directory".
    const std::string home = dir.Write("home", "a file, not a directory");
    ScopedEnv home_env("HOME", home.c_str());
    ScopedEnv data_env("XDG_DATA_HOME", nullptr);
    // The list of steps is empty because the setup ends before there is a screen to type at.
    ChildResult result =
        RunSetupInChild({"quillaven-setup", "-game", "umbrane", "-nogui", "-userdir"}, {});
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_EQ(result.err, "Failed to open the directory of Umbrane's files (quillaven-umbrane): "
                          "Not a directory\n\n");
}
#endif

// SDL takes the window's class from the environment while the screen opens; afterwards our
// class is gone from it, so that the game started later does not take the setup's class. A
// class the user set stays.
TEST_F(ShellStartupTest, WindowClassIsInTheEnvironmentOnlyWhileTheScreenOpens) {
    // The cast gives both entries the type const char *, which the braced list needs in order to
    // have a single element type.
    for (const char *user_class : {static_cast<const char *>(nullptr), "my-class"}) {
        SCOPED_TRACE(user_class ? user_class : "(none set)");
        ScopedEnv x11_env("SDL_VIDEO_X11_WMCLASS", user_class);
        ScopedEnv wayland_env("SDL_VIDEO_WAYLAND_WMCLASS", nullptr);
        // Static, so that the lambda below can use it without a capture. It is assigned anew for
        // each round before the child runs.
        static std::optional<std::string> expected;
        expected = user_class ? std::optional<std::string>(user_class) : std::nullopt;
        // Runs in the child as the first step, when the screen is already open, and so sees the
        // environment that a game would inherit. It pushes Escape itself, which is why the steps
        // after it begin with Down in the quit prompt.
        const SetupStep check_environment([] {
            EXPECT_EQ(PL_GetEnv("SDL_VIDEO_X11_WMCLASS"), expected);
            EXPECT_FALSE(PL_GetEnv("SDL_VIDEO_WAYLAND_WMCLASS").has_value());
            TsPushScancode(SDL_SCANCODE_ESCAPE);
        });
        ChildResult result =
            ::RunSetupInChild(Args(), {check_environment, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN});
        EXPECT_EQ(result.exit_status, 0) << result.err;
    }
}

TEST_F(ShellStartupTest, ScreenThatCannotOpenEndsWithMinusOne) {
    // The driver name is set in the child's preparation and SDL knows no such driver, so opening
    // the screen fails before any step could be used.
    ChildResult result =
        RunSetupInChild(Args(), {}, [] { setenv("SDL_VIDEODRIVER", "no-such-driver", 1); });
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_EQ(result.err, "Failed to initialize GUI\n");
    EXPECT_EQ(result.out.find("main loop ended"), std::string::npos);
}

} // namespace
