// SPDX-License-Identifier: GPL-2.0-or-later
#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/ts_harness.h"
#include "tests/textscreen/control_fixture.h"
#include "textscreen/desktop.h"
#include "textscreen/draw.h"
#include "textscreen/inputbox.h"
#include "textscreen/keys.h"
#include "textscreen/table.h"
#include "textscreen/utf8.h"
#include "textscreen/window.h"

namespace {

// Sends each character of the UTF-8 text as the key code text input mode reports for it.
void Type(TS_Widget *widget, const char *utf8) {
    const char *p = utf8;
    while (*p != '\0') {
        // The loop has no step of its own, so decoding has to move p past the character it
        // returns. An é takes two bytes and one pass.
        const unsigned int c = TS_DecodeUTF8(&p);
        // Characters below 128 are their own key codes. The rest are shifted by
        // KEY_UNICODE_OFFSET, so é goes out as 0xe9 + KEY_UNICODE_OFFSET, the same form the key
        // table below uses.
        TS_WidgetKeyPress(widget, c >= 128 ? static_cast<int>(c) + KEY_UNICODE_OFFSET
                                           : static_cast<int>(c));
    }
}

// Starts an edit, types the text and commits it with Enter.
void Edit(TS_Widget *widget, const char *utf8) {
    // The box must be at rest here. If it were already editing, this Enter would commit, and the
    // text after it would reach a box that no longer takes it. With an empty text the edit is
    // opened and committed at once.
    TS_WidgetKeyPress(widget, KEY_ENTER);
    Type(widget, utf8);
    TS_WidgetKeyPress(widget, KEY_ENTER);
}

using InputBoxTest = ControlTest;

// Typing may fill a box with as many characters as its size, and the cursor stands after the last
// one. The extra cell gives it a place: a full box of size 25 needs 26 cells.
TEST_F(InputBoxTest, BoxIsOneCellWiderThanItsSize) {
    StringVar text("");
    int number = 0;
    struct Case {
        const char *kind;
        TS_InputBox *box;
        int width;
    };
    const Case cases[] = {
        {"string, 25", TS_NewInputBox(&text.value, 25), 26},
        {"string, 1024", TS_NewInputBox(&text.value, 1024), 1025},
        {"integer, 2", TS_NewIntInputBox(&number, 2), 3},
        {"integer, 5", TS_NewIntInputBox(&number, 5), 6},
    };
    for (const Case &c : cases) {
        Loose owner(c.box);
        TS_CalcWidgetSize(owner.widget);
        EXPECT_EQ(owner.widget->width, c.width) << c.kind;
        EXPECT_EQ(owner.widget->height, 1) << c.kind;
        EXPECT_EQ(TS_SelectableWidget(owner.widget), 1) << c.kind;
    }
}

TEST_F(InputBoxTest, EditingTakesEveryKeyButKeepsOnlyShowableCharacters) {
    struct Case {
        int key;
        const char *stored; // after Enter, the key, Enter on an empty box
    };
    // Each key returns 1 during an edit, even Tab, Up and a mouse button, so none of them travels
    // on to move the focus. A character is stored only if it is printable and the code page has a
    // cell for it.
    const Case cases[] = {
        {'a', "a"},
        {' ', " "},
        {'~', "~"},
        {31, ""},
        {KEY_TAB, ""},
        {KEY_DEL, ""},
        {KEY_UP, ""},
        {KEY_F1, ""},
        {KEY_MOUSE_LEFT, ""},
        {511, ""},
        {0xe9 + KEY_UNICODE_OFFSET, "é"},
        {0xa0 + KEY_UNICODE_OFFSET, "\u00a0"}, // code page cell 255
        {0x2591 + KEY_UNICODE_OFFSET, "░"},    // a box-drawing shade
        {0x80 + KEY_UNICODE_OFFSET, ""},       // a C1 control
        {0x20ac + KEY_UNICODE_OFFSET, ""},     // € has no cell
        {0x1f600 + KEY_UNICODE_OFFSET, ""},    // beyond the plane of the code page
    };
    for (const Case &c : cases) {
        StringVar text("");
        Loose box(TS_NewInputBox(&text.value, 10));
        SignalCounter changed(box.widget, "changed");
        ASSERT_EQ(TS_WidgetKeyPress(box.widget, KEY_ENTER), 1);
        EXPECT_EQ(TS_WidgetKeyPress(box.widget, c.key), 1) << "key " << c.key;
        EXPECT_EQ(TS_WidgetKeyPress(box.widget, KEY_ENTER), 1);
        EXPECT_EQ(text.str(), c.stored) << "key " << c.key;
        // The commit signals once for refused keys too, when the string is as empty as it was
        // before.
        EXPECT_EQ(changed.count, 1) << "key " << c.key;
    }
}

TEST_F(InputBoxTest, SizeLimitCountsCharactersNotBytes) {
    StringVar text("");
    Loose box(TS_NewInputBox(&text.value, 3));
    // The first three characters, é, ß and é, fill the box. What follows is refused: a and the
    // last é for want of room, while € has no cell in any case.
    Edit(box.widget, "éßéa€é");
    EXPECT_EQ(text.str(), "éßé") << "six bytes fit a box of three characters";

    int number = 7;
    Loose int_box(TS_NewIntInputBox(&number, 2));
    Edit(int_box.widget, "123");
    // The old 7 takes up no room, because a number is typed from an empty buffer. 1 and 2 fill the
    // two places, 3 is refused, and 12 is stored.
    EXPECT_EQ(number, 12);
}

TEST_F(InputBoxTest, BackspaceWhileEditingRemovesWholeCharacters) {
    StringVar text("aß");
    Loose box(TS_NewInputBox(&text.value, 10));
    TS_WidgetKeyPress(box.widget, KEY_ENTER);
    TS_WidgetKeyPress(box.widget, KEY_BACKSP);
    TsFillScreen(' ', 0x00);
    // Gaining the focus in the middle of an edit leaves the edit open: the keys sent after the
    // drawing still change the same buffer. Losing the focus would commit it.
    TS_SetWidgetFocus(box.widget, 1);
    DrawAt(box.widget, 0, 0);
    EXPECT_EQ(TsScreenRow(0, 0, 4), "a_  ");
    // One character is left, so the first pass removes the a and the other two meet an empty
    // buffer. The key must be taken even then, because at rest the box hands Backspace on.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(TS_WidgetKeyPress(box.widget, KEY_BACKSP), 1) << "an empty buffer stays empty";
    }
    Type(box.widget, "x");
    TS_WidgetKeyPress(box.widget, KEY_ENTER);
    EXPECT_EQ(text.str(), "x");
}

