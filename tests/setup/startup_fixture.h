// SPDX-License-Identifier: GPL-2.0-or-later
// Start-ups of the setup for the dialog tests: the program state back to its start, and a
// fixture that starts a family in this process and opens its dialogs from the main menu.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/config.h"
#include "config/controls.h"
#include "setup/compatibility.h"
#include "setup/display.h"
#include "setup/game_select.h"
#include "setup/gamepad.h"
#include "setup/join_game.h"
#include "setup/keyboard.h"
#include "setup/mouse.h"
#include "setup/multiplayer.h"
#include "setup/netgame.h"
#include "setup/shell.h"
#include "setup/sound.h"
#include "setup/start_game.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#include "textscreen/textscreen.h"

// Every piece of program state a start-up binds, loads or changes, back to its start.
inline void ResetSetupState() {
    M_ResetConfigBindings();
    ResetControlDefaults();
    ResetGameSelection();
    ResetDisplayVariables();
    ResetCompatibilityVariables();
    ResetKeyboardVariables();
    ResetMouseVariables();
    ResetSoundVariables();
    ResetGamepadVariables();
    ResetMultiplayerVariables();
    ResetNetGameVariables();
    ResetStartGameVariables();
    ResetJoinGameVariables();
    ResetMainMenuKeySequence();
}

// A start-up in this process with the screen open, for the tests of the dialogs that the main
// menu opens; the configuration files live in a directory of the test's own.
class SetupDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSetupState();
        ASSERT_TRUE(screen.ok());
    }
    void TearDown() override {
        TsCloseAllWindows();
        ResetSetupState();
    }

    // Runs the game selection for `game`, which continues with StartSetupForGame and opens the
    // main menu.
    void StartFor(const char *game) {
        TsCloseAllWindows();
        ResetSetupState();
        args.Set({"quillaven-setup", "-game", game, "-config", config.File("main.cfg"),
                  "-extraconfig", config.File("extra.cfg"), "-nogui"});
        SelectGame(StartSetupForGame);
        TS_DrawDesktop();
    }

    // Starts `game` and clicks the main menu's `button`; returns the window that opened, which
    // should be titled `title`.
    TS_Window *OpenFromMainMenu(const char *game, const char *button, const char *title) {
        StartFor(game);
        Click(button);
        TS_Window *window = TS_GetActiveWindow();
        EXPECT_STREQ(window->title, title);
        return window;
    }

    // Starts `game`, closes the main menu and runs `open`: the dialog on the bare desktop, as the
    // golden screens show it, so that they do not follow changes of the main menu.
    TS_Window *OpenAlone(const char *game, void (*open)()) {
        StartFor(game);
        TS_CloseWindow(TS_GetActiveWindow());
        open();
        TS_DrawDesktop();
        return TS_GetActiveWindow();
    }

    // Handles what is queued and draws, as one pass of the main loop would.
    static void Settle() {
        TsDispatchAll();
        TS_DrawDesktop();
    }

    static void Press(SDL_Scancode scancode) {
        TsPushScancode(scancode);
        Settle();
    }

    // Clicks the first cell where `text` starts; fails the test when it is not on screen.
    static void Click(const std::string &text, Uint8 button = SDL_BUTTON_LEFT) {
        ClickAt(text, false, 0, button);
    }

    // Clicks the control of the row labelled `label`, `dx` cells into it.
    static void ClickRightOf(const std::string &label, int dx = 0, Uint8 button = SDL_BUTTON_LEFT) {
        ClickAt(label, true, dx, button);
    }

    static void ClickAt(const std::string &text, bool right_of, int dx, Uint8 button) {
        std::optional<Cell> cell = CellOf(text, right_of, dx);
        ASSERT_TRUE(cell.has_value()) << "not on screen: " << text << "\n" << ScreenText();
        TsClickCell(cell->x, cell->y, button);
        Settle();
    }

    TsScreenGuard screen;
    ArgList args;
    TempDir config;
};
