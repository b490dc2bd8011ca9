// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/controls/mouse_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "config/controls.h"
#include "tests/setup/controls/binding_fixture.h"
#include "tests/setup/setup_fixture.h"
#include "tests/textscreen/control_fixture.h"
#include "textscreen/textscreen.h"

namespace {

// Drives the mouse-button binding control with simulated clicks, wheel turns and keys, and checks
// both the bound variable and the text on screen. Tests open rows with OpenRows, start a binding
// with AskOn, send an input and call Dispatch, which handles the events and redraws before
// anything is checked. A variable holds a button number from 0, or -1 for none. This table lists
// the bindings that compete for a button, so a new one belongs here too.
int *const all_bindings[] = {
    &mouseb_fire,     &mouseb_strafe, &mouseb_forward, &mouseb_strafeleft, &mouseb_straferight,
    &mouseb_backward, &mouseb_use,    &mouseb_jump,    &mouseb_prevweapon, &mouseb_nextweapon,
};

class MouseInputTest : public BindingControlTest {
  protected:
    void OpenRows(std::initializer_list<std::pair<const char *, int *>> rows) {
        // The label column is 24 cells wide, so a control starts 24 cells right of its label;
        // AskOn and Shown rely on that offset.
        OpenBindingRows("Buttons", 24, 5, AddMouseButtonRow, rows);
    }

    // The redraw is needed because the helpers below look for text on the screen, which would
    // otherwise still show the old state.
    void Dispatch() {
        TsDispatchAll();
        TS_DrawDesktop();
    }

    bool PromptOpen() {
        return TS_GetActiveWindow() != window &&
               FindOnScreen("Press the new mouse button...").has_value();
    }

    // Starts a binding on the row's control with Enter (it is selected first).
    void AskOn(const std::string &label) {
        // A failed assertion leaves only this helper, not the test that called it.
        std::optional<Cell> at = FindOnScreen(label);
        ASSERT_TRUE(at.has_value()) << ScreenText();
        // Clicks inside the control and not on its label, which both selects it and opens the
        // prompt.
        TsClickCell(at->x + 24, at->y);
        Dispatch();
        ASSERT_TRUE(PromptOpen()) << ScreenText();
    }