TEST_F(InputBoxTest, EnterExtendsATextAndRetypesANumber) {
    StringVar text("abc");
    Loose box(TS_NewInputBox(&text.value, 10));
    SignalCounter changed(box.widget, "changed");
    Edit(box.widget, "d");
    EXPECT_EQ(text.str(), "abcd");
    EXPECT_EQ(changed.count, 1);
    // Enter twice with nothing typed: the text is loaded into the edit and written back as it was.
    Edit(box.widget, "");
    EXPECT_EQ(text.str(), "abcd");
    EXPECT_EQ(changed.count, 2) << "a commit signals even when nothing changed";

    int number = 57;
    Loose int_box(TS_NewIntInputBox(&number, 5));
    SignalCounter int_changed(int_box.widget, "changed");
    TS_WidgetKeyPress(int_box.widget, KEY_ENTER);
    TsFillScreen(' ', 0x00);
    TS_SetWidgetFocus(int_box.widget, 1);
    DrawAt(int_box.widget, 0, 0);
    EXPECT_EQ(TsScreenRow(0, 0, 6), "_     ") << "the number is typed afresh";
    TS_WidgetKeyPress(int_box.widget, KEY_ENTER);
    // An empty buffer commits as 0, so opening the edit of a number and pressing Enter replaces
    // the 57. Escape is the key that keeps the old number.
    EXPECT_EQ(number, 0);
    EXPECT_EQ(int_changed.count, 1);
    Edit(int_box.widget, "42");
    EXPECT_EQ(number, 42);
    EXPECT_EQ(int_changed.count, 2);
}

