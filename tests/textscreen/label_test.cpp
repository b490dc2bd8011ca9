// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ts_harness.h"
#include "textscreen/draw.h"
#include "textscreen/label.h"
#include "textscreen/screen.h"
#include "textscreen/separator.h"
#include "textscreen/table.h"

namespace {

// Every test starts on a screen of '#' in grey on black, so cells nobody drew stand out.
class LabelRenderTest : public TsScreenTest {
  protected:
    void SetUp() override {
        // The base set-up comes first because it opens the screen that the fill then writes to.
        TsScreenTest::SetUp();
        TsFillScreen('#', 0x07);
    }
};

TEST(LabelTest, SizeCountsLinesAndCharacters) {
    struct Case {
        const char *text;
        int width, height;
    };
    // Height is the number of newlines plus one, so "a\nbc\n" is three lines high, the last of
    // them empty, and even "" has height 1. Width is the longest line in characters, not bytes:
    // two euro signs take six bytes but count as 2, which leaves "abc" the wider line at 3.
    const Case cases[] = {
        {"", 0, 1},          {"a\nbc\n", 2, 3},
        {"ab\n\nxyz", 3, 3}, {"h\xc3\xa9llo", 5, 1},
        {"\n", 0, 2},        {"\xe2\x82\xac\xe2\x82\xac\nabc", 3, 2},
    };
    for (const Case &c : cases) {
        TS_Label *label = TS_NewLabel(c.text);
        TS_CalcWidgetSize(TS_WIDGET(label));
        EXPECT_EQ(TS_WIDGET(label)->width, c.width) << "text \"" << c.text << "\"";
        EXPECT_EQ(TS_WIDGET(label)->height, c.height) << "text \"" << c.text << "\"";
        EXPECT_EQ(TS_SelectableWidget(TS_WIDGET(label)), 0);
        EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(label), ' '), 0);
        TS_DestroyWidget(TS_WIDGET(label));
    }
}

TEST(LabelTest, SetLabelReplacesTheTextAndTheSize) {
    TS_Label *label = TS_NewLabel("short");
    TS_SetLabel(label, "a much longer text\nin two lines");
    TS_CalcWidgetSize(TS_WIDGET(label));
    EXPECT_EQ(TS_WIDGET(label)->width, 18);
    EXPECT_EQ(TS_WIDGET(label)->height, 2);
    // Going back to an empty text shows that the size follows the current text and is not the
    // largest seen so far.
    TS_SetLabel(label, "");
    TS_CalcWidgetSize(TS_WIDGET(label));
    EXPECT_EQ(TS_WIDGET(label)->width, 0);
    EXPECT_EQ(TS_WIDGET(label)->height, 1);
    TS_DestroyWidget(TS_WIDGET(label));
}

// The label's record as label.cpp lays it out: the widget header, then its own copy of the
// text. A caller that holds that copy (the text a label shows) may hand it back.
struct LabelRecord {
    // The cast in the test below finds the text purely by its offset, so these fields must stay in
    // step with label.cpp; the compiler cannot notice a mismatch.
    TS_Widget widget;
    char *text;
};

TEST(LabelTest, SetLabelTakesTheLabelsOwnText) {
    TS_Label *label = TS_NewLabel("one\ntwo\nthree");
    // Split into lines, the copy reads "one"; the old text goes only once the new one is copied
    // (the sanitizer build reports any read of it after that).
    TS_SetLabel(label, reinterpret_cast<LabelRecord *>(label)->text);
    TS_CalcWidgetSize(TS_WIDGET(label));
    EXPECT_EQ(TS_WIDGET(label)->width, 3);
    EXPECT_EQ(TS_WIDGET(label)->height, 1);
    // The pointer is read from the record again, since the one passed to TS_SetLabel belonged to
    // the text that has been replaced.
    EXPECT_STREQ(reinterpret_cast<LabelRecord *>(label)->text, "one");
    TS_DestroyWidget(TS_WIDGET(label));
}

