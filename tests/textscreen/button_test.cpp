// SPDX-License-Identifier: GPL-2.0-or-later
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ts_harness.h"
#include "tests/textscreen/control_fixture.h"
#include "textscreen/button.h"
#include "textscreen/checkbox.h"
#include "textscreen/desktop.h"
#include "textscreen/draw.h"
#include "textscreen/keys.h"
#include "textscreen/radiobutton.h"
#include "textscreen/screen.h"
#include "textscreen/table.h"
#include "textscreen/window.h"

namespace {

using ButtonTest = ControlTest;
using CheckBoxTest = ControlTest;
using RadioButtonTest = ControlTest;

// Checks buttons, check boxes and radio buttons in two ways. Loose controls are sized and drawn by
// DrawAt and given keys and clicks directly, which shows their own return values, signals and
// colours. Controls in a window get queued SDL input through the dispatcher, which adds focus and
// pointer position; those tests draw the desktop first, because the clicks aim at the places the
// layout gave the widgets. The toggles write to an int of the test, which therefore has to outlive
// them.
TEST_F(ButtonTest, ButtonsAndTogglesMeasureTheirLabelInCharacters) {
    int var = 0;
    struct Case {
        const char *kind;
        TS_Widget *widget;
        int width;
    };
    // A toggle is five cells wider than its label: 10 + 5 = 15, and 0 + 5 for the empty one.
    // "Größe" is 5 characters in 7 bytes of UTF-8, so the widths 5 and 10 would come out as 7 and
    // 12 if bytes were counted.
    const Case cases[] = {
        {"button", TS_WIDGET(TS_NewButton("0123456789")), 10},
        {"check box", TS_WIDGET(TS_NewCheckBox("0123456789", &var)), 15},
        {"inverted check box", TS_WIDGET(TS_NewInvertedCheckBox("0123456789", &var)), 15},
        {"radio button", TS_WIDGET(TS_NewRadioButton("0123456789", &var, 1)), 15},
        {"button, UTF-8", TS_WIDGET(TS_NewButton("Größe")), 5},
        {"check box, UTF-8", TS_WIDGET(TS_NewCheckBox("Größe", &var)), 10},
        {"radio button, empty", TS_WIDGET(TS_NewRadioButton("", &var, 1)), 5},
    };
    for (const Case &c : cases) {
        // Destroys this case's widget at the end of the pass; all of them were created together in
        // the table above.
        Loose owner(c.widget);
        TS_CalcWidgetSize(c.widget);
        EXPECT_EQ(c.widget->width, c.width) << c.kind;
        EXPECT_EQ(c.widget->height, 1) << c.kind;
        EXPECT_EQ(TS_SelectableWidget(c.widget), 1) << c.kind;
    }
}

TEST_F(ButtonTest, ButtonIsPressedByEnterAndTheLeftButtonOnly) {
    Loose button(TS_WIDGET(TS_NewButton("Press me")));
    // The connection keeps the counter's address, so the counter has to stay in place as long as
    // the signal can be emitted.
    SignalCounter pressed(button.widget, "pressed");

    struct Case {
        int key;
        int handled;
        int presses;
    };
    const Case keys[] = {{KEY_ENTER, 1, 1}, {' ', 0, 0}, {'p', 0, 0}, {KEY_ESC, 0, 0}};
    for (const Case &c : keys) {
        // Starts each key from zero, so `presses` is the count for that key alone and not a
        // running total.
        pressed.count = 0;
        EXPECT_EQ(TS_WidgetKeyPress(button.widget, c.key), c.handled) << "key " << c.key;
        EXPECT_EQ(pressed.count, c.presses) << "key " << c.key;
    }

    pressed.count = 0;
    for (int mouse : {KEY_MOUSE_RIGHT, KEY_MOUSE_MIDDLE, KEY_WHEEL_UP}) {
        TS_WidgetMousePress(button.widget, 0, 0, mouse);
    }
    EXPECT_EQ(pressed.count, 0);
    TS_WidgetMousePress(button.widget, 0, 0, KEY_MOUSE_LEFT);
    EXPECT_EQ(pressed.count, 1);
}

// The counter arrives as the user data of the connection, so one handler can serve several
// buttons, each with an int of its own.
void CountPress(TS_Widget *, void *counter) {
    ++*static_cast<int *>(counter);
}

TEST_F(ButtonTest, ButtonWithCallbackAndNewLabel) {
    int presses = 0;
    TS_Button *button = TS_NewButtonWithCallback("Old", CountPress, &presses);
    Loose owner(TS_WIDGET(button));
    // The new label has 14 characters against 3 in "Old". DrawAt measures again before it draws,
    // so the width checked below is that of the new text.
    TS_SetButtonLabel(button, "A longer label");
    TsFillScreen(' ', 0x00);
    DrawAt(TS_WIDGET(button), 2, 3);
    EXPECT_EQ(TS_WIDGET(button)->width, 14);
    EXPECT_EQ(TsScreenRow(3, 2, 15), "A longer label ");
    EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(button), KEY_ENTER), 1);
    EXPECT_EQ(presses, 1);
}