TEST_F(InputBoxTest, EscapeDropsTheEditAndShowsTheVariableAgain) {
    StringVar text("abc");
    int number = 57;
    Loose box(TS_NewInputBox(&text.value, 10));
    Loose int_box(TS_NewIntInputBox(&number, 5));
    SignalCounter changed(box.widget, "changed");
    SignalCounter int_changed(int_box.widget, "changed");
    // The pointer is kept as well as the text, because a string freed and allocated again with the
    // same letters would pass a comparison of the text alone.
    char *const before = text.value;

    for (TS_Widget *widget : {box.widget, int_box.widget}) {
        TS_WidgetKeyPress(widget, KEY_ENTER);
        Type(widget, "99");
        EXPECT_EQ(TS_WidgetKeyPress(widget, KEY_ESC), 1);
        EXPECT_FALSE(SDL_IsTextInputActive()) << "back to normal input";
    }
    EXPECT_EQ(text.value, before) << "the string was left alone";
    EXPECT_EQ(text.str(), "abc");
    EXPECT_EQ(number, 57);
    EXPECT_EQ(changed.count + int_changed.count, 0);

    TsFillScreen(' ', 0x00);
    // DrawAt takes the column first, TsScreenRow the row first. The integer box is drawn at column
    // 0, row 1 and read back below as row 1, column 0.
    DrawAt(box.widget, 0, 0);
    DrawAt(int_box.widget, 0, 1);
    EXPECT_EQ(TsScreenRow(0, 0, 6), "abc   ");
    EXPECT_EQ(TsScreenRow(1, 0, 6), "57    ");
}

