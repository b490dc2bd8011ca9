// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ts_harness.h"
#include "tests/textscreen/fake_widget.h"
#include "textscreen/conditional.h"
#include "textscreen/keys.h"
#include "textscreen/label.h"
#include "textscreen/strut.h"
#include "textscreen/table.h"

namespace {

// Checks the widgets that reserve or withhold space: a strut of fixed size, TS_IncludeIf, which
// decides once while the widgets are built, and the conditional, which compares a variable with a
// value whenever it is used. Fake children record the calls that reach them, so a test can tell a
// call passed on from one held back. The last test puts a conditional between real labels in a
// table and reads the rendered rows.
TEST(StrutTest, TakesItsFixedSizeAndNothingElse) {
    TS_Strut *strut = TS_NewStrut(7, 2);
    TS_Widget *widget = TS_WIDGET(strut);
    TS_CalcWidgetSize(widget);
    EXPECT_EQ(widget->width, 7);
    EXPECT_EQ(widget->height, 2);
    EXPECT_EQ(TS_SelectableWidget(widget), 0);
    EXPECT_EQ(TS_WidgetKeyPress(widget, KEY_ENTER), 0);
    TS_DestroyWidget(widget);
}

TEST(StrutTest, IncludeIfKeepsOrReplaces) {
    int destroyed = 0;
    FakeWidget *kept = NewFake(4, 1, 1, &destroyed);
    // A nonzero condition, not just 1, returns the very same widget, which still belongs to the
    // caller; that is why it can be used again below.
    EXPECT_EQ(TS_IncludeIf(5, kept), TS_WIDGET(kept));
    EXPECT_EQ(destroyed, 0);

    // Zero destroys the widget and returns an empty strut in its place, so `kept` must not be
    // touched after this call.
    TS_Widget *strut = TS_IncludeIf(0, kept);
    EXPECT_EQ(destroyed, 1);
    TS_CalcWidgetSize(strut);
    EXPECT_EQ(strut->width, 0);
    EXPECT_EQ(strut->height, 0);
    EXPECT_EQ(TS_SelectableWidget(strut), 0);
    TS_DestroyWidget(strut);
}

class ConditionalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The child shows while `var_` equals 3. It starts at 0, so each test begins with the
        // child hidden and sets 3 itself where it wants it active.
        child_ = NewFake(6, 2, 1, &destroyed_);
        child_->consumed_key = 'k';
        conditional_ = TS_NewConditional(&var_, 3, child_);
        widget_ = TS_WIDGET(conditional_);
    }
    void TearDown() override {
        // Destroys the conditional alone; a count of 1 shows that the child was destroyed through
        // it, and just once.
        TS_DestroyWidget(widget_);
        EXPECT_EQ(destroyed_, 1) << "the child goes with the conditional";
    }

    int var_ = 0;
    int destroyed_ = 0;
    FakeWidget *child_ = nullptr;
    TS_Conditional *conditional_ = nullptr;
    TS_Widget *widget_ = nullptr;
};

TEST_F(ConditionalTest, InactiveTakesNoSpaceNoFocusNoKeys) {
    EXPECT_EQ(child_->widget.parent, widget_);
    TS_CalcWidgetSize(widget_);
    EXPECT_EQ(widget_->width, 0);
    EXPECT_EQ(widget_->height, 0);
    EXPECT_EQ(TS_SelectableWidget(widget_), 0);
    EXPECT_EQ(TS_WidgetKeyPress(widget_, 'k'), 0);
    TS_WidgetMousePress(widget_, 0, 0, KEY_MOUSE_LEFT);
    // Layout, drawing and focus return nothing, so the fake's counters below are what shows that
    // they stopped at the conditional.
    TS_LayoutWidget(widget_);
    TS_DrawWidget(widget_);
    TS_SetWidgetFocus(widget_, 1);
    EXPECT_EQ(child_->keys_seen, 0);
    EXPECT_EQ(child_->presses, 0);
    EXPECT_EQ(child_->layouts, 0);
    EXPECT_EQ(child_->draws, 0);
    EXPECT_EQ(child_->widget.has_focus, 0);
}