TEST_F(ButtonTest, ButtonHighlightFillsItsWholeCell) {
    Loose button(TS_WIDGET(TS_NewButton("OK")));
    // The '#' background shows which cells the button writes: with a width of 6 it covers columns
    // 10 to 15, "OK" and four blanks, and column 16 keeps its '#'.
    TsFillScreen('#', 0x00);
    TS_SetWidgetFocus(button.widget, 1);
    DrawAt(button.widget, 10, 5, 6);
    EXPECT_EQ(TsScreenRow(5, 10, 7), "OK    #");
    for (int x = 10; x < 16; ++x) {
        EXPECT_EQ(TsCellAttr(x, 5), 0x7F) << x; // bright white on grey while focused
    }

    TS_SetWidgetFocus(button.widget, 0);
    DrawAt(button.widget, 10, 5, 6);
    EXPECT_EQ(TsCellAttr(10, 5), 0x1F) << "unfocused, not hovered: the window's colours";
}

TEST_F(ButtonTest, ButtonUnderTheMouseIsCyanOnlyInTheActiveWindow) {
    TS_Window *below = TS_NewWindow("Below");
    // This window sits at the top left and the later one at the bottom right, so that the second
    // does not cover the button whose colour is read again at the end.
    TS_SetWindowPosition(below, TS_HORIZ_LEFT, TS_VERT_TOP, 0, 1);
    TS_Button *first = TS_NewButton("First");
    TS_Button *hovered = TS_NewButton("Hovered");
    TS_AddWidgets(below, first, hovered, nullptr);
    TS_DrawDesktop();
    // The coordinates are read after the first draw of the desktop, which has laid out the window
    // and placed the button.
    int hx = TS_WIDGET(hovered)->x;
    int hy = TS_WIDGET(hovered)->y;
    TsWarpMouseToCell(hx + 1, hy);
    // Drops the queued motion event. The pointer's position stays in SDL's mouse state, and the
    // draw that follows has to find the hovered button from there.
    TsDrainEvents();
    TS_DrawDesktop();
    EXPECT_EQ(TsCellAttr(hx, hy), 0x3F) << "cyan under the mouse";
    EXPECT_EQ(TsCellAttr(TS_WIDGET(first)->x, TS_WIDGET(first)->y), 0x7F) << "grey: focus";

    TS_Window *top = TS_NewWindow("Top");
    TS_SetWindowPosition(top, TS_HORIZ_RIGHT, TS_VERT_BOTTOM, 79, 23);
    TS_DrawDesktop();
    EXPECT_EQ(TsCellAttr(hx, hy), 0x0F) << "a window below the active one is not hovered";
}

TEST_F(ButtonTest, ButtonsInAWindowAnswerKeysAndClicks) {
    int first_presses = 0;
    int second_presses = 0;
    TS_Window *window = TS_NewWindow("Buttons");
    TS_Button *first = TS_NewButtonWithCallback("First", CountPress, &first_presses);
    TS_Button *second = TS_NewButtonWithCallback("Second", CountPress, &second_presses);
    TS_AddWidgets(window, first, second, nullptr);
    TS_DrawDesktop();

    // The three keys are queued together and handled in order: Space meets the first button while
    // it has the focus, Tab moves on, and Enter reaches the second.
    TsPushScancode(SDL_SCANCODE_SPACE);
    TsPushScancode(SDL_SCANCODE_TAB);
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_EQ(first_presses, 0) << "Space does not press a button";
    EXPECT_EQ(second_presses, 1) << "Tab moved to the second button, Enter pressed it";

    TS_DrawDesktop();
    TsClickCell(TS_WIDGET(first)->x + 2, TS_WIDGET(first)->y);
    TsDispatchAll();
    EXPECT_EQ(first_presses, 1);
    EXPECT_EQ(TS_WIDGET(first)->has_focus, 1) << "the click selected the button";
}