TEST_F(InputBoxTest, IntegerCommitReadsTheLeadingNumber) {
    struct Case {
        const char *typed;
        int stored;
    };
    // The reading skips leading spaces, takes at most one sign and then digits up to the first
    // other character. So "1 2" gives 1, while "--3" and "- 3" have no digit right after the sign
    // and give 0.
    const Case cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+5", 5},
        {"   12", 12},
        {"007", 7},
        {"12ab", 12},
        {"1 2", 1},
        {"abc", 0},
        {"-", 0},
        {"--3", 0},
        {"+-3", 0},
        {"- 3", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        // Beyond the range of an int: the nearest end, never a wrapped value.
        {"2147483648", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-2147483649", INT_MIN},
    };
    for (const Case &c : cases) {
        // The variable starts at a value no case stores, so a result of 0 shows that the commit
        // wrote it and not that the number was left alone.
        int number = 1234;
        // The size leaves room for the longest entry. In a smaller box the last digits would be
        // refused and a shorter number would be read, perhaps one within the range of an int.
        Loose box(TS_NewIntInputBox(&number, 24));
        Edit(box.widget, c.typed);
        EXPECT_EQ(number, c.stored) << "typed \"" << c.typed << "\"";
    }
}

TEST_F(InputBoxTest, BackspaceAtRestEmptiesAStringAndPassesTheKeyOn) {
    for (int key : {KEY_BACKSP, KEY_DEL}) {
        StringVar text("abc");
        Loose box(TS_NewInputBox(&text.value, 10));
        SignalCounter changed(box.widget, "changed");
        // The string is emptied although the key is reported as not taken, so whatever handles the
        // key next sees it too. No "changed" is sent, so a handler that relies on the signal does
        // not hear of this change.
        EXPECT_EQ(TS_WidgetKeyPress(box.widget, key), 0) << "key " << key;
        EXPECT_EQ(text.str(), "") << "key " << key;
        EXPECT_EQ(changed.count, 0) << "key " << key;
    }

    int number = 57;
    Loose int_box(TS_NewIntInputBox(&number, 5));
    EXPECT_EQ(TS_WidgetKeyPress(int_box.widget, KEY_BACKSP), 0);
    // An integer box also passes the key on, but its number stays: there is no empty state for an
    // int to go to.
    EXPECT_EQ(number, 57);

    StringVar none(nullptr);
    Loose none_box(TS_NewInputBox(&none.value, 10));
    EXPECT_EQ(TS_WidgetKeyPress(none_box.widget, 'a'), 0) << "other keys at rest travel on";
    EXPECT_EQ(TS_WidgetKeyPress(none_box.widget, KEY_DEL), 0);
    EXPECT_EQ(none.str(), "") << "a null string becomes an empty one";
}

TEST_F(InputBoxTest, LongStringsAreCutToSizeMinusOneCharacters) {
    StringVar text("abcdefgh");
    Loose box(TS_NewInputBox(&text.value, 5));
    // The fill marks the cells the box does not draw. A box of size 5 is 6 cells wide: four
    // characters, two blanks, and the first # in column 6.
    TsFillScreen('#', 0x00);
    DrawAt(box.widget, 0, 0);
    EXPECT_EQ(TsScreenRow(0, 0, 7), "abcd  #");
    // The cut is not just for show. The edit starts from the cut text, so a commit without typing
    // writes "abcd" back and the variable loses "efgh".
    Edit(box.widget, "");
    EXPECT_EQ(text.str(), "abcd");

    // The cut counts characters, as typing does: "aaéé" is six bytes but four characters.
    StringVar accented("aaéé");
    Loose accented_box(TS_NewInputBox(&accented.value, 4));
    DrawAt(accented_box.widget, 0, 1);
    EXPECT_EQ(TsScreenRow(1, 0, 6), "aaé  #");
    // Three characters are loaded into a box of size 4, which leaves one place: x goes in, y and z
    // are refused.
    Edit(accented_box.widget, "xyz");
    EXPECT_EQ(accented.str(), "aaéx");

    // A malformed sequence ends the text as it is drawn, so it ends the edit's text as well, and
    // the size limit still counts every character typed after it.
    StringVar malformed("ab\xff\xfe");
    // The two good characters are loaded and the malformed bytes are dropped, which leaves two
    // places of four. x and y fill them and the run of z is refused.
    Loose malformed_box(TS_NewInputBox(&malformed.value, 4));
    DrawAt(malformed_box.widget, 0, 2);
    EXPECT_EQ(TsScreenRow(2, 0, 6), "ab   #");
    Edit(malformed_box.widget, "xyzzzzzzzzzzzzzzzzz");
    EXPECT_EQ(malformed.str(), "abxy");
}

TEST_F(InputBoxTest, NamesBeyondAsciiUnderTheLimitStayWhole) {
    struct Case {
        std::string name;
        const char *typed;
        std::string stored;
        std::string shown; // the code page has no Ø or ø
    };
    std::string twenty_e;
    for (int i = 0; i < 20; ++i) {
        twenty_e += "é";
    }
    const std::string norwegian = "Øystein Åsmund Sørensen"; // 26 bytes, 23 characters
    const Case cases[] = {
        {twenty_e, "", twenty_e, twenty_e},
        {norwegian, "", norwegian, "¿ystein Åsmund S¿rensen"},
        {norwegian, "xyz", norwegian + "x", "¿ystein Åsmund S¿rensenx"},
    };
    for (const Case &c : cases) {
        StringVar name(c.name.c_str());
        Loose box(TS_NewInputBox(&name.value, 25));
        Edit(box.widget, c.typed);
        // The second edit loads what the first one stored, so the cut to 24 characters applies to
        // it. Typing "xyz" after the 23 characters of the long name first stores 25, ending in
        // "xy"; loading that again keeps 24, ending in "x". The cases of 20 and 23 characters come
        // through unchanged.
        Edit(box.widget, "");
        EXPECT_EQ(name.str(), c.stored) << c.name << " + " << c.typed;
        DrawAt(box.widget, 0, 0);
        // The row is padded by characters, not bytes. Twenty é need 26 - 20 = 6 spaces, but they
        // are 40 bytes, and a padding worked out from size() would fall below zero.
        EXPECT_EQ(TsScreenRow(0, 0, 26),
                  c.shown + std::string(26 - TS_UTF8Length(c.shown.c_str()), ' '))
            << c.name << " + " << c.typed;
    }
}

// A "changed" handler that opens a window takes the focus from the box, and one that closes the
// window destroys it: either way the box hears of its own commit once, and is not touched again.
TEST_F(InputBoxTest, ChangedHandlerMayOpenOrCloseWindows) {
    // The handler reaches this through its data pointer, so the probe must live as long as the box
    // can signal. Both paths below close the window before the probe goes out of scope.
    struct Probe {
        TS_Window *window;
        bool close;
        int changed = 0;
    };
    for (bool close : {false, true}) {
        StringVar name("");
        TS_Window *window = TS_NewWindow("Name");
        TS_InputBox *box = TS_NewInputBox(&name.value, 20);
        TS_AddWidgets(window, box, nullptr);
        Probe probe{window, close};
        TS_SignalConnect(
            TS_WIDGET(box), "changed",
            [](TS_Widget *, void *data) {
                auto *p = static_cast<Probe *>(data);
                ++p->changed;
                if (p->close) {
                    // This destroys the box while its own "changed" signal is still running, so
                    // after the handler returns the commit must not read or write the box.
                    TS_CloseWindow(p->window);
                } else {
                    TS_MessageBox("Saved", "The name was saved.");
                }
            },
            &probe);
        TS_DrawDesktop();

        TsPushScancode(SDL_SCANCODE_RETURN);
        TsPushText("a");
        TsPushScancode(SDL_SCANCODE_RETURN);
        TsDispatchAll();
        const char *context = close ? "handler closes the window" : "handler opens a box";
        EXPECT_EQ(probe.changed, 1) << context;
        EXPECT_EQ(name.str(), "a") << context;
        EXPECT_FALSE(SDL_IsTextInputActive()) << context;
        if (close) {
            EXPECT_EQ(TS_GetActiveWindow(), nullptr);
            // The handler has already closed the window, so the steps below, which use and close
            // it, must be skipped.
            continue;
        }
        TS_Window *message = TS_GetActiveWindow();
        ASSERT_NE(message, window);
        TS_CloseWindow(message);
        EXPECT_EQ(TS_GetActiveWindow(), window) << "exactly one message box was opened";
        // Closing takes the focus from the box, and losing the focus commits an open edit. The
        // edit had ended before the handler ran, so the count stays at 1.
        TS_CloseWindow(window);
        EXPECT_EQ(probe.changed, 1) << "closing the window did not commit again";
    }
}

TEST_F(InputBoxTest, NarrowBoxShowsTheEndOfALongText) {
    struct Case {
        int width;
        const char *text;
        bool editing;
        const char *row; // the box's cells and the one after it
    };
    // The last cell is kept for the cursor even at rest, so 10 cells show nine characters whole.
    // With ten, the first cell becomes « and the last eight characters follow: "1234567890" shows
    // as "«34567890 ". At width 1 only the mark or the cursor is left, and at width 0 nothing is
    // drawn.
    const Case cases[] = {
        {10, "abcdefghijklmnopqrstuvwxyz0123", false, "«wxyz0123 #"},
        {10, "123456789", false, "123456789 #"},
        {10, "1234567890", false, "«34567890 #"},
        {10, "ééééééééééé", false, "«éééééééé #"},
        {10, "12345", true, "12345_    #"},
        {10, "123456789", true, "123456789_#"},
        {10, "1234567890", true, "«34567890_#"},
        {2, "abc", false, "« #"},
        {1, "abc", false, "«#"},
        {1, "", true, "_#"},
        {0, "abc", false, "#"},
    };
    for (const Case &c : cases) {
        StringVar text(c.text);
        // The size is well above the longest text, so the size limit cuts nothing and only the
        // drawn width decides what shows.
        Loose box(TS_NewInputBox(&text.value, 40));
        if (c.editing) {
            TS_SetWidgetFocus(box.widget, 1);
            TS_WidgetKeyPress(box.widget, KEY_ENTER);
        }
        TsFillScreen('#', 0x00);
        // Drawing starts in column 5 so that there is a cell on each side to check. Both must keep
        // their #, or the box has drawn outside its width.
        DrawAt(box.widget, 5, 2, c.width);
        EXPECT_EQ(TsScreenRow(2, 5, c.width + 1), c.row)
            << "width " << c.width << ", \"" << c.text << "\"" << (c.editing ? ", editing" : "");
        EXPECT_EQ(TsCellChar(4, 2), '#');
    }
}

TEST_F(InputBoxTest, EditingShowsBlackWithABlinkingCursor) {
    StringVar text("ab");
    Loose box(TS_NewInputBox(&text.value, 5));

    DrawAt(box.widget, 0, 0);
    EXPECT_EQ(TsCellAttr(0, 0), 0x1F) << "unfocused at rest: the window's colours";
    TS_SetWidgetFocus(box.widget, 1);
    DrawAt(box.widget, 0, 0);
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(TsCellAttr(x, 0), 0x7F) << "focused at rest: grey, column " << x;
    }

    TS_WidgetKeyPress(box.widget, KEY_ENTER);
    DrawAt(box.widget, 0, 0);
    EXPECT_EQ(TsScreenRow(0, 0, 6), "ab_   ");
    // The low four bits are the text colour, the next three the background, and 0x80 makes the
    // text blink. The two letters are steady white on black; from the cursor on, the cells carry
    // the blink bit, which changes nothing visible in the blanks because a space has no pixels to
    // hide.
    const int attrs[] = {0x0F, 0x0F, 0x8F, 0x8F, 0x8F, 0x8F};
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(TsCellAttr(x, 0), attrs[x]) << "editing, column " << x;
    }
}

