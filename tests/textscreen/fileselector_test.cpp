// SPDX-License-Identifier: GPL-2.0-or-later
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/ts_harness.h"
#include "tests/textscreen/control_fixture.h"
#include "textscreen/desktop.h"
#include "textscreen/draw.h"
#include "textscreen/fileselector.h"
#include "textscreen/keys.h"
#include "textscreen/screen.h"
#include "textscreen/table.h"
#include "textscreen/window.h"

namespace {

// Exercises a one-row control that pairs a marker with an input box for editing a path. The first
// three tests hold a selector outside any window and call its functions directly; the last two put
// selectors in a window and feed queued SDL events through the dispatcher. Either way an edit
// starts with Enter or a click, typed characters go to the box, and a commit updates the caller's
// string and raises "changed". Each StringVar is declared before its selector because the control
// works on the address of its value.
const char *const cfg_extensions[] = {"cfg", nullptr};

using FileSelectorTest = ControlTest;

TEST_F(FileSelectorTest, KeepsWhatTheCallerGave) {
    EXPECT_STREQ(TS_DIRECTORY[0], "__directory__");
    EXPECT_EQ(TS_DIRECTORY[1], nullptr);

    StringVar path("");
    const char *prompt = "Select a WAD file";
    Loose owner(TS_NewFileSelector(&path.value, 34, prompt, TS_DIRECTORY));
    auto *selector = reinterpret_cast<TS_FileSelector *>(owner.widget);
    // Both sides are pointers, so this compares addresses: the selector must keep the caller's
    // prompt itself, not a copy of its text.
    EXPECT_EQ(selector->prompt, prompt);
    EXPECT_EQ(selector->extensions, TS_DIRECTORY);
    EXPECT_EQ(TS_WIDGET(selector->inputbox)->parent, owner.widget);
    EXPECT_EQ(TS_SelectableWidget(owner.widget), 1);
}

TEST_F(FileSelectorTest, SelectorOfWidth34ShowsMarkerAndThe32CellBox) {
    const std::string path31 = "C:\\games\\vorn\\music\\packs\\a.cfg"; // 31 characters
    ASSERT_EQ(path31.size(), 31u);
    struct Case {
        std::string path;
        std::string row; // 34 cells and the one after
    };
    // Each row is marker, space, 32 box cells and one '#' of background. The box keeps its last
    // cell blank, so 31 characters fit whole. With 32, the « takes one cell and the last 30
    // characters follow: path31 loses its first 2 and gains the x. The last path has 43 characters
    // and again shows its final 30.
    const Case cases[] = {
        {"", "≡ " + std::string(32, ' ') + "#"},
        {path31, "≡ " + path31 + " #"},
        {path31 + "x", "≡ «" + path31.substr(2) + "x #"},
        {"D:\\" + path31 + "\\long.cfg", "≡ «" + (path31 + "\\long.cfg").substr(10) + " #"},
    };
    for (const Case &c : cases) {
        StringVar path(c.path.c_str());
        Loose owner(TS_NewFileSelector(&path.value, 34, "Select", cfg_extensions));
        auto *selector = reinterpret_cast<TS_FileSelector *>(owner.widget);
        TS_CalcWidgetSize(owner.widget);
        EXPECT_EQ(owner.widget->width, 34) << c.path;
        EXPECT_EQ(owner.widget->height, 1) << c.path;

        // The '#' background proves that drawing stops at the width: the row read below spans
        // columns 3 to 37, and column 37 lies just past the 34 cells.
        TsFillScreen('#', 0x00);
        owner.widget->x = 3;
        owner.widget->y = 4;
        // Blue behind bright white gives attribute 0x1F, which the marker and the gap after it
        // must take from the current colours while the box sets its own.
        TS_BGColor(TS_COLOR_BLUE, 0);
        TS_FGColor(TS_COLOR_BRIGHT_WHITE);
        TS_DrawWidget(owner.widget);
        EXPECT_EQ(TsScreenRow(4, 3, 35), c.row) << c.path;
        EXPECT_EQ(TsCellChar(3, 4), 240) << "the marker is cell code 240";
        EXPECT_EQ(TsCellAttr(3, 4), 0x1F) << "the marker in the window's colours";
        EXPECT_EQ(TsCellAttr(4, 4), 0x1F);
        EXPECT_EQ(TsCellAttr(5, 4), 0x0F) << "the box on black";
        EXPECT_EQ(TsCellAttr(36, 4), 0x0F);

        const TS_Widget *box = TS_WIDGET(selector->inputbox);
        // The box starts two cells right of the selector, so 3 + 2 = 5, and its 32 cells end at
        // column 36.
        EXPECT_EQ(box->x, 5);
        EXPECT_EQ(box->y, 4);
        EXPECT_EQ(box->width, 32);
    }
}

TEST_F(FileSelectorTest, EnterEditsAndTheCommitSignalsOnBoth) {
    StringVar path("C:\\");
    Loose owner(TS_NewFileSelector(&path.value, 20, "Select", cfg_extensions));
    auto *selector = reinterpret_cast<TS_FileSelector *>(owner.widget);
    SignalCounter selector_changed(owner.widget, "changed");
    SignalCounter box_changed(TS_WIDGET(selector->inputbox), "changed");

    EXPECT_EQ(TS_WidgetKeyPress(owner.widget, 'x'), 0) << "at rest a letter travels on";
    EXPECT_EQ(TS_WidgetKeyPress(owner.widget, KEY_ENTER), 1);
    EXPECT_TRUE(SDL_IsTextInputActive());
    for (char c : std::string("a.cfg")) {
        EXPECT_EQ(TS_WidgetKeyPress(owner.widget, c), 1);
    }
    // The second Enter commits: the typed text was appended to the existing "C:\", and the box and
    // the selector each signal once.
    EXPECT_EQ(TS_WidgetKeyPress(owner.widget, KEY_ENTER), 1);
    EXPECT_EQ(path.str(), "C:\\a.cfg");
    EXPECT_EQ(box_changed.count, 1);
    EXPECT_EQ(selector_changed.count, 1);
    EXPECT_FALSE(SDL_IsTextInputActive());

    // The key empties the path yet returns 0, so it still travels on to whoever is next, and it
    // raises no further "changed".
    EXPECT_EQ(TS_WidgetKeyPress(owner.widget, KEY_BACKSP), 0);
    EXPECT_EQ(path.str(), "") << "Backspace at rest empties the path";
    EXPECT_EQ(selector_changed.count, 1);
}

TEST_F(FileSelectorTest, InAWindowClicksEditAndFocusReachesTheBox) {
    StringVar first("");
    StringVar second("E:\\patches");
    TS_Window *window = TS_NewWindow("Paths");
    TS_FileSelector *first_selector =
        TS_NewFileSelector(&first.value, 24, "Select a file", cfg_extensions);
    TS_FileSelector *second_selector =
        TS_NewFileSelector(&second.value, 24, "Select a directory", TS_DIRECTORY);
    TS_AddWidgets(window, first_selector, second_selector, nullptr);
    SignalCounter first_changed(TS_WIDGET(first_selector), "changed");
    // Drawing lays out the window, and the clicks below need the positions that this gives the
    // selectors.
    TS_DrawDesktop();

    const TS_Widget *a = TS_WIDGET(first_selector);
    const TS_Widget *b = TS_WIDGET(second_selector);
    ASSERT_EQ(a->has_focus, 1);
    EXPECT_EQ(TS_WIDGET(first_selector->inputbox)->has_focus, 1);
    // The mask keeps the background bits of the box's first cell, which comes two columns after
    // the marker.
    EXPECT_EQ(TsCellAttr(a->x + 2, a->y) & 0x70, 0x70) << "the focused box is grey";

    TsClickCell(b->x, b->y); // on the marker: still the selector
    TsDispatchAll();
    EXPECT_EQ(TS_WIDGET(first_selector->inputbox)->has_focus, 0);
    EXPECT_EQ(TS_WIDGET(second_selector->inputbox)->has_focus, 1);
    ASSERT_TRUE(SDL_IsTextInputActive()) << "the click started an edit";
    TsPushText("\\");
    TsPushText("g");
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_EQ(second.str(), "E:\\patches\\g");

    // Column 10 falls inside the box. No Enter follows the typed letter, so the edit is still open
    // when the window closes.
    TsClickCell(a->x + 10, a->y);
    TsDispatchAll();
    TsPushText("a");
    TsDispatchAll();
    TS_CloseWindow(window);
    EXPECT_EQ(first.str(), "a") << "closing the window committed the edit";
    EXPECT_EQ(first_changed.count, 1);
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(FileSelectorTest, ChangedHandlerMayCloseTheWindow) {
    StringVar path("");
    TS_Window *window = TS_NewWindow("Path");
    TS_FileSelector *selector =
        TS_NewFileSelector(&path.value, 24, "Select a file", cfg_extensions);
    TS_AddWidgets(window, selector, nullptr);
    // The handler is a lambda without captures, as a plain function pointer requires, so its state
    // travels through the data pointer. The probe lives on the test's stack and outlasts the
    // selector.
    struct Probe {
        TS_Window *window;
        int changed = 0;
    } probe{window};
    TS_SignalConnect(
        TS_WIDGET(selector), "changed",
        [](TS_Widget *, void *data) {
            auto *p = static_cast<Probe *>(data);
            ++p->changed;
            // This destroys the selector and its box while the Enter that committed the edit is
            // still being handled, so nothing up that call chain may touch them afterwards.
            TS_CloseWindow(p->window);
        },
        &probe);
    TS_DrawDesktop();

    // The three events are queued before any is handled. The first Enter must therefore switch
    // text input on during dispatch, or the "b" behind it would be dropped.
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsPushText("b");
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_EQ(probe.changed, 1);
    EXPECT_EQ(path.str(), "b");
    EXPECT_EQ(TS_GetActiveWindow(), nullptr);
    EXPECT_FALSE(SDL_IsTextInputActive());
}

} // namespace
