// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/draw.h"
#include "textscreen/screen.h"

#include "tests/support/ts_harness.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using DrawTest = TsScreenTest;

// The strings are UTF-8, so a cell such as ─ takes several bytes: w counts cells, and the size of
// a returned row says nothing about its width on screen.
std::vector<std::string> Rows(int x, int y, int w, int h) {
    return TsScreenRows(x, y, w, h);
}

// Both outputs start at -1, so if TS_GetXY left one unwritten, a comparison with an on-screen
// position would fail instead of reading an indeterminate value.
void ExpectCursor(int x, int y) {
    int cx = -1;
    int cy = -1;
    TS_GetXY(&cx, &cy);
    EXPECT_EQ(cx, x);
    EXPECT_EQ(cy, y);
}

TEST_F(DrawTest, PutSymbolWritesTheCurrentAttributeAndWrapsAtTheRightEdge) {
    // The attribute byte is background * 16 + foreground, and the second argument of TS_BGColor
    // adds 8 to the background. Yellow (14) on bright blue (1 + 8 = 9) therefore gives 0x9e.
    TS_FGColor(TS_COLOR_YELLOW);
    TS_BGColor(TS_COLOR_BLUE, 1);
    TS_GotoXY(78, 3);
    TS_PutSymbol('a');
    TS_PutSymbol('\n'); // no code is special to TS_PutSymbol
    ExpectCursor(0, 4);
    // The line feed filled column 79, so the wrap has already put the cursor at (0, 4). The
    // backspace is stored there as an ordinary cell and moves the cursor on to (1, 4), where code
    // 200 lands below.
    TS_PutSymbol('\b');
    EXPECT_EQ(TsCellChar(78, 3), 'a');
    EXPECT_EQ(TsCellChar(79, 3), '\n');
    EXPECT_EQ(TsCellChar(0, 4), '\b');
    EXPECT_EQ(TsCellAttr(78, 3), 0x9e);

    // Only the background is set again. The yellow foreground persists between calls, hence 0x1e
    // instead of 0x9e.
    TS_BGColor(TS_COLOR_BLUE, 0);
    TS_PutSymbol(200);
    EXPECT_EQ(TsCellChar(1, 4), 200);
    EXPECT_EQ(TsCellAttr(1, 4), 0x1e);
}