TEST_F(InputBoxTest, TextInputIsOnOnlyWhileEditing) {
    StringVar text("");
    // The box is held by a bare pointer because the test destroys it itself further down, in the
    // middle of an edit.
    auto *box = TS_NewInputBox(&text.value, 10);
    TS_Widget *widget = TS_WIDGET(box);
    EXPECT_FALSE(SDL_IsTextInputActive());
    TS_WidgetKeyPress(widget, KEY_ENTER);
    EXPECT_TRUE(SDL_IsTextInputActive());
    TS_WidgetKeyPress(widget, KEY_ENTER);
    EXPECT_FALSE(SDL_IsTextInputActive()) << "after a commit";

    TS_SetWidgetFocus(widget, 1);
    TS_WidgetKeyPress(widget, KEY_ENTER);
    Type(widget, "q");
    TS_SetWidgetFocus(widget, 0);
    EXPECT_FALSE(SDL_IsTextInputActive()) << "after losing the focus";
    EXPECT_EQ(text.str(), "q") << "losing the focus commits";

    TS_WidgetKeyPress(widget, KEY_ENTER);
    // SDL's text input state belongs to the whole program, not to the box. Left on here, it would
    // outlive the box and the next widget would get its keys in the wrong mode.
    TS_DestroyWidget(widget);
    EXPECT_FALSE(SDL_IsTextInputActive()) << "after destroying a box that was editing";
    EXPECT_EQ(text.str(), "q") << "destroying does not commit";
}

