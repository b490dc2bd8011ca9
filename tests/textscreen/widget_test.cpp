// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/encoding_error.h"
#include "tests/support/ts_harness.h"
#include "tests/textscreen/fake_widget.h"
#include "textscreen/draw.h"
#include "textscreen/screen.h"
#include "textscreen/table.h"
#include "textscreen/widget.h"
#include "textscreen/window.h"

namespace {

// A kind with only the required slots, and a draw that changes colours and notes the cursor.
int g_bare_draw_x = -1;
// Neither -1 matches the position 7, 4 that the draw test expects, so a draw that never ran makes
// that test fail.
int g_bare_draw_y = -1;

void BareSizeCalc(TS_Widget *widget) {
    widget->width = 3;
    widget->height = 1;
}

// Leaves its colours changed on purpose, so that restoring them is up to TS_DrawWidget.
void BareDraw(TS_Widget *) {
    TS_GetXY(&g_bare_draw_x, &g_bare_draw_y);
    TS_FGColor(TS_COLOR_BRIGHT_RED);
    TS_BGColor(TS_COLOR_MAGENTA, 1);
}

void BareDestroy(TS_Widget *) {}

// Widgets keep a pointer to this table, so it must outlive them. The null slots are what the calls
// in EmptyOptionalSlotsAreSkipped must step over.
const TS_WidgetClass bare_class = {
    .selectable = nullptr,
    .size_calc = BareSizeCalc,
    .draw = BareDraw,
    .key_press = nullptr,
    .destroy = BareDestroy,
    .mouse_press = nullptr,
    .layout = nullptr,
    .focus_change = nullptr,
};

// The caller owns the result and releases it with TS_DestroyWidget, unless a handler does so
// first.
TS_Widget *NewBare() {
    auto *widget = TS_AllocWidget<TS_Widget>();
    TS_InitWidget(widget, &bare_class);
    return widget;
}

TEST(WidgetTest, InitSetsHeaderDefaults) {
    auto *widget = TS_AllocWidget<TS_Widget>();
    // The fields are spoiled before the init, so the defaults checked below must have been written
    // by TS_InitWidget and can't be left over from the allocation.
    widget->alignment = TS_ALIGN_RIGHT;
    widget->has_focus = 1;
    widget->parent = widget;
    TS_InitWidget(widget, &bare_class);
    EXPECT_EQ(widget->cls, &bare_class);
    EXPECT_NE(widget->signals, nullptr);
    EXPECT_EQ(widget->alignment, TS_ALIGN_LEFT);
    EXPECT_EQ(widget->has_focus, 0);
    EXPECT_EQ(widget->parent, nullptr);
    TS_DestroyWidget(widget);
}

TEST(WidgetTest, EmptyOptionalSlotsAreSkipped) {
    TS_Widget *widget = NewBare();
    EXPECT_EQ(TS_WidgetKeyPress(widget, 'a'), 0);
    EXPECT_EQ(TS_SelectableWidget(widget), 0);
    TS_WidgetMousePress(widget, 0, 0, 256);
    TS_LayoutWidget(widget);
    TS_SetWidgetFocus(widget, 1);
    // The flag is stored even though this kind has no focus_change slot to tell about it.
    EXPECT_EQ(widget->has_focus, 1);
    TS_CalcWidgetSize(widget);
    EXPECT_EQ(widget->width, 3);
    TS_DestroyWidget(widget);
    TS_DestroyWidget(nullptr);
}

TEST(WidgetTest, DrawPlacesCursorAndRestoresColours) {
    // Console colours outlive a single test, so they are reset before and again at the end.
    TsResetConsole();
    TS_Widget *widget = NewBare();
    widget->x = 7;
    widget->y = 4;
    TS_FGColor(TS_COLOR_YELLOW);
    TS_BGColor(TS_COLOR_BLUE, 0);
    TS_DrawWidget(widget);
    EXPECT_EQ(g_bare_draw_x, 7);
    EXPECT_EQ(g_bare_draw_y, 4);
    TS_SavedColors colors;
    // Reads back the current colours. Bright red or magenta here would mean that BareDraw's
    // changes had leaked out of the draw.
    TS_SaveColors(&colors);
    EXPECT_EQ(colors.fgcolor, TS_COLOR_YELLOW);
    EXPECT_EQ(colors.bgcolor, TS_COLOR_BLUE);
    TS_DestroyWidget(widget);
    TsResetConsole();
}

TEST(WidgetTest, FocusChangeOnlyWhenTheFlagChanges) {
    FakeWidget *fake = NewFake(1, 1);
    TS_Widget *widget = TS_WIDGET(fake);
    TS_SetWidgetFocus(widget, 1);
    // Repeating the same value must not call the slot again: the count stays at 1 and reaches 2
    // only when focus is taken away.
    TS_SetWidgetFocus(widget, 1);
    EXPECT_EQ(fake->focus_calls, 1);
    EXPECT_EQ(widget->has_focus, 1);
    TS_SetWidgetFocus(widget, 0);
    EXPECT_EQ(fake->focus_calls, 2);
    EXPECT_EQ(widget->has_focus, 0);
    TS_SetWidgetFocus(nullptr, 1);
    TS_DestroyWidget(widget);
}

TEST(WidgetTest, SetAlignStoresTheAlignment) {
    TS_Widget *widget = NewBare();
    TS_SetWidgetAlign(widget, TS_ALIGN_CENTER);
    EXPECT_EQ(widget->alignment, TS_ALIGN_CENTER);
    TS_DestroyWidget(widget);
}

// Handlers append their tag to the log named by their user data.
struct Call {
    std::vector<std::string> *log;
    std::string tag;
};

void Record(TS_Widget *, void *user_data) {
    auto *call = static_cast<Call *>(user_data);
    call->log->push_back(call->tag);
}

// Owns the widget and the data its handlers use. TearDown destroys the widget, so a test whose
// handler destroys the emitter can't use this fixture.
class SignalTest : public ::testing::Test {
  protected:
    void SetUp() override { widget_ = NewBare(); }
    void TearDown() override { TS_DestroyWidget(widget_); }