TEST_F(ConditionalTest, ActiveActsAsItsChild) {
    var_ = 3;
    TS_CalcWidgetSize(widget_);
    EXPECT_EQ(widget_->width, 6);
    EXPECT_EQ(widget_->height, 2);
    EXPECT_EQ(TS_SelectableWidget(widget_), 1);
    // Selectability is asked of the child afresh. Clearing it does not stop keys: the two presses
    // below still reach the child.
    child_->selectable = 0;
    EXPECT_EQ(TS_SelectableWidget(widget_), 0);

    EXPECT_EQ(TS_WidgetKeyPress(widget_, 'k'), 1);
    EXPECT_EQ(TS_WidgetKeyPress(widget_, 'j'), 0);
    // Both keys were passed on, the 'k' the child takes and the 'j' it refuses.
    EXPECT_EQ(child_->keys_seen, 2);

    TS_WidgetMousePress(widget_, 4, 5, KEY_MOUSE_RIGHT);
    EXPECT_EQ(child_->presses, 1);
    EXPECT_EQ(child_->press_button, KEY_MOUSE_RIGHT);

    // The cell may be larger; the child keeps its own measured size.
    widget_->x = 10;
    widget_->y = 4;
    widget_->width = 30;
    widget_->height = 3;
    TS_LayoutWidget(widget_);
    EXPECT_EQ(child_->widget.x, 10);
    EXPECT_EQ(child_->widget.y, 4);
    EXPECT_EQ(child_->widget.width, 6);
    EXPECT_EQ(child_->widget.height, 2);
    EXPECT_EQ(child_->layouts, 1);

    TS_DrawWidget(widget_);
    EXPECT_EQ(child_->draws, 1);
    EXPECT_EQ(child_->draw_x, 10);
    EXPECT_EQ(child_->draw_y, 4);
}

TEST_F(ConditionalTest, HiddenChildLosesFocusButIsNeverGivenIt) {
    var_ = 3;
    TS_SetWidgetFocus(widget_, 1);
    EXPECT_EQ(child_->widget.has_focus, 1);
    // The child is hidden while it holds the focus, so the removal that follows has to reach it
    // even though the condition no longer holds.
    var_ = 0;
    TS_SetWidgetFocus(widget_, 0);
    EXPECT_EQ(child_->widget.has_focus, 0) << "no highlight left behind when it shows again";
    TS_SetWidgetFocus(widget_, 1);
    EXPECT_EQ(child_->widget.has_focus, 0);
}

class ConditionalRenderTest : public TsScreenTest {};

// The variable is read at every layout and draw: changing it shows the row without any signal.
TEST_F(ConditionalRenderTest, RowAppearsWhenTheVariableChanges) {
    int mode = 0;
    TS_Table *table = TS_NewTable(1);
    TS_AddWidgets(table, TS_NewLabel("first"), TS_NewConditional(&mode, 1, TS_NewLabel("extra")),
                  TS_NewLabel("last"), nullptr);
    // Does by hand what a window would do for the table: measure, place, lay out, draw. The '.'
    // background tells cells left alone from blanks: "last ." is a label padded to the 5 cells of
    // "first", then one untouched cell.
    auto render = [&] {
        TsFillScreen('.', 0x07);
        TS_CalcWidgetSize(TS_WIDGET(table));
        TS_WIDGET(table)->x = 0;
        TS_WIDGET(table)->y = 0;
        TS_LayoutWidget(TS_WIDGET(table));
        TS_DrawWidget(TS_WIDGET(table));
        return TsScreenRows(0, 0, 6, 4);
    };
    EXPECT_EQ(render(), (std::vector<std::string>{"first.", "last .", "......", "......"}));
    mode = 1;
    EXPECT_EQ(render(), (std::vector<std::string>{"first.", "extra.", "last .", "......"}));
    TS_DestroyWidget(TS_WIDGET(table));
}

} // namespace