// Positions and colours far out of range land off screen or wrap within 8 bits of attribute;
// none of the arithmetic overflows (the sanitizer build checks that) or wraps onto the screen.
TEST_F(DrawTest, FarPositionsAndColoursStayOffScreenWithoutOverflow) {
    TsFillScreen('.', 0x07);
    // Six characters would carry the cursor four past INT_MAX; it is held at INT_MAX instead. The
    // single TS_PutSymbol further down is held in the same way.
    TS_GotoXY(INT_MAX - 2, 0);
    TS_DrawCodeString("abcdef");
    ExpectCursor(INT_MAX, 0);
    TS_GotoXY(INT_MAX - 1, 1);
    TS_DrawUTF8String("h\xc3\xa9llo");
    ExpectCursor(INT_MAX, 1);
    TS_PutSymbol('x');
    ExpectCursor(INT_MAX, 1);
    // From here on only the screen contents matter: each call starts from an extreme position or
    // size, and the loop below expects every row to be dots still.
    TS_GotoXY(INT_MIN, INT_MIN);
    TS_DrawCodeString("abc");
    TS_DrawWindowFrame("title", INT_MIN, INT_MAX, INT_MIN, INT_MAX);
    TS_DrawWindowFrame("title", INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    TS_DrawSeparator(INT_MAX, 0, INT_MAX);
    TS_DrawShadow(INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX);
    TS_DrawHorizScrollbar(INT_MAX, 2, INT_MAX, INT_MAX, 1);
    TS_DrawVertScrollbar(3, INT_MAX, INT_MAX, INT_MAX, 1);
    for (const std::string &row : Rows(0, 0, TS_SCREEN_W, TS_SCREEN_H)) {
        EXPECT_EQ(row, std::string(TS_SCREEN_W, '.'));
    }

    // In the low 8 bits, INT_MAX * 16 is 0xf0 and INT_MAX is 0xff; the sum 0x1ef keeps 0xef. The
    // bright flag makes no difference, as bit 3 of INT_MAX is already set.
    TS_FGColor(INT_MAX);
    TS_BGColor(INT_MAX, 1);
    TS_GotoXY(0, 0);
    TS_PutSymbol('a');
    // (INT_MAX * 16 + INT_MAX) kept to 8 bits.
    EXPECT_EQ(TsCellAttr(0, 0), 0xef);
    // INT_MIN * 16 has a low byte of 0 and -1 has a low byte of 0xff, so the attribute is 0xff.
    TS_FGColor(-1);
    TS_BGColor(INT_MIN, 0);
    TS_PutSymbol('b');
    EXPECT_EQ(TsCellAttr(1, 0), 0xff);
}

TEST_F(DrawTest, WritingTheLastCellScrollsTheScreenUp) {
    TsFillScreen('.', 0x07);
    // Each row is tagged in column 0, 'A' on row 0 to 'Y' on row 24, so that a scroll shows as a
    // shift of letters. Writing in column 0 does not itself reach the last cell.
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        TS_GotoXY(0, y);
        TS_PutSymbol('A' + y);
    }
    TS_FGColor(TS_COLOR_RED);
    TS_BGColor(TS_COLOR_GREEN, 0);
    // The symbol is stored first and the scroll follows, so '*' ends up on row 23 and the cursor
    // at the start of the fresh bottom row.
    TS_GotoXY(79, 24);
    TS_PutSymbol('*');
    ExpectCursor(0, 24);
    EXPECT_EQ(TsCellChar(0, 0), 'B');
    EXPECT_EQ(TsCellChar(0, 23), 'Y');
    EXPECT_EQ(TsCellChar(79, 23), '*');
    EXPECT_EQ(TsCellAttr(79, 23), 0x24);
    EXPECT_EQ(TsScreenRow(24), std::string(80, ' '));
    // The row that scrolls in is blank but takes the current colours, red (4) on green (2), and
    // not the 0x07 of the old screen.
    for (int x = 0; x < TS_SCREEN_W; ++x) {
        ASSERT_EQ(TsCellAttr(x, 24), 0x24) << x;
    }

    // A new line on the last row scrolls too.
    TS_GotoXY(5, 24);
    TS_PutChar('\n');
    ExpectCursor(0, 24);
    EXPECT_EQ(TsCellChar(0, 0), 'C');
}

TEST_F(DrawTest, PutCharBackspaceNewlineAndPuts) {
    // In column 0 a backspace has nowhere to go: it neither moves to the row above nor takes the
    // column negative.
    TS_GotoXY(0, 2);
    TS_PutChar('\b');
    ExpectCursor(0, 2);
    TS_GotoXY(5, 2);
    TS_PutChar('\b');
    ExpectCursor(4, 2);
    EXPECT_EQ(TsCellChar(4, 2), 0);
    TS_PutChar('\n');
    ExpectCursor(0, 3);

    TS_GotoXY(10, 6);
    // Traced from (10, 6): a and b fill columns 10 and 11, the backspace returns to 11 and c
    // replaces b. The line feed moves to (0, 7) for d. TS_Puts then ends with a new line of its
    // own, which is why the cursor finishes on row 8.
    TS_Puts("ab\bc\nd");
    EXPECT_EQ(TsScreenRow(6, 10, 3), "ac ");
    EXPECT_EQ(TsScreenRow(7, 0, 2), "d ");
    ExpectCursor(0, 8);
}

TEST_F(DrawTest, WritesOutsideTheScreenAreDropped) {
    TsFillScreen('.', 0x07);
    // One position beyond each edge, plus one that is out in both directions. The cursor still
    // advances by one column, and from x = 80 it goes on to 81: the wrap belongs to writing column
    // 79, not to being past it.
    for (const auto &[x, y] : {std::pair{-1, 0}, {0, -1}, {80, 3}, {3, 25}, {-100, 40}}) {
        TS_GotoXY(x, y);
        TS_PutSymbol('#');
        ExpectCursor(x + 1, y);
    }
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        ASSERT_EQ(TsScreenRow(y), std::string(80, '.')) << y;
    }
}

