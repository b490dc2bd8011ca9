// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ts_harness.h"
#include "tests/textscreen/fake_widget.h"
#include "textscreen/keys.h"
#include "textscreen/label.h"
#include "textscreen/separator.h"
#include "textscreen/strut.h"
#include "textscreen/table.h"

namespace {

// Exercises a text-screen table through its public calls and its fields: how cells are stored,
// laid out, re-columned, released, selected, clicked and paged. Cells form one row-major array
// whose row 0 holds struts that carry the column widths, so added content starts at row 1, index
// `columns`. Geometry checks go through Place, and selection checks mostly start from the
// fixture's character grid. Fake widgets record the draws, keys, presses and focus changes that
// reach them. Adding a widget hands it to the table, so a test destroys the table and any widget
// it never added.
TS_Widget *W(FakeWidget *fake) {
    return TS_WIDGET(fake);
}

// Lays a table out as a parent would: measured, then placed at (x, y) with its natural size
// (or the given width).
void Place(TS_Table *table, int x, int y, int width = -1) {
    // Measuring has to come first: it sets the natural width, which would otherwise overwrite the
    // width given by the caller.
    TS_CalcWidgetSize(TS_WIDGET(table));
    table->widget.x = x;
    table->widget.y = y;
    // Negative means "keep the measured width", so 0 remains usable as a real width.
    if (width >= 0) {
        table->widget.width = width;
    }
    TS_LayoutWidget(TS_WIDGET(table));
}

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect &) const = default;
};

// Lets googletest print readable rectangles when a comparison fails. It has to share Rect's
// namespace so that argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &out, const Rect &r) {
    return out << "(" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << ")";
}

Rect RectOf(FakeWidget *fake) {
    return {fake->widget.x, fake->widget.y, fake->widget.width, fake->widget.height};
}

// Both checks are non-fatal, so a wrong column doesn't hide a wrong row. The context matters
// because a failure is reported at these lines and not at the caller's.
void ExpectSelected(TS_Table *table, int column, int row, const char *context) {
    EXPECT_EQ(table->selected_column, column) << context;
    EXPECT_EQ(table->selected_row, row) << context;
}

TEST(TableTest, NewTableHasARowOfZeroStruts) {
    TS_Table *table = TS_NewTable(3);
    EXPECT_EQ(table->widget.cls, &TS_TableClass);
    // Fatal on a mismatch, because the loop below indexes the cells by this count.
    ASSERT_EQ(table->cell_count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table->cells[i]->parent, TS_WIDGET(table));
        EXPECT_EQ(TS_SelectableWidget(table->cells[i]), 0);
    }
    TS_CalcWidgetSize(TS_WIDGET(table));
    EXPECT_EQ(table->widget.width, 0);
    EXPECT_EQ(table->widget.height, 0);
    EXPECT_EQ(TS_SelectableWidget(TS_WIDGET(table)), 0);
    TS_DestroyWidget(TS_WIDGET(table));

    // A request for zero columns is raised to one.
    TS_Table *clamped = TS_NewTable(0);
    EXPECT_EQ(clamped->columns, 1);
    TS_DestroyWidget(TS_WIDGET(clamped));
}

// A null ends the argument list of TS_AddWidgets, so a marker equal to null would cut the list
// short, and two equal markers could not be told apart.
TEST(TableTest, MarkersAreDistinctFromEachOtherAndFromNull) {
    const TS_Widget *markers[] = {TS_CELL_EMPTY, TS_CELL_ROW_END, TS_CELL_SPAN_RIGHT,
                                  TS_CELL_SPAN_DOWN};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(markers[i], nullptr);
        for (int j = i + 1; j < 4; ++j) {
            EXPECT_NE(markers[i], markers[j]) << i << " and " << j;
        }
    }
}