TEST_F(CheckBoxTest, CheckBoxTogglesBetweenZeroAndOne) {
    // Starts at a value that is neither 0 nor 1: the first toggle must turn 5 into 0, and the next
    // one must give 1 and not bring the 5 back.
    int var = 5;
    Loose box(TS_WIDGET(TS_NewCheckBox("Sound", &var)));
    SignalCounter changed(box.widget, "changed");

    TsFillScreen(' ', 0x00);
    DrawAt(box.widget, 0, 0);
    EXPECT_EQ(TsScreenRow(0, 0, 10), "(•) Sound ") << "any nonzero value shows the mark";

    struct Step {
        int key;
        int handled;
        int var_after;
    };
    const Step steps[] = {{' ', 1, 0}, {KEY_ENTER, 1, 1}, {'x', 0, 1}, {KEY_TAB, 0, 1}};
    int expected_changes = 0;
    for (const Step &s : steps) {
        EXPECT_EQ(TS_WidgetKeyPress(box.widget, s.key), s.handled) << "key " << s.key;
        EXPECT_EQ(var, s.var_after) << "key " << s.key;
        // `handled` is 1 or 0, so it doubles as the number of signals a key should add: the
        // expected total runs 1, 2, 2, 2 over the four steps.
        expected_changes += s.handled;
        EXPECT_EQ(changed.count, expected_changes) << "key " << s.key;
    }

    TS_WidgetMousePress(box.widget, 0, 0, KEY_MOUSE_RIGHT);
    EXPECT_EQ(var, 1);
    TS_WidgetMousePress(box.widget, 0, 0, KEY_MOUSE_LEFT);
    EXPECT_EQ(var, 0);
    // Two toggles by key and one by the left button; the right button added none.
    EXPECT_EQ(changed.count, 3);
    DrawAt(box.widget, 0, 0);
    EXPECT_EQ(TsScreenRow(0, 0, 10), "( ) Sound ");
}

TEST_F(CheckBoxTest, InvertedCheckBoxShowsTheMarkWhileTheVariableIsZero) {
    int var = 0;
    Loose box(TS_WIDGET(TS_NewInvertedCheckBox("Free mouse", &var)));
    SignalCounter changed(box.widget, "changed");
    TsFillScreen(' ', 0x00);
    DrawAt(box.widget, 0, 0);
    EXPECT_EQ(TsScreenRow(0, 0, 15), "(•) Free mouse ");

    // The mark is the reverse of the variable: toggling 0 to 1 takes the mark away, though the
    // variable itself still moves between 0 and 1 as with a plain check box.
    EXPECT_EQ(TS_WidgetKeyPress(box.widget, ' '), 1);
    EXPECT_EQ(var, 1);
    EXPECT_EQ(changed.count, 1);
    DrawAt(box.widget, 0, 0);
    EXPECT_EQ(TsScreenRow(0, 0, 15), "( ) Free mouse ");
}

TEST_F(CheckBoxTest, CheckBoxHighlightsOnlyItsLabel) {
    int var = 1;
    Loose box(TS_WIDGET(TS_NewCheckBox("Sound", &var)));
    TsFillScreen('#', 0x00);
    TS_SetWidgetFocus(box.widget, 1);
    DrawAt(box.widget, 0, 0, 12);

    EXPECT_EQ(TsScreenRow(0, 0, 13), "(•) Sound   #");
    // Columns 0 to 3 are the bracket, the mark, the bracket and the gap, which keep their colours
    // despite the focus. Columns 4 to 11 are the label's part, five letters and three blanks, all
    // highlighted. Column 12 lies past the width of 12 and is untouched.
    const int attrs[] = {0x1B, 0x1F, 0x1B, 0x1B, 0x7F, 0x7F, 0x7F,
                         0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x00};
    for (int x = 0; x < 13; ++x) {
        EXPECT_EQ(TsCellAttr(x, 0), attrs[x]) << "column " << x;
    }
    EXPECT_EQ(TsCellChar(1, 0), 7) << "the mark is cell code 7";
}

