// SPDX-License-Identifier: GPL-2.0-or-later
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ts_harness.h"
#include "tests/textscreen/control_fixture.h"
#include "textscreen/button.h"
#include "textscreen/desktop.h"
#include "textscreen/dropdown.h"
#include "textscreen/keys.h"
#include "textscreen/table.h"
#include "textscreen/window.h"

#if defined(__SANITIZE_ADDRESS__)
#define QV_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TEST_LEAK_CHECK 1
#endif
#endif
#ifdef QV_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The lists of these tests start their text in this column.
constexpr int kListX = 22;

const char *const kTenLabels[] = {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9"};
const char *const kLevels[] = {"Low", "Medium", "High"};

class DropdownListTest : public ControlTest {
  protected:
    // An untitled window whose content starts with the list at (kListX, row), followed by a wide
    // button on the next row; the desktop is drawn once so that both have their positions.
    void OpenListWindow(const char *const *labels, int count, int row) {
        parent_ = TS_NewWindow(nullptr);
        TS_SetWindowPosition(parent_, TS_HORIZ_LEFT, TS_VERT_TOP, kListX - 2, row - 1);
        list_ = TS_NewDropDownList(&var_, labels, count);
        TS_SignalConnect(TS_WIDGET(list_), "changed", CountCall, &changes_);
        other_ = TS_NewButtonWithCallback("Another wide button", CountCall, &other_presses_);
        TS_AddWidgets(parent_, list_, other_, nullptr);
        TS_DrawDesktop();
        ASSERT_EQ(TS_WIDGET(list_)->x, kListX);
        ASSERT_EQ(TS_WIDGET(list_)->y, row);
    }

    // The popup of the list: the active window when it is not the list's own.
    TS_Window *Popup() {
        TS_Window *active = TS_GetActiveWindow();
        return active != parent_ ? active : nullptr;
    }

    TS_Window *OpenPopupWithEnter() {
        TsPushScancode(SDL_SCANCODE_RETURN);
        TsDispatchAll();
        TS_DrawDesktop();
        return Popup();
    }

    int var_ = 0;
    int changes_ = 0;
    int other_presses_ = 0;
    TS_Window *parent_ = nullptr;
    TS_DropDownList *list_ = nullptr;
    TS_Button *other_ = nullptr;
};

TEST_F(DropdownListTest, DropdownListShowsTheChosenLabelPaddedToTheLongest) {
    const char *const labels[] = {"Mono", "Größe"};
    OpenListWindow(labels, 2, 5);
    EXPECT_EQ(TS_WIDGET(list_)->height, 1);

    struct Case {
        int var;
        const char *shown;
    };
    const Case cases[] = {{0, "Mono "}, {1, "Größe"}, {2, "???  "}, {-1, "???  "}};
    for (const Case &c : cases) {
        var_ = c.var;
        TS_DrawDesktop();
        EXPECT_EQ(TsScreenRow(5, kListX, 5), c.shown) << "index " << c.var;
        for (int x = kListX; x < kListX + 5; ++x) {
            EXPECT_EQ(TsCellAttr(x, 5), 0x7F) << "index " << c.var << ", column " << x;
        }
    }
}

TEST_F(DropdownListTest, DropdownListPopupPutsTheCurrentLabelOnTheListRow) {
    struct Case {
        const char *name;
        int count;
        int index;
        int list_row;
        int popup_row;
        const char *on_list_row; // the button drawn over the list, or null for the top border
        int selected;            // index of the popup's selected button
    };
    const Case cases[] = {
        {"second of two", 2, 1, 10, 8, "L1", 1},
        {"first of five", 5, 0, 10, 9, "L0", 0},
        {"last of ten", 10, 9, 15, 5, "L9", 9},
        {"invalid -1 centres on the row", 5, -1, 10, 7, "L2", 0},
        {"invalid 5 centres on the row", 5, 5, 10, 7, "L2", 0},
        {"invalid, even count", 4, -1, 10, 7, "L2", 0},
        {"clamped at the bottom", 10, 0, 20, 12, "L7", 0},
        {"one row too low", 10, 0, 14, 12, "L1", 0},
        {"clamped at the top", 5, 3, 1, 1, nullptr, 3},
        {"row 0 is clamped too", 2, 1, 2, 1, "L0", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        var_ = c.index;
        OpenListWindow(kTenLabels, c.count, c.list_row);
        EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(list_), KEY_ENTER), 1);
        TS_Window *popup = Popup();
        ASSERT_NE(popup, nullptr);
        TS_DrawDesktop();

        EXPECT_EQ(popup->frame_y, c.popup_row);
        EXPECT_EQ(popup->frame_h, c.count + 2) << "no title and no actions";
        EXPECT_EQ(popup->frame_x, kListX - 2);
        EXPECT_EQ(TS_WIDGET(popup)->x, kListX) << "the labels line up with the list's text";
        if (c.on_list_row != nullptr) {
            EXPECT_EQ(TsScreenRow(c.list_row, kListX, 2), c.on_list_row);
        }
        TS_Widget *selected = TS_GetSelectedWidget(popup);
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->y, c.popup_row + 1 + c.selected);
        EXPECT_EQ(selected->has_focus, 1);
        TsCloseAllWindows();
    }
}