TEST(TableTest, AddingFillsRowsAndStoresMarkers) {
    FakeWidget *p = NewFake(1, 1);
    FakeWidget *q = NewFake(1, 1);
    FakeWidget *r = NewFake(1, 1);
    TS_Table *table = TS_NewTable(3);
    // With three columns the struts take cells 0 to 2. P goes to cell 3 and the first row end
    // fills 4 and 5 with span-right markers. The second row end meets a full row and adds nothing.
    // Q, the empty cell, the span-down marker and R then take 6 to 9. An empty cell is stored as
    // null, not as its marker.
    TS_AddWidgets(table, p, TS_CELL_ROW_END, TS_CELL_ROW_END, q, TS_CELL_EMPTY, TS_CELL_SPAN_DOWN,
                  r, nullptr);
    const std::vector<TS_Widget *> expected = {
        W(p), TS_CELL_SPAN_RIGHT, TS_CELL_SPAN_RIGHT, W(q), nullptr, TS_CELL_SPAN_DOWN, W(r)};
    ASSERT_EQ(table->cell_count, 3 + static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table->cells[3 + i], expected[i]) << "cell " << 3 + i;
    }
    EXPECT_EQ(p->widget.parent, TS_WIDGET(table));
    EXPECT_EQ(r->widget.parent, TS_WIDGET(table));

    // Nothing after the first null is added, and a null first adds nothing.
    FakeWidget *ignored = NewFake(1, 1);
    TS_AddWidgets(table, nullptr, ignored, nullptr);
    EXPECT_EQ(table->cell_count, 10);
    // The table never took this widget, so destroying the table would not release it.
    TS_DestroyWidget(W(ignored));
    TS_DestroyWidget(TS_WIDGET(table));
}

TEST(TableTest, LastWidgetOfAPartialRowSpansToTheEnd) {
    FakeWidget *p = NewFake(3, 1);
    FakeWidget *q = NewFake(4, 1);
    FakeWidget *r = NewFake(2, 1);
    TS_Table *table = TS_NewTableWithWidgets(2, p, q, r, nullptr);
    Place(table, 10, 5);
    // Column 0 is 3 wide and column 1 is 4 wide, so Q starts at 10 + 3 = 13. R is the only widget
    // in row 2 and gets the width of both columns, 3 + 4 = 7.
    EXPECT_EQ(RectOf(p), (Rect{10, 5, 3, 1}));
    EXPECT_EQ(RectOf(q), (Rect{13, 5, 4, 1}));
    EXPECT_EQ(RectOf(r), (Rect{10, 6, 7, 1}));
    EXPECT_EQ(table->widget.width, 7);
    EXPECT_EQ(table->widget.height, 2);
    // One layout of the table reaches the child exactly once.
    EXPECT_EQ(p->layouts, 1);
    TS_DestroyWidget(TS_WIDGET(table));
}

TEST(TableTest, RowEndPutsAWidgetAloneOnItsRow) {
    FakeWidget *p = NewFake(2, 1);
    FakeWidget *q = NewFake(1, 1);
    FakeWidget *s = NewFake(5, 1);
    TS_Table *table = TS_NewTable(3);
    TS_AddWidgets(table, p, TS_CELL_ROW_END, q, NewFake(1, 1), s, nullptr);
    // The second row sets the column widths to 1, 1 and 5. P needs only 2 but is stretched to
    // their sum, 7, and S starts after the first two columns, at x = 2.
    Place(table, 0, 0);
    EXPECT_EQ(RectOf(p), (Rect{0, 0, 7, 1})) << "P spans the three columns";
    EXPECT_EQ(RectOf(q), (Rect{0, 1, 1, 1}));
    EXPECT_EQ(RectOf(s), (Rect{2, 1, 5, 1}));
    TS_DestroyWidget(TS_WIDGET(table));
}

TEST(TableTest, SpanningWidgetWidensItsFirstColumn) {
    FakeWidget *narrow = NewFake(5, 1);
    FakeWidget *label = NewFake(10, 1);
    FakeWidget *wide = NewFake(30, 1);
    FakeWidget *after = NewFake(1, 1);
    TS_Table *table = TS_NewTable(2);
    TS_AddWidgets(table, narrow, label, wide, TS_CELL_SPAN_RIGHT, after, nullptr);
    // The single-column widgets give widths 5 and 10, together 15. The spanning widget needs 30,
    // and the missing 15 all go to the column it starts in: 5 + 15 = 20, while column 1 stays at
    // 10.
    Place(table, 0, 0);
    EXPECT_EQ(table->widget.width, 30);
    EXPECT_EQ(RectOf(narrow), (Rect{0, 0, 20, 1})) << "column 0 ends 20 wide";
    EXPECT_EQ(RectOf(label), (Rect{20, 0, 10, 1}));
    EXPECT_EQ(RectOf(wide), (Rect{0, 1, 30, 1}));
    TS_DestroyWidget(TS_WIDGET(table));
}

