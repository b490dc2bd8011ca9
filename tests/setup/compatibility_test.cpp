// SPDX-License-Identifier: GPL-2.0-or-later
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "config/config.h"
#include "setup/compatibility.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/ts_harness.h"
#include "textscreen/textscreen.h"

namespace {

// Tests the window that edits two global limits and the binding of those limits to config entries.
// Tests set the globals, open the window, draw it, and send keys through PressKey; ScreenHas then
// looks for the expected text in the drawn rows. Input changes the variables at once, but the
// screen is read only after another TS_DrawDesktop. The fixture resets the globals around each
// test, so one test's values do not reach the next.
void PressKey(SDL_Scancode scancode) {
    TsPushScancode(scancode);
    // With a null argument SDL_PollEvent only reports that an event is waiting and leaves it
    // queued, so the dispatch has to take it out for the loop to end.
    while (SDL_PollEvent(nullptr)) {
        TS_DispatchEvents();
    }
}

// Rows are searched one at a time, so text that runs over two rows is not found.
bool ScreenHas(const std::string &text) {
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        if (TsScreenRow(y).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class CompatibilityTest : public TsScreenTest {
  protected:
    void SetUp() override {
        TsScreenTest::SetUp();
        ResetCompatibilityVariables();
    }

    void TearDown() override {
        TsCloseAllWindows();
        ResetCompatibilityVariables();
        // Drops the bindings that the binding test makes, so they do not outlast it.
        M_ResetConfigBindings();
        TsScreenTest::TearDown();
    }
};

TEST_F(CompatibilityTest, WindowShowsBothLimitsWithItsHelpPage) {
    OpenCompatibilityDialog();
    TS_Window *window = TS_GetActiveWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->title, "Compatibility");
    ASSERT_NE(window->help_url, nullptr);
    const std::string url = window->help_url;
    // Compares only the last 12 characters, leaving the front of the address free to change.
    EXPECT_EQ(url.substr(url.size() - std::string("setup-compat").size()), "setup-compat") << url;
    EXPECT_NE(window->actions[TS_ACTION_LEFT], nullptr);
    EXPECT_NE(window->actions[TS_ACTION_RIGHT], nullptr);

    TS_DrawDesktop();
    EXPECT_TRUE(ScreenHas("(•) Vanilla savegame limit")) << ScreenText();
    EXPECT_TRUE(ScreenHas("(•) Vanilla demo limit")) << ScreenText();
}

TEST_F(CompatibilityTest, SpaceTogglesTheSelectedLimitOnly) {
    struct Case {
        int savegame;
        int demo;
        int savegame_after;
        const char *savegame_shown_after;
    };
    // A value other than 0 or 1 from a file shows the mark and one toggle clears it.
    const Case cases[] = {
        {1, 1, 0, "( ) Vanilla savegame limit"},
        {2, 1, 0, "( ) Vanilla savegame limit"},
        {0, 0, 1, "(•) Vanilla savegame limit"},
    };
    for (const Case &c : cases) {
        vanilla_savegame_limit = c.savegame;
        vanilla_demo_limit = c.demo;
        OpenCompatibilityDialog();
        TS_DrawDesktop();
        EXPECT_TRUE(ScreenHas(c.savegame != 0 ? "(•) Vanilla savegame limit"
                                              : "( ) Vanilla savegame limit"))
            << c.savegame << "\n"
            << ScreenText();
        PressKey(SDL_SCANCODE_SPACE);
        EXPECT_EQ(vanilla_savegame_limit, c.savegame_after) << "from " << c.savegame;
        EXPECT_EQ(vanilla_demo_limit, c.demo) << "from " << c.savegame;
        TS_DrawDesktop();
        EXPECT_TRUE(ScreenHas(c.savegame_shown_after)) << c.savegame << "\n" << ScreenText();
        TsCloseAllWindows();
    }

    // The main loop draws before it reads keys; drawing puts the selection on the first box.
    vanilla_savegame_limit = 1;
    vanilla_demo_limit = 1;
    OpenCompatibilityDialog();
    TS_DrawDesktop();
    // Down moves from the savegame box to the demo box, so Space turns the demo limit from 1 to 0
    // and the savegame limit stays 1.
    PressKey(SDL_SCANCODE_DOWN);
    PressKey(SDL_SCANCODE_SPACE);
    EXPECT_EQ(vanilla_savegame_limit, 1);
    EXPECT_EQ(vanilla_demo_limit, 0);
}

TEST_F(CompatibilityTest, BindingTiesBothEntriesToTheLimits) {
    M_ResetConfigBindings();
    BindCompatibilityVariables();
    ASSERT_TRUE(M_SetConfigValue("vanilla_savegame_limit", "0"));
    // The 2 is kept as it is, not reduced to 1; the reset below then has to change both values, 0
    // and 2, back to 1.
    ASSERT_TRUE(M_SetConfigValue("vanilla_demo_limit", "2"));
    EXPECT_EQ(vanilla_savegame_limit, 0);
    EXPECT_EQ(vanilla_demo_limit, 2);
    ResetCompatibilityVariables();
    EXPECT_EQ(vanilla_savegame_limit, 1);
    EXPECT_EQ(vanilla_demo_limit, 1);
}

} // namespace
