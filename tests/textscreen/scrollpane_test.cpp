// SPDX-License-Identifier: GPL-2.0-or-later
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ts_harness.h"
#include "tests/textscreen/control_fixture.h"
#include "tests/textscreen/fake_widget.h"
#include "textscreen/button.h"
#include "textscreen/desktop.h"
#include "textscreen/draw.h"
#include "textscreen/keys.h"
#include "textscreen/label.h"
#include "textscreen/screen.h"
#include "textscreen/scrollpane.h"
#include "textscreen/table.h"
#include "textscreen/window.h"

namespace {

// Checks a scroll pane from measuring up to real window events. The free-standing cases build a
// pane around a fake or a patterned label, measure it before laying it out, then send keys or
// clicks straight to the widget and read the offsets, the child and the screen cells. The window
// cases queue input, dispatch it and redraw the desktop before they read the screen. The two
// offsets link it all: input changes them, the layout clamps them and places the child by them,
// and drawing shows the result.
TS_Widget *W(TS_ScrollPane *pane) {
    return TS_WIDGET(pane);
}

// Owns a pane outside any window.
struct PaneOwner {
    TS_ScrollPane *pane;
    explicit PaneOwner(TS_ScrollPane *p) : pane(p) {}
    // The pane takes its child with it, so a test must not destroy the fake, label or table it
    // handed over.
    ~PaneOwner() { TS_DestroyWidget(W(pane)); }
    // A copy would destroy the same pane a second time at the end of its scope.
    PaneOwner(const PaneOwner &) = delete;
    PaneOwner &operator=(const PaneOwner &) = delete;
};

// Measures the pane and lays it out at (x, y) with its natural size, as a table cell would.
void Place(TS_ScrollPane *pane, int x, int y) {
    // Sizes come first, because clamping the offsets needs the viewport and child sizes. The
    // position has to be set before the layout, which puts the child at the pane's origin minus
    // the offsets.
    TS_CalcWidgetSize(W(pane));
    pane->widget.x = x;
    pane->widget.y = y;
    TS_LayoutWidget(W(pane));
}

// Places the pane at (5, 3) and draws it over a screen of '#'.
void DrawPlacedOnHashes(TS_ScrollPane *pane) {
    // The hashes mark the cells the pane leaves alone, so a comparison shows stray writes as well
    // as missing ones.
    TsFillScreen('#', 0x07);
    Place(pane, 5, 3);
    TS_DrawWidget(W(pane));
}

// Character of line `line`, column `column` of the test text: every cell differs from its
// neighbours, so a shifted view shows.
char TextAt(int line, int column) {
    return static_cast<char>('a' + (line * 3 + column) % 26);
}

// Labels and expected rows are both built from this, so a scrolled view can be written as a slice:
// TextLine(4, 20, 10) is the top row of a 10-column viewport at offsets (20, 4).
std::string TextLine(int line, int from, int count) {
    std::string text;
    for (int c = from; c < from + count; ++c) {
        text += TextAt(line, c);
    }
    return text;
}

TS_Label *NewTextLabel(int width, int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        // The newline goes between lines and not after the last, so the text has exactly `lines`
        // lines.
        if (i > 0) {
            text += '\n';
        }
        text += TextLine(i, 0, width);
    }
    return TS_NewLabel(text.c_str());
}

using ScrollPaneTest = ControlTest;

