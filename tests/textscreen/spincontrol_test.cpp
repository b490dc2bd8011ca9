// SPDX-License-Identifier: GPL-2.0-or-later
#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/support/ts_harness.h"
#include "tests/textscreen/control_fixture.h"
#include "textscreen/button.h"
#include "textscreen/desktop.h"
#include "textscreen/draw.h"
#include "textscreen/keys.h"
#include "textscreen/label.h"
#include "textscreen/screen.h"
#include "textscreen/spincontrol.h"
#include "textscreen/table.h"
#include "textscreen/window.h"

namespace {

// Sends each character as a key press, '\b' as Backspace; every one must be taken.
void Type(TS_Widget *widget, const std::string &keys) {
    for (char c : keys) {
        // Only '\b' needs translating; the other characters are their own key codes.
        const int key = c == '\b' ? KEY_BACKSP : c;
        // A key counts as taken even when it changes nothing, such as Backspace in an empty field
        // or a digit that no longer fits, so the strings may contain both.
        EXPECT_EQ(TS_WidgetKeyPress(widget, key), 1) << "key " << key << " of \"" << keys << "\"";
    }
}

// The controls as the mouse dialog lays them out: labels in the first column, spin controls in
// the second, so the 0..32 control gets the width of the wider 1..256 one.
struct MouseLikeWindow {
    TS_Window *window;
    TS_SpinControl *speed;
    TS_SpinControl *acceleration;
    TS_SpinControl *threshold;
    TS_Button *button;