TEST(TableTest, SpanDownJoinsRows) {
    // Row 1: tall (spans two rows), b; row 2: span-down marker, c; row 3: d, e.
    FakeWidget *tall = NewFake(4, 3);
    FakeWidget *b = NewFake(3, 1);
    FakeWidget *c = NewFake(2, 1);
    FakeWidget *d = NewFake(1, 1);
    FakeWidget *e = NewFake(1, 1);
    TS_Table *table = TS_NewTable(2);
    TS_AddWidgets(table, tall, b, TS_CELL_SPAN_DOWN, c, d, e, nullptr);
    Place(table, 0, 0);
    // The two rows of height 1 leave one row short; the widget's own first row takes it.
    EXPECT_EQ(RectOf(tall), (Rect{0, 0, 4, 3}));
    // Row 1 grows from 1 to 2 to make room for the tall widget, so its neighbour B is stretched to
    // 2 as well, and C moves down to y = 2.
    EXPECT_EQ(RectOf(b), (Rect{4, 0, 3, 2}));
    EXPECT_EQ(RectOf(c), (Rect{4, 2, 3, 1}));
    EXPECT_EQ(RectOf(d), (Rect{0, 3, 4, 1}));
    EXPECT_EQ(table->widget.height, 4);
    TS_DestroyWidget(TS_WIDGET(table));
}

TEST(TableTest, SingleColumnStretchesAndAligns) {
    struct Case {
        int alignment;
        Rect expected;
    };
    // The table is 40 wide at x = 5 and the widget 10. Left alignment stretches the widget over
    // the whole column. Centre and right keep its natural width and shift it by half of the spare
    // 30 (5 + 15 = 20) or by all of it (5 + 30 = 35).
    const Case cases[] = {
        {TS_ALIGN_LEFT, {5, 2, 40, 1}},
        {TS_ALIGN_CENTER, {20, 2, 10, 1}},
        {TS_ALIGN_RIGHT, {35, 2, 10, 1}},
    };
    for (const Case &c : cases) {
        FakeWidget *fake = NewFake(10, 1);
        TS_SetWidgetAlign(W(fake), c.alignment);
        TS_Table *table = TS_NewTableWithWidgets(1, fake, nullptr);
        Place(table, 5, 2, 40);
        EXPECT_EQ(RectOf(fake), c.expected) << "alignment " << c.alignment;
        TS_DestroyWidget(TS_WIDGET(table));
    }
}

TEST(TableTest, SeparatorTakesARowAndIgnoresAlignment) {
    FakeWidget *before = NewFake(3, 1);
    TS_Widget *separator = TS_WIDGET(TS_NewSeparator("Title"));
    TS_SetWidgetAlign(separator, TS_ALIGN_RIGHT);
    FakeWidget *after = NewFake(3, 1);
    TS_Table *table = TS_NewTable(2);
    TS_AddWidgets(table, before, separator, after, nullptr);
    // Two struts, then `before` with a span-right marker closing its unfinished row, then the
    // separator with its own marker, then `after` at the start of row 3: 2 + 2 + 2 + 1 = 7.
    ASSERT_EQ(table->cell_count, 7);
    EXPECT_EQ(table->cells[3], TS_CELL_SPAN_RIGHT);
    EXPECT_EQ(table->cells[4], separator);
    EXPECT_EQ(table->cells[5], TS_CELL_SPAN_RIGHT);
    EXPECT_EQ(table->cells[6], W(after));
    // The minimums 12 and 3 exceed or equal what the widgets need, so the separator must be 12 + 3
    // = 15 wide and start at x = 0 in spite of its right alignment.
    TS_SetColumnWidths(table, 12, 3);
    Place(table, 0, 0);
    EXPECT_EQ(separator->x, 0);
    EXPECT_EQ(separator->y, 1);
    EXPECT_EQ(separator->width, 15);
    TS_DestroyWidget(TS_WIDGET(table));
}

TEST(TableTest, ConsecutiveSeparatorsCollapseIntoTheLast) {
    TS_Table *table = TS_NewTable(2);
    TS_Widget *first = TS_WIDGET(TS_NewSeparator("one"));
    TS_Widget *second = TS_WIDGET(TS_NewSeparator("two"));
    // A span-right marker between two separators doesn't keep them apart. From here on `first` is
    // no longer in the table and must not be used.
    TS_AddWidgets(table, first, TS_CELL_SPAN_RIGHT, second, nullptr);
    int separators = 0;
    for (int i = 0; i < table->cell_count; ++i) {
        if (TS_IsSeparator(table->cells[i])) {
            ++separators;
            EXPECT_EQ(table->cells[i], second);
        }
    }
    EXPECT_EQ(separators, 1);
    EXPECT_EQ(second->parent, TS_WIDGET(table));

    // An empty cell between them keeps both.
    TS_AddWidgets(table, TS_CELL_EMPTY, TS_NewSeparator(nullptr), nullptr);
    separators = 0;
    for (int i = 0; i < table->cell_count; ++i) {
        separators += TS_IsSeparator(table->cells[i]) ? 1 : 0;
    }
    EXPECT_EQ(separators, 2);
    TS_DestroyWidget(TS_WIDGET(table));
}

