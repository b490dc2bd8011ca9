// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/mouse.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/controls.h"
#include "tests/setup/setup_fixture.h"
#include "tests/setup/startup_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#include "textscreen/textscreen.h"

namespace {

// Drives the mouse configuration window with simulated clicks and keys, and checks both the
// variables behind it and the text on the screen. The fixture opens the window through the main
// menu for a given game, feeds it keys and reads spin controls back from the drawn row, while the
// golden comparisons use a window opened alone. The last test does without the fixture: it goes
// through a whole setup run in a child process, from binding a button to the saved file.
class MouseTest : public SetupDialogTest {
  protected:
    TS_Window *OpenFor(const char *game) {
        return OpenFromMainMenu(game, "Configure Mouse", "Mouse configuration");
    }

    // The keys are queued as one batch and settled once at the end, so a check between two keys
    // needs a separate call.
    static void Type(const std::vector<SDL_Scancode> &keys) {
        for (SDL_Scancode key : keys) {
            TsPushScancode(key);
        }
        Settle();
    }

    // The number a spin control labelled `label` shows.
    static std::string SpinShows(const std::string &label) {
        std::optional<Cell> at = FindOnScreen(label);
        if (!at) {
            return "(not on screen)";
        }
        const std::string row = TsScreenRow(at->y);
        const size_t left = row.find("\u2190");
        const size_t right = row.find("\u2192");
        // A label that is on the screen without both arrows in its row gets a text no number can
        // equal, so a comparison fails with a readable reason.
        if (left == std::string::npos || right == std::string::npos) {
            return "(no spin control)";
        }
        // Each arrow takes three bytes in UTF-8, hence both 3s: with the left arrow at byte 20 and
        // the right one at byte 28, the five bytes from 23 on are taken. The padding is trimmed
        // next; a field of nothing but spaces gives "".
        std::string number = row.substr(left + 3, right - left - 3);
        number.erase(0, number.find_first_not_of(' '));
        return number.substr(0, number.find_last_not_of(' ') + 1);
    }
};

TEST_F(MouseTest, MainWindowIsTheSameForEveryFamily) {
    for (const char *game : {"vorn", "umbrane", "runak", "tolvar"}) {
        SCOPED_TRACE(game);
        TS_Window *window = OpenFor(game);
        // Fatal checks guard the pointers here and below, since a std::string made from null is
        // undefined and the action is dereferenced right after.
        ASSERT_NE(window->help_url, nullptr);
        EXPECT_TRUE(std::string(window->help_url).ends_with("setup-mouse"));
        ASSERT_NE(window->actions[TS_ACTION_CENTER], nullptr);
        EXPECT_STREQ(window->actions[TS_ACTION_CENTER]->label, "Test");
        EXPECT_EQ(window->actions[TS_ACTION_CENTER]->key, 't');
        EXPECT_TRUE(FindOnScreen("Fire/Attack").has_value());
        EXPECT_FALSE(FindOnScreen("Jump").has_value());
    }
    OpenAlone("vorn", OpenMouseDialog);
    TsExpectGoldenScreen(GoldenPath("mouse-vorn.txt"));
}

TEST_F(MouseTest, AdditionalButtonsHaveAJumpOnlyForRunakAndTolvar) {
    struct Case {
        const char *game;
        bool jump;
    };
    for (const Case c :
         {Case{"vorn", false}, Case{"umbrane", false}, Case{"runak", true}, Case{"tolvar", true}}) {
        SCOPED_TRACE(c.game);
        OpenFor(c.game);
        Click("More controls...");
        TS_Window *extra = TS_GetActiveWindow();
        EXPECT_STREQ(extra->title, "Additional mouse buttons");
        EXPECT_TRUE(std::string(extra->help_url).ends_with("setup-mouse"));
        // The divider under the title, then one row per binding.
        EXPECT_EQ(TS_WIDGET(extra)->height - 1, c.jump ? 7 : 6);
        EXPECT_EQ(FindOnScreen("Jump").has_value(), c.jump) << ScreenText();
    }
    OpenAlone("vorn", OpenMouseDialog);
    Click("More controls...");
    TsExpectGoldenScreen(GoldenPath("mouse-extra-vorn.txt"));
    OpenAlone("runak", OpenMouseDialog);
    Click("More controls...");
    TsExpectGoldenScreen(GoldenPath("mouse-extra-runak.txt"));
}

// The control is the inverse of its variable: marked means novert is 0.
TEST_F(MouseTest, VerticalMovementIsMarkedWhileNovertIsZero) {
    OpenFor("vorn");
    EXPECT_EQ(novert, 0);
    EXPECT_TRUE(FindOnScreen("(•) Allow vertical mouse movement").has_value()) << ScreenText();
    // The click already toggles, so novert goes 0, 1, 0 over the click and the first Space, and
    // ends at 1 after the second Space.
    Click("Allow vertical mouse movement");
    Press(SDL_SCANCODE_SPACE);
    EXPECT_EQ(novert, 0) << "the click and the Space each toggle";
    Press(SDL_SCANCODE_SPACE);
    EXPECT_EQ(novert, 1);
    EXPECT_TRUE(FindOnScreen("( ) Allow vertical mouse movement").has_value()) << ScreenText();
}

TEST_F(MouseTest, SpinControlsKeepToTheirLimits) {
    OpenFor("vorn");
    // Speed: typed values are clamped to 1 .. 256.
    ClickRightOf("Speed", 3);
    // Return starts the editing and the second Return commits it, so the limit is applied to the
    // finished 300, not to its digits one by one.
    Type(
        {SDL_SCANCODE_RETURN, SDL_SCANCODE_3, SDL_SCANCODE_0, SDL_SCANCODE_0, SDL_SCANCODE_RETURN});
    EXPECT_EQ(mouse_sensitivity, 256);
    EXPECT_EQ(SpinShows("Speed"), "256");
    Type({SDL_SCANCODE_RETURN, SDL_SCANCODE_0, SDL_SCANCODE_RETURN});
    EXPECT_EQ(mouse_sensitivity, 1);

    // Acceleration steps by 0.1 between 1.0 and 5.0.
    ClickRightOf("Acceleration", 3);
    // The first step shows that the value started at 2.0. From 2.1, 29 steps reach 5.0, so the
    // other 16 of the 45 presses push against the limit; on the way back 40 steps reach 1.0 and 5
    // are left over.
    Press(SDL_SCANCODE_RIGHT);
    EXPECT_FLOAT_EQ(mouse_acceleration, 2.1f);
    EXPECT_EQ(SpinShows("Acceleration"), "2.1");
    Type(std::vector<SDL_Scancode>(45, SDL_SCANCODE_RIGHT));
    EXPECT_FLOAT_EQ(mouse_acceleration, 5.0f);
    EXPECT_EQ(SpinShows("Acceleration"), "5.0");
    Type(std::vector<SDL_Scancode>(45, SDL_SCANCODE_LEFT));
    EXPECT_FLOAT_EQ(mouse_acceleration, 1.0f);

    // The threshold keeps to 0 .. 32.
    ClickRightOf("Acceleration threshold", 3);
    Type(std::vector<SDL_Scancode>(30, SDL_SCANCODE_RIGHT));
    EXPECT_EQ(mouse_threshold, 32);
}

// A whole run: a button bound in the mouse window is in the family's file after "Yes".
TEST(MouseStartupTest, ButtonBoundInTheDialogIsSaved) {
    ResetSetupState();
    TempDir config;
    const std::string main_path = config.File("default.cfg");
    // Fire/Attack takes the right button; Strafe on, which had it, loses it.
    const std::vector<SetupStep> steps = {"Configure Mouse",
                                          ClickControlOf("Fire/Attack"),
                                          ClickWith(SDL_BUTTON_RIGHT, "Quillaven"),
                                          SDL_SCANCODE_ESCAPE,
                                          SDL_SCANCODE_ESCAPE,
                                          SDL_SCANCODE_RETURN};
    ChildResult result =
        RunSetupInChild({"quillaven-setup", "-game", "vorn", "-config", main_path, "-extraconfig",
                         config.File("quillaven-vorn.cfg"), "-nogui"},
                        steps);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string saved = ReadTextFile(main_path);
    // The file does not use SDL's numbers: SDL_BUTTON_RIGHT is 3, but the right button is saved as
    // 1. The -1 is what remains of a binding that was taken away. The spaces are part of the
    // expected text, which pads the names to a common column.
    EXPECT_NE(saved.find("mouseb_fire                   1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("mouseb_strafe                 -1\n"), std::string::npos) << saved;
    ResetSetupState();
}

} // namespace