    // The controls read and write through these pointers, so the variables must stay valid while
    // the controls are in use, and a test reads the results from its own variables.
    MouseLikeWindow(int *speed_value, float *acceleration_value, int *threshold_value) {
        window = TS_NewWindow("Mouse");
        // Two columns make the widgets pair up, label then control, which leaves the button alone
        // at the start of the fourth row.
        TS_SetTableColumns(window, 2);
        speed = TS_NewSpinControl(speed_value, 1, 256);
        acceleration = TS_NewFloatSpinControl(acceleration_value, 1.0f, 5.0f);
        threshold = TS_NewSpinControl(threshold_value, 0, 32);
        button = TS_NewButton("More controls...");
        // The order matters twice: it decides the cells, and it is the order in which Tab and Down
        // move the focus in the tests below. The list has to end with nullptr.
        TS_AddWidgets(window, TS_NewLabel("Speed"), speed, TS_NewLabel("Acceleration"),
                      acceleration, TS_NewLabel("Acceleration threshold"), threshold, button,
                      nullptr);
    }
};

using SpinControlFixture = ControlTest;

using SpinControlTest = SpinControlFixture;
using SpinControlDrawTest = SpinControlFixture;
using SpinControlWindowTest = SpinControlFixture;

// The width is the length of the longer bound as text plus 5. "-100" has 4 characters and gives 9,
// INT_MIN has 11 and gives 16. A float bound counts with its one decimal, so "100.0" has 5 and
// gives 10.
TEST_F(SpinControlTest, WidthLeavesRoomForTheWiderBoundAndTheArrows) {
    int int_value = 0;
    float float_value = 0.0f;
    struct Case {
        const char *bounds;
        TS_SpinControl *spin;
        int width;
    };
    const Case cases[] = {
        {"0..32", TS_NewSpinControl(&int_value, 0, 32), 7},
        {"1..256", TS_NewSpinControl(&int_value, 1, 256), 8},
        {"-100..5", TS_NewSpinControl(&int_value, -100, 5), 9},
        {"INT_MIN..INT_MAX", TS_NewSpinControl(&int_value, INT_MIN, INT_MAX), 16},
        {"1.0..5.0", TS_NewFloatSpinControl(&float_value, 1.0f, 5.0f), 8},
        {"0.0..100.0", TS_NewFloatSpinControl(&float_value, 0.0f, 100.0f), 10},
        {"-20.0..3.0", TS_NewFloatSpinControl(&float_value, -20.0f, 3.0f), 10},
        // Only the integer part's digits count, so a sign before 0 adds nothing.
        {"-0.5..0.5", TS_NewFloatSpinControl(&float_value, -0.5f, 0.5f), 8},
    };
    for (const Case &c : cases) {
        Loose owner(c.spin);
        TS_CalcWidgetSize(owner.widget);
        EXPECT_EQ(owner.widget->width, c.width) << c.bounds;
        EXPECT_EQ(owner.widget->height, 1) << c.bounds;
        EXPECT_EQ(TS_SelectableWidget(owner.widget), 1) << c.bounds;
    }
}

// The step comes first and the clamp second: 300 with Left becomes 299 and then 256, where
// clamping first would give 255. In the same way -5 with Right becomes -4 and then 1, not 2.
TEST_F(SpinControlTest, IntegerArrowKeysStepByOneWithinTheBounds) {
    struct Case {
        int min, max, start, key, expected;
    };
    // The last two cases hold the value at the ends of int, where a plain add or subtract would
    // overflow.
    const Case cases[] = {
        {1, 256, 256, KEY_RIGHT, 256},
        {1, 256, 256, KEY_LEFT, 255},
        {1, 256, 1, KEY_LEFT, 1},
        {1, 256, 1, KEY_RIGHT, 2},
        {1, 256, 300, KEY_LEFT, 256},
        {1, 256, -5, KEY_RIGHT, 1},
        {INT_MIN, INT_MAX, INT_MIN, KEY_LEFT, INT_MIN},
        {INT_MIN, INT_MAX, INT_MAX, KEY_RIGHT, INT_MAX},
    };
    for (const Case &c : cases) {
        int value = c.start;
        Loose spin(TS_NewSpinControl(&value, c.min, c.max));
        // The key is taken even when the value is already at its bound and stays the same.
        EXPECT_EQ(TS_WidgetKeyPress(spin.widget, c.key), 1);
        EXPECT_EQ(value, c.expected) << c.min << ".." << c.max << " from " << c.start
                                     << (c.key == KEY_LEFT ? ", Left" : ", Right");
    }
}

// The float step is 0.1 and is also clamped afterwards: 4.95 would become 5.05 and ends at 5.0,
// and 9.0 with Left would become 8.9 and ends at 5.0 too.
TEST_F(SpinControlTest, FloatArrowKeysStepByATenthWithinTheBounds) {
    struct Case {
        float start;
        int key;
        float expected;
    };
    const Case cases[] = {
        {2.0f, KEY_RIGHT, 2.1f}, {2.0f, KEY_LEFT, 1.9f},   {5.0f, KEY_RIGHT, 5.0f},
        {1.0f, KEY_LEFT, 1.0f},  {4.95f, KEY_RIGHT, 5.0f}, {1.05f, KEY_LEFT, 1.0f},
        {9.0f, KEY_LEFT, 5.0f},  {0.0f, KEY_RIGHT, 1.0f},
    };
    for (const Case &c : cases) {
        float value = c.start;
        Loose spin(TS_NewFloatSpinControl(&value, 1.0f, 5.0f));
        EXPECT_EQ(TS_WidgetKeyPress(spin.widget, c.key), 1);
        // This is an exact comparison, so a step from 2.0 has to store the very float that 2.1f
        // denotes, with no rounding error left over.
        EXPECT_EQ(value, c.expected)
            << "1.0..5.0 from " << c.start << (c.key == KEY_LEFT ? ", Left" : ", Right");
    }
}

// Refused keys are reported with 0, so the caller can use Tab, Escape, Up and Down for itself. A
// digit does not start typing; that takes Enter.
TEST_F(SpinControlTest, AtRestOnlyEnterAndTheArrowsAreTaken) {
    int value = 7;
    Loose spin(TS_NewSpinControl(&value, 0, 32));
    // The list needs a single element type, so the characters are converted to int.
    for (int key : {KEY_TAB, KEY_ESC, KEY_BACKSP, KEY_UP, KEY_DOWN, int{'5'}, int{'-'}, int{' '}}) {
        EXPECT_EQ(TS_WidgetKeyPress(spin.widget, key), 0) << "key " << key;
        EXPECT_EQ(value, 7) << "key " << key;
    }
}

// The field for 1..256 holds three characters, so "12345" is read as 123. Reading stops at the
// first character that does not fit a number: "2-5" gives 2 and "7.9" gives 7. Text without a
// number, such as "" or "-", counts as 0 and is then clamped, to 1 in these cases.
TEST_F(SpinControlTest, IntegerTypedTextIsReadAndClampedOnEnter) {
    struct Case {
        int min, max;
        const char *typed;
        int expected;
    };
    const Case cases[] = {
        {1, 256, "300", 256},  {1, 256, "42", 42},     {1, 256, "", 1},
        {1, 256, "-5", 1},     {1, 256, "12345", 123}, {1, 256, "2-5", 2},
        {1, 256, "29\b5", 25}, {1, 256, "\b\b7", 7},   {1, 256, "-", 1},
        {0, 32, "07", 7},      {0, 32, "325", 32},     {-100, 100, "-42", -42},
        {-100, 100, "--5", 0}, {-100, 100, "7.9", 7},
    };
    for (const Case &c : cases) {
        // 10 is within the bounds of every case and is not an expected result, so a value that was
        // never stored cannot pass.
        int value = 10;
        Loose spin(TS_NewSpinControl(&value, c.min, c.max));
        // The first Enter opens an empty field; the second one, after the text, stores it.
        EXPECT_EQ(TS_WidgetKeyPress(spin.widget, KEY_ENTER), 1);
        Type(spin.widget, c.typed);
        EXPECT_EQ(value, 10) << "nothing is stored while typing \"" << c.typed << "\"";
        EXPECT_EQ(TS_WidgetKeyPress(spin.widget, KEY_ENTER), 1);
        EXPECT_EQ(value, c.expected) << c.min << ".." << c.max << " typed \"" << c.typed << "\"";
    }
}

// The field for 1.0..5.0 holds three characters as well: "2.55" is cut to "2.5" and "1.2.3" to
// "1.2". ".5" is read as 0.5 and clamped to 1.0, as is the empty text.
TEST_F(SpinControlTest, FloatTypedTextIsReadAndClampedOnEnter) {
    struct Case {
        const char *typed;
        float expected;
    };
    const Case cases[] = {
        {"3.7", 3.7f}, {"2.55", 2.5f}, {".5", 1.0f},    {"4", 4.0f},
        {"9", 5.0f},   {"", 1.0f},     {"1.2.3", 1.2f},
    };
    for (const Case &c : cases) {
        float value = 2.0f;
        Loose spin(TS_NewFloatSpinControl(&value, 1.0f, 5.0f));
        EXPECT_EQ(TS_WidgetKeyPress(spin.widget, KEY_ENTER), 1);
        Type(spin.widget, c.typed);
        EXPECT_EQ(TS_WidgetKeyPress(spin.widget, KEY_ENTER), 1);
        EXPECT_EQ(value, c.expected) << "1.0..5.0 typed \"" << c.typed << "\"";
    }
}

// Follows one control through rest, typing and back to rest, reading the drawn row each time
// because the typed text is visible there while the bound variable keeps its old value.
TEST_F(SpinControlTest, EscapeDropsTheTypedTextAndOtherKeysPassWhileTyping) {
    int value = 17;
    Loose spin(TS_NewSpinControl(&value, 1, 256));
    // The '#' after the eight cells of the control shows that it writes no further than its width.
    TsFillScreen('#', 0x00);
    DrawAt(spin.widget, 0, 0);
    EXPECT_EQ(TsScreenRow(0, 0, 9), "←   17 →#");

    EXPECT_EQ(TS_WidgetKeyPress(spin.widget, KEY_ENTER), 1);
    DrawAt(spin.widget, 0, 0);
    EXPECT_EQ(TsScreenRow(0, 0, 9), "←      →#") << "typing starts from an empty field";
    Type(spin.widget, "99");
    // While typing, Left and Right no longer step the value, and a letter is refused without
    // ending the typing or changing the text.
    for (int key : {int{'a'}, KEY_TAB, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN}) {
        EXPECT_EQ(TS_WidgetKeyPress(spin.widget, key), 0) << "key " << key;
    }
    // Columns 0 and 7 hold the two arrows, and clicks on them are ignored as long as text is being
    // typed.
    TS_WidgetMousePress(spin.widget, 0, 0, KEY_MOUSE_LEFT);
    TS_WidgetMousePress(spin.widget, 7, 0, KEY_MOUSE_LEFT);
    DrawAt(spin.widget, 0, 0);
    EXPECT_EQ(TsScreenRow(0, 0, 9), "←   99 →#") << "still typing after keys and clicks";
    EXPECT_EQ(value, 17);

    // Escape is taken here, although the same key is refused at rest.
    EXPECT_EQ(TS_WidgetKeyPress(spin.widget, KEY_ESC), 1);
    EXPECT_EQ(value, 17);
    DrawAt(spin.widget, 0, 0);
    EXPECT_EQ(TsScreenRow(0, 0, 9), "←   17 →#");
    // Stepping starts from the stored 17 and not from the dropped 99.
    EXPECT_EQ(TS_WidgetKeyPress(spin.widget, KEY_RIGHT), 1) << "back at rest";
    EXPECT_EQ(value, 18);
}

// The column decides the direction and the button does not matter: columns 0 and 1 step down, 6
// and 7 step up, and 2 and 5 belong to the field. So the wheel turned down over the left arrow
// gives 9, just as a left click does.
TEST_F(SpinControlTest, ClicksOnEitherArrowStepWithAnyButton) {
    struct Case {
        int column; // relative to the control, which is 8 cells wide here
        int button;
        int expected;
    };
    const Case cases[] = {
        {0, KEY_MOUSE_LEFT, 9},  {1, KEY_MOUSE_LEFT, 9},    {2, KEY_MOUSE_LEFT, 10},
        {5, KEY_MOUSE_LEFT, 10}, {6, KEY_MOUSE_LEFT, 11},   {7, KEY_MOUSE_LEFT, 11},
        {0, KEY_MOUSE_RIGHT, 9}, {7, KEY_MOUSE_MIDDLE, 11}, {1, KEY_WHEEL_DOWN, 9},
        {6, KEY_WHEEL_UP, 11},   {-1, KEY_MOUSE_LEFT, 11},
    };
    for (const Case &c : cases) {
        int value = 10;
        Loose spin(TS_NewSpinControl(&value, 0, 32));
        // The width is forced to 8 where 0..32 would measure 7, so the right arrow has to be found
        // from the actual width.
        DrawAt(spin.widget, 20, 3, 8);
        TS_WidgetMousePress(spin.widget, 20 + c.column, 3, c.button);
        EXPECT_EQ(value, c.expected) << "column " << c.column << ", button " << c.button;
    }
}

// What is stored is the drawn text read back, so it is rounded to one decimal and clamped: 1.75 is
// shown as 1.8 and stored as 1.8, and 0.3 becomes 1.0.
TEST_F(SpinControlTest, FocusChangeStoresTheValueAsShown) {
    struct Case {
        float start;
        float expected;
    };
    const Case cases[] = {
        {1.75f, 1.8f}, {2.04f, 2.0f}, {4.96f, 5.0f}, {0.3f, 1.0f}, {7.0f, 5.0f}, {3.0f, 3.0f},
    };
    for (const Case &c : cases) {
        for (int focus : {1, 0}) {
            float value = c.start;
            Loose spin(TS_NewFloatSpinControl(&value, 1.0f, 5.0f));
            // The opposite state is set directly, so the call below is a real change in both
            // directions.
            spin.widget->has_focus = 1 - focus;
            // The draw is required: a focus change stores only a value that the control has shown,
            // as the next test checks.
            DrawAt(spin.widget, 0, 0);
            TS_SetWidgetFocus(spin.widget, focus);
            EXPECT_EQ(value, c.expected)
                << c.start << (focus ? " gaining" : " losing") << " the focus";
        }
    }

    // 300 is drawn first and then clamped by gaining the focus; losing it again must find nothing
    // more to change.
    int value = 300;
    Loose spin(TS_NewSpinControl(&value, 1, 256));
    DrawAt(spin.widget, 0, 0);
    TS_SetWidgetFocus(spin.widget, 1);
    EXPECT_EQ(value, 256) << "an integer out of range is clamped";
    TS_SetWidgetFocus(spin.widget, 0);
    EXPECT_EQ(value, 256);
}

// The counterpart of the test above: if the variable no longer matches the last drawn text, or
// nothing was drawn yet, storing that text would overwrite a newer value, so the variable has to
// win.
TEST_F(SpinControlTest, FocusChangeKeepsAValueTheControlHasNotDrawn) {
    int never_drawn = 17;
    Loose first(TS_NewSpinControl(&never_drawn, 1, 256));
    TS_SetWidgetFocus(first.widget, 1);
    EXPECT_EQ(never_drawn, 17) << "focus before the first draw";

    int stepped = 50;
    Loose second(TS_NewSpinControl(&stepped, 1, 256));
    DrawAt(second.widget, 0, 0);
    // The drawn text still says 50 at this point; storing it would undo the step to 49.
    EXPECT_EQ(TS_WidgetKeyPress(second.widget, KEY_LEFT), 1);
    TS_SetWidgetFocus(second.widget, 1);
    EXPECT_EQ(stepped, 49) << "a step since the last draw survives the focus change";

    float changed_elsewhere = 2.0f;
    Loose third(TS_NewFloatSpinControl(&changed_elsewhere, 1.0f, 5.0f));
    DrawAt(third.widget, 0, 0);
    // Here the variable changes without the control being told, and the drawn 2.0 must not replace
    // the new 3.0.
    changed_elsewhere = 3.0f;
    TS_SetWidgetFocus(third.widget, 1);
    EXPECT_EQ(changed_elsewhere, 3.0f);
}

// The field takes what the two cells on each side leave over: with a width of 10 that is six
// cells, so 5 gets five spaces before it. A number longer than the field is shown whole: 12345
// makes the row 9 cells long where 0..32 measures 7.
TEST_F(SpinControlDrawTest, NumberIsRightAlignedBetweenTheArrows) {
    struct Case {
        // Doubles hold the bounds and the value for both kinds of control; they are converted when
        // the control is created.
        bool is_float;
        double min, max, value;
        int width; // -1: natural
        const char *row;
    };
    const Case cases[] = {
        {false, 0, 32, 5, -1, "←   5 →#####"},     {false, 0, 32, 32, -1, "←  32 →#####"},
        {false, 1, 256, 256, -1, "←  256 →####"},  {false, -100, 5, -100, -1, "←  -100 →###"},
        {false, 0, 32, 12345, -1, "← 12345 →###"}, {false, 0, 32, 5, 10, "←      5 →##"},
        {true, 1, 5, 2, -1, "←  2.0 →####"},       {true, 1, 5, 1.75, -1, "←  1.8 →####"},
        {true, -20, 3, -2.5, -1, "←   -2.5 →##"},
    };
    for (const Case &c : cases) {
        // Both variables are set, but only one is bound to the control, depending on is_float.
        int int_value = static_cast<int>(c.value);
        float float_value = static_cast<float>(c.value);
        Loose spin(c.is_float ? TS_NewFloatSpinControl(&float_value, static_cast<float>(c.min),
                                                       static_cast<float>(c.max))
                              : TS_NewSpinControl(&int_value, static_cast<int>(c.min),
                                                  static_cast<int>(c.max)));
        TsFillScreen('#', 0x00);
        DrawAt(spin.widget, 4, 2, c.width);
        EXPECT_EQ(TsScreenRow(2, 4, 12), c.row) << c.min << ".." << c.max << " holding " << c.value;
        // 12345 is above its maximum and 1.75 is drawn as 1.8, yet neither variable may change:
        // clamping and rounding belong to stepping, committing and focus changes.
        EXPECT_EQ(int_value, static_cast<int>(c.value)) << "drawing changes nothing";
        EXPECT_EQ(float_value, static_cast<float>(c.value)) << "drawing changes nothing";
    }
}

// The high four bits of an attribute are the background. Only the three field cells change with
// the state; the arrows and the spaces beside them stay 0x1B.
TEST_F(SpinControlDrawTest, ArrowsKeepTheWindowColoursAndOnlyTheFieldIsHighlighted) {
    struct Case {
        const char *state;
        bool focused, editing;
        int field_attr;
    };
    const Case cases[] = {
        {"at rest", false, false, 0x1F},
        {"focused", true, false, 0x7F},
        {"focused, typing", true, true, 0x0F},
    };
    for (const Case &c : cases) {
        int value = 5;
        Loose spin(TS_NewSpinControl(&value, 0, 32));
        // The focus is set before typing starts, in the order in which a user gets there.
        TS_SetWidgetFocus(spin.widget, c.focused ? 1 : 0);
        if (c.editing) {
            TS_WidgetKeyPress(spin.widget, KEY_ENTER);
            Type(spin.widget, "12");
        }
        TsFillScreen('#', 0x00);
        DrawAt(spin.widget, 0, 0);
        EXPECT_EQ(TsScreenRow(0, 0, 8), c.editing ? "←  12 →#" : "←   5 →#") << c.state;
        // For 0..32 the width is 7: two cells for the left arrow and its space, three for the
        // field, two for the space and the right arrow.
        const int attrs[] = {0x1B, 0x1B, c.field_attr, c.field_attr, c.field_attr, 0x1B, 0x1B};
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(TsCellAttr(x, 0), attrs[x]) << c.state << ", column " << x;
        }
        // 27 and 26 are the codes of the arrows in the PC character set; the row above shows them
        // converted to UTF-8.
        EXPECT_EQ(TsCellChar(0, 0), 27) << "left arrow";
        EXPECT_EQ(TsCellChar(6, 0), 26) << "right arrow";
    }
}