TEST(TableTest, ColumnWidthsAreMinimums) {
    FakeWidget *a = NewFake(3, 1);
    FakeWidget *b = NewFake(4, 1);
    TS_Table *table = TS_NewTableWithWidgets(2, a, b, nullptr);
    TS_SetColumnWidths(table, 20, 0);
    Place(table, 0, 0);
    // The minimum 20 beats the natural 3 in column 0. In column 1 the minimum 0 has no effect and
    // the natural 4 stays.
    EXPECT_EQ(RectOf(a), (Rect{0, 0, 20, 1}));
    EXPECT_EQ(RectOf(b), (Rect{20, 0, 4, 1}));
    // Extra widths are ignored rather than written past the strut row.
    TS_SetColumnWidths(table, 1, 2, 3, 4);
    // New minimums replace the old ones: with 1 in place of 20, column 0 shrinks back to its
    // widget's 3, so B moves to x = 3.
    Place(table, 0, 0);
    EXPECT_EQ(RectOf(b), (Rect{3, 0, 4, 1}));
    TS_DestroyWidget(TS_WIDGET(table));
}

TEST(TableTest, HorizBoxPutsItsWidgetsSideBySide) {
    FakeWidget *a = NewFake(2, 1);
    FakeWidget *b = NewFake(3, 2);
    FakeWidget *c = NewFake(1, 1);
    TS_Table *box = TS_NewHorizBox(a, b, c, nullptr);
    // The column count comes from the number of widgets before the closing null, which puts them
    // all in one row.
    EXPECT_EQ(box->columns, 3);
    Place(box, 1, 1);
    // The row is as tall as its tallest widget, B with 2, and the other two are stretched to that
    // height.
    EXPECT_EQ(RectOf(a), (Rect{1, 1, 2, 2}));
    EXPECT_EQ(RectOf(b), (Rect{3, 1, 3, 2}));
    EXPECT_EQ(RectOf(c), (Rect{6, 1, 1, 2}));
    TS_DestroyWidget(TS_WIDGET(box));
}

TEST(TableTest, NestedTablesLayOutRecursively) {
    FakeWidget *inner_a = NewFake(2, 1);
    FakeWidget *inner_b = NewFake(2, 1);
    FakeWidget *left = NewFake(6, 1);
    TS_Table *inner = TS_NewTableWithWidgets(2, inner_a, inner_b, nullptr);
    TS_Table *outer = TS_NewTableWithWidgets(2, left, inner, nullptr);
    // The inner table starts after the 6 columns of `left`, at 10 + 6 = 16, and its second widget
    // at 16 + 2 = 18. Placing the outer table is enough to position the widgets two levels down.
    Place(outer, 10, 3);
    EXPECT_EQ(RectOf(inner_a), (Rect{16, 3, 2, 1}));
    EXPECT_EQ(RectOf(inner_b), (Rect{18, 3, 2, 1}));
    EXPECT_EQ(inner->widget.parent, TS_WIDGET(outer));
    TS_DestroyWidget(TS_WIDGET(outer));
}

TEST(TableTest, DestroyAndClearReleaseTheWidgets) {
    int destroyed = 0;
    TS_Table *table = TS_NewTable(2);
    TS_AddWidgets(table, NewFake(1, 1, 1, &destroyed), NewFake(1, 1, 1, &destroyed),
                  NewFake(1, 1, 1, &destroyed), nullptr);
    table->selected_row = 2;
    TS_ClearTable(table);
    EXPECT_EQ(destroyed, 3);
    // Only the strut row is left, so the table keeps its two columns and can be filled again. Row
    // 2 no longer exists, yet the selection still names it until something repairs it.
    EXPECT_EQ(table->cell_count, 2);
    EXPECT_EQ(table->selected_row, 2) << "the selection is kept";
    FakeWidget *again = NewFake(2, 1, 1, &destroyed);
    TS_AddToTable(table, W(again));
    EXPECT_EQ(table->cells[2], W(again)) << "new widgets start in row 1";
    TS_DestroyWidget(TS_WIDGET(table));
    // Three widgets went with the clear and the fourth goes with the table. A higher count would
    // mean one was destroyed twice.
    EXPECT_EQ(destroyed, 4);
}