// A bar appears in the direction in which the child is larger than the viewport, and it costs one
// column or row outside the viewport. A 60 x 25 child in a 70 x 10 pane is too tall, so the pane
// measures 71 x 10, and the child is stretched to 70 x 25 to fill the width.
TEST(ScrollPaneSizeTest, BarsAppearOnlyWhereTheChildOverflows) {
    struct Case {
        const char *name;
        // A width of 0 or below, or a height of 0, takes the child's size, so nothing can overflow
        // in that direction.
        int pane_w, pane_h;
        int child_w, child_h, child_selectable;
        int width, height;            // the pane's natural size
        int stretched_w, stretched_h; // the child's size afterwards
        // The bars are not part of the viewport: it stays 70 x 10 when the pane with both bars
        // measures 71 x 11.
        int viewport_w, viewport_h;
        // 1 when there is a bar to scroll with or the child is selectable itself; a plain child
        // that fits must not attract the selection.
        int selectable;
    };
    const Case cases[] = {
        {"taller: vertical bar", 70, 10, 60, 25, 0, 71, 10, 70, 25, 70, 10, 1},
        {"wider: horizontal bar", 70, 10, 100, 5, 0, 70, 11, 100, 10, 70, 10, 1},
        {"both", 70, 10, 100, 25, 0, 71, 11, 100, 25, 70, 10, 1},
        {"exactly the viewport", 70, 10, 70, 10, 0, 70, 10, 70, 10, 70, 10, 0},
        {"smaller, unselectable child", 70, 10, 20, 5, 0, 70, 10, 70, 10, 70, 10, 0},
        {"smaller, selectable child", 70, 10, 20, 5, 1, 70, 10, 70, 10, 70, 10, 1},
        {"width follows the child", 0, 13, 40, 30, 0, 41, 13, 40, 30, 40, 13, 1},
        {"negative width follows too", -5, 13, 40, 8, 1, 40, 13, 40, 13, 40, 13, 1},
        {"both follow the child", 0, 0, 40, 30, 0, 40, 30, 40, 30, 40, 30, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeWidget *child = NewFake(c.child_w, c.child_h, c.child_selectable);
        PaneOwner owner(TS_NewScrollPane(c.pane_w, c.pane_h, &child->widget));
        EXPECT_EQ(child->widget.parent, W(owner.pane));
        // Measuring alone has to settle the stretch and the viewport; no layout runs in this test.
        TS_CalcWidgetSize(W(owner.pane));
        EXPECT_EQ(owner.pane->widget.width, c.width);
        EXPECT_EQ(owner.pane->widget.height, c.height);
        EXPECT_EQ(child->widget.width, c.stretched_w);
        EXPECT_EQ(child->widget.height, c.stretched_h);
        EXPECT_EQ(owner.pane->viewport_width, c.viewport_w);
        EXPECT_EQ(owner.pane->viewport_height, c.viewport_h);
        EXPECT_EQ(TS_SelectableWidget(W(owner.pane)), c.selectable);
    }
}

// The largest offset is the stretched child size less the viewport: 100 - 70 = 30 across and 25 -
// 10 = 15 down. A 50-column child is stretched to 70, which leaves 0, so a requested x offset of 7
// becomes 0.
TEST(ScrollPaneSizeTest, LayoutClampsTheOffsetsAndPlacesTheChild) {
    struct Case {
        const char *name;
        int child_w, child_h;
        int x_offset, y_offset;
        int clamped_x, clamped_y;
    };
    const Case cases[] = {
        {"in range", 100, 25, 7, 4, 7, 4},
        {"below 0", 100, 25, -3, -1, 0, 0},
        {"above the maximum", 100, 25, 31, 99, 30, 15},
        {"no bars: both 0", 50, 5, 7, 4, 0, 0},
        {"vertical bar only", 50, 25, 7, 4, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeWidget *child = NewFake(c.child_w, c.child_h);
        PaneOwner owner(TS_NewScrollPane(70, 10, &child->widget));
        // The offsets are set before the pane is placed because the layout does the clamping.
        owner.pane->x_offset = c.x_offset;
        owner.pane->y_offset = c.y_offset;
        Place(owner.pane, 4, 6);
        EXPECT_EQ(owner.pane->x_offset, c.clamped_x);
        EXPECT_EQ(owner.pane->y_offset, c.clamped_y);
        // The child moves against the view: with offsets (30, 15) a pane at (4, 6) puts it at
        // (-26, -9), so negative positions are normal.
        EXPECT_EQ(child->widget.x, 4 - c.clamped_x);
        EXPECT_EQ(child->widget.y, 6 - c.clamped_y);
        EXPECT_EQ(child->layouts, 1);
    }
}

TEST(ScrollPaneSizeTest, DestroyingThePaneDestroysTheChildAndFocusReachesIt) {
    int destroyed = 0;
    // The fake reports its destruction through this pointer, so the counter has to outlive the
    // pane.
    FakeWidget *child = NewFake(10, 10, 1, &destroyed);
    // No PaneOwner here: the pane is destroyed by hand so that the counter can be read afterwards,
    // and an owner would destroy it again.
    TS_ScrollPane *pane = TS_NewScrollPane(5, 5, &child->widget);
    TS_SetWidgetFocus(W(pane), 1);
    EXPECT_EQ(child->widget.has_focus, 1);
    TS_SetWidgetFocus(W(pane), 0);
    EXPECT_EQ(child->widget.has_focus, 0);
    EXPECT_EQ(child->focus_calls, 2);
    TS_DestroyWidget(W(pane));
    EXPECT_EQ(destroyed, 1);
}

// A page is the viewport height, 10, and the limit is 25 - 10 = 15, so the second Page Down goes
// from 10 to 15 and not to 20.
TEST_F(ScrollPaneTest, PageAndArrowKeysScrollUpToTheLimits) {
    PaneOwner owner(TS_NewScrollPane(70, 10, NewTextLabel(60, 25)));
    Place(owner.pane, 0, 0);
    EXPECT_EQ(owner.pane->widget.width, 71);

    struct Step {
        int key;
        // 1 exactly when the offset moved. A shortened page still counts; a key at the limit, or
        // along a direction without a bar, is reported as unused.
        int handled;
        int y_offset;
    };
    const Step steps[] = {
        {KEY_PGDN, 1, 10}, {KEY_PGDN, 1, 15}, {KEY_PGDN, 0, 15}, {KEY_DOWN, 0, 15},
        {KEY_UP, 1, 14},   {KEY_PGUP, 1, 4},  {KEY_PGUP, 1, 0},  {KEY_PGUP, 0, 0},
        {KEY_UP, 0, 0},    {KEY_DOWN, 1, 1},  {KEY_LEFT, 0, 1},  {KEY_RIGHT, 0, 1},
        {KEY_ENTER, 0, 1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step &s = steps[i];
        EXPECT_EQ(TS_WidgetKeyPress(W(owner.pane), s.key), s.handled) << "step " << i;
        EXPECT_EQ(owner.pane->y_offset, s.y_offset) << "step " << i;
        EXPECT_EQ(owner.pane->x_offset, 0) << "step " << i;
        // Puts the child at the new offset before the next key.
        TS_LayoutWidget(W(owner.pane));
    }
}

// The child is 73 columns wide in a viewport of 70, so there are just three steps before the
// maximum.
TEST_F(ScrollPaneTest, ArrowKeysScrollSidewaysAndTheChildSeesKeysFirst) {
    FakeWidget *child = NewFake(73, 5);
    child->consumed_key = KEY_RIGHT;
    PaneOwner owner(TS_NewScrollPane(70, 10, &child->widget));
    Place(owner.pane, 0, 0);

    EXPECT_EQ(TS_WidgetKeyPress(W(owner.pane), KEY_RIGHT), 1);
    EXPECT_EQ(owner.pane->x_offset, 0) << "the child used the key";
    // From here on the fake uses none of the keys sent, and the pane gets its turn.
    child->consumed_key = 0;
    for (int expected : {1, 2, 3}) {
        EXPECT_EQ(TS_WidgetKeyPress(W(owner.pane), KEY_RIGHT), 1);
        EXPECT_EQ(owner.pane->x_offset, expected);
    }
    EXPECT_EQ(TS_WidgetKeyPress(W(owner.pane), KEY_RIGHT), 0) << "at the maximum";
    EXPECT_EQ(TS_WidgetKeyPress(W(owner.pane), KEY_DOWN), 0) << "no vertical bar";
    EXPECT_EQ(TS_WidgetKeyPress(W(owner.pane), KEY_LEFT), 1);
    EXPECT_EQ(owner.pane->x_offset, 2);
    // One key the child used, three that scrolled right and the three after them: the child is
    // asked even about keys that the pane then handles or refuses.
    EXPECT_EQ(child->keys_seen, 7);
}

// Each bar is as long as its side of the viewport, with an arrow in both end cells. The vertical
// trough is rows 1 to 8; its cell t, from 0 to 7, jumps to ceil(t * 15 / 7), so the ends reach
// exactly 0 and 15. Row 5 is t = 4, and 60 / 7 = 8.57 becomes 9.
TEST_F(ScrollPaneTest, BarClicksStepOrJumpAndOtherClicksReachTheChild) {
    FakeWidget *child = NewFake(100, 25);
    PaneOwner owner(TS_NewScrollPane(70, 10, &child->widget));
    Place(owner.pane, 3, 2); // maximum offsets 30 and 15

    struct Case {
        const char *name;
        int rx, ry;
        int x_offset, y_offset;
        bool child_pressed;
    };
    const Case cases[] = {
        {"up arrow", 70, 0, 10, 9, false},
        {"down arrow", 70, 9, 10, 11, false},
        {"vertical trough, middle", 70, 5, 10, 9, false}, // ceil(4 * 15 / 7)
        {"vertical trough, first", 70, 1, 10, 0, false},
        {"vertical trough, last", 70, 8, 10, 15, false},
        {"left arrow", 0, 10, 9, 10, false},
        {"right arrow", 69, 10, 11, 10, false},
        {"horizontal trough, middle", 34, 10, 15, 10, false}, // ceil(33 * 30 / 67)
        {"horizontal trough, first", 1, 10, 0, 10, false},
        {"horizontal trough, last", 68, 10, 30, 10, false},
        {"inside the viewport", 5, 4, 10, 10, true},
        {"viewport's last cell", 69, 9, 10, 10, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the middle of both ranges, so a step or jump in either direction
        // is visible and the other offset can be seen to stay.
        owner.pane->x_offset = 10;
        owner.pane->y_offset = 10;
        child->presses = 0;
        TS_WidgetMousePress(W(owner.pane), 3 + c.rx, 2 + c.ry, KEY_MOUSE_LEFT);
        EXPECT_EQ(owner.pane->x_offset, c.x_offset);
        EXPECT_EQ(owner.pane->y_offset, c.y_offset);
        EXPECT_EQ(child->presses, c.child_pressed ? 1 : 0);
        if (c.child_pressed) {
            // The child receives the screen position as it came in, with neither the pane's origin
            // nor the offsets subtracted.
            EXPECT_EQ(child->press_x, 3 + c.rx);
            EXPECT_EQ(child->press_y, 2 + c.ry);
            EXPECT_EQ(child->press_button, KEY_MOUSE_LEFT);
        }
    }
}

TEST_F(ScrollPaneTest, ClicksBesideTheViewportOfAWidenedPaneReachNothing) {
    // A table cell can give the pane more room than it asked for; the child's parts that lie
    // there are clipped away, so they must not take clicks either.
    FakeWidget *child = NewFake(100, 25);
    PaneOwner owner(TS_NewScrollPane(20, 5, &child->widget));
    Place(owner.pane, 0, 0);
    // The extra room is given after the layout. The pane asked for 21 x 6 with its bars, and its
    // viewport remains 20 x 5.
    owner.pane->widget.width = 40;
    owner.pane->widget.height = 12;
    // These lie right of the viewport, below it and past its corner. All are inside both the 40 x
    // 12 pane and the 100 x 25 child, so a check against either of those rectangles would let them
    // through.
    for (auto [x, y] : {std::pair{30, 2}, std::pair{5, 8}, std::pair{25, 9}}) {
        TS_WidgetMousePress(W(owner.pane), x, y, KEY_MOUSE_LEFT);
    }
    EXPECT_EQ(child->presses, 0);
    // The viewport's last cell shows that the fake does take clicks, which gives the zero above
    // its meaning.
    TS_WidgetMousePress(W(owner.pane), 19, 4, KEY_MOUSE_LEFT);
    EXPECT_EQ(child->presses, 1);
}

// One wheel notch scrolls three cells. The vertical bar wins when both exist; the wheel goes
// sideways only if the horizontal bar is the only one.
TEST_F(ScrollPaneTest, WheelScrollsVerticallyFirstThenSideways) {
    struct Case {
        const char *name;
        int child_w, child_h;
        int x_after_down, y_after_down;
    };
    const Case cases[] = {
        {"taller", 50, 25, 0, 3},
        {"only wider", 100, 5, 3, 0},
        {"both", 100, 25, 0, 3},
        {"neither", 50, 5, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeWidget *child = NewFake(c.child_w, c.child_h);
        PaneOwner owner(TS_NewScrollPane(70, 10, &child->widget));
        Place(owner.pane, 0, 0);
        TS_WidgetMousePress(W(owner.pane), 5, 5, KEY_WHEEL_DOWN);
        EXPECT_EQ(owner.pane->x_offset, c.x_after_down);
        EXPECT_EQ(owner.pane->y_offset, c.y_after_down);
        // The offset goes 3, 6, 3, so one notch up undoes one notch down.
        TS_WidgetMousePress(W(owner.pane), 5, 5, KEY_WHEEL_DOWN);
        TS_WidgetMousePress(W(owner.pane), 5, 5, KEY_WHEEL_UP);
        EXPECT_EQ(owner.pane->x_offset, c.x_after_down);
        EXPECT_EQ(owner.pane->y_offset, c.y_after_down);
        EXPECT_EQ(child->presses, 0) << "the wheel is the pane's";
    }
}

// With both bars the pane covers 11 x 5 cells, and the rows read back start one cell above and
// left of it. The thumb is in the first trough cell at offset 0 and in the last at the maximum.
// The corner where the bars meet is not drawn, so it stays '#'.
TEST_F(ScrollPaneTest, DrawingIsClippedToTheViewportAndShowsBothBars) {
    PaneOwner owner(TS_NewScrollPane(10, 4, NewTextLabel(30, 8)));
    DrawPlacedOnHashes(owner.pane);

    const std::vector<std::string> at_origin = {
        "###############",
        "#" + TextLine(0, 0, 10) + "↑###",
        "#" + TextLine(1, 0, 10) + "█###",
        "#" + TextLine(2, 0, 10) + "▒###",
        "#" + TextLine(3, 0, 10) + "↓###",
        "#←█▒▒▒▒▒▒▒→####",
        "###############",
    };
    // TsScreenRows takes column, row, width and height, while TsScreenRow takes the row before the
    // column.
    EXPECT_EQ(TsScreenRows(4, 2, 15, 7), at_origin);

    // Beyond the maximum (20, 4) on purpose: the layout clamps before drawing.
    owner.pane->x_offset = 25;
    owner.pane->y_offset = 4;
    DrawPlacedOnHashes(owner.pane);
    const std::vector<std::string> scrolled = {
        "###############",
        "#" + TextLine(4, 20, 10) + "↑###",
        "#" + TextLine(5, 20, 10) + "▒###",
        "#" + TextLine(6, 20, 10) + "█###",
        "#" + TextLine(7, 20, 10) + "↓###",
        "#←▒▒▒▒▒▒▒█→####",
        "###############",
    };
    EXPECT_EQ(TsScreenRows(4, 2, 15, 7), scrolled);

    // The viewport's clip area is gone again.
    TS_GotoXY(0, 0);
    // The top left cell is outside the viewport, so a clip area left behind would swallow this
    // word.
    TS_DrawUTF8String("free");
    EXPECT_EQ(TsScreenRow(0, 0, 5), "free#");
}

// The label pads its two text rows to the stretched width of 10 but leaves the two rows below them
// untouched. The last row compared is already under the pane.
TEST_F(ScrollPaneTest, SmallChildIsStretchedAndDrawnWithoutBars) {
    PaneOwner owner(TS_NewScrollPane(10, 4, NewTextLabel(5, 2)));
    DrawPlacedOnHashes(owner.pane);
    const std::vector<std::string> expected = {
        "#" + TextLine(0, 0, 5) + "     #",
        "#" + TextLine(1, 0, 5) + "     #",
        "############",
        "############",
        "############",
    };
    EXPECT_EQ(TsScreenRows(4, 3, 12, 5), expected);
}

// A table of 10 x 2 selectable fakes, three columns by three rows, in a 15 x 5 pane.
TEST_F(ScrollPaneTest, TableSelectionIsKeptInViewWithoutARelayoutBetweenKeys) {
    // Cells of 10 x 2 make a child of 30 x 6, so the maximum offsets in the 15 x 5 viewport are 15
    // and 1.
    TS_Table *table = TS_NewTable(3);
    std::vector<FakeWidget *> fakes;
    for (int i = 0; i < 9; ++i) {
        fakes.push_back(NewFake(10, 2));
        TS_AddToTable(table, &fakes.back()->widget);
    }
    PaneOwner owner(TS_NewScrollPane(15, 5, table));
    ASSERT_EQ(TS_SelectableWidget(TS_WIDGET(table)), 1); // selects the first fake
    Place(owner.pane, 2, 2);

    // One dispatch handles every queued key with no layout in between, so the steps below run
    // back to back on the positions of the single layout above.
    struct Step {
        int key;
        int column, row; // the table's selection afterwards
        int x_offset, y_offset;
    };
    const Step steps[] = {
        {KEY_DOWN, 0, 2, 0, 0},  // rows 2-3 of the child: still visible
        {KEY_DOWN, 0, 3, 0, 1},  // rows 4-5: its bottom row becomes the last visible one
        {KEY_RIGHT, 1, 3, 5, 1}, // columns 10-19
        {KEY_RIGHT, 2, 3, 15, 1}, {KEY_UP, 2, 2, 15, 1}, {KEY_UP, 2, 1, 15, 0},
        {KEY_LEFT, 1, 1, 10, 0}, // its left column becomes the first visible one
        {KEY_TAB, 2, 1, 15, 0},   {KEY_TAB, 0, 2, 0, 0}, {KEY_PGDN, 0, 3, 0, 1},
        {KEY_PGUP, 0, 1, 0, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step &s = steps[i];
        EXPECT_EQ(TS_WidgetKeyPress(W(owner.pane), s.key), 1) << "step " << i;
        EXPECT_EQ(table->selected_column, s.column) << "step " << i;
        EXPECT_EQ(table->selected_row, s.row) << "step " << i;
        EXPECT_EQ(owner.pane->x_offset, s.x_offset) << "step " << i;
        EXPECT_EQ(owner.pane->y_offset, s.y_offset) << "step " << i;
    }
}

TEST_F(ScrollPaneTest, ServerListFollowsTheSelectionOnScreen) {
    TS_Window *window = TS_NewWindow("Servers");
    TS_Table *table = TS_NewTable(1);
    std::vector<TS_Button *> buttons;
    for (int i = 0; i < 20; ++i) {
        // Counting from 100 gives every label ten characters, the length that is read back from
        // the screen.
        const std::string label = "Server " + std::to_string(100 + i);
        buttons.push_back(TS_NewButton(label.c_str()));
        TS_AddToTable(table, buttons.back());
    }
    TS_ScrollPane *pane = TS_NewScrollPane(20, 5, table);
    TS_AddToTable(window, pane);
    // The first draw lays out the window; the pane's position must not be read before it.
    TS_DrawDesktop();
    const int px = pane->widget.x;
    const int py = pane->widget.y;
    TsWarpMouseToCell(0, 0); // off the window: no button is drawn hovered
    TsDrainEvents();

    auto expect_view = [&](int first, int selected, const char *context) {
        // Dispatching changes the selection and the offset, but the screen shows them only after a
        // redraw.
        TS_DrawDesktop();
        for (int r = 0; r < 5; ++r) {
            const int index = first + r;
            EXPECT_EQ(TsScreenRow(py + r, px, 10), "Server " + std::to_string(100 + index))
                << context << ", row " << r;
            // The high four bits of an attribute are the background colour, which tells the
            // selected row from the others.
            EXPECT_EQ(TsCellAttr(px, py + r) >> 4,
                      index == selected ? TS_COLOR_GREY : TS_COLOR_BLUE)
                << context << ", row " << r;
        }
        EXPECT_EQ(TS_WIDGET(buttons[static_cast<size_t>(selected)])->has_focus, 1) << context;
    };

    for (int i = 0; i < 7; ++i) {
        TsPushScancode(SDL_SCANCODE_DOWN);
    }
    // The selection goes from 0 to 7 and has to be the last of five visible rows, so the offset is
    // 7 - 4 = 3.
    TsDispatchAll();
    EXPECT_EQ(pane->y_offset, 3);
    expect_view(3, 7, "seven Down keys at once");

    for (int i = 0; i < 5; ++i) {
        TsPushScancode(SDL_SCANCODE_UP);
    }
    TsDispatchAll();
    expect_view(2, 2, "five Up keys");

    TsPushScancode(SDL_SCANCODE_PAGEDOWN);
    TsPushScancode(SDL_SCANCODE_PAGEDOWN);
    TsDispatchAll();
    expect_view(6, 10, "two Page Down keys");

    // The wheel moves the view but not the selection; the next key brings it back.
    TsWarpMouseToCell(px + 3, py + 2);
    // Each notch is three lines, so the offset goes from 6 to 12, still short of the maximum, 20 -
    // 5 = 15.
    TsPushMouseWheel(0, -1);
    TsPushMouseWheel(0, -1);
    TsDispatchAll();
    EXPECT_EQ(pane->y_offset, 12);
    TsWarpMouseToCell(0, 0); // a hovered button would be drawn cyan
    TsDrainEvents();
    TS_DrawDesktop();
    EXPECT_EQ(TsScreenRow(py, px, 10), "Server 112");
    // The selection is still 10, out of sight above the view. Down makes it 11, one row above the
    // top at 12, so the view moves back by a single line.
    TsPushScancode(SDL_SCANCODE_DOWN);
    TsDispatchAll();
    expect_view(11, 11, "Down after scrolling away");
}

TEST_F(ScrollPaneTest, ClickOnTheBarInAWindowScrollsTheView) {
    TS_Window *window = TS_NewWindow(nullptr);
    TS_ScrollPane *pane = TS_NewScrollPane(70, 10, NewTextLabel(60, 25));
    TS_AddToTable(window, pane);
    TS_DrawDesktop();
    // The bar is the first column right of the 70-column viewport.
    const int bar_x = pane->widget.x + 70;
    TsClickCell(bar_x, pane->widget.y + 5);
    TsDispatchAll();
    // Row 5 is trough cell 4, and ceil(4 * 15 / 7) = 9, the same jump as for a click sent directly
    // to the pane.
    EXPECT_EQ(pane->y_offset, 9);
    TS_DrawDesktop();
    EXPECT_EQ(TsScreenRow(pane->widget.y, pane->widget.x, 60), TextLine(9, 0, 60));
    EXPECT_EQ(TsScreenRow(pane->widget.y + 9, pane->widget.x, 60), TextLine(18, 0, 60));
    EXPECT_EQ(TsCellChar(bar_x, pane->widget.y + 5), 219) << "the thumb lands under the click";
}

// A pane inside a pane as wide as the outer viewport: the inner pane's vertical bar falls on the
// first column right of the outer clip area, where nothing of the inner pane may show.
TEST_F(ScrollPaneTest, PaneInsideAPaneDrawsNothingPastTheOuterViewport) {
    // The outer pane takes the inner one over, so only the outer one gets an owner.
    TS_ScrollPane *inner = TS_NewScrollPane(10, 3, NewTextLabel(30, 8));
    PaneOwner owner(TS_NewScrollPane(10, 4, inner));
    DrawPlacedOnHashes(owner.pane);
    // The inner pane (11 by 4 with its bars) is cut at the outer viewport, 10 by 4; the outer
    // pane scrolls sideways only.
    const std::vector<std::string> expected = {
        "##############",
        "#" + TextLine(0, 0, 10) + "###",
        "#" + TextLine(1, 0, 10) + "###",
        "#" + TextLine(2, 0, 10) + "###",
        "#←█▒▒▒▒▒▒▒→###",
        "#←█▒▒▒▒▒▒▒→###",
        "##############",
    };
    EXPECT_EQ(TsScreenRows(4, 2, 14, 7), expected);
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        // Column 15 is 5 + 10, the first one past the outer viewport. Checking it over the full
        // screen height also catches writes above and below the rows compared.
        EXPECT_EQ(TsCellAttr(15, y), 0x07) << "row " << y;
    }
}

} // namespace