TEST_F(CheckBoxTest, ClickingACheckBoxInAWindowTogglesAndSelectsIt) {
    int sound = 0;
    int music = 0;
    TS_Window *window = TS_NewWindow("Toggles");
    TS_CheckBox *sound_box = TS_NewCheckBox("Sound", &sound);
    TS_CheckBox *music_box = TS_NewCheckBox("Music", &music);
    TS_AddWidgets(window, sound_box, music_box, nullptr);
    TS_DrawDesktop();

    // Six cells in is the "s" of "Music", so the click lands on the label and not on the mark.
    TsClickCell(TS_WIDGET(music_box)->x + 6, TS_WIDGET(music_box)->y);
    TsDispatchAll();
    EXPECT_EQ(music, 1);
    EXPECT_EQ(TS_WIDGET(music_box)->has_focus, 1);

    // Up moves the focus to the first box before the toggles arrive: `sound` goes 0, 1, 0, 1 while
    // `music` keeps the 1 from the click.
    TsPushScancode(SDL_SCANCODE_UP);
    TsPushScancode(SDL_SCANCODE_SPACE);
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_EQ(sound, 1) << "Up, then Space, Enter and Enter toggled it three times";
    EXPECT_EQ(music, 1);
}

TEST_F(RadioButtonTest, RadioButtonLeavesItsLastCellToTheWindow) {
    int var = 2;
    Loose radio(TS_WIDGET(TS_NewRadioButton("High", &var, 2)));
    TsFillScreen('#', 0x00);
    TS_SetWidgetFocus(radio.widget, 1);
    DrawAt(radio.widget, 0, 0);

    EXPECT_EQ(radio.widget->width, 9);
    // The measured width is 9, but "(•) High" fills 8 cells, so the '#' in column 8 survives
    // inside the widget's own width as well as the one in column 9 outside it.
    EXPECT_EQ(TsScreenRow(0, 0, 10), "(•) High##");
    EXPECT_EQ(TsCellAttr(3, 0), 0x1B);
    EXPECT_EQ(TsCellAttr(4, 0), 0x7F);
    EXPECT_EQ(TsCellAttr(7, 0), 0x7F);
    EXPECT_EQ(TsCellAttr(8, 0), 0x00);
}

TEST_F(RadioButtonTest, RadioButtonsSharingAVariableFormAGroup) {
    int detail = 0;
    TS_Table *group = TS_NewTable(3);
    const char *names[] = {"Low", "Mid", "High"};
    TS_RadioButton *radios[3];
    SignalCounter *selected[3];
    for (int i = 0; i < 3; ++i) {
        radios[i] = TS_NewRadioButton(names[i], &detail, i);
        // Allocated one by one so that each counter keeps the address its connection was given.
        selected[i] = new SignalCounter(TS_WIDGET(radios[i]), "selected");
        TS_AddToTable(group, radios[i]);
    }
    // Draws each button in turn over the same cells and reads its mark from column 1, where code 7
    // means selected. With `detail` at 2 the result is "..*".
    auto marks = [&] {
        std::string shown;
        for (TS_RadioButton *radio : radios) {
            DrawAt(TS_WIDGET(radio), 0, 0);
            shown += TsCellChar(1, 0) == 7 ? '*' : '.';
        }
        return shown;
    };
    EXPECT_EQ(marks(), "*..");

    EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(radios[2]), KEY_ENTER), 1);
    EXPECT_EQ(detail, 2);
    EXPECT_EQ(marks(), "..*") << "the others show the new state at their next draw";
    EXPECT_EQ(selected[2]->count, 1);

    // The key is still taken, so it does not travel on to another handler, but the variable
    // already holds 2 and no signal follows.
    EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(radios[2]), ' '), 1) << "consumed though selected";
    EXPECT_EQ(selected[2]->count, 1) << "no \"selected\" when nothing changed";
    EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(radios[2]), 'x'), 0);

    TS_WidgetMousePress(TS_WIDGET(radios[1]), 0, 0, KEY_MOUSE_RIGHT);
    EXPECT_EQ(detail, 2);
    TS_WidgetMousePress(TS_WIDGET(radios[1]), 0, 0, KEY_MOUSE_LEFT);
    EXPECT_EQ(detail, 1);
    EXPECT_EQ(selected[1]->count, 1);
    EXPECT_EQ(selected[0]->count, 0);

    detail = 0; // a change made elsewhere shows at the next draw
    EXPECT_EQ(marks(), "*..");

    // The widgets go before the counters, because their signals still hold the counters'
    // addresses.
    TS_DestroyWidget(TS_WIDGET(group));
    for (SignalCounter *counter : selected) {
        delete counter;
    }
}

} // namespace
