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
#include "textscreen/label.h"
#include "textscreen/table.h"
#include "textscreen/window.h"

namespace {

// Twenty columns on purpose: without actions the frame is 20 + 4 = 24 wide, but the two default
// actions need 11 + 14 + 2 = 27, so the same label covers a width set by the content and one set
// by the action row.
constexpr const char *kLabel20 = "abcdefghijklmnopqrst";

using WindowTest = ControlTest;

// One row of the geometry table: what is asked of the window, then the frame and content position
// expected from it.
struct GeometryCase {
    const char *name;
    const char *title;
    bool actions;
    int horiz, vert, anchor_x, anchor_y;
    int frame_x, frame_y, frame_w, frame_h;
    int content_x, content_y, content_w;
};

// Centring subtracts half the size, rounded down, from the anchor: a 27 x 7 frame at (40, 12)
// starts at (40 - 13, 12 - 3) = (27, 9). Right and bottom anchors name the last cell inside the
// frame, so 79 - 27 + 1 = 53 and 24 - 7 + 1 = 18. The off-screen row shows that negative anchors
// are kept rather than pushed back onto the screen.
TEST_F(WindowTest, WindowGeometryFollowsAnchorTitleAndActions) {
    // A title adds two rows, and the action row with its divider another two, so one label gives
    // 3, 5 or 7 rows. The content starts two columns in from the frame. Without a title it starts
    // on the frame's own top row, because its separator then falls on the border.
    const GeometryCase cases[] = {
        {"titled", "Demo", true, TS_HORIZ_CENTER, TS_VERT_CENTER, 40, 12, 27, 9, 27, 7, 29, 11, 23},
        {"untitled", nullptr, true, TS_HORIZ_CENTER, TS_VERT_CENTER, 40, 12, 27, 10, 27, 5, 29, 10,
         23},
        {"no actions", "Demo", false, TS_HORIZ_CENTER, TS_VERT_CENTER, 40, 12, 28, 10, 24, 5, 30,
         12, 20},
        {"bottom right", "Demo", true, TS_HORIZ_RIGHT, TS_VERT_BOTTOM, 79, 24, 53, 18, 27, 7, 55,
         20, 23},
        {"top left", "Demo", true, TS_HORIZ_LEFT, TS_VERT_TOP, 0, 0, 0, 0, 27, 7, 2, 2, 23},
        {"off screen", nullptr, false, TS_HORIZ_LEFT, TS_VERT_TOP, -5, -3, -5, -3, 24, 3, -3, -3,
         20},
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(c.name);
        TS_Window *window = TS_NewWindow(c.title);
        TS_AddToTable(window, TS_NewLabel(kLabel20));
        // Null empties a slot. With both default actions gone and the centre slot unset, the frame
        // loses its action row and the divider above it.
        if (!c.actions) {
            TS_SetWindowAction(window, TS_ACTION_LEFT, nullptr);
            TS_SetWindowAction(window, TS_ACTION_RIGHT, nullptr);
        }
        TS_SetWindowPosition(window, c.horiz, c.vert, c.anchor_x, c.anchor_y);
        TS_LayoutWindow(window);

        EXPECT_EQ(window->frame_x, c.frame_x);
        EXPECT_EQ(window->frame_y, c.frame_y);
        EXPECT_EQ(window->frame_w, c.frame_w);
        EXPECT_EQ(window->frame_h, c.frame_h);
        const TS_Widget *content = TS_WIDGET(window);
        EXPECT_EQ(content->x, c.content_x);
        EXPECT_EQ(content->y, c.content_y);
        EXPECT_EQ(content->width, c.content_w);
        EXPECT_EQ(content->height, 2); // the built-in separator row and the label row
        // An action is as wide as its text plus a space on either side: ESC=Close is 9 + 2 = 11,
        // ENTER=Select is 12 + 2 = 14. The left one starts just inside the border and the right
        // one ends just inside it. Where the actions were removed the slots are null and must not
        // be read.
        if (c.actions) {
            const TS_Widget *left = TS_WIDGET(window->actions[TS_ACTION_LEFT]);
            const TS_Widget *right = TS_WIDGET(window->actions[TS_ACTION_RIGHT]);
            EXPECT_EQ(left->width, 11);
            EXPECT_EQ(right->width, 14);
            EXPECT_EQ(left->x, c.frame_x + 1);
            EXPECT_EQ(right->x, c.frame_x + c.frame_w - 1 - 14);
            EXPECT_EQ(left->y, c.frame_y + c.frame_h - 2);
            EXPECT_EQ(right->y, c.frame_y + c.frame_h - 2);
        }
        TS_CloseWindow(window);
    }
}

TEST_F(WindowTest, WindowGrowsToFitItsActions) {
    TS_Window *window = TS_NewWindow("Wide actions");
    TS_AddToTable(window, TS_NewLabel("ab"));
    // The centre slot is empty by default, so this adds a third action instead of replacing a
    // built-in one.
    TS_SetWindowAction(window, TS_ACTION_CENTER, TS_NewWindowAction(KEY_F10, "Start"));
    TS_LayoutWindow(window);

    // 11 + 11 (F10=Start) + 14 wide actions; the two-letter label alone would need 4.
    EXPECT_EQ(window->frame_w, 38);
    EXPECT_EQ(TS_WIDGET(window)->width, 34);
    const TS_Widget *center = TS_WIDGET(window->actions[TS_ACTION_CENTER]);
    EXPECT_EQ(center->width, 11);
    // The centre action is centred in the gap between its neighbours, not in the frame. Here it
    // starts at frame_x + 12, directly after the left action's last cell at frame_x + 11, and the
    // three touch.
    EXPECT_EQ(center->x, window->frame_x + 11 + (38 - 11 - 14 - 11) / 2);
}

TEST_F(WindowTest, TitledWindowDrawsFrameTitleContentAndActions) {
    TS_Window *window = TS_NewWindow("Demo");
    TS_AddToTable(window, TS_NewLabel(kLabel20));
    // Blank cells with attribute 0x00 give a known background, so the shadow's 0x08 can be told
    // from cells the window did not touch.
    TsFillScreen(' ', 0x00);
    TS_DrawWindow(window);

    const std::vector<std::string> expected = {
        "┌─────────────────────────┐", "│          Demo           │", "├─────────────────────────┤",
        "│ abcdefghijklmnopqrst    │", "├─────────────────────────┤", "│ ESC=Close  ENTER=Select │",
        "└─────────────────────────┘",
    };
    EXPECT_EQ(TsScreenRows(27, 9, 27, 7), expected);

    EXPECT_EQ(TsCellAttr(27, 9), 0x1B);  // bright cyan frame on blue: the window has focus
    // Inside the border the bar has 25 columns. "Demo" leaves 21, of which 10 go to the left, so
    // the D is at 28 + 10 = 38. Column 28 has the same attribute because the grey fills the bar
    // and not just the text.
    EXPECT_EQ(TsCellAttr(38, 10), 0x71); // title, blue on grey
    EXPECT_EQ(TsCellAttr(28, 10), 0x71);
    EXPECT_EQ(TsCellAttr(29, 12), 0x1F); // content in bright white on blue
    EXPECT_EQ(TsCellAttr(27, 13), 0x1B);
    EXPECT_EQ(TsCellAttr(28, 14), 0x1F); // the space before the key
    EXPECT_EQ(TsCellAttr(29, 14), 0x1A); // ESC in bright green
    EXPECT_EQ(TsCellAttr(32, 14), 0x1B); // "=" in bright cyan
    EXPECT_EQ(TsCellAttr(33, 14), 0x1F); // the label
    // The shadow below and to the right keeps its characters but turns dark grey on black.
    EXPECT_EQ(TsCellAttr(29, 16), 0x08);
    // The shadow is offset by two columns and one row. Below the frame it starts at column 27 + 2
    // = 29, and on the right it starts at row 9 + 1 = 10, so (28, 16) and (54, 9) keep the fill
    // attribute.
    EXPECT_EQ(TsCellAttr(28, 16), 0x00);
    EXPECT_EQ(TsCellAttr(54, 10), 0x08);
    EXPECT_EQ(TsCellAttr(55, 16), 0x08);
    EXPECT_EQ(TsCellAttr(54, 9), 0x00);
}

TEST_F(WindowTest, UntitledWindowHidesItsSeparatorOnTheTopBorder) {
    TS_Window *window = TS_NewWindow(nullptr);
    TS_AddToTable(window, TS_NewLabel(kLabel20));
    TsFillScreen(' ', 0x00);
    TS_DrawWindow(window);

    const std::vector<std::string> expected = {
        "┌─────────────────────────┐", "│ abcdefghijklmnopqrst    │", "├─────────────────────────┤",
        "│ ESC=Close  ENTER=Select │", "└─────────────────────────┘",
    };
    // Two rows fewer than with a title, so the centred frame starts one row lower, at 12 - 5 / 2 =
    // 10.
    EXPECT_EQ(TsScreenRows(27, 10, 27, 5), expected);
}

TEST_F(WindowTest, WindowWithoutActionsHasNoDividerAboveTheBottom) {
    TS_Window *window = TS_NewWindow("Demo");
    TS_AddToTable(window, TS_NewLabel(kLabel20));
    TS_SetWindowAction(window, TS_ACTION_LEFT, nullptr);
    TS_SetWindowAction(window, TS_ACTION_RIGHT, nullptr);
    TsFillScreen(' ', 0x00);
    TS_DrawWindow(window);

    const std::vector<std::string> expected = {
        "┌──────────────────────┐", "│         Demo         │", "├──────────────────────┤",
        "│ abcdefghijklmnopqrst │", "└──────────────────────┘",
    };
    // Without the action row the label decides the width: 24 columns starting at 40 - 12 = 28.
    EXPECT_EQ(TsScreenRows(28, 10, 24, 5), expected);
}

TEST_F(WindowTest, WindowActionUnderTheMouseIsDrawnOnBlack) {
    TS_Window *window = TS_NewWindow("Demo");
    TS_AddToTable(window, TS_NewLabel(kLabel20));
    // Cell (30, 14) lies in ESC=Close, which covers columns 28 to 38. The pointer moves before the
    // draw because the highlight is chosen while drawing.
    TsWarpMouseToCell(30, 14);
    TsDrainEvents();
    TS_DrawWindow(window);

    // Hovering swaps the blue background for black and leaves the foreground alone: 0x1F becomes
    // 0x0F, 0x1A becomes 0x0A, 0x1B becomes 0x0B. The padding cells 28 and 38 belong to the
    // highlighted area.
    EXPECT_EQ(TsCellAttr(28, 14), 0x0F);
    EXPECT_EQ(TsCellAttr(29, 14), 0x0A);
    EXPECT_EQ(TsCellAttr(32, 14), 0x0B);
    EXPECT_EQ(TsCellAttr(38, 14), 0x0F);
    EXPECT_EQ(TsCellAttr(40, 14), 0x1A); // ENTER=Select is not hovered
}

TEST_F(WindowTest, MessageBoxShowsTheTextAndOnlyACentredClose) {
    TS_Window *window = TS_MessageBox("Note", "%d apples", 3);
    // The message box opens itself as the active window. A mismatch stops the test before the
    // slots are read through the pointer.
    ASSERT_EQ(TS_GetActiveWindow(), window);
    EXPECT_EQ(window->actions[TS_ACTION_LEFT], nullptr);
    EXPECT_EQ(window->actions[TS_ACTION_RIGHT], nullptr);
    ASSERT_NE(window->actions[TS_ACTION_CENTER], nullptr);
    TsFillScreen(' ', 0x00);
    TS_DrawWindow(window);

    // "3 apples" is 8 wide, ESC=Close 11: the frame is 13 wide at x = 34.
    const std::vector<std::string> expected = {
        "┌───────────┐", "│   Note    │", "├───────────┤", "│ 3 apples  │",
        "├───────────┤", "│ ESC=Close │", "└───────────┘",
    };
    EXPECT_EQ(TsScreenRows(34, 9, 13, 7), expected);
}

TEST_F(WindowTest, MessageBoxCutsLongTextsTo255Bytes) {
    std::string text(300, 'x');
    TS_Window *window = TS_MessageBox(nullptr, "%s", text.c_str());
    TS_LayoutWindow(window);
    // The label makes the content as wide as the cut text, since the layout does not limit a
    // window to the 80 columns of the screen.
    EXPECT_EQ(TS_WIDGET(window)->width, 255);
}

// Records who saw a key, so the order of the window's dispatch can be checked.
struct DispatchLog {
    // The whole list is compared, so an extra or missing call fails the test as surely as a wrong
    // order.
    std::vector<std::string> entries;
    // The listener's answer. If true it claims the key, and neither the button nor the action may
    // be called.
    bool listener_takes = false;
};

// Logs the key as received: the listener gets 84 for 'T' even when the action is bound to 't', so
// the case is ignored only when actions are matched.
int RecordingKeyListener(TS_Window *, int key, void *user_data) {
    auto *log = static_cast<DispatchLog *>(user_data);
    log->entries.push_back("listener " + std::to_string(key));
    return log->listener_takes ? 1 : 0;
}

void RecordButton(TS_Widget *, void *user_data) {
    static_cast<DispatchLog *>(user_data)->entries.push_back("button");
}

void RecordAction(TS_Widget *, void *user_data) {
    static_cast<DispatchLog *>(user_data)->entries.push_back("action");
}

TEST_F(WindowTest, WindowOffersKeysToListenerContentThenActions) {
    struct Case {
        bool listener_takes;
        int action_key;
        int key;
        int result;
        std::vector<std::string> seen;
    };
    // The first two rows differ in the listener's answer alone. The third binds the action to the
    // button's own key to force a conflict. Then letters match in either case, both ways round,
    // and the last row is a key nobody wants, for which the result 0 tells the caller that it is
    // still unhandled.
    const Case cases[] = {
        {true, 't', KEY_ENTER, 1, {"listener 13"}},
        {false, 't', KEY_ENTER, 1, {"listener 13", "button"}},
        {false, KEY_ENTER, KEY_ENTER, 1, {"listener 13", "button"}}, // content before actions
        {false, 't', 't', 1, {"listener 116", "action"}},
        {false, 't', 'T', 1, {"listener 84", "action"}},
        {false, 'T', 't', 1, {"listener 116", "action"}},
        {false, 't', 'q', 0, {"listener 113"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << ", action key " << c.action_key
                                        << ", listener takes " << c.listener_takes);
        // The window's callbacks point to this log, so the window is closed before the log goes
        // out of scope at the end of the pass.
        DispatchLog log;
        log.listener_takes = c.listener_takes;
        TS_Window *window = TS_NewWindow("Keys");
        TS_AddToTable(window, TS_NewButtonWithCallback("Button", RecordButton, &log));
        TS_WindowAction *action = TS_NewWindowAction(c.action_key, "Test");
        TS_SignalConnect(TS_WIDGET(action), "pressed", RecordAction, &log);
        TS_SetWindowAction(window, TS_ACTION_CENTER, action);
        TS_SetWindowKeyListener(window, RecordingKeyListener, &log);
        TS_DrawWindow(window); // drawing selects the button, as every pass of the loop does

        EXPECT_EQ(TS_WindowKeyPress(window, c.key), c.result);
        EXPECT_EQ(log.entries, c.seen);
        TS_CloseWindow(window);
    }
}

struct ClosedProbe {
    TS_Window *window = nullptr;
    int calls = 0;
    bool was_active = false;
};

void NoteClosed(TS_Widget *widget, void *user_data) {
    auto *probe = static_cast<ClosedProbe *>(user_data);
    ++probe->calls;
    // This has to be evaluated inside the handler. Once the close is complete the window below is
    // active, and the order could no longer be seen.
    probe->was_active = TS_GetActiveWindow() == probe->window && widget == TS_WIDGET(probe->window);
}

TEST_F(WindowTest, EscapeNobodyTakesClosesTheWindowAndEmitsClosed) {
    // The window opened last is the active one. The one beneath it shows that a single Escape
    // closes one window and hands activity down.
    TS_Window *below = TS_NewWindow("Below");
    TS_Window *window = TS_NewWindow("Top");
    TS_AddToTable(window, TS_NewButton("Button"));
    ClosedProbe probe{window};
    TS_SignalConnect(TS_WIDGET(window), "closed", NoteClosed, &probe);
    TS_DrawDesktop();

    // The key goes through the SDL event queue, so the translation of the scancode and the
    // desktop's choice of window are covered too, which a direct TS_WindowKeyPress would leave
    // out.
    TsPushScancode(SDL_SCANCODE_ESCAPE);
    TsDispatchAll();

    EXPECT_EQ(probe.calls, 1);
    EXPECT_TRUE(probe.was_active) << "\"closed\" runs while the window is still on the desktop";
    EXPECT_EQ(TS_GetActiveWindow(), below);
}

TEST_F(WindowTest, AbortActionClosesTheWindow) {
    TS_Window *window = TS_NewWindow("Abortable");
    TS_SetWindowAction(window, TS_ACTION_LEFT, TS_NewWindowAbortAction(window));
    TsFillScreen(' ', 0x00);
    TS_DrawWindow(window);
    // Twelve cells on the row above the bottom border: the border, a space, the nine characters of
    // ESC=Abort and a space.
    EXPECT_EQ(TsScreenRow(window->frame_y + window->frame_h - 2, window->frame_x, 12),
              "│ ESC=Abort ");

    EXPECT_EQ(TS_WindowKeyPress(window, KEY_ESC), 1);
    EXPECT_EQ(TS_GetActiveWindow(), nullptr);
}

TEST_F(WindowTest, SettingAnActionReplacesTheOldOne) {
    TS_Window *window = TS_NewWindow("Actions");
    TS_WindowAction *action = TS_NewWindowAction('x', "Extra");
    TS_SetWindowAction(window, TS_ACTION_LEFT, action);
    // The window becomes the action's parent as soon as the slot is set, without a layout or a
    // draw.
    EXPECT_EQ(TS_WIDGET(action)->parent, TS_WIDGET(window));
    // Setting the same action again keeps it alive rather than destroying it first.
    TS_SetWindowAction(window, TS_ACTION_LEFT, action);
    EXPECT_EQ(window->actions[TS_ACTION_LEFT], action);
    EXPECT_EQ(TS_WindowKeyPress(window, KEY_ESC), 0) << "the close action was replaced";
    // No handler is connected to this action; a matching key counts as handled all the same.
    EXPECT_EQ(TS_WindowKeyPress(window, 'x'), 1);
}

TEST_F(WindowTest, ClickOnSelectActsLikeEnterOnTheSelectedControl) {
    TS_Window *window = TS_NewWindow("Demo");
    int pressed = 0;
    TS_AddToTable(window, TS_NewButtonWithCallback(kLabel20, CountCall, &pressed));
    TS_DrawDesktop();

    // Column 45 lies in ENTER=Select, which covers columns 39 to 52 of row 14. The button itself
    // is two rows further up, so the callback can only be reached through the action.
    TsClickCell(45, 14, SDL_BUTTON_RIGHT);
    TsDispatchAll();
    EXPECT_EQ(pressed, 0) << "a right click on an action does nothing";

    TsClickCell(45, 14);
    TsDispatchAll();
    EXPECT_EQ(pressed, 1);

    TsClickCell(30, 14);
    TsDispatchAll();
    EXPECT_EQ(TS_GetActiveWindow(), nullptr) << "ESC=Close was clicked";
}

struct MouseLog {
    // -1 is no cell on the screen, so a listener that was not called cannot be mistaken for one
    // called at column or row 0.
    int x = -1, y = -1, button = -1;
    int takes = 0;
};

int RecordingMouseListener(TS_Window *, int x, int y, int button, void *user_data) {
    auto *log = static_cast<MouseLog *>(user_data);
    log->x = x;
    log->y = y;
    log->button = button;
    return log->takes;
}

TEST_F(WindowTest, MouseListenerSeesClicksBeforeTheContent) {
    TS_Window *window = TS_NewWindow("Demo");
    int pressed = 0;
    TS_AddToTable(window, TS_NewButtonWithCallback(kLabel20, CountCall, &pressed));
    MouseLog log;
    // While the listener answers 1, the press counts as handled but stops there. With 0, further
    // down, the same click goes on to the content.
    log.takes = 1;
    TS_SetWindowMouseListener(window, RecordingMouseListener, &log);
    TsWarpMouseToCell(31, 12);
    TsDrainEvents();

    EXPECT_EQ(TS_WindowKeyPress(window, KEY_MOUSE_LEFT), 1);
    EXPECT_EQ(log.x, 31);
    EXPECT_EQ(log.y, 12);
    EXPECT_EQ(log.button, KEY_MOUSE_LEFT);
    EXPECT_EQ(pressed, 0);

    log.takes = 0;
    EXPECT_EQ(TS_WindowKeyPress(window, KEY_MOUSE_LEFT), 1);
    EXPECT_EQ(pressed, 1) << "the click went on to the button under the pointer";

    // The frame covers columns 27 to 53 and rows 9 to 15. The listener answers 0 at this point, so
    // the result is not its doing.
    TsWarpMouseToCell(5, 5);
    TsDrainEvents();
    EXPECT_EQ(TS_WindowKeyPress(window, KEY_MOUSE_LEFT), 0) << "outside the window";
    EXPECT_EQ(pressed, 1);
}

TEST_F(WindowTest, ClickOnTheFrameBesideTheContentReachesNothing) {
    TS_Window *window = TS_NewWindow("Demo");
    int pressed = 0;
    TS_AddToTable(window, TS_NewButtonWithCallback(kLabel20, CountCall, &pressed));
    TsWarpMouseToCell(28, 12); // the margin between the border and the content
    TsDrainEvents();
    EXPECT_EQ(TS_WindowKeyPress(window, KEY_MOUSE_LEFT), 0);
    EXPECT_EQ(pressed, 0);
}

TEST_F(WindowTest, ContentKeepsFocusOnItsSelectedControl) {
    int second = 0;
    TS_Window *window = TS_NewWindow("Focus");
    TS_Button *a = TS_NewButton("First");
    TS_CheckBox *b = TS_NewCheckBox("Second", &second);
    TS_AddWidgets(window, a, b, nullptr);
    // Drawing selects the first control, which gives the keys below a starting point. After that
    // the focus moves within the key press itself, with no further draw.
    TS_DrawWindow(window);
    EXPECT_EQ(TS_WIDGET(a)->has_focus, 1);
    EXPECT_EQ(TS_WIDGET(b)->has_focus, 0);

    EXPECT_EQ(TS_WindowKeyPress(window, KEY_DOWN), 1);
    EXPECT_EQ(TS_WIDGET(a)->has_focus, 0);
    EXPECT_EQ(TS_WIDGET(b)->has_focus, 1);
    EXPECT_EQ(TS_WindowKeyPress(window, ' '), 1);
    EXPECT_EQ(second, 1);
}

// A handler that rebuilds the table it sits in (clear, then add again) leaves the widget now in
// the selected cell focused, as the pressed one was.
TEST_F(WindowTest, RebuildingAFocusedTableKeepsFocusOnTheSelectedCell) {
    struct Rebuild {
        TS_Table *table;
        int rebuilds = 0;
        static void Fill(Rebuild *r) {
            for (const char *label : {"One", "Two", "Three"}) {
                TS_Button *button = TS_NewButton(label);
                TS_SignalConnect(TS_WIDGET(button), "pressed", Pressed, r);
                TS_AddToTable(r->table, TS_WIDGET(button));
            }
        }
        // Runs while the pressed button is still emitting its signal, and takes that very button
        // out of the table. Only the cell position links the old button to its successor.
        static void Pressed(TS_Widget *, void *data) {
            auto *r = static_cast<Rebuild *>(data);
            ++r->rebuilds;
            TS_ClearTable(r->table);
            Fill(r);
        }
    };
    TS_Window *window = TS_NewWindow("Rebuild");
    // With one column, a button's index in cells is its row. The three buttons are at 1 to 3.
    Rebuild rebuild{TS_NewTable(1)};
    Rebuild::Fill(&rebuild);
    TS_AddWidgets(window, TS_NewLabel("Pick one:"), rebuild.table, nullptr);
    TS_DrawDesktop();
    // The selection begins at "One", so Down moves it to "Two" and Enter presses that.
    TsPushScancode(SDL_SCANCODE_DOWN);
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    ASSERT_EQ(rebuild.rebuilds, 1);

    // Looked up after the rebuild, because the buttons from before it are no longer in the table.
    TS_Widget *second = TS_GetSelectedWidget(rebuild.table);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, rebuild.table->cells[2]) << "the selection stayed on the second row";
    EXPECT_EQ(second->has_focus, 1) << "right after the rebuild";
    TS_DrawDesktop();
    EXPECT_EQ(second->has_focus, 1) << "and when drawn";
    // The mask keeps the background bits and ignores the text colour.
    EXPECT_EQ(TsCellAttr(second->x, second->y) & 0x70, 0x70) << "drawn as the focused button";
    for (int i : {1, 3}) {
        EXPECT_EQ(rebuild.table->cells[i]->has_focus, 0) << i;
    }

    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_EQ(rebuild.rebuilds, 2) << "Enter reaches the rebuilt button";
}

// Drawing clips, it never scrolls: a window whose frame ends in the bottom-right cell leaves the
// title bar and the status bar where they are.
TEST_F(WindowTest, WindowInTheBottomRightCornerKeepsTheDesktopInPlace) {
    TS_SetDesktopTitle("Desktop title");
    TS_Window *window = TS_NewWindow("Corner");
    TS_AddWidgets(window, TS_NewLabel(kLabel20), nullptr);
    TS_SetWindowPosition(window, TS_HORIZ_RIGHT, TS_VERT_BOTTOM, 79, 24);
    TS_DrawDesktop();

    // 27 x 7 from (53, 18) to (79, 24); the shadow falls off the screen.
    EXPECT_EQ(TsScreenRow(0), " Desktop title" + std::string(66, ' '));
    EXPECT_EQ(TsCellAttr(0, 0), 0x70);
    // Row 17 is directly above the frame. Had the screen scrolled up by a line, the top border
    // would be here instead of the desktop pattern.
    EXPECT_EQ(TsCellChar(60, 17), 177) << "the desktop above the window";
    EXPECT_EQ(TsScreenRow(18, 53, 27), "┌─────────────────────────┐");
    EXPECT_EQ(TsScreenRow(19, 53, 27), "│         Corner          │");
    EXPECT_EQ(TsScreenRow(21, 53, 27), "│ abcdefghijklmnopqrst    │");
    // The status bar shares its row with the frame's bottom border: columns 0 to 52 stay the
    // bar's, and 53 to 79 are the window's.
    EXPECT_EQ(TsScreenRow(24, 0, 53), std::string(53, ' '));
    EXPECT_EQ(TsCellAttr(52, 24), 0x70) << "the status bar is still grey";
    EXPECT_EQ(TsScreenRow(24, 53, 27), "└─────────────────────────┘");
    TS_SetDesktopTitle("");
}

} // namespace