TEST_F(DropdownListTest, DropdownListPopupIsAFrameOfButtonsOverTheList) {
    var_ = 1;
    OpenListWindow(kLevels, 3, 10);
    TS_Window *popup = OpenPopupWithEnter();
    ASSERT_NE(popup, nullptr);
    for (TS_WindowAction *action : popup->actions) {
        EXPECT_EQ(action, nullptr);
    }
    const std::vector<std::string> expected = {
        "┌────────┐", "│ Low    │", "│ Medium │", "│ High   │", "└────────┘",
    };
    EXPECT_EQ(TsScreenRows(kListX - 2, 8, 10, 5), expected);
    EXPECT_EQ(TsCellAttr(kListX, 10), 0x7F) << "the current label is focused";
    EXPECT_EQ(TsCellAttr(kListX, 11), 0x1F) << "the popup is the active window, on blue";
}

TEST_F(DropdownListTest, DropdownListChoosingWithEnter) {
    OpenListWindow(kLevels, 3, 10);
    ASSERT_NE(OpenPopupWithEnter(), nullptr);

    TsPushScancode(SDL_SCANCODE_DOWN);
    TsPushScancode(SDL_SCANCODE_DOWN);
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_EQ(var_, 2);
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(Popup(), nullptr) << "the choice closes the popup";
    EXPECT_EQ(TS_GetActiveWindow(), parent_);
    EXPECT_EQ(TS_WIDGET(list_)->has_focus, 1) << "focus returns to the list";

    TS_DrawDesktop();
    EXPECT_EQ(TsScreenRow(10, kListX, 6), "High  ");

    // Choosing the label already chosen is still a choice.
    ASSERT_NE(OpenPopupWithEnter(), nullptr);
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_EQ(var_, 2);
    EXPECT_EQ(changes_, 2);
    EXPECT_EQ(Popup(), nullptr);
    EXPECT_EQ(other_presses_, 0);
}

TEST_F(DropdownListTest, DropdownListChoosingWithAClick) {
    OpenListWindow(kLevels, 3, 10);

    TsClickCell(kListX + 1, 10, SDL_BUTTON_RIGHT);
    TsDispatchAll();
    EXPECT_EQ(Popup(), nullptr) << "only the left button opens the popup";

    TsClickCell(kListX + 1, 10);
    TsDispatchAll();
    TS_Window *popup = Popup();
    ASSERT_NE(popup, nullptr);
    TS_DrawDesktop();

    // Button i is on the frame's row + 1 + i; a right click on one changes nothing.
    TsClickCell(kListX + 4, popup->frame_y + 2, SDL_BUTTON_RIGHT);
    TsDispatchAll();
    EXPECT_EQ(Popup(), popup);
    EXPECT_EQ(changes_, 0);

    TsClickCell(kListX + 4, popup->frame_y + 2);
    TsDispatchAll();
    EXPECT_EQ(var_, 1);
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(Popup(), nullptr);
    EXPECT_EQ(other_presses_, 0);
}

TEST_F(DropdownListTest, DropdownListEscapeClosesThePopupWithoutAChange) {
    var_ = 1;
    OpenListWindow(kLevels, 3, 10);
    ASSERT_NE(OpenPopupWithEnter(), nullptr);

    TsPushScancode(SDL_SCANCODE_DOWN);
    TsPushScancode(SDL_SCANCODE_ESCAPE);
    TsDispatchAll();
    EXPECT_EQ(Popup(), nullptr);
    EXPECT_EQ(TS_GetActiveWindow(), parent_) << "Escape went no further than the popup";
    EXPECT_EQ(var_, 1);
    EXPECT_EQ(changes_, 0);
}