TEST(TableTest, IncludeIfKeepsTheShapeOfTheRow) {
    int destroyed = 0;
    FakeWidget *kept = NewFake(3, 1, 1, &destroyed);
    FakeWidget *dropped = NewFake(3, 1, 1, &destroyed);
    FakeWidget *last = NewFake(2, 1, 1, &destroyed);
    TS_Table *table = TS_NewTable(3);
    // A false condition destroys the widget at once and passes on a strut in its place. A null
    // here would end the argument list, and adding nothing would move `last` into column 1.
    TS_AddWidgets(table, TS_IncludeIf(1, kept), TS_IncludeIf(0, dropped), last, nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(table->cells[3], W(kept));
    Place(table, 0, 0);
    EXPECT_EQ(RectOf(last), (Rect{3, 0, 2, 1})) << "the 0 x 0 strut keeps column 1";
    TS_DestroyWidget(TS_WIDGET(table));
    // The dropped widget counted once before, and the table adds `kept` and `last`.
    EXPECT_EQ(destroyed, 3);
}

TEST(TableTest, SetColumnsWiderKeepsRowsAndSpansTheLastWidget) {
    FakeWidget *p = NewFake(4, 1);
    FakeWidget *q = NewFake(5, 1);
    TS_Table *table = TS_NewTableWithWidgets(1, p, q, nullptr);
    TS_SetTableColumns(table, 2);
    ASSERT_EQ(table->columns, 2);
    // The strut row and the two content rows each grow from one cell to two. The added strut must
    // be unselectable and have the table as its parent, like those made with the table.
    ASSERT_EQ(table->cell_count, 6);
    EXPECT_EQ(TS_SelectableWidget(table->cells[1]), 0);
    EXPECT_EQ(table->cells[1]->parent, TS_WIDGET(table));
    EXPECT_EQ(table->cells[2], W(p));
    EXPECT_EQ(table->cells[3], TS_CELL_SPAN_RIGHT);
    EXPECT_EQ(table->cells[4], W(q));
    EXPECT_EQ(table->cells[5], TS_CELL_SPAN_RIGHT);
    // The minimum on column 1 shows that the added strut really carries a width: P spans both
    // columns and comes out 2 + 8 = 10 wide.
    TS_SetColumnWidths(table, 2, 8);
    Place(table, 0, 0);
    EXPECT_EQ(RectOf(p), (Rect{0, 0, 10, 1}));
    TS_DestroyWidget(TS_WIDGET(table));
}

TEST(TableTest, SetColumnsNarrowerDestroysTheDroppedColumn) {
    int destroyed = 0;
    FakeWidget *a = NewFake(1, 1, 1, &destroyed);
    FakeWidget *b = NewFake(1, 1, 1, &destroyed);
    FakeWidget *c = NewFake(1, 1, 1, &destroyed);
    FakeWidget *d = NewFake(1, 1, 1, &destroyed);
    FakeWidget *e = NewFake(1, 1, 1, &destroyed);
    TS_Table *table = TS_NewTable(3);
    // Rows: a b c / d, span / e (partial)
    TS_AddWidgets(table, a, b, c, d, TS_CELL_SPAN_RIGHT, TS_CELL_EMPTY, e, nullptr);
    table->selected_column = 2;
    // The third cell of both full rows goes: C is destroyed, while the empty cell after D has
    // nothing to destroy. E stands in column 0 of the partial row and survives.
    TS_SetTableColumns(table, 2);
    EXPECT_EQ(destroyed, 1) << "c in column 2";
    const std::vector<TS_Widget *> expected = {W(a), W(b), W(d), TS_CELL_SPAN_RIGHT, W(e)};
    ASSERT_EQ(table->cell_count, 2 + static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table->cells[2 + i], expected[i]) << "cell " << 2 + i;
    }
    // Columns 0 and 1 are left, so the kept value 2 is now out of range.
    EXPECT_EQ(table->selected_column, 2) << "the selection is not changed";

    // A partial last row gets no new entries when the table widens.
    TS_SetTableColumns(table, 3);
    // Three struts, two full rows of three, and E alone in the last row.
    EXPECT_EQ(table->cell_count, 3 + 3 + 3 + 1);
    EXPECT_EQ(table->cells[9], W(e));
    TS_DestroyWidget(TS_WIDGET(table));
    EXPECT_EQ(destroyed, 5);
}