TEST_F(SpinControlWindowTest, ClickedArrowsStepTheControlUnderThePointer) {
    int speed = 10;
    float acceleration = 2.0f;
    int threshold = 5;
    MouseLikeWindow dialog(&speed, &acceleration, &threshold);
    // The first draw lays out the window, so the widths and positions used below exist only after
    // it.
    TS_DrawDesktop();
    TS_Widget *widget = TS_WIDGET(dialog.threshold);
    ASSERT_EQ(widget->width, 8) << "the column is as wide as the 1..256 control";
    const int x = widget->x;
    const int y = widget->y;
    EXPECT_EQ(TsScreenRow(y, x, 8), "←    5 →");

    struct Click {
        int column;
        Uint8 button;
        int expected;
    };
    // The expected values build on each other: starting at 5 they run 4, 3, 3, 3, 4, 5, 6, 5. The
    // order of the clicks therefore matters, and the run ends at 5 again, which the row check
    // after the loop relies on.
    const Click clicks[] = {
        {0, SDL_BUTTON_LEFT, 4},  {1, SDL_BUTTON_LEFT, 3},   {2, SDL_BUTTON_LEFT, 3},
        {5, SDL_BUTTON_LEFT, 3},  {6, SDL_BUTTON_LEFT, 4},   {7, SDL_BUTTON_LEFT, 5},
        {7, SDL_BUTTON_RIGHT, 6}, {0, SDL_BUTTON_MIDDLE, 5},
    };
    for (const Click &click : clicks) {
        TsClickCell(x + click.column, y, click.button);
        TsDispatchAll();
        TS_DrawDesktop();
        EXPECT_EQ(threshold, click.expected)
            << "column " << click.column << ", button " << int{click.button};
    }
    EXPECT_EQ(widget->has_focus, 1) << "the click selected the control";
    EXPECT_EQ(TsScreenRow(y, x, 8), "←    5 →");

    // The wheel event acts at the pointer's position, so the pointer is moved onto the right arrow
    // first.
    TsWarpMouseToCell(x + 7, y);
    TsPushMouseWheel(0, 1);
    TsDispatchAll();
    EXPECT_EQ(threshold, 6) << "the wheel over the right arrow";

    // This one click both moves the focus to another control and steps it, from 2.0 to 2.1.
    TsClickCell(TS_WIDGET(dialog.acceleration)->x + 7, TS_WIDGET(dialog.acceleration)->y);
    TsDispatchAll();
    EXPECT_EQ(acceleration, 2.1f);
    // The last draw still showed 5 when the click took the focus away, so this also checks that
    // the wheel's step to 6 was not overwritten by the old text.
    EXPECT_EQ(threshold, 6);
    EXPECT_EQ(speed, 10);
}