TEST_F(DrawTest, SavedColorsComeBack) {
    TS_FGColor(TS_COLOR_BRIGHT_GREEN);
    TS_BGColor(TS_COLOR_MAGENTA, 1);
    TS_SavedColors saved;
    TS_SaveColors(&saved);
    EXPECT_EQ(saved.fgcolor, TS_COLOR_BRIGHT_GREEN);
    // There is no separate bright flag in the saved state; it is folded into bgcolor as + 8.
    // Restoring gives (5 + 8) * 16 + 10 = 0xda.
    EXPECT_EQ(saved.bgcolor, TS_COLOR_MAGENTA + 8);
    TS_FGColor(TS_COLOR_BLACK);
    TS_BGColor(TS_COLOR_GREY, 0);
    TS_RestoreColors(&saved);
    // No TS_GotoXY comes first: the check of cell (0, 0) relies on the cursor being there when the
    // test starts.
    TS_PutSymbol('x');
    EXPECT_EQ(TsCellAttr(0, 0), 0xda);
}

// Darkens every cell through the clip area and returns the rows, '#' where a cell was reached.
// (A string would not do: drawing the bottom right cell scrolls the screen.)
std::vector<std::string> Probe() {
    // The fill must come first, as it resets the marks left by an earlier probe. A darkened cell
    // goes from 0x07 to 0x08, which is what the loop looks for.
    TsFillScreen('.', 0x07);
    TS_DrawShadow(0, 0, TS_SCREEN_W, TS_SCREEN_H);
    std::vector<std::string> rows;
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        std::string row;
        for (int x = 0; x < TS_SCREEN_W; ++x) {
            row += TsCellAttr(x, y) == 0x08 ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// Builds the picture Probe should return for the half-open area x1 <= x < x2, y1 <= y < y2. Rows
// are checked against y1 and y2, but x indexes the string directly, so callers must pass columns
// already limited to 0..80. Equal bounds mark nothing.
std::vector<std::string> Reached(int x1, int x2, int y1, int y2) {
    std::vector<std::string> rows;
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        std::string row(80, '.');
        for (int x = x1; x < x2 && y >= y1 && y < y2; ++x) {
            row[x] = '#';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(DrawTest, ClipAreasIntersectAndPopBackToTheWholeScreen) {
    TS_InitClipArea();
    EXPECT_EQ(Probe(), Reached(0, 80, 0, 25));
    TS_PushClipArea(10, 20, 5, 8);
    // A pushed area is cut down by the one below it: columns 10..20 with 15..30 leave 15..20, and
    // rows 5..8 with 0..25 leave 5..8.
    TS_PushClipArea(15, 30, 0, 25);
    EXPECT_EQ(Probe(), Reached(15, 20, 5, 8));
    TS_PushClipArea(30, 40, 0, 25); // no overlap: clips everything
    EXPECT_EQ(Probe(), Reached(0, 0, 0, 0));
    // Two pops drop the empty area and the 15..20 one, which brings back the first area as it was
    // pushed.
    TS_PopClipArea();
    TS_PopClipArea();
    EXPECT_EQ(Probe(), Reached(10, 20, 5, 8));
    TS_PopClipArea();
    EXPECT_EQ(Probe(), Reached(0, 80, 0, 25));
    // One pop more than there were pushes; after TS_InitClipArea the clip area has to be the whole
    // screen again.
    TS_PopClipArea();
    TS_InitClipArea();
    EXPECT_EQ(Probe(), Reached(0, 80, 0, 25));
    // The screen bounds the first push as well: -10..200 becomes 0..80 and 20..100 becomes 20..25.
    TS_PushClipArea(-10, 200, 20, 100);
    EXPECT_EQ(Probe(), Reached(0, 80, 20, 25));
    TS_PopClipArea();
}

TEST_F(DrawTest, StringsLeaveTheCursorAtTheirEndEvenWhenClipped) {
    TsFillScreen('.', 0x07);
    TS_PushClipArea(10, 20, 5, 8);
    TS_GotoXY(8, 6);
    // Fourteen characters from column 8 end at 22, though only columns 10 to 19 are drawn, c to l.
    // The cursor counts clipped characters too, so text that continues after a clipped string
    // still lines up.
    TS_DrawCodeString("abcdefghijklmn");
    ExpectCursor(22, 6);
    TS_GotoXY(8, 9); // row outside the area
    TS_DrawCodeString("abc");
    ExpectCursor(11, 9);
    TS_GotoXY(8, 4);
    // Five bytes but three characters, so the cursor moves from 8 to 11 even on a row above the
    // area.
    TS_DrawUTF8String("\xc3\xa9t\xc3\xa9");
    ExpectCursor(11, 4);
    // Only the first two characters fit in columns 18 and 19; the last é falls on column 20, the
    // first one outside.
    TS_GotoXY(18, 7);
    TS_DrawUTF8String("\xc3\xa9t\xc3\xa9");
    ExpectCursor(21, 7);
    TS_PopClipArea();

    // The picture starts at column 6, so its fifth character is column 10, the left edge of the
    // area.
    EXPECT_EQ(Rows(6, 4, 16, 6), (std::vector<std::string>{
                                     "................",
                                     "................",
                                     "....cdefghijkl..",
                                     "............ét..",
                                     "................",
                                     "................",
                                 }));
    // The cell holds the code page 437 code for é, not a UTF-8 byte or the Unicode number.
    EXPECT_EQ(TsCellChar(18, 7), 130);
}

TEST_F(DrawTest, Utf8StringsUseOneCellPerCharacter) {
    struct Case {
        const char *text;
        const char *shown;
        // Cells the cursor moves, one per decoded character whatever its length in bytes. The
        // padding in the check below needs it to be at most 5.
        int advance;
    };
    // Some literals are split because a hex escape swallows every hex digit after it: without the
    // break, the b after \xac and the cd after \xff would become part of the escape.
    const Case cases[] = {
        {"a\xe2\x82\xac"
         "b",
         "a¿b", 3}, // € has no cell
        {"\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90", "┌─┐", 3},
        {"ab\xff"
         "cd",
         "ab", 2}, // stops at a malformed byte
        {"", "", 0},
        {"\xf0\x9f\x98\x80!", "¿!", 2},
    };
    for (const Case &c : cases) {
        TsFillScreen(' ', 0x07);
        TS_GotoXY(3, 2);
        TS_DrawUTF8String(c.text);
        ExpectCursor(3 + c.advance, 2);
        // Five cells are read back and the rest must be blank, so characters drawn after the
        // malformed byte would be noticed.
        EXPECT_EQ(TsScreenRow(2, 3, 5), std::string(c.shown) + std::string(5 - c.advance, ' '))
            << c.text;
    }
}

TEST_F(DrawTest, CodeStringsWriteRawCells) {
    TS_GotoXY(0, 0);
    // Bytes are taken as cell codes without decoding or control meaning: 0x07 shows as a bullet,
    // and 0xda, 0xc4 and 0xbf as box characters.
    TS_DrawCodeString("\xda\xc4\xbf\x07\xf0");
    EXPECT_EQ(TsScreenRow(0, 0, 5), "┌─┐•≡");
    ExpectCursor(5, 0);
}

// Only console output scrolls. Strings, frames, separators and scroll bars that reach the
// bottom-right cell, or strings holding a line feed on the last row, leave every row in place.
TEST_F(DrawTest, ClippedDrawingNeverScrolls) {
    struct Case {
        const char *name;
        void (*draw)();
        const char *row24; // columns 70 to 79 afterwards
    };
    // Each case touches row 24: the frame covers rows 20 to 24, and the 20-cell separator and
    // scroll bar start at column 60, so that their right ends fall on column 79.
    const Case cases[] = {
        {"code string", [] { TS_GotoXY(78, 24), TS_DrawCodeString("ab"); }, "........ab"},
        {"code string, line feed", [] { TS_GotoXY(70, 24), TS_DrawCodeString("a\nb"); },
         "a.b......."},
        {"UTF-8 string", [] { TS_GotoXY(78, 24), TS_DrawUTF8String("éé"); }, "........éé"},
        {"UTF-8 string, line feed", [] { TS_GotoXY(70, 24), TS_DrawUTF8String("a\nb"); },
         "a.b......."},
        {"frame", [] { TS_DrawWindowFrame("T", 70, 20, 10, 5); }, "└────────┘"},
        {"separator",
         [] {
             // The separator turns a vertical bar into a junction but leaves other text alone. The
             // bar is placed first so that the bottom right cell really gets written, while the
             // dots before it stay.
             TS_GotoXY(79, 24);
             TS_DrawCodeString("\xb3");
             TS_DrawSeparator(60, 24, 20);
         },
         ".........┤"},
        {"scroll bar", [] { TS_DrawHorizScrollbar(60, 24, 20, 0, 0); }, "▒▒▒▒▒▒▒▒▒→"},
    };
    for (const Case &c : cases) {
        TsFillScreen('.', 0x07);
        TS_GotoXY(0, 0);
        // A marker on row 0: a single scroll would push it off the screen, and the check for
        // "top." would fail.
        TS_DrawCodeString("top");
        c.draw();
        EXPECT_EQ(TsScreenRow(0, 0, 4), "top.") << c.name;
        EXPECT_EQ(TsScreenRow(24, 70, 10), c.row24) << c.name;
    }
}

class DrawFrameTest : public TsScreenTest {
  protected:
    // The base SetUp has to run before the screen is filled and the colours are set. Every cell
    // begins as code 177 with 0x17, so undrawn cells differ from the frame's 0x1b, the title's
    // 0x71 and the shadow's 0x08.
    void SetUp() override {
        TsScreenTest::SetUp();
        TsFillScreen(177, 0x17); // a patterned desktop
        TS_FGColor(TS_COLOR_BRIGHT_WHITE);
        TS_BGColor(TS_COLOR_BLUE, 0);
    }
};

TEST_F(DrawFrameTest, WindowWithTitleShadowAndRestoredColours) {
    // The arguments are title, x, y, width and height: columns 2 to 13, rows 1 to 6. Of the 10
    // cells inside, the title takes 5 and the spare 5 split into 2 before and 3 after, so it
    // starts at column 5.
    TS_DrawWindowFrame("Title", 2, 1, 12, 6);
    EXPECT_EQ(Rows(1, 0, 16, 9), (std::vector<std::string>{
                                     "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                                     "▒┌──────────┐▒▒▒",
                                     "▒│  Title   │▒▒▒",
                                     "▒├──────────┤▒▒▒",
                                     "▒│          │▒▒▒",
                                     "▒│          │▒▒▒",
                                     "▒└──────────┘▒▒▒",
                                     "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                                     "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                                 }));
    EXPECT_EQ(TsCellAttr(2, 1), 0x1b);  // frame: bright cyan on the caller's blue
    EXPECT_EQ(TsCellAttr(5, 4), 0x1b);  // the cleared inside
    EXPECT_EQ(TsCellAttr(3, 2), 0x71);  // title bar: blue on grey
    EXPECT_EQ(TsCellAttr(7, 2), 0x71);  // the title
    EXPECT_EQ(TsCellAttr(12, 2), 0x71); // last cell of the bar
    EXPECT_EQ(TsCellAttr(13, 2), 0x1b);
    // Shadow: two columns to the right from the second row, one row below from x + 2.
    for (int y = 2; y <= 7; ++y) {
        EXPECT_EQ(TsCellAttr(14, y), 0x08) << y;
        EXPECT_EQ(TsCellAttr(15, y), 0x08) << y;
        EXPECT_EQ(TsCellAttr(16, y), 0x17) << y;
    }
    // The shadow is offset from the frame: the cell beside the top row and those below the first
    // two columns keep the desktop colour.
    EXPECT_EQ(TsCellAttr(14, 1), 0x17);
    EXPECT_EQ(TsCellAttr(3, 7), 0x17);
    for (int x = 4; x <= 15; ++x) {
        EXPECT_EQ(TsCellAttr(x, 7), 0x08) << x;
    }
    EXPECT_EQ(TsCellAttr(3, 8), 0x17);

    TS_PutSymbol('z'); // the caller's colours are back
    int x;
    int y;
    // The test does not assume where the frame left the cursor; it asks for the position and looks
    // one cell back at the z just written.
    TS_GetXY(&x, &y);
    EXPECT_EQ(TsCellAttr(x - 1, y), 0x1f);
}

TEST_F(DrawFrameTest, TitleWiderThanTheFrameLeavesAnEmptyBar) {
    // Twelve characters do not fit the 8 cells inside, so the title is dropped whole instead of
    // being cut, while the bar and the divider are still drawn.
    TS_DrawWindowFrame("Twelve chars", 0, 0, 10, 4);
    EXPECT_EQ(Rows(0, 0, 10, 4), (std::vector<std::string>{
                                     "┌────────┐",
                                     "│        │",
                                     "├────────┤",
                                     "└────────┘",
                                 }));
    EXPECT_EQ(TsCellAttr(1, 1), 0x71);
    EXPECT_EQ(TsCellAttr(8, 1), 0x71);

    // Inside a width of 9 there are 7 cells; five characters leave one blank on each side.
    // Counting the two bytes of ï separately would spoil that centring.
    TS_DrawWindowFrame("Tïtle", 20, 0, 9, 4); // width counted in characters: fits
    EXPECT_EQ(TsScreenRow(1, 20, 9), "│ Tïtle │");
}

TEST_F(DrawFrameTest, WindowWithoutTitleHasNoBar) {
    TS_DrawWindowFrame(nullptr, 0, 0, 6, 4);
    EXPECT_EQ(Rows(0, 0, 6, 4), (std::vector<std::string>{
                                    "┌────┐",
                                    "│    │",
                                    "│    │",
                                    "└────┘",
                                }));
    // Without a title the first inside row is ordinary window background, 0x1b, and no divider
    // uses up a row.
    EXPECT_EQ(TsCellAttr(1, 1), 0x1b);
}

TEST_F(DrawFrameTest, FrameIsClipped) {
    // Columns 0 to 4 and rows 0 to 2 remain, so the frame shows its corner, part of its left side
    // and two blanks of the title bar. The title itself would start at column 5 and is cut away.
    TS_PushClipArea(0, 5, 0, 3);
    TS_DrawWindowFrame("Title", 2, 1, 12, 6);
    TS_PopClipArea();
    EXPECT_EQ(Rows(0, 0, 16, 4), (std::vector<std::string>{
                                     "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                                     "▒▒┌──▒▒▒▒▒▒▒▒▒▒▒",
                                     "▒▒│  ▒▒▒▒▒▒▒▒▒▒▒",
                                     "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                                 }));
    EXPECT_EQ(TsCellAttr(14, 2), 0x17); // the shadow is clipped too
}

TEST_F(DrawFrameTest, SeparatorJoinsTheFrameAndKeepsText) {
    TS_DrawWindowFrame("Title", 0, 0, 12, 6);
    TS_GotoXY(3, 4);
    TS_DrawCodeString("ab");
    // The frame was drawn on blue; changing to red on green tells the separator's own cells apart.
    // They take bright cyan (11) on the caller's green (2), 0x2b, while the text keeps 0x1f.
    TS_FGColor(TS_COLOR_RED);
    TS_BGColor(TS_COLOR_GREEN, 0);
    TS_DrawSeparator(0, 4, 12);
    TS_DrawSeparator(0, 2, 12); // already a divider: nothing to replace
    EXPECT_EQ(Rows(0, 2, 12, 3), (std::vector<std::string>{
                                     "├──────────┤",
                                     "│          │",
                                     "├──ab──────┤",
                                 }));
    EXPECT_EQ(TsCellAttr(0, 4), 0x2b);
    EXPECT_EQ(TsCellAttr(5, 4), 0x2b);
    EXPECT_EQ(TsCellAttr(3, 4), 0x1f); // the text stays as it was

    // A row outside the clip area draws nothing and the colours stay.
    TS_PushClipArea(0, 80, 0, 3);
    TS_DrawSeparator(0, 3, 12);
    TS_PopClipArea();
    EXPECT_EQ(TsScreenRow(3, 0, 12), "│          │");
    // A symbol in a spare cell reveals the current colours: 0x24 shows that the skipped separator
    // left red on green in force.
    TS_GotoXY(40, 10);
    TS_PutSymbol('q');
    EXPECT_EQ(TsCellAttr(40, 10), 0x24);
}

TEST_F(DrawFrameTest, ShadowKeepsCharactersWithinTheClipArea) {
    // The shadow covers columns 10 to 13 and rows 3 to 4, and the area ends before column 12.
    // Column 12 is thus inside the shadow but clipped, while row 5 is simply below it.
    TS_PushClipArea(0, 12, 0, 80);
    TS_DrawShadow(10, 3, 4, 2);
    TS_PopClipArea();
    EXPECT_EQ(TsCellAttr(10, 3), 0x08);
    EXPECT_EQ(TsCellAttr(11, 4), 0x08);
    EXPECT_EQ(TsCellAttr(12, 3), 0x17);
    EXPECT_EQ(TsCellAttr(10, 5), 0x17);
    EXPECT_EQ(TsCellChar(10, 3), 177);
}

TEST_F(DrawTest, HorizontalScrollbarThumbPositions) {
    struct Case {
        int w, cursor, range;
        const char *expected;
    };
    // A width of 20 leaves 18 cells between the arrows, so the thumb has 17 steps, and cursor /
    // range picks one, rounded down: 5 of 10 gives 8 steps, eight cells before the thumb. A range
    // of zero or less puts it on the first cell.
    const Case cases[] = {
        {20, 10, 10, "←▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒█→"},
        {20, 0, 0, "←█▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒→"},
        {20, 5, -3, "←█▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒→"},
        {20, 5, 10, "←▒▒▒▒▒▒▒▒█▒▒▒▒▒▒▒▒▒→"},
        {20, 50, 10, "←▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒█→"}, // beyond the end: held at the last cell
        {5, 1, 3, "←█▒▒→"},
    };
    for (const Case &c : cases) {
        TsFillScreen(' ', 0x07);
        TS_DrawHorizScrollbar(5, 3, c.w, c.cursor, c.range);
        EXPECT_EQ(TsScreenRow(3, 5, c.w), c.expected)
            << "w=" << c.w << " cursor=" << c.cursor << " range=" << c.range;
        // Both arrows carry black on grey, and the cell just past the width stays blank, which
        // catches a bar drawn one cell too long.
        EXPECT_EQ(TsCellAttr(5, 3), 0x70);
        EXPECT_EQ(TsCellAttr(5 + c.w - 1, 3), 0x70);
        EXPECT_EQ(TsCellChar(5 + c.w, 3), ' ');
    }
}

// Reads downwards one cell at a time and joins the results as strings, since a bar or arrow cell
// is more than one byte in UTF-8.
std::string Column(int x, int y, int h) {
    std::string column;
    for (int r = y; r < y + h; ++r) {
        column += TsScreenRow(r, x, 1);
    }
    return column;
}

TEST_F(DrawTest, VerticalScrollbarThumbPositions) {
    struct Case {
        int h, cursor, range;
        const char *expected;
    };
    // With height 10 there are 7 steps, so cursor 3 of 7 leaves three cells above the thumb.
    // Height 3 has room for the thumb alone, and height 2 for just the arrows.
    const Case cases[] = {
        {10, 3, 7, "↑▒▒▒█▒▒▒▒↓"},  {10, 7, 7, "↑▒▒▒▒▒▒▒█↓"}, {10, 0, 0, "↑█▒▒▒▒▒▒▒↓"},
        {10, 20, 7, "↑▒▒▒▒▒▒▒▒↓"}, // no upper limit: the thumb leaves the bar
        {3, 1, 1, "↑█↓"},          {2, 1, 1, "↑↓"},
    };
    for (const Case &c : cases) {
        TsFillScreen(' ', 0x07);
        TS_DrawVertScrollbar(40, 2, c.h, c.cursor, c.range);
        EXPECT_EQ(Column(40, 2, c.h), c.expected)
            << "h=" << c.h << " cursor=" << c.cursor << " range=" << c.range;
        EXPECT_EQ(TsCellAttr(40, 2), 0x70);
        EXPECT_EQ(TsCellChar(40, 2 + c.h), ' ');
    }
}

TEST_F(DrawTest, ScrollbarsAreClipped) {
    TsFillScreen(' ', 0x07);
    TS_PushClipArea(0, 10, 0, 5);
    // Spans columns 5 to 14, of which 5 to 9 survive: the left arrow, the thumb and three track
    // cells. The vertical bar likewise loses its rows from 5 down, including the lower arrow.
    TS_DrawHorizScrollbar(5, 3, 10, 0, 0);
    TS_DrawHorizScrollbar(0, 6, 10, 0, 0); // row outside
    TS_DrawVertScrollbar(2, 2, 6, 0, 0);
    TS_DrawVertScrollbar(12, 0, 4, 0, 0); // column outside
    TS_PopClipArea();
    EXPECT_EQ(Rows(0, 0, 16, 8), (std::vector<std::string>{
                                     "                ",
                                     "                ",
                                     "  ↑             ",
                                     "  █  ←█▒▒▒      ",
                                     "  ▒             ",
                                     "                ",
                                     "                ",
                                     "                ",
                                 }));
}

// Every primitive drawn across or along the edges of a clip area in the middle of the screen,
// where the screen's own edges cannot hide a cell too many: nothing outside the area changes,
// neither character nor colour.
TEST_F(DrawTest, NothingIsDrawnOutsideTheClipArea) {
    // Half-open bounds: column 30 and row 10 are the first ones outside. The cases below use
    // literal positions chosen around these numbers, so changing the bounds means reworking them
    // too.
    constexpr int x1 = 20, x2 = 30, y1 = 5, y2 = 10;
    struct Case {
        const char *what;
        void (*draw)();
    };
    const Case cases[] = {
        {"code string across the right edge",
         [] {
             TS_GotoXY(25, 6);
             TS_DrawCodeString("abcdefghijkl");
         }},
        {"code string across both edges",
         [] {
             TS_GotoXY(15, 7);
             TS_DrawCodeString("abcdefghijklmnopqrstuvwxyz");
         }},
        {"UTF-8 string across the right edge",
         [] {
             TS_GotoXY(24, 6);
             TS_DrawUTF8String("é≥∞─abcdefghij");
         }},
        {"frame larger than the area", [] { TS_DrawWindowFrame("Title", 18, 4, 15, 8); }},
        {"frame whose right side is the first column outside",
         [] { TS_DrawWindowFrame(nullptr, 22, 6, 9, 3); }},
        {"separator across", [] { TS_DrawSeparator(18, 7, 15); }},
        {"shadow across the corner", [] { TS_DrawShadow(25, 7, 10, 5); }},
        {"horizontal scrollbar across", [] { TS_DrawHorizScrollbar(22, 8, 12, 3, 5); }},
        {"horizontal scrollbar ending at the edge", [] { TS_DrawHorizScrollbar(21, 8, 10, 0, 0); }},
        {"vertical scrollbar on the first column outside",
         [] { TS_DrawVertScrollbar(30, 5, 5, 0, 0); }},
        {"vertical scrollbar on the last column inside, longer than the area",
         [] { TS_DrawVertScrollbar(29, 3, 10, 1, 2); }},
        {"vertical scrollbar left of the area", [] { TS_DrawVertScrollbar(19, 4, 8, 0, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TsFillScreen('.', 0x07);
        // The area is pushed after the whole screen has been filled and popped before the cells
        // are read, so every case starts from the same picture and the clip stack stays balanced.
        TS_PushClipArea(x1, x2, y1, y2);
        c.draw();
        TS_PopClipArea();
        for (int y = 0; y < TS_SCREEN_H; ++y) {
            for (int x = 0; x < TS_SCREEN_W; ++x) {
                // Cells inside the area are skipped: what a primitive draws there is left to the
                // other tests.
                if (x >= x1 && x < x2 && y >= y1 && y < y2) {
                    continue;
                }
                // A failed ASSERT leaves the test at the first wrong cell, so later cases do not
                // run; the trace set above names the case it happened in.
                ASSERT_EQ(TsCellChar(x, y), '.') << "cell (" << x << ", " << y << ")";
                ASSERT_EQ(TsCellAttr(x, y), 0x07) << "cell (" << x << ", " << y << ")";
            }
        }
    }
}

} // namespace