// Grid of fakes for selection tests: `layout` rows of characters, '#' a selectable 1 x 1 widget,
// '.' an unselectable one, ' ' an empty cell.
class TableSelectionTest : public TsScreenTest {
  protected:
    // Cells are appended one after another with no row ends, so every string must be exactly
    // `columns` long, or the later rows shift. The first string becomes table row 1, since row 0
    // holds the struts.
    void Build(int columns, const std::vector<std::string> &layout) {
        table_ = TS_NewTable(columns);
        for (const std::string &row : layout) {
            for (char c : row) {
                if (c == ' ') {
                    TS_AddToTable(table_, TS_CELL_EMPTY);
                } else {
                    FakeWidget *fake = NewFake(1, 1, c == '#' ? 1 : 0);
                    fakes_.push_back(fake);
                    TS_AddToTable(table_, W(fake));
                }
            }
        }
    }
    // Shift is released first so that the held state can't reach the next test. The null check
    // covers a test that stops before it has built a table.
    void TearDown() override {
        TsSetShiftHeld(false);
        if (table_ != nullptr) {
            TS_DestroyWidget(TS_WIDGET(table_));
        }
        TsScreenTest::TearDown();
    }
    // Writes the fields directly, with no range check and no focus change, so a test can start
    // from a selection that is invalid.
    void Select(int column, int row) {
        table_->selected_column = column;
        table_->selected_row = row;
    }
    // Usable only for a cell that holds a fake: an empty cell gives null, and a marker gives a
    // pointer that must not be followed. The cast relies on the widget header being at the start
    // of FakeWidget.
    FakeWidget *At(int column, int row) {
        return reinterpret_cast<FakeWidget *>(table_->cells[row * table_->columns + column]);
    }

    // Destroyed in TearDown, so a test that fills it must not destroy it as well.
    TS_Table *table_ = nullptr;
    // Borrowed pointers to the fakes made by Build, in row-major order. The table owns them.
    std::vector<FakeWidget *> fakes_;
};

TEST_F(TableSelectionTest, ArrowsPickTheNearestSelectableColumn) {
    // Row 5 exists but has nothing selectable, so Down from row 4 has a row to search and must
    // still leave the selection alone.
    Build(5, {
                 "..#..",
                 "#...#",
                 "...#.",
                 ".#...",
                 ".....",
             });
    struct Case {
        int from_column, from_row, key, handled, column, row;
    };
    const Case cases[] = {
        {2, 1, KEY_DOWN, 1, 4, 2},  // equal distance: the right side wins
        {4, 2, KEY_DOWN, 1, 3, 3},  // row 3's only one
        {3, 3, KEY_DOWN, 1, 1, 4},  // two columns to the left
        {1, 4, KEY_DOWN, 0, 1, 4},  // nothing below
        {1, 4, KEY_UP, 1, 3, 3},    // nearest row first, nearest column there
        {0, 2, KEY_UP, 1, 2, 1},    //
        {2, 1, KEY_UP, 0, 2, 1},    // row 0 holds only struts
        {0, 2, KEY_RIGHT, 1, 4, 2}, // skips unselectable cells
        {4, 2, KEY_RIGHT, 0, 4, 2}, //
        {4, 2, KEY_LEFT, 1, 0, 2},  //
        {0, 2, KEY_LEFT, 0, 0, 2},  //
        {1, 4, 'x', 0, 1, 4},       // other keys go on to the container
    };
    for (const Case &c : cases) {
        // Sets the start afresh, so no case depends on where the one before it ended.
        Select(c.from_column, c.from_row);
        const std::string context = "key " + std::to_string(c.key) + " from (" +
                                    std::to_string(c.from_column) + ", " +
                                    std::to_string(c.from_row) + ")";
        // The return value matters as much as the selection: 0 tells the container that the key is
        // still unused.
        EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(table_), c.key), c.handled) << context;
        ExpectSelected(table_, c.column, c.row, context.c_str());
    }
}

TEST_F(TableSelectionTest, TabStepsThroughCellsWithoutWrapping) {
    Build(3, {
                 "#.#",
                 " ..",
                 "..#",
             });
    // The selectable cells in reading order are (0, 1), (2, 1) and (2, 3). The empty cell that
    // opens row 2 has to be stepped over without being treated as a widget.
    Select(0, 1);
    EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(table_), KEY_TAB), 1);
    ExpectSelected(table_, 2, 1, "first Tab");
    EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(table_), KEY_TAB), 1);
    ExpectSelected(table_, 2, 3, "second Tab skips the unselectable rows");
    EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(table_), KEY_TAB), 0);
    ExpectSelected(table_, 2, 3, "Tab from the last stays");

    // The key code stays KEY_TAB and only the held Shift state reverses the direction. It stays
    // held until TearDown.
    TsSetShiftHeld(true);
    EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(table_), KEY_TAB), 1);
    ExpectSelected(table_, 2, 1, "Shift+Tab");
    EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(table_), KEY_TAB), 1);
    ExpectSelected(table_, 0, 1, "Shift+Tab again");
    EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(table_), KEY_TAB), 0);
    ExpectSelected(table_, 0, 1, "Shift+Tab from the first stays");
}