    std::string Shown(const std::string &label) {
        std::optional<Cell> at = FindOnScreen(label);
        if (!at) {
            return "(not on screen)";
        }
        // Reads 9 cells, one more than the control's width, because "BUTTON #4" is 9 characters
        // long. Trailing blanks are cut, and an entirely blank field gives an empty string.
        std::string text = TsScreenRow(at->y, at->x + 24, 9);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

TEST_F(MouseInputTest, ShowsTheButtonByItsNumber) {
    struct Case {
        int button;
        const char *shown;
    };
    const Case cases[] = {
        {-1, "(none)  ##"}, {-7, "(none)  ##"}, {0, "LEFT    ##"}, {1, "RIGHT   ##"},
        {2, "MID     ##"},  {3, "BUTTON #4#"},  {4, "BUTTON #5#"}, {13, "BUTTON #14"},
    };
    for (const Case &c : cases) {
        int var = c.button;
        Loose input(NewMouseButtonInput(&var));
        // The '#' background shows which cells were painted: "LEFT" is padded to 8 cells and
        // leaves two marks, while "BUTTON #5" runs one cell over and leaves one.
        TsFillScreen('#', 0x07);
        DrawAt(input.widget, 3, 2);
        EXPECT_EQ(input.widget->width, 8);
        EXPECT_EQ(TsScreenRow(2, 3, 10), c.shown) << c.button;
    }
    // The largest button a file can hold is shown whole, past the control's width.
    int var = INT_MAX;
    Loose input(NewMouseButtonInput(&var));
    TsFillScreen('#', 0x07);
    DrawAt(input.widget, 3, 2);
    // The shown number is one above the stored one, so INT_MAX needs a type wider than int. The
    // text takes 18 cells, and the 19th must still be background.
    EXPECT_EQ(TsScreenRow(2, 3, 19), "BUTTON #2147483648#");
}

TEST_F(MouseInputTest, ThePromptTakesEveryMouseCodeWhereverThePointerIs) {
    struct Case {
        const char *what;
        void (*act)();
        int stored;
        const char *shown;
    };
    // The wheel shares numbers with the extra buttons: up is stored as 3, like button 4, and down
    // as 4.
    const Case cases[] = {
        {"right click far away", [] { TsClickCell(0, 24, SDL_BUTTON_RIGHT); }, 1, "RIGHT"},
        {"middle click", [] { TsClickCell(40, 12, SDL_BUTTON_MIDDLE); }, 2, "MID"},
        {"left click", [] { TsClickCell(79, 0, SDL_BUTTON_LEFT); }, 0, "LEFT"},
        {"button 4", [] { TsClickCell(5, 5, SDL_BUTTON_X1); }, 3, "BUTTON #4"},
        {"wheel down", [] { TsPushMouseWheel(0, -1); }, 4, "BUTTON #5"},
        {"wheel up", [] { TsPushMouseWheel(0, 1); }, 3, "BUTTON #4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mouseb_use = -1;
        OpenRows({{"Use", &mouseb_use}});
        AskOn("Use");
        c.act();
        Dispatch();
        EXPECT_EQ(TS_GetActiveWindow(), window);
        EXPECT_EQ(mouseb_use, c.stored);
        EXPECT_EQ(Shown("Use"), c.shown);
        // Each round opens a window of its own, so the old one must not stay on the desktop where
        // its label could be found first.
        TsCloseAllWindows();
    }
}

TEST_F(MouseInputTest, EnterAsksAndEscapeCancels) {
    mouseb_use = 2;
    OpenRows({{"Use", &mouseb_use}});
    TsPushScancode(SDL_SCANCODE_RETURN);
    Dispatch();
    ASSERT_TRUE(PromptOpen()) << ScreenText();
    EXPECT_EQ(TS_GetActiveWindow()->title, nullptr);
    // Keys do not bind; Enter does nothing in the prompt.
    TsPushScancode(SDL_SCANCODE_RETURN);
    Dispatch();
    EXPECT_TRUE(PromptOpen());
    TsPushScancode(SDL_SCANCODE_ESCAPE);
    Dispatch();
    EXPECT_EQ(TS_GetActiveWindow(), window);
    EXPECT_EQ(mouseb_use, 2);
}

TEST_F(MouseInputTest, BindingTakesTheButtonFromEveryOtherMouseBinding) {
    for (size_t i = 0; i < std::size(all_bindings); ++i) {
        int *other = all_bindings[i];
        if (other == &mouseb_use) {
            continue;
        }
        // Clears every binding so that just two are set: the one under test to button 0 and the
        // bystander to button 1.
        for (int *binding : all_bindings) {
            *binding = -1;
        }
        // A binding of another button stays.
        int *bystander = other == &mouseb_jump ? &mouseb_fire : &mouseb_jump;
        *bystander = 1;
        *other = 0;
        OpenRows({{"Use", &mouseb_use}});
        AskOn("Use");
        TsClickCell(10, 10, SDL_BUTTON_LEFT);
        Dispatch();
        EXPECT_EQ(mouseb_use, 0);
        EXPECT_EQ(*other, -1) << "binding " << i;
        // The bystander is mouseb_jump, or mouseb_fire when jump itself is under test, so it is
        // never the binding that should be cleared.
        EXPECT_EQ(*bystander, 1) << "binding " << i;
        TsCloseAllWindows();
    }
}

TEST_F(MouseInputTest, FireShowsNoneOnceUseTakesItsButtonUnlessShiftIsHeld) {
    mouseb_fire = 0;
    OpenRows({{"Fire/Attack", &mouseb_fire}, {"Use", &mouseb_use}});
    EXPECT_EQ(Shown("Fire/Attack"), "LEFT");

    TsSetShiftHeld(true);
    AskOn("Use");
    // Shift is released before the click, so what counts is whether it was held when the prompt
    // opened.
    TsSetShiftHeld(false);
    TsClickCell(10, 10, SDL_BUTTON_LEFT);
    Dispatch();
    EXPECT_EQ(mouseb_use, 0);
    EXPECT_EQ(mouseb_fire, 0);

    // Only this variable is reset; mouseb_fire still holds 0, so the second binding meets the same
    // conflict without shift.
    mouseb_use = -1;
    Dispatch();
    AskOn("Use");
    TsClickCell(10, 10, SDL_BUTTON_LEFT);
    Dispatch();
    EXPECT_EQ(mouseb_use, 0);
    EXPECT_EQ(mouseb_fire, -1);
    EXPECT_EQ(Shown("Fire/Attack"), "(none)");
}

TEST_F(MouseInputTest, BackspaceAndDeleteClearAtOnceWithoutSet) {
    for (int key : {KEY_BACKSP, KEY_DEL}) {
        int var = 2;
        Loose input(NewMouseButtonInput(&var));
        SignalCounter set(input.widget, "set");
        // A return of 0 means the key was not consumed, although the control has already cleared
        // the variable.
        EXPECT_EQ(TS_WidgetKeyPress(input.widget, key), 0) << "the key is passed on";
        EXPECT_EQ(var, -1);
        EXPECT_EQ(set.count, 0);
    }
    // Other keys and buttons leave it alone.
    int var = 2;
    Loose input(NewMouseButtonInput(&var));
    EXPECT_EQ(TS_WidgetKeyPress(input.widget, ' '), 0);
    TS_WidgetMousePress(input.widget, 0, 0, KEY_MOUSE_RIGHT);
    EXPECT_EQ(var, 2);
    EXPECT_EQ(TS_GetActiveWindow(), nullptr);
}

} // namespace