    Call *NewCall(const std::string &tag) {
        // Handlers keep the raw address of the Call. When the vector grows it moves only the
        // unique_ptrs, so addresses handed out earlier stay valid.
        calls_.push_back(std::make_unique<Call>(Call{&log_, tag}));
        return calls_.back().get();
    }

    TS_Widget *widget_ = nullptr;
    std::vector<std::string> log_;
    std::vector<std::unique_ptr<Call>> calls_;
};

TEST_F(SignalTest, EmitCallsHandlersOfThatExactNameInOrder) {
    TS_SignalConnect(widget_, "pressed", Record, NewCall("first"));
    TS_SignalConnect(widget_, "changed", Record, NewCall("changed"));
    TS_SignalConnect(widget_, "pressed", Record, NewCall("third"));

    struct Case {
        const char *name;
        std::vector<std::string> expected;
    };
    // Besides the two connected names, the cases try a different case, a prefix, a trailing space
    // and an unknown name. None of these may match.
    const Case cases[] = {
        {"pressed", {"first", "third"}},
        {"Pressed", {}},
        {"changed", {"changed"}},
        {"press", {}},
        {"pressed ", {}},
        {"closed", {}},
    };
    for (const Case &c : cases) {
        log_.clear();
        TS_EmitSignal(widget_, c.name);
        EXPECT_EQ(log_, c.expected) << "signal \"" << c.name << "\"";
    }
}

TEST_F(SignalTest, NameIsCopiedAndRepeatedHandlersRunEachTime) {
    char name[] = "pressed";
    Call *call = NewCall("h");
    TS_SignalConnect(widget_, name, Record, call);
    TS_SignalConnect(widget_, name, Record, call);
    // Seven characters over seven, so the array is not overrun. If the connection held the
    // caller's pointer, "pressed" would no longer match anything.
    std::strcpy(name, "xxxxxxx");
    TS_EmitSignal(widget_, "pressed");
    EXPECT_EQ(log_, (std::vector<std::string>{"h", "h"}));
}

// `done` limits the connecting to the first call, so a further emission would not add the handlers
// again.
struct Connector {
    Call *late;
    bool done = false;
};

void ConnectAnother(TS_Widget *widget, void *user_data) {
    auto *connector = static_cast<Connector *>(user_data);
    connector->late->log->push_back("connector");
    if (!connector->done) {
        connector->done = true;
        // Enough entries to make the list reallocate under the running emission.
        for (int i = 0; i < 32; ++i) {
            // These go under a name that is never emitted: they make the list longer but must
            // leave no trace in the log.
            TS_SignalConnect(widget, "other", Record, connector->late);
        }
        // Lands behind the running handler, so the emission reaches it only if it looks at the
        // current end of the list and not at a length taken at the start.
        TS_SignalConnect(widget, "pressed", Record, connector->late);
    }
}

TEST_F(SignalTest, HandlerConnectedDuringEmissionRunsInTheSameEmission) {
    Connector connector{NewCall("late")};
    TS_SignalConnect(widget_, "pressed", ConnectAnother, &connector);
    TS_EmitSignal(widget_, "pressed");
    EXPECT_EQ(log_, (std::vector<std::string>{"connector", "late"}));
}

struct Destroyer {
    std::vector<std::string> *log;
};

// Logs through the user data, which doesn't belong to the widget. The widget must not be touched
// after the destroy call.
void DestroyEmitter(TS_Widget *widget, void *user_data) {
    static_cast<Destroyer *>(user_data)->log->push_back("destroy");
    TS_DestroyWidget(widget);
}

// Runs under the address sanitizer: the emission must keep the list alive after the handler
// freed the widget, call the handlers after it, and free the list at the end (no leak).
TEST(SignalDestroyTest, HandlerMayDestroyTheEmitter) {
    std::vector<std::string> log;
    Destroyer destroyer{&log};
    Call after{&log, "after"};
    Call other{&log, "other"};
    TS_Widget *widget = NewBare();
    TS_SignalConnect(widget, "changed", Record, &other);
    TS_SignalConnect(widget, "pressed", DestroyEmitter, &destroyer);
    // This handler runs with a pointer to a widget that is already freed, which works because
    // Record ignores that argument.
    TS_SignalConnect(widget, "pressed", Record, &after);
    TS_SignalConnect(widget, "changed", Record, &other);
    TS_EmitSignal(widget, "pressed");
    // The "changed" entries on both sides of the destroying handler must still be told apart by
    // name once the widget is gone. The test has no destroy call of its own because the handler
    // made it.
    EXPECT_EQ(log, (std::vector<std::string>{"destroy", "after"}));
}

// The first call emits the same signal again and the second destroys the widget, so two emissions
// are still running over the list when its owner goes away.
void EmitNested(TS_Widget *widget, void *user_data) {
    auto *depth = static_cast<int *>(user_data);
    if (++*depth == 1) {
        TS_EmitSignal(widget, "pressed");
    } else {
        TS_DestroyWidget(widget);
    }
}

TEST(SignalDestroyTest, NestedEmissionDestroyingTheEmitter) {
    int depth = 0;
    TS_Widget *widget = NewBare();
    TS_SignalConnect(widget, "pressed", EmitNested, &depth);
    TS_EmitSignal(widget, "pressed");
    EXPECT_EQ(depth, 2);
}

TEST(WidgetStringTest, StringCopy) {
    struct Case {
        const char *src;
        size_t size;
        std::vector<char> expected; // the first `size` bytes of the destination
    };
    // For a size above 0 the last byte is reserved for the terminator, so "abc" in 3 bytes keeps
    // "ab". A shorter source is padded with zeros up to the size: "ab" in 6 gets four.
    const Case cases[] = {
        {"abc", 1, {'\0'}},
        {"abc", 3, {'a', 'b', '\0'}},
        {"abc", 4, {'a', 'b', 'c', '\0'}},
        {"ab", 6, {'a', 'b', '\0', '\0', '\0', '\0'}},
        {"", 3, {'\0', '\0', '\0'}},
    };
    for (const Case &c : cases) {
        char dest[8];
        std::memset(dest, 'x', sizeof(dest));
        TS_StringCopy(dest, c.src, c.size);
        EXPECT_EQ(std::vector<char>(dest, dest + c.size), c.expected)
            << "src \"" << c.src << "\" size " << c.size;
        // The byte just past the given size must keep its filler. The largest size is 6, so this
        // index stays inside the 8-byte buffer.
        EXPECT_EQ(dest[c.size], 'x') << "src \"" << c.src << "\" size " << c.size;
    }
    char untouched[2] = {'x', 'x'};
    // With size 0 not even a terminator may be written.
    TS_StringCopy(untouched, "abc", 0);
    EXPECT_EQ(untouched[0], 'x');
}

TEST(WidgetStringTest, SnprintfReturnsWhatFits) {
    const std::string long_text(300, 'z');
    char buf[256];
    // The result is the length stored, 256 - 1 = 255, and not the 300 that the standard snprintf
    // would return.
    EXPECT_EQ(TS_snprintf(buf, sizeof(buf), "%s", long_text.c_str()), 255);
    EXPECT_EQ(std::string(buf), long_text.substr(0, 255));

    EXPECT_EQ(TS_snprintf(buf, sizeof(buf), "%d-%s", 42, "x"), 4);
    EXPECT_STREQ(buf, "42-x");

    char small[4];
    EXPECT_EQ(TS_snprintf(small, sizeof(small), "abcd"), 3);
    EXPECT_STREQ(small, "abc");
    // An exact fit gives the same 3 as the cut "abcd" above, so the return value alone can't show
    // that text was lost.
    EXPECT_EQ(TS_snprintf(small, sizeof(small), "abc"), 3);
    EXPECT_STREQ(small, "abc");

    char none[1] = {'x'};
    EXPECT_EQ(TS_snprintf(none, 0, "abc"), 0);
    EXPECT_EQ(none[0], 'x');
}

// The same rule as foundation's M_FormatString: one core for both.
TEST(WidgetStringTest, SnprintfKeepsTheTextBeforeAnEncodingError) {
    if (!CLibraryReportsEncodingErrors()) {
        GTEST_SKIP() << "this C library reports no encoding error for an unwritable character";
    }
    char buf[32];
    // An encoding error gives the length of the text written before it, not a negative result, and
    // the buffer stays terminated.
    EXPECT_EQ(TS_snprintf(buf, sizeof(buf), kEncodingErrorFormat, kUnwritableText), 3);
    EXPECT_STREQ(buf, "abc");
}

// Hover and focus backgrounds need the active window and the real mouse state.
class WidgetBackgroundTest : public TsScreenTest {
  protected:
    static int Background() {
        TS_SavedColors colors;
        TS_SaveColors(&colors);
        return colors.bgcolor;
    }