TEST_F(InputBoxTest, TypingThroughTextEventsInAWindow) {
    StringVar name("");
    int port = 2342;
    TS_Window *window = TS_NewWindow("Input");
    TS_InputBox *name_box = TS_NewInputBox(&name.value, 20);
    TS_InputBox *port_box = TS_NewIntInputBox(&port, 5);
    TS_AddWidgets(window, name_box, port_box, nullptr);
    TS_DrawDesktop();
    ASSERT_EQ(TS_WIDGET(name_box)->has_focus, 1);

    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    TsPushText("a");
    TsPushScancode(SDL_SCANCODE_TAB); // no key in text input mode
    TsPushText("é");
    TsPushText("€");
    TsPushText("Zx"); // one character per event
    TsPushScancode(SDL_SCANCODE_DOWN);
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    // Of all that was sent, a, é and Z remain: Tab and Down do nothing in the edit, € has no cell,
    // and of "Zx" only the first character counts.
    EXPECT_EQ(name.str(), "aéZ");
    EXPECT_EQ(TS_WIDGET(name_box)->has_focus, 1) << "Tab and Down did not move the focus";

    TsPushText("q"); // normal input again: text events are dropped
    // With the edit over, Tab moves the focus to the second box and Return starts an edit there.
    // The old 2342 is not loaded, so typing 8 and 0 gives 80.
    TsPushScancode(SDL_SCANCODE_TAB);
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_EQ(TS_WIDGET(port_box)->has_focus, 1);
    TsPushText("8");
    TsPushText("0");
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_EQ(port, 80);
    EXPECT_EQ(name.str(), "aéZ");

    TS_DrawDesktop();
    const TS_Widget *w = TS_WIDGET(name_box);
    EXPECT_EQ(TsScreenRow(w->y, w->x, 4), "aéZ ");
}

