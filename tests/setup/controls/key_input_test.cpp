// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/controls/key_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/controls.h"
#include "tests/setup/controls/binding_fixture.h"
#include "tests/setup/setup_fixture.h"
#include "tests/textscreen/control_fixture.h"
#include "textscreen/textscreen.h"

namespace {

// A window of key rows, as the keyboard windows build them.
class KeyInputTest : public BindingControlTest {
  protected:
    // AddKeyRow is handed over as the row builder. The control column of 9 cells leaves room for
    // the eight characters a key input draws, and the desktop is already drawn on return, so
    // InputOf can search it at once.
    void OpenRows(std::initializer_list<std::pair<const char *, int *>> rows) {
        OpenBindingRows("Keys", 15, 9, AddKeyRow, rows);
    }

    void Press(SDL_Scancode scancode, SDL_Keycode sym) {
        TsPushKey(scancode, sym);
        TsDispatchAll();
        TS_DrawDesktop();
    }
    // Redraws after dispatching, so that a prompt the key opened or closed, or a changed key name,
    // is on the screen before the test reads it.
    void Press(SDL_Scancode scancode) {
        TsPushScancode(scancode);
        TsDispatchAll();
        TS_DrawDesktop();
    }

    // The cell where the key input of the row labelled `label` shows its text.
    Cell InputOf(const std::string &label) {
        std::optional<Cell> at = FindOnScreen(label);
        EXPECT_TRUE(at.has_value()) << label << "\n" << ScreenText();
        // ASSERT macros need a void function, so a missing label is recorded as a failure above
        // and a harmless cell is returned instead of reading the empty optional.
        if (!at) {
            return {0, 0};
        }
        const std::string row = TsScreenRow(at->y);
        // Starts just behind the label and skips blanks: for "Move Forward" the search begins 12
        // cells right of the M. Labels must be plain ASCII, as size() counts bytes and not cells.
        // If the rest of the row is blank, x ends at TS_SCREEN_W.
        int x = at->x + static_cast<int>(label.size());
        while (x < TS_SCREEN_W && TsCellChar(x, at->y) == ' ') {
            ++x;
        }
        return {x, at->y};
    }

    // The text a key input shows: its eight cells, trailing blanks dropped.
    std::string Shown(const std::string &label) {
        Cell at = InputOf(label);
        std::string text = TsScreenRow(at.y, at.x, 8);
        // For "UP      " the last non-blank is at index 1, which gives length 2. With eight blanks
        // the search returns npos, and npos + 1 wraps to 0, giving an empty string.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    bool PromptOpen() {
        // Both parts count: another window must be active and the prompt text must already be
        // drawn, so dispatch and draw before calling this.
        return TS_GetActiveWindow() != window && FindOnScreen("Press the new key...").has_value();
    }