TEST_F(LabelRenderTest, AlignmentUsesTheTextWidthAndPadsToTheWidgetWidth) {
    struct Case {
        int alignment;
        std::vector<std::string> rows; // columns 2..11 of rows 3..4
    };
    // Lines are aligned within the text's own width, here 4 from "abcd", and the result is then
    // padded with spaces to the widget's 8. Centred, "a" is indented (4 - 1) / 2 = 1, and
    // right-aligned 4 - 1 = 3; aligning within 8 would have given 3 and 7.
    const Case cases[] = {
        {TS_ALIGN_LEFT, {"a       ##", "abcd    ##"}},
        {TS_ALIGN_CENTER, {" a      ##", "abcd    ##"}},
        {TS_ALIGN_RIGHT, {"   a    ##", "abcd    ##"}},
    };
    for (const Case &c : cases) {
        // Without a fresh fill, cells drawn for the previous alignment could pass for this one's.
        TsFillScreen('#', 0x07);
        TS_Label *label = TS_NewLabel("a\nabcd");
        TS_Widget *widget = TS_WIDGET(label);
        TS_SetWidgetAlign(widget, c.alignment);
        widget->x = 2;
        widget->y = 3;
        widget->width = 8;
        widget->height = 2;
        TS_DrawWidget(widget);
        // Ten columns are read for a widget of eight, so the two '#' at the end prove that the
        // padding stops at its width.
        EXPECT_EQ(TsScreenRows(2, 3, 10, 2), c.rows) << "alignment " << c.alignment;
        EXPECT_EQ(TsScreenRow(5, 2, 10), "##########") << "alignment " << c.alignment;
        TS_DestroyWidget(widget);
    }
}

TEST_F(LabelRenderTest, LabelsInATableFollowTheirAlignment) {
    TS_Label *left = TS_NewLabel("left");
    TS_Label *middle = TS_NewLabel("mid");
    TS_SetWidgetAlign(TS_WIDGET(middle), TS_ALIGN_CENTER);
    TS_Label *right = TS_NewLabel("right");
    TS_SetWidgetAlign(TS_WIDGET(right), TS_ALIGN_RIGHT);
    TS_Label *lines = TS_NewLabel("a\nbcd");
    TS_SetWidgetAlign(TS_WIDGET(lines), TS_ALIGN_RIGHT);
    // The argument list has variable length and the null pointer ends it.
    TS_Table *table = TS_NewTableWithWidgets(1, left, middle, right, lines, nullptr);
    TS_CalcWidgetSize(TS_WIDGET(table));
    TS_WIDGET(table)->x = 1;
    TS_WIDGET(table)->y = 1;
    // The width is set after TS_CalcWidgetSize, which would replace it with the natural one, and
    // before TS_LayoutWidget, which places the labels within it.
    TS_WIDGET(table)->width = 12;
    TS_LayoutWidget(TS_WIDGET(table));
    TS_DrawWidget(TS_WIDGET(table));
    // The table covers screen columns 1 to 12. "mid" leaves 9 columns free, so it starts 4 in, at
    // column 5. Only the left-aligned label is padded across the table; the others keep their
    // natural width and leave '#' beside them. The two-line label is a block 3 wide at the right
    // edge, with "a" right-aligned inside it.
    const std::vector<std::string> expected = {
        "##############", //
        "#left        #", //
        "#####mid######", //
        "########right#", //
        "##########  a#", //
        "##########bcd#", //
        "##############", //
    };
    EXPECT_EQ(TsScreenRows(0, 0, 14, 7), expected);
    TS_DestroyWidget(TS_WIDGET(table));
}

TEST_F(LabelRenderTest, ColourIsTheLabelsOrTheOneInEffect) {
    TS_Label *plain = TS_NewLabel("p");
    TS_Label *green = TS_NewLabel("g");
    TS_SetLabelFgColor(green, TS_COLOR_BRIGHT_GREEN);
    TS_WIDGET(plain)->x = 0;
    TS_WIDGET(green)->x = 1;
    TS_WIDGET(plain)->width = TS_WIDGET(green)->width = 1;
    TS_FGColor(TS_COLOR_YELLOW);
    TS_BGColor(TS_COLOR_BLUE, 0);
    TS_DrawWidget(TS_WIDGET(plain));
    TS_DrawWidget(TS_WIDGET(green));
    // The high four bits hold the background and the low four the foreground: blue is 1 and yellow
    // 14, giving 0x1E, while the green label replaces only the foreground with 10, giving 0x1A.
    EXPECT_EQ(TsCellAttr(0, 0), 0x1E);
    EXPECT_EQ(TsCellAttr(1, 0), 0x1A);
    TS_SavedColors colors;
    TS_SaveColors(&colors);
    // The green label is drawn last, so a foreground it failed to put back would show up here.
    EXPECT_EQ(colors.fgcolor, TS_COLOR_YELLOW) << "restored after drawing";
    TS_DestroyWidget(TS_WIDGET(plain));
    TS_DestroyWidget(TS_WIDGET(green));
}