    // The position and size are set by hand after adding, so the hover tests know the exact cells
    // without laying out the window. The window owns the fake.
    static FakeWidget *AddAt(TS_Window *window, int x, int y) {
        FakeWidget *fake = NewFake(4, 1);
        TS_AddToTable(window, fake);
        fake->widget.x = x;
        fake->widget.y = y;
        fake->widget.width = 4;
        fake->widget.height = 1;
        return fake;
    }
};

TEST_F(WidgetBackgroundTest, FocusBeatsHoverAndOnlyTheActiveWindowHovers) {
    EXPECT_EQ(TS_HoveringOverWidget(nullptr), 0);
    TS_Widget *loose = TS_WIDGET(NewFake(4, 1));
    loose->x = 0;
    loose->y = 0;
    // The area covers the mouse cell (5, 5), so the missing active window is the only reason left
    // for not hovering.
    loose->width = 80;
    loose->height = 25;
    TsWarpMouseToCell(5, 5);
    TsDrainEvents();
    EXPECT_EQ(TS_HoveringOverWidget(loose), 0) << "no active window";

    TS_Window *below = TS_NewWindow("Below");
    FakeWidget *under = AddAt(below, 10, 5);
    // Created last, this becomes the active window, and `below` stops reacting to the mouse.
    TS_Window *top = TS_NewWindow("Top");
    FakeWidget *over = AddAt(top, 30, 5);

    struct Case {
        FakeWidget *widget;
        int mouse_x;
        int has_focus;
        int expected_bg;
    };
    // Blinking red beforehand: left alone, it reads back as 12; the highlights turn blinking off.
    const int unchanged = TS_COLOR_RED + 8;
    // `over` covers x 30 to 33, so 29 and 34 are the nearest misses on either side. `under` covers
    // 10 to 13: the mouse at 11 is on it, but its window is not active, so only focus changes its
    // background.
    const Case cases[] = {
        {over, 31, 0, TS_COLOR_CYAN},  {over, 31, 1, TS_COLOR_GREY}, {over, 34, 0, unchanged},
        {over, 29, 0, unchanged},      {over, 34, 1, TS_COLOR_GREY}, {under, 11, 0, unchanged},
        {under, 11, 1, TS_COLOR_GREY},
    };
    for (const Case &c : cases) {
        TsWarpMouseToCell(c.mouse_x, 5);
        // The warp has to be processed before the mouse position is read.
        TsDrainEvents();
        c.widget->widget.has_focus = c.has_focus;
        TS_BGColor(TS_COLOR_RED, 1);
        TS_SetWidgetBG(TS_WIDGET(c.widget));
        EXPECT_EQ(Background(), c.expected_bg)
            << (c.widget == over ? "active" : "lower") << " window, mouse x " << c.mouse_x
            << ", focus " << c.has_focus;
        // The cases share two widgets, so the flag is cleared before the next one.
        c.widget->widget.has_focus = 0;
    }
    TsWarpMouseToCell(31, 5);
    TsDrainEvents();
    EXPECT_EQ(TS_HoveringOverWidget(TS_WIDGET(top)), 0) << "content rectangle not under mouse";
    // Shrinks the window's own rectangle to the one cell under the mouse, so the same query now
    // succeeds for the window.
    TS_WIDGET(top)->x = 31;
    TS_WIDGET(top)->y = 5;
    TS_WIDGET(top)->width = 1;
    TS_WIDGET(top)->height = 1;
    EXPECT_EQ(TS_HoveringOverWidget(TS_WIDGET(top)), 1) << "the window itself";

    TS_CloseWindow(top);
    TS_CloseWindow(below);
    // This widget was never added to a window, so closing the windows doesn't release it.
    TS_DestroyWidget(loose);
}

} // namespace