    // What the input mode makes of the key labelled Q on a French keyboard (the A position):
    // 'a' in normal mode, 'q' in raw mode.
    int AzertyQ() {
        TsPushKey(SDL_SCANCODE_Q, SDLK_a);
        std::vector<int> events = TsGetAllEvents();
        // -1 matches neither letter, so a missing event or an extra one fails the caller's
        // comparison too.
        return events.size() == 1 ? events[0] : -1;
    }
};

TEST_F(KeyInputTest, ShowsTheKeyNameOrNonePaddedToEightCells) {
    struct Case {
        int key;
        const char *shown;
    };
    const Case cases[] = {
        {0, "(none)  "},          {KEY_UP, "UP      "},   {',', ",       "},
        {KEY_BACKSP, "BACKSP  "}, {KEY_PGDN, "PGDN    "}, {KEY_F11, "F11     "},
    };
    for (const Case &c : cases) {
        int var = c.key;
        Loose input(NewKeyInput(&var));
        // The # background shows which cells the input writes: its padding overwrites them with
        // blanks, while the last four of the 12 cells must keep their #.
        TsFillScreen('#', 0x07);
        DrawAt(input.widget, 3, 2, 12);
        EXPECT_EQ(input.widget->width, 12);
        // Eight characters, not the width its cell gave it.
        EXPECT_EQ(TsScreenRow(2, 3, 12), std::string(c.shown) + "####") << c.key;
        // The low four bits of the attribute are the text colour; the background bits are left out
        // of the check.
        EXPECT_EQ(TsCellAttr(3, 2) & 0x0f, TS_COLOR_BRIGHT_WHITE);
    }
}

TEST_F(KeyInputTest, EnterAsksInRawModeAndTheKeyIsStored) {
    int key = KEY_UP;
    OpenRows({{"Move Forward", &key}});
    EXPECT_EQ(Shown("Move Forward"), "UP");

    Press(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(PromptOpen()) << ScreenText();
    EXPECT_EQ(TS_GetActiveWindow()->title, nullptr);
    // Raw mode: the physical key counts, not the layout's letter on it.
    TsPushKey(SDL_SCANCODE_Q, SDLK_a);
    TsDispatchAll();
    TS_DrawDesktop();
    // The event carried the Q position with the symbol 'a'. Storing 'q' shows that the prompt read
    // the position.
    EXPECT_EQ(key, 'q');
    EXPECT_EQ(TS_GetActiveWindow(), window);
    EXPECT_EQ(Shown("Move Forward"), "Q");
    EXPECT_EQ(AzertyQ(), 'a') << "the input mode was not set back to normal";

    // A modifier alone is a key as well.
    Press(SDL_SCANCODE_RETURN);
    // The right Shift key is stored as the general KEY_SHIFT, and its name is shown without a
    // side.
    Press(SDL_SCANCODE_RSHIFT);
    EXPECT_EQ(key, KEY_SHIFT);
    EXPECT_EQ(Shown("Move Forward"), "SHIFT");
}

TEST_F(KeyInputTest, EscapeClosesThePromptLeavesTheKeyAndRestoresTheInputMode) {
    int key = KEY_UP;
    OpenRows({{"Move Forward", &key}});
    Press(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(PromptOpen());
    // Escape cancels the prompt and is not stored as the new key, so the variable still holds
    // KEY_UP.
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(TS_GetActiveWindow(), window);
    EXPECT_EQ(key, KEY_UP);
    EXPECT_EQ(AzertyQ(), 'a') << "raw input mode left behind";
}

TEST_F(KeyInputTest, LeftClickAsksButOtherButtonsAndClicksInThePromptDoNot) {
    int key = KEY_UP;
    OpenRows({{"Move Forward", &key}});
    Cell input = InputOf("Move Forward");

    TsClickCell(input.x, input.y, SDL_BUTTON_RIGHT);
    TsDispatchAll();
    EXPECT_EQ(TS_GetActiveWindow(), window);

    TsClickCell(input.x, input.y);
    TsDispatchAll();
    TS_DrawDesktop();
    ASSERT_TRUE(PromptOpen());
    // The prompt waits for a key: a click binds nothing.
    TsClickCell(input.x, input.y);
    TsDispatchAll();
    EXPECT_TRUE(PromptOpen());
    EXPECT_EQ(key, KEY_UP);
    // The prompt is still waiting after the click, so the next key is bound as usual.
    Press(SDL_SCANCODE_W);
    EXPECT_EQ(key, 'w');
}

TEST_F(KeyInputTest, BackspaceAndDeleteClearAtOnceAndPassTheKeyOn) {
    for (SDL_Scancode clear : {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_DELETE}) {
        int key = KEY_UP;
        int strafe = KEY_UP;
        int passed_on = 0;
        OpenRows({{"Move Forward", &key}, {"Strafe Left", &strafe}});
        // The window gets an action on the same key as the one being pressed. Its "pressed" signal
        // can only count up if the key input clears its variable and still lets the key through.
        TS_WindowAction *action =
            TS_NewWindowAction(clear == SDL_SCANCODE_DELETE ? KEY_DEL : KEY_BACKSP, "Seen");
        TS_SignalConnect(TS_WIDGET(action), "pressed", CountCall, &passed_on);
        TS_SetWindowAction(window, TS_ACTION_CENTER, action);
        TS_DrawDesktop();

        Press(clear);
        EXPECT_EQ(key, 0);
        EXPECT_EQ(Shown("Move Forward"), "(none)");
        EXPECT_EQ(passed_on, 1) << "the window did not receive the key";
        // Clearing is no binding: nothing else changes.
        EXPECT_EQ(strafe, KEY_UP);
        EXPECT_EQ(TS_GetActiveWindow(), window);
        // The rows and the signal hold pointers to this pass's local variables, so the window has
        // to go before they leave scope.
        TsCloseAllWindows();
    }

    int key = KEY_UP;
    Loose input(NewKeyInput(&key));
    SignalCounter set(input.widget, "set");
    // A return of 0 means the key was not consumed, which is what lets the window see it. Clearing
    // also sends no "set" signal; that is kept for a real binding.
    EXPECT_EQ(TS_WidgetKeyPress(input.widget, KEY_BACKSP), 0);
    EXPECT_EQ(set.count, 0);
}

TEST_F(KeyInputTest, BindingClearsTheSameKeyOnlyWithinItsGroup) {
    struct Case {
        const char *what;
        int *changed;
        int *other;
        bool cleared;
    };
    // In each row both variables end up offered the same key. The last column says whether they
    // share a group, so that the older binding is cleared, or may both keep the key.
    const Case cases[] = {
        {"movement keys", &key_up, &key_strafeleft, true},
        {"game key and weapon", &key_weapon[7], &key_arti_egg, true},
        {"shared look variable", &key_lookup, &key_invright, true},
        {"pause is a game control", &key_use, &key_pause, true},
        {"menu navigation", &key_menu_up, &key_menu_forward, true},
        {"shortcuts", &key_multi_msgplayer[0], &key_menu_help, true},
        {"map", &key_map_grid, &key_map_north, true},
        {"map and movement", &key_map_toggle, &key_up, false},
        {"pause and a shortcut", &key_pause, &key_menu_help, false},
        {"menu navigation and shortcuts", &key_menu_back, &key_menu_save, false},
        {"player 6 is in no group", &key_multi_msgplayer[5], &key_multi_msg, false},
        {"and the other way round", &key_multi_msg, &key_multi_msgplayer[5], false},
        {"confirm is in no group", &key_menu_confirm, &key_menu_activate, false},
        {"demo quit is in no group", &key_demo_quit, &key_menu_quit, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases write to the global controls, so the defaults are restored before each one;
        // otherwise a 'g' left by an earlier case could be cleared or counted here.
        ResetControlDefaults();
        *c.other = 'g';
        // A control outside the pair is watched too, so that a binding which clears more than the
        // duplicate is noticed.
        int bystander_before = key_right;
        OpenRows({{"Changed", c.changed}, {"Other", c.other}});
        Cell input = InputOf("Changed");
        TsClickCell(input.x, input.y);
        TsDispatchAll();
        Press(SDL_SCANCODE_G);
        EXPECT_EQ(*c.changed, 'g');
        // Binding "Changed" to 'g' while "Other" holds it leaves 0 in the same group, as with
        // key_up and key_strafeleft. Across groups, as with key_map_toggle and key_up, both keep
        // 'g'.
        EXPECT_EQ(*c.other, c.cleared ? 0 : 'g');
        EXPECT_EQ(Shown("Other"), c.cleared ? "(none)" : "G");
        if (c.changed != &key_right && c.other != &key_right) {
            EXPECT_EQ(key_right, bystander_before);
        }
        TsCloseAllWindows();
    }
}

TEST_F(KeyInputTest, ShiftHeldWhenTheBindingStartsKeepsTheOtherBindings) {
    key_strafeleft = ',';
    OpenRows({{"Move Forward", &key_up}, {"Strafe Left", &key_strafeleft}});
    TsSetShiftHeld(true);
    Press(SDL_SCANCODE_RETURN);
    // Shift is released before the comma arrives, so only its state at the moment the prompt opens
    // can keep the other binding.
    TsSetShiftHeld(false);
    Press(SDL_SCANCODE_COMMA);
    EXPECT_EQ(key_up, ',');
    EXPECT_EQ(key_strafeleft, ',');

    // Decided anew each time: without Shift the next binding clears again.
    Press(SDL_SCANCODE_RETURN);
    Press(SDL_SCANCODE_COMMA);
    // key_up already held the comma before this second binding. The search for duplicates must
    // pass over the variable being bound, or it would clear its own new key.
    EXPECT_EQ(key_up, ',');
    EXPECT_EQ(key_strafeleft, 0);
    EXPECT_EQ(Shown("Strafe Left"), "(none)");
}

TEST_F(KeyInputTest, SectionsAreIndentedHeadingsAfterAnOptionalBlankRow) {
    window = TS_NewWindow("Keys");
    TS_Table *table = TS_NewTable(2);
    // The last argument is the number of blank rows above the heading: none for the first section,
    // one for the second.
    AddKeySection(table, "View", 0);
    AddKeyRow(table, "Look up", &key_lookup);
    AddKeySection(table, "Weapons", 1);
    AddKeyRow(table, "Weapon 1", &key_weapon[0]);
    TS_AddToTable(window, table);
    TS_DrawDesktop();

    std::optional<Cell> view = FindOnScreen(" - View - ");
    ASSERT_TRUE(view.has_value()) << ScreenText();
    EXPECT_EQ(FindOnScreen("Look up")->y, view->y + 1);
    // Counted from the View heading: "Look up" is one row down, the blank row two, the Weapons
    // heading three and "Weapon 1" four.
    EXPECT_EQ(FindOnScreen(" - Weapons - ")->y, view->y + 3);
    EXPECT_EQ(FindOnScreen("Weapon 1")->y, view->y + 4);
    // Headings are labels, not separators: no rule across the window.
    EXPECT_EQ(TsScreenRow(view->y).find("\u2500"), std::string::npos) << TsScreenRow(view->y);
}

} // namespace