TEST_F(TableSelectionTest, SelectedChildSeesKeysFirst) {
    Build(2, {"##"});
    // The right-hand neighbour is selectable, so the table would move there if it saw the key
    // before the child did.
    At(0, 1)->consumed_key = KEY_RIGHT;
    Select(0, 1);
    EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(table_), KEY_RIGHT), 1);
    ExpectSelected(table_, 0, 1, "the child took the key");
    EXPECT_EQ(At(0, 1)->keys_seen, 1);
    // The child sees the key but leaves it, and the table has no use for it either, so the result
    // is 0.
    EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(table_), 'q'), 0);
    EXPECT_EQ(At(0, 1)->last_key, 'q');
    EXPECT_EQ(At(1, 1)->keys_seen, 0);

    // An unselectable selected cell is not offered the key.
    At(0, 1)->selectable = 0;
    TS_WidgetKeyPress(TS_WIDGET(table_), 'z');
    // The two keys counted are KEY_RIGHT and 'q'. The 'z' never arrived.
    EXPECT_EQ(At(0, 1)->keys_seen, 2);
}

TEST_F(TableSelectionTest, FocusFollowsTheSelection) {
    Build(2, {"##", "#."});
    Select(0, 1);
    TS_SetWidgetFocus(TS_WIDGET(table_), 1);
    EXPECT_EQ(At(0, 1)->widget.has_focus, 1);
    // With the table focused, moving the selection has to take focus from the old cell and give it
    // to the new one.
    TS_WidgetKeyPress(TS_WIDGET(table_), KEY_DOWN);
    EXPECT_EQ(At(0, 1)->widget.has_focus, 0);
    EXPECT_EQ(At(0, 2)->widget.has_focus, 1);
    TS_SetWidgetFocus(TS_WIDGET(table_), 0);
    EXPECT_EQ(At(0, 2)->widget.has_focus, 0);
    // Without focus the selection moves alone.
    TS_WidgetKeyPress(TS_WIDGET(table_), KEY_UP);
    EXPECT_EQ(At(0, 1)->widget.has_focus, 0);
    EXPECT_EQ(At(0, 2)->widget.has_focus, 0);
}

TEST_F(TableSelectionTest, DrawingAndTheSelectionCheckRepairTheSelection) {
    Build(3, {"...", ".  ", "..#", "#.."});
    Select(1, 1);
    // The starting cell is not selectable. The search passes row 2, which has one unselectable
    // widget and two empty cells, and ends at the '#' in row 3.
    TS_DrawWidget(TS_WIDGET(table_));
    ExpectSelected(table_, 2, 3, "draw moves to the first row below with a selectable cell");
    for (FakeWidget *fake : fakes_) {
        EXPECT_EQ(fake->draws, 1);
    }

    // Row 5 is past the end, since the content fills rows 1 to 4. The scan from the top meets (2,
    // 3) before (0, 4).
    Select(0, 5);
    // This query has a side effect: when the current selection can't be used, it moves it.
    EXPECT_EQ(TS_SelectableWidget(TS_WIDGET(table_)), 1);
    ExpectSelected(table_, 2, 3, "the check selects the first selectable in row-major order");
    EXPECT_EQ(TS_SelectableWidget(TS_WIDGET(table_)), 1);
    ExpectSelected(table_, 2, 3, "a selectable selection is left alone");
}

TEST_F(TableSelectionTest, MouseSelectsAndPressesTheChildUnderThePointer) {
    FakeWidget *label_like = NewFake(5, 1, 0);
    FakeWidget *button = NewFake(5, 1, 1);
    FakeWidget *other = NewFake(5, 1, 1);
    table_ = TS_NewTableWithWidgets(2, label_like, button, other, nullptr);
    // The label covers x 10 to 14 and the button 15 to 19, both at y 10. `other` takes the whole
    // row at y 11.
    Place(table_, 10, 10);
    Select(0, 2);

    TS_WidgetMousePress(TS_WIDGET(table_), 11, 10, KEY_MOUSE_LEFT);
    EXPECT_EQ(label_like->presses, 1) << "the label still receives the press";
    ExpectSelected(table_, 0, 2, "a label selects nothing");

    // x = 19 is the button's last column. The child receives the screen position unchanged, not
    // one relative to itself.
    TS_WidgetMousePress(TS_WIDGET(table_), 19, 10, KEY_MOUSE_RIGHT);
    EXPECT_EQ(button->presses, 1);
    EXPECT_EQ(button->press_x, 19);
    EXPECT_EQ(button->press_button, KEY_MOUSE_RIGHT);
    ExpectSelected(table_, 1, 1, "the button is selected");

    // The first press is to the right of the table and the second just below it, so the total
    // stays at the two presses made before.
    TS_WidgetMousePress(TS_WIDGET(table_), 25, 10, KEY_MOUSE_LEFT);
    TS_WidgetMousePress(TS_WIDGET(table_), 10, 12, KEY_MOUSE_LEFT);
    EXPECT_EQ(label_like->presses + button->presses + other->presses, 2) << "outside is ignored";
    ExpectSelected(table_, 1, 1, "outside is ignored");
}