TEST_F(LabelRenderTest, PaddingStaysInsideTheClipArea) {
    TS_Label *label = TS_NewLabel("ab");
    TS_WIDGET(label)->x = 0;
    TS_WIDGET(label)->y = 0;
    TS_WIDGET(label)->width = 10;
    // The right edge is exclusive: columns 0 to 4 can be drawn. Of the label's eight padding
    // spaces only three land, and column 5 keeps its '#'.
    TS_PushClipArea(0, 5, 0, 25);
    TS_DrawWidget(TS_WIDGET(label));
    TS_PopClipArea();
    EXPECT_EQ(TsScreenRow(0, 0, 12), "ab   #######");
    TS_DestroyWidget(TS_WIDGET(label));
}

TEST(SeparatorTest, SizeIsTheTitlePlusTwo) {
    struct Case {
        const char *title;
        int width;
    };
    // A title adds one space on each side, so an empty title is 2 wide while a null one, meaning
    // no title, is 0. The last title has 5 characters in 7 bytes, so it must give 7, not 9. Its
    // literal is split because the "e" would otherwise be read as another hex digit of the escape
    // before it.
    const Case cases[] = {{nullptr, 0},
                          {"", 2},
                          {"Opts", 6},
                          {"Gr\xc3\xb6\xc3\x9f"
                           "e",
                           7}};
    for (const Case &c : cases) {
        TS_Separator *separator = TS_NewSeparator(c.title);
        TS_CalcWidgetSize(TS_WIDGET(separator));
        EXPECT_EQ(TS_WIDGET(separator)->width, c.width) << (c.title ? c.title : "(none)");
        EXPECT_EQ(TS_WIDGET(separator)->height, 1) << (c.title ? c.title : "(none)");
        EXPECT_EQ(TS_SelectableWidget(TS_WIDGET(separator)), 0);
        TS_DestroyWidget(TS_WIDGET(separator));
    }
}

// The frame is 14 wide at column 0, so the content, like a window's, starts at column 2 and is
// 10 wide; the separators reach the frame at both ends.
TEST_F(LabelRenderTest, SeparatorsJoinTheFrameAcrossTheWholeWindow) {
    TS_BGColor(TS_COLOR_BLUE, 0);
    TS_DrawWindowFrame("T", 0, 0, 14, 8);
    TS_Table *table = TS_NewTable(1);
    TS_AddWidgets(table, TS_NewLabel("above"), TS_NewSeparator(nullptr), TS_NewLabel("below"),
                  TS_NewSeparator("Opts"), nullptr);
    TS_CalcWidgetSize(TS_WIDGET(table));
    TS_WIDGET(table)->x = 2;
    // The frame uses row 0 for its top edge, row 1 for the title and row 2 for the rule beneath.
    // The four one-line widgets then fill rows 3 to 6, just above the bottom edge at row 7.
    TS_WIDGET(table)->y = 3;
    TS_WIDGET(table)->width = 10;
    TS_LayoutWidget(TS_WIDGET(table));
    TS_DrawWidget(TS_WIDGET(table));
    const std::vector<std::string> expected = {
        "┌────────────┐", //
        "│     T      │", //
        "├────────────┤", //
        "│ above      │", //
        "├────────────┤", //
        "│ below      │", //
        "├─ Opts ─────┤", //
        "└────────────┘", //
    };
    EXPECT_EQ(TsScreenRows(0, 0, 14, 8), expected);
    // Column 0 lies outside the table, which starts at column 2: the separator has replaced the
    // frame's own edge cell with a joining piece.
    EXPECT_EQ(TsCellAttr(0, 4), 0x1B) << "the rule in bright cyan on the window's background";
    EXPECT_EQ(TsCellAttr(4, 6), 0x1A) << "the title in bright green";
    EXPECT_EQ(TsCellAttr(3, 6), 0x1A) << "the space before the title";
    TS_DestroyWidget(TS_WIDGET(table));
}

} // namespace