TEST_F(DropdownListTest, DropdownListClickOutsideClosesThePopupAndDoesNothingElse) {
    // With index 0 the popup covers rows 9 to 13 and columns 20 to 27; the window's wide button
    // on row 11 reaches out to column 40.
    const char *const labels[] = {"Low", "Mid", "High"};
    struct Case {
        const char *name;
        int x, y;
        bool closes;
    };
    const Case cases[] = {
        {"desktop", 5, 5, true},
        {"the window's button beside the popup", 35, 11, true},
        {"left padding column", kListX - 1, 11, true},
        {"left border", kListX - 2, 11, true},
        {"above the top border", kListX, 8, true},
        {"below the bottom border", kListX, 14, true},
        {"right border", kListX + 5, 11, true},
        {"one column beyond the content", kListX + 4, 11, false},
        {"bottom border", kListX, 13, false},
        {"top border", kListX, 9, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        var_ = 0;
        changes_ = 0;
        other_presses_ = 0;
        OpenListWindow(labels, 3, 10);
        TsClickCell(kListX, 10);
        TsDispatchAll();
        TS_Window *popup = Popup();
        ASSERT_NE(popup, nullptr);
        TS_DrawDesktop();
        ASSERT_EQ(popup->frame_y, 9);
        ASSERT_EQ(popup->frame_w, 8);

        TsClickCell(c.x, c.y);
        TsDispatchAll();
        EXPECT_EQ(Popup() == nullptr, c.closes);
        EXPECT_NE(TS_GetActiveWindow(), nullptr) << "the list's window stays open";
        EXPECT_EQ(var_, 0);
        EXPECT_EQ(changes_, 0);
        EXPECT_EQ(other_presses_, 0) << "the click closing the popup goes no further";
        TsCloseAllWindows();
    }
}

// The popup's bookkeeping goes with the popup however it closes, and nothing is left pointing at a
// list or popup that is gone. In a sanitizer build a stale pointer or a leaked record fails here.
TEST_F(DropdownListTest, DropdownListPopupBookkeepingIsFreedHoweverThePopupCloses) {
    // The list's window closed while the popup is open takes the popup with it.
    OpenListWindow(kLevels, 3, 10);
    ASSERT_NE(OpenPopupWithEnter(), nullptr);
    TS_CloseWindow(parent_);
    EXPECT_EQ(TS_GetActiveWindow(), nullptr);

    // Enter on a list whose popup is already open opens no second one.
    OpenListWindow(kLevels, 3, 10);
    TS_Window *popup = OpenPopupWithEnter();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(TS_WidgetKeyPress(TS_WIDGET(list_), KEY_ENTER), 1);
    EXPECT_EQ(TS_GetActiveWindow(), popup);
    TS_CloseWindow(popup);
    EXPECT_EQ(TS_GetActiveWindow(), parent_);
    ASSERT_NE(OpenPopupWithEnter(), nullptr) << "the list opens again after its popup closed";
    TsCloseAllWindows();

    // A "changed" handler that closes the active window closes the popup itself.
    OpenListWindow(kLevels, 3, 10);
    TS_SignalConnect(
        TS_WIDGET(list_), "changed",
        [](TS_Widget *, void *) { TS_CloseWindow(TS_GetActiveWindow()); }, nullptr);
    ASSERT_NE(OpenPopupWithEnter(), nullptr);
    TsPushScancode(SDL_SCANCODE_DOWN);
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_EQ(var_, 1);
    EXPECT_EQ(TS_GetActiveWindow(), parent_);
    TsCloseAllWindows();

    // A "changed" handler that closes the list's window destroys the list while its popup's
    // button is still being pressed.
    OpenListWindow(kLevels, 3, 10);
    TS_SignalConnect(
        TS_WIDGET(list_), "changed",
        [](TS_Widget *, void *window) { TS_CloseWindow(static_cast<TS_Window *>(window)); },
        parent_);
    ASSERT_NE(OpenPopupWithEnter(), nullptr);
    TsPushScancode(SDL_SCANCODE_UP);
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_EQ(var_, 0);
    EXPECT_EQ(changes_, 2);
    EXPECT_EQ(TS_GetActiveWindow(), nullptr);

#ifdef QV_TEST_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

} // namespace