TEST_F(TableSelectionTest, PagingMovesByRowsOfHeight) {
    std::vector<std::string> rows(10, "#");
    Build(1, rows);
    Select(0, 1);
    // The table is not measured before paging, so TS_PageTable can't rely on an earlier size
    // calculation.
    EXPECT_EQ(TS_PageTable(table_, 5), 1);
    ExpectSelected(table_, 0, 6, "page down by 5");
    EXPECT_EQ(TS_PageTable(table_, 5), 1);
    ExpectSelected(table_, 0, 10, "stops on the last row");
    // Already on the last row, so nothing moves and the result is 0, whereas the shortened page
    // before it still counted as a move.
    EXPECT_EQ(TS_PageTable(table_, 5), 0);
    EXPECT_EQ(TS_PageTable(table_, -3), 1);
    ExpectSelected(table_, 0, 7, "page up by 3");
    EXPECT_EQ(TS_PageTable(table_, 0), 0);
    ExpectSelected(table_, 0, 7, "zero lines");
    EXPECT_EQ(TS_PageTable(table_, -20), 1);
    ExpectSelected(table_, 0, 1, "row 0 holds only struts");
}

TEST_F(TableSelectionTest, PagingCountsHeightsAndSkipsUnselectableRows) {
    table_ = TS_NewTable(1);
    // Heights 3, 1 (unselectable), 1, 2, 1.
    TS_AddWidgets(table_, NewFake(1, 3), NewFake(1, 1, 0), NewFake(1, 1), NewFake(1, 2),
                  NewFake(1, 1), nullptr);
    Select(0, 1);
    EXPECT_EQ(TS_PageTable(table_, 4), 1);
    ExpectSelected(table_, 0, 3, "3 + 1 lines reach row 3");
    EXPECT_EQ(TS_PageTable(table_, 1), 1);
    ExpectSelected(table_, 0, 4, "one line");
    EXPECT_EQ(TS_PageTable(table_, -2), 1);
    ExpectSelected(table_, 0, 3, "2 lines up from a tall row land one row up");
}

TEST_F(TableSelectionTest, SelectWidgetFindsNestedWidgets) {
    FakeWidget *deep = NewFake(1, 1);
    FakeWidget *first = NewFake(1, 1);
    TS_Table *inner =
        TS_NewTableWithWidgets(2, NewFake(1, 1), TS_CELL_EMPTY, NewFake(1, 1), deep, nullptr);
    table_ = TS_NewTableWithWidgets(1, first, inner, nullptr);
    Select(0, 1);
    // Focus is given before the selection changes, so that selecting the nested widget has to move
    // it from `first` to `deep`.
    TS_SetWidgetFocus(TS_WIDGET(table_), 1);
    EXPECT_EQ(TS_GetSelectedWidget(table_), W(first));

    // The search goes into nested tables and sets the selection in both: the outer one points at
    // the inner table, and the inner one at `deep`.
    EXPECT_EQ(TS_SelectWidget(table_, deep), 1);
    ExpectSelected(table_, 0, 2, "outer");
    ExpectSelected(inner, 1, 2, "inner");
    EXPECT_EQ(TS_GetSelectedWidget(table_), W(deep));
    EXPECT_EQ(deep->widget.has_focus, 1);
    EXPECT_EQ(first->widget.has_focus, 0);

    FakeWidget *stranger = NewFake(1, 1);
    // A failed search must leave the selection as it was. The empty marker is refused too,
    // although the inner table has an empty cell.
    EXPECT_EQ(TS_SelectWidget(table_, stranger), 0);
    EXPECT_EQ(TS_SelectWidget(table_, TS_CELL_EMPTY), 0);
    EXPECT_EQ(TS_GetSelectedWidget(table_), W(deep));
    TS_DestroyWidget(W(stranger));

    // Cell (1, 1) of the inner table is the empty one. The lookup goes down through the outer
    // selection, so the inner table's null becomes the result.
    inner->selected_column = 1;
    inner->selected_row = 1;
    EXPECT_EQ(TS_GetSelectedWidget(table_), nullptr) << "an empty cell";
    inner->selected_row = 9;
    EXPECT_EQ(TS_GetSelectedWidget(table_), nullptr) << "out of range";
}

} // namespace