// One window goes through the ways of leaving a typed field: Tab and Down move the focus, which
// commits the text, and Escape drops it. The steps build on each other, since each move of the
// focus selects the control used next.
TEST_F(SpinControlWindowTest, TypingInNormalModeIsCommittedByTabAndKeptByEscape) {
    int speed = 100;
    float acceleration = 1.75f;
    int threshold = 10;
    MouseLikeWindow dialog(&speed, &acceleration, &threshold);
    TS_DrawDesktop();
    ASSERT_EQ(TS_WIDGET(dialog.speed)->has_focus, 1);
    EXPECT_EQ(speed, 100) << "the first draw gave the control the focus without changing it";

    for (SDL_Scancode key : {SDL_SCANCODE_RETURN, SDL_SCANCODE_MINUS, SDL_SCANCODE_5}) {
        TsPushScancode(key);
    }
    TsDispatchAll();
    TS_DrawDesktop();
    // The text is shown as typed, even below the minimum of 1; clamping waits for the commit.
    EXPECT_EQ(TsScreenRow(TS_WIDGET(dialog.speed)->y, TS_WIDGET(dialog.speed)->x, 8), "←   -5 →");
    // A control that is typing refuses Tab, so the key goes on to move the focus, and losing the
    // focus stores the text.
    TsPushScancode(SDL_SCANCODE_TAB);
    TsDispatchAll();
    EXPECT_EQ(speed, 1) << "-5 clamped when Tab moved the focus";
    // The control had been drawn as 1.8, so gaining the focus stores that in place of 1.75.
    EXPECT_EQ(acceleration, 1.8f) << "rounded to one decimal when it gained the focus";
    TS_DrawDesktop();

    // Typing and leaving happen in a single dispatch here, so "4.2" has to be committed without
    // ever being drawn.
    for (SDL_Scancode key : {SDL_SCANCODE_RETURN, SDL_SCANCODE_4, SDL_SCANCODE_PERIOD,
                             SDL_SCANCODE_2, SDL_SCANCODE_DOWN}) {
        TsPushScancode(key);
    }
    TsDispatchAll();
    EXPECT_EQ(acceleration, 4.2f) << "committed when Down moved the focus";
    EXPECT_EQ(TS_WIDGET(dialog.threshold)->has_focus, 1);
    TS_DrawDesktop();

    // Escape returns the control to rest within the same dispatch, so the Left after it is a step
    // again and takes 10 to 9.
    for (SDL_Scancode key :
         {SDL_SCANCODE_RETURN, SDL_SCANCODE_3, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_LEFT}) {
        TsPushScancode(key);
    }
    TsDispatchAll();
    // The control takes Escape while typing, so the key does not reach the window and close it.
    EXPECT_EQ(TS_GetActiveWindow(), dialog.window) << "Escape ended the typing, not the window";
    EXPECT_EQ(threshold, 9) << "the typed 3 was dropped, then Left stepped down";

    // The last draw showed 10. Since then the value went to 9 and now goes to 8, and Tab takes the
    // focus away at once; the outdated text must not bring the 10 back.
    TsPushScancode(SDL_SCANCODE_LEFT);
    TsPushScancode(SDL_SCANCODE_TAB);
    TsDispatchAll();
    EXPECT_EQ(threshold, 8) << "a step and a focus change in one pass, with no draw between";
    EXPECT_EQ(TS_WIDGET(dialog.button)->has_focus, 1);
}

} // namespace