TEST_F(InputBoxTest, ClickingAnotherWidgetCommitsTheEdit) {
    StringVar first("");
    StringVar second("keep");
    TS_Window *window = TS_NewWindow("Two boxes");
    TS_InputBox *first_box = TS_NewInputBox(&first.value, 10);
    TS_InputBox *second_box = TS_NewInputBox(&second.value, 10);
    TS_AddWidgets(window, first_box, second_box, nullptr);
    SignalCounter first_changed(TS_WIDGET(first_box), "changed");
    SignalCounter second_changed(TS_WIDGET(second_box), "changed");
    TS_DrawDesktop();
    const TS_Widget *a = TS_WIDGET(first_box);
    const TS_Widget *b = TS_WIDGET(second_box);

    TsClickCell(b->x + 1, b->y, SDL_BUTTON_RIGHT);
    TsDispatchAll();
    EXPECT_FALSE(SDL_IsTextInputActive()) << "only the left button starts an edit";

    TsClickCell(a->x + 3, a->y);
    TsDispatchAll();
    ASSERT_TRUE(SDL_IsTextInputActive()) << "the left button started the edit";
    TsPushText("h");
    TsPushText("i");
    TsDispatchAll();
    TS_DrawDesktop();
    // One click does two things in order: the first box loses the focus and commits "hi", then the
    // second box gets the focus and starts its own edit. Text input is therefore still on
    // afterwards, but for the other box.
    TsClickCell(b->x + 1, b->y);
    TsDispatchAll();
    EXPECT_EQ(first.str(), "hi") << "moving the focus committed the typed text";
    EXPECT_EQ(first_changed.count, 1);
    EXPECT_EQ(b->has_focus, 1);
    EXPECT_TRUE(SDL_IsTextInputActive()) << "the second box is editing now";

    TsPushText("x");
    TsPushScancode(SDL_SCANCODE_ESCAPE);
    TsDispatchAll();
    EXPECT_EQ(second.str(), "keep");
    EXPECT_EQ(second_changed.count, 0);
    EXPECT_EQ(TS_GetActiveWindow(), window) << "Escape ended the edit, not the window";

    TsPushScancode(SDL_SCANCODE_RETURN);
    TsPushText("!");
    TsDispatchAll();
    // The box commits before it goes, unlike one destroyed directly with TS_DestroyWidget. The
    // string belongs to the test, so it can still be read once the window and its boxes are gone.
    TS_CloseWindow(window);
    EXPECT_EQ(second.str(), "keep!") << "closing the window takes the focus and commits";
    EXPECT_FALSE(SDL_IsTextInputActive());
}

// Backspace takes off the whole last character, however many bytes it has: a lone lead byte
// left behind would show cut and be saved as broken UTF-8.
TEST_F(InputBoxTest, BackspaceTakesOffCharactersOfEveryLength) {
    struct Case {
        const char *text;  // the variable before
        const char *after; // after Enter, Backspace, Enter
    };
    // Backspace has to go back over the continuation bytes to the lead byte. From "≥∞", six bytes,
    // it takes three and leaves a whole ≥. The four-byte character can only come from the
    // variable, as the key path refuses it.
    const Case cases[] = {
        {"ab", "a"},
        {"aé", "a"},          // two bytes
        {"a≥", "a"},          // three bytes, in the code page
        {"a∞", "a"},          // three
        {"a─", "a"},          // a box-drawing character, three
        {"≥∞", "≥"},          // three after three
        {"a\U0001F600", "a"}, // four bytes, from a file, not typable
        {"∞", ""},
    };
    for (const Case &c : cases) {
        StringVar text(c.text);
        Loose box(TS_NewInputBox(&text.value, 10));
        TS_WidgetKeyPress(box.widget, KEY_ENTER);
        TS_WidgetKeyPress(box.widget, KEY_BACKSP);
        TS_WidgetKeyPress(box.widget, KEY_ENTER);
        EXPECT_EQ(text.str(), c.after) << c.text;
    }

    // Typed characters go the same way, and the box shows what is left whole.
    StringVar typed("");
    Loose box(TS_NewInputBox(&typed.value, 10));
    TS_WidgetKeyPress(box.widget, KEY_ENTER);
    // These are ≥, ∞ and ─, each three bytes and each with a cell in the code page, so all are
    // accepted. The first Backspace takes ─ and the one after the drawing takes ∞.
    for (int code_point : {0x2265, 0x221e, 0x2500}) {
        TS_WidgetKeyPress(box.widget, code_point + KEY_UNICODE_OFFSET);
    }
    TS_WidgetKeyPress(box.widget, KEY_BACKSP);
    TsFillScreen(' ', 0x00);
    TS_SetWidgetFocus(box.widget, 1);
    DrawAt(box.widget, 0, 0);
    EXPECT_EQ(TsScreenRow(0, 0, 4), "≥∞_ ");
    TS_WidgetKeyPress(box.widget, KEY_BACKSP);
    TS_WidgetKeyPress(box.widget, KEY_ENTER);
    EXPECT_EQ(typed.str(), "≥");
}

} // namespace
