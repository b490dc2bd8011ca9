// SPDX-License-Identifier: GPL-2.0-or-later
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#include "tests/textscreen/control_fixture.h"
#include "textscreen/button.h"
#include "textscreen/desktop.h"
#include "textscreen/inputbox.h"
#include "textscreen/keys.h"
#include "textscreen/label.h"
#include "textscreen/screen.h"
#include "textscreen/scrollpane.h"
#include "textscreen/spincontrol.h"
#include "textscreen/strut.h"
#include "textscreen/table.h"
#include "textscreen/utf8.h"
#include "textscreen/window.h"

#ifdef _WIN32
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

#ifdef _WIN32

// Checks the desktop: its bars and pattern, the window stack and its focus, the help page, event
// dispatch and the main loop. Most tests queue SDL input, dispatch it and draw, then compare
// cells, handler records or the number of presents. Help pages go to a fake browser that logs each
// address, built differently on Windows and elsewhere but with the same interface. Tests of the
// real loop steer it from a periodic callback or a draw hook, or queue their input beforehand, and
// keep a watchdog beside it because TS_MainLoop returns only when the windows are gone.
constexpr const char *kHelpURL = "qv-help-test://help.example/setup-sound";

// Registers the fake browser beside this test program as the handler of a URL scheme of the
// tests' own, so that ShellExecuteW "opens" the help page without a browser: it appends each
// address to a log. Every process that the test starts joins a job, so Opened() can wait until
// the fake browsers have finished.
class FakeBrowser {
  public:
    FakeBrowser() {
        const std::string command = "\"" + TestProgramDirectory() + "qv_fake_browser.exe\" \"%1\"";
        HKEY key;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                            "Software\\Classes\\qv-help-test\\shell\\open\\command", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                           static_cast<DWORD>(command.size() + 1));
            RegCloseKey(key);
        }
        setenv("QV_FAKE_BROWSER_LOG", dir_.File("opened.log").c_str(), 1);
        Job(); // from here on every process started joins it
    }
    ~FakeBrowser() { unsetenv("QV_FAKE_BROWSER_LOG"); }

    std::string Opened() const {
        // A minute at most, for a machine under load.
        for (int waited = 0; waited < 60000 && OtherProcessesInJob() > 0; waited += 10) {
            Sleep(10);
        }
        return ReadFileBytes(dir_.File("opened.log"));
    }

  private:
    // A job that this process and all it starts belong to.
    static HANDLE Job() {
        // Created on first use and kept for the rest of the process, so several FakeBrowser
        // objects in one run share a single job.
        static HANDLE job = [] {
            HANDLE created = CreateJobObjectW(nullptr, nullptr);
            AssignProcessToJobObject(created, GetCurrentProcess());
            return created;
        }();
        return job;
    }

    static DWORD OtherProcessesInJob() {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        if (!QueryInformationJobObject(Job(), JobObjectBasicAccountingInformation, &info,
                                       sizeof info, nullptr)) {
            // A failed query counts as nobody else running, which ends the wait in Opened() at
            // once.
            return 0;
        }
        // The job's count includes this process, so 1 active means 0 others. The test for zero
        // keeps the unsigned subtraction from wrapping.
        return info.ActiveProcesses > 0 ? info.ActiveProcesses - 1 : 0;
    }

    TempDir dir_;
};

#else

constexpr const char *kHelpURL = "https://help.example/setup-sound";

// Puts an xdg-open first on PATH that appends each address it is asked to open to a log, so the
// help page "opens" without a browser.
class FakeBrowser {
  public:
    FakeBrowser() {
        // The doubled backslash leaves \n for the shell's printf, which ends each logged address
        // with a line feed. The tests compare the whole log, so the number of lines is also the
        // number of times the page was opened.
        std::string script = dir_.Write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" +
                                                        dir_.File("opened.log") + "\"\n");
        // A search along PATH picks up executable files, so the script needs its mode set before
        // it can stand in for xdg-open.
        chmod(script.c_str(), 0755);
        const char *path = std::getenv("PATH");
        old_path_ = path != nullptr ? path : "";
        // The directory goes in front of the old entries instead of replacing them, so the other
        // programs on PATH can still be found.
        setenv("PATH", (dir_.path() + ":" + old_path_).c_str(), 1);
    }
    // The destructor's body runs before the members are destroyed, so PATH stops naming the
    // directory before dir_ goes.
    ~FakeBrowser() { setenv("PATH", old_path_.c_str(), 1); }

    std::string Opened() const { return ReadFileBytes(dir_.File("opened.log")); }

  private:
    TempDir dir_;
    std::string old_path_;
};

#endif

// Opens the screen and clears the desktop title and the periodic callback, which outlast a single
// test. The windows are closed while the screen is still open, and the callback is removed because
// its user data is often a local variable of the test that just ended.
class DesktopTest : public TsScreenTest {
  protected:
    void SetUp() override {
        TsScreenTest::SetUp();
        TS_SetDesktopTitle("");
        TS_SetPeriodicCallback(nullptr, nullptr, 0);
    }
    void TearDown() override {
        TsCloseAllWindows();
        TS_SetPeriodicCallback(nullptr, nullptr, 0);
        TsScreenTest::TearDown();
    }
};

TEST_F(DesktopTest, DesktopDrawsPatternTitleBarAndStatusBar) {
    TS_SetDesktopTitle("Quillaven Setup");
    TS_DrawDesktop();

    // A blank and the 15 characters of the title make 16, and 64 more blanks fill the row of 80.
    EXPECT_EQ(TsScreenRow(0), " Quillaven Setup" + std::string(64, ' '));
    EXPECT_EQ(TsScreenRow(24), std::string(80, ' '));
    std::string pattern;
    // The shade character takes several bytes in UTF-8, so the row is built by appending it 80
    // times; std::string's fill constructor repeats a single byte.
    for (int i = 0; i < 80; ++i) {
        pattern += "▒";
    }
    for (int y = 1; y < 24; ++y) {
        EXPECT_EQ(TsScreenRow(y), pattern) << "row " << y;
    }
    for (int x : {0, 1, 40, 79}) {
        EXPECT_EQ(TsCellAttr(x, 0), 0x70) << x;
        EXPECT_EQ(TsCellAttr(x, 12), 0x17) << x;
        EXPECT_EQ(TsCellAttr(x, 24), 0x70) << x;
    }
    EXPECT_EQ(SDL_GetWindowTitle(TS_GetScreenWindow()), std::string("Quillaven Setup"));
}

TEST(DesktopTitle, TitleSetBeforeTheScreenOpensIsDrawnOnceItIs) {
    TS_SetDesktopTitle("Early title");
    TsScreenGuard guard;
    ASSERT_TRUE(guard.ok());
    TS_DrawDesktop();
    EXPECT_EQ(TsScreenRow(0, 0, 12), " Early title");
    // This test has no DesktopTest fixture to clear the title, so it does so itself.
    TS_SetDesktopTitle("");
}

// What a screen set on the desktop ends with it; the windows its caller left open stay.
TEST(DesktopSession, NextScreenStartsWithADesktopOfItsOwn) {
    const auto count = [](void *calls) { ++*static_cast<int *>(calls); };
    int hook_calls = 0;
    int callback_calls = 0;
    TS_Window *kept = nullptr;
    {
        TsScreenGuard first;
        ASSERT_TRUE(first.ok());
        TS_SetDesktopTitle("First screen");
        TS_SetPeriodicCallback(count, &callback_calls, 1);
        TS_SetDrawHook(count, &hook_calls);
        kept = TS_NewWindow("Kept");
    }
    TsScreenGuard second;
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(TS_GetActiveWindow(), kept);
    TS_DrawDesktop();
    EXPECT_EQ(TsScreenRow(0), std::string(80, ' ')) << "no title";
    EXPECT_NE(TsScreenText().find("Kept"), std::string::npos) << TsScreenText();

    // The pointer's move ends the first dispatch, so the loop makes a pass before the Escape.
    TsWarpMouseToCell(40, 12);
    TsPushScancode(SDL_SCANCODE_ESCAPE);
    TS_MainLoop();
    EXPECT_EQ(TS_GetActiveWindow(), nullptr);
    EXPECT_EQ(hook_calls, 0) << "the first screen's draw hook was called";
    EXPECT_EQ(callback_calls, 0) << "the first screen's periodic callback was called";
}

TEST_F(DesktopTest, DesktopShowsTheHelpHintOfTheActiveWindow) {
    struct Case {
        const char *name;
        int mouse_x, mouse_y;
        int key_attr, text_attr;
    };
    // The hint reacts to the pointer in columns 71 to 79 of row 0. The cases take both ends of
    // that range and column 70 just outside it, which looks the same as a pointer far away.
    const Case cases[] = {
        {"mouse elsewhere", 10, 10, 0x7F, 0x70},
        {"hovered at column 71", 71, 0, 0x0F, 0x07},
        {"hovered at column 79", 79, 0, 0x0F, 0x07},
        {"mouse at column 70", 70, 0, 0x7F, 0x70},
    };
    TS_Window *window = TS_NewWindow("Sound");
    TS_SetWindowHelpURL(window, kHelpURL);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TsWarpMouseToCell(c.mouse_x, c.mouse_y);
        TsDrainEvents();
        TS_DrawDesktop();
        // Read from column 70, the text puts "F1" in columns 72 and 73 and "=" in 74. The key's
        // colour therefore covers 71 to 73 and the text's colour starts at 74.
        EXPECT_EQ(TsScreenRow(0, 70, 10), "  F1=Help ");
        EXPECT_EQ(TsCellAttr(70, 0), 0x70);
        EXPECT_EQ(TsCellAttr(71, 0), c.key_attr);
        EXPECT_EQ(TsCellAttr(72, 0), c.key_attr);
        EXPECT_EQ(TsCellAttr(73, 0), c.key_attr);
        EXPECT_EQ(TsCellAttr(74, 0), c.text_attr);
        EXPECT_EQ(TsCellAttr(79, 0), c.text_attr);
    }
}

TEST_F(DesktopTest, F1AndAClickOnTheHintOpenTheHelpPage) {
    FakeBrowser browser;
    TS_Window *window = TS_NewWindow("Sound");
    TS_SetWindowHelpURL(window, kHelpURL);
    TS_DrawDesktop();

    TsPushScancode(SDL_SCANCODE_F1);
    TsDispatchAll();
    EXPECT_EQ(browser.Opened(), std::string(kHelpURL) + "\n");

    TsClickCell(70, 0);
    TsDispatchAll();
    EXPECT_EQ(browser.Opened(), std::string(kHelpURL) + "\n") << "column 70 is not the hint";

    TsClickCell(71, 0);
    TsClickCell(79, 0);
    TsClickCell(79, 0, SDL_BUTTON_RIGHT);
    TsDispatchAll();
    // Three lines: one from F1, one from each left click at the two ends of the hint. The right
    // click adds none.
    EXPECT_EQ(browser.Opened(), std::string(kHelpURL) + "\n" + kHelpURL + "\n" + kHelpURL + "\n");
}

TEST_F(DesktopTest, HelpOfAWindowBelowIsNeitherShownNorOpened) {
    FakeBrowser browser;
    TS_Window *below = TS_NewWindow("Below");
    TS_SetWindowHelpURL(below, kHelpURL);
    // The new window becomes the active one and has no help address, so the hint disappears
    // although the window below still has one.
    TS_NewWindow("Top");
    TS_DrawDesktop();
    EXPECT_EQ(TsScreenRow(0, 70, 10), std::string(10, ' '));

    TsPushScancode(SDL_SCANCODE_F1);
    TsClickCell(75, 0);
    TsDispatchAll();
    EXPECT_EQ(browser.Opened(), "");
}

struct KeyRecord {
    std::vector<int> keys;
    int takes_key = 0;
};

// Notes each key it is offered and returns 1 to take it or 0 to pass it on. With `takes_key` at 0
// the F1 presses of the tests are noted and passed on.
int RecordKey(TS_Window *, int key, void *user_data) {
    auto *record = static_cast<KeyRecord *>(user_data);
    record->keys.push_back(key);
    return key == record->takes_key ? 1 : 0;
}

TEST_F(DesktopTest, DesktopHelpComesAfterTheWindowHadItsChance) {
    FakeBrowser browser;
    TS_Window *window = TS_NewWindow("Sound");
    TS_SetWindowHelpURL(window, kHelpURL);
    KeyRecord record;
    TS_SetWindowKeyListener(window, RecordKey, &record);
    TS_DrawDesktop();

    // First of three rounds with the same key: the listener takes it, then a window action does,
    // and with both out of the way it reaches the desktop and opens the page.
    record.takes_key = KEY_F1;
    TsPushScancode(SDL_SCANCODE_F1);
    TsDispatchAll();
    EXPECT_EQ(record.keys, std::vector<int>{KEY_F1});
    EXPECT_EQ(browser.Opened(), "") << "the listener took F1";

    int action_pressed = 0;
    TS_WindowAction *action = TS_NewWindowAction(KEY_F1, "Own help");
    TS_SignalConnect(TS_WIDGET(action), "pressed", CountCall, &action_pressed);
    TS_SetWindowAction(window, TS_ACTION_CENTER, action);
    record.takes_key = 0;
    TsPushScancode(SDL_SCANCODE_F1);
    TsDispatchAll();
    EXPECT_EQ(action_pressed, 1);
    EXPECT_EQ(browser.Opened(), "") << "the action took F1";

    TS_SetWindowAction(window, TS_ACTION_CENTER, nullptr);
    TsPushScancode(SDL_SCANCODE_F1);
    TsDispatchAll();
    // The listener saw F1 in all three rounds, including the one the action took, so it is asked
    // before the actions.
    EXPECT_EQ(record.keys.size(), 3u);
    EXPECT_EQ(browser.Opened(), std::string(kHelpURL) + "\n");
}

TEST_F(DesktopTest, WindowsWithoutHelpIgnoreF1) {
    FakeBrowser browser;
    TS_Window *window = TS_NewWindow("No help");
    // Asks for the page directly as well as by key: with no address set, neither may start the
    // browser.
    TS_OpenWindowHelpURL(window);
    TsPushScancode(SDL_SCANCODE_F1);
    TsDispatchAll();
    EXPECT_EQ(browser.Opened(), "");
}

TEST_F(DesktopTest, ClosingTheActiveWindowMovesFocusToTheOneBelow) {
    TS_Window *below = TS_NewWindow("Below");
    TS_SetWindowPosition(below, TS_HORIZ_LEFT, TS_VERT_TOP, 1, 1);
    TS_Window *top = TS_NewWindow("Top");
    EXPECT_EQ(TS_WIDGET(below)->has_focus, 0);
    EXPECT_EQ(TS_WIDGET(top)->has_focus, 1);
    TS_DrawDesktop();
    // Cell (1, 1) is the corner of the lower window's frame, from the position set above. 0x0B and
    // 0x1B share the foreground and differ in the background, black against blue.
    EXPECT_EQ(TsCellAttr(1, 1), 0x0B) << "a window below the active one is drawn on black";
    EXPECT_EQ(TsCellAttr(top->frame_x, top->frame_y), 0x1B);

    TS_CloseWindow(top);
    EXPECT_EQ(TS_GetActiveWindow(), below);
    EXPECT_EQ(TS_WIDGET(below)->has_focus, 1);
    TS_DrawDesktop();
    EXPECT_EQ(TsCellAttr(1, 1), 0x1B);
}

TEST_F(DesktopTest, StackKeepsTheOrderOfTheRemainingWindows) {
    TS_Window *a = TS_NewWindow("A");
    TS_Window *b = TS_NewWindow("B");
    TS_Window *c = TS_NewWindow("C");
    // Closes a window from the middle of the stack: the active window stays active, and `a` gets
    // the focus only once `c` is closed too.
    TS_CloseWindow(b);
    EXPECT_EQ(TS_GetActiveWindow(), c);
    EXPECT_EQ(TS_WIDGET(a)->has_focus, 0);
    TS_CloseWindow(c);
    EXPECT_EQ(TS_GetActiveWindow(), a);
    EXPECT_EQ(TS_WIDGET(a)->has_focus, 1);
}

TEST_F(DesktopTest, WindowBeyondTheStackCapacityStaysOffTheDesktop) {
    std::vector<TS_Window *> windows;
    // 128 windows fill the stack, so the next one is created but does not become active or get the
    // focus.
    for (int i = 0; i < 128; ++i) {
        windows.push_back(TS_NewWindow(nullptr));
    }
    TS_Window *extra = TS_NewWindow("Extra");
    EXPECT_EQ(TS_GetActiveWindow(), windows.back());
    EXPECT_EQ(TS_WIDGET(extra)->has_focus, 0);
    // The extra window is not on the desktop, so closing the desktop's windows in TearDown would
    // not reach it; the test closes it itself, and the stack must stay as it was.
    TS_CloseWindow(extra);
    EXPECT_EQ(TS_GetActiveWindow(), windows.back());
}

TEST_F(DesktopTest, DispatchStopsWhenThePointerEntersAnotherCell) {
    TS_Window *window = TS_NewWindow("Keys");
    KeyRecord record;
    TS_SetWindowKeyListener(window, RecordKey, &record);
    TsWarpMouseToCell(3, 3);
    // Reads the events through TS_GetEvent instead of draining SDL's queue, because the toolkit
    // has to see the move itself to know the pointer's cell.
    TsGetAllEvents(); // the pointer's cell is now the last one reported

    TsWarpMouseToCell(20, 3);
    TsPushScancode(SDL_SCANCODE_A);
    // Handles the move and stops, leaving the key in the queue; the second dispatch delivers it.
    TS_DispatchEvents();
    EXPECT_TRUE(record.keys.empty()) << "the move ends the dispatch so the desktop can redraw";
    TS_DispatchEvents();
    EXPECT_EQ(record.keys, std::vector<int>{'a'});
}

// One pass of the main loop without its wait.
void Pass() {
    // Input comes before drawing, so what a key changes is already in the picture of the same
    // pass.
    TS_DispatchEvents();
    TS_DrawDesktop();
}

TEST_F(DesktopTest, PassesThatChangeNoCellPresentNothing) {
    TS_Window *window = TS_NewWindow("Menu");
    TS_AddWidgets(window, TS_NewButton("First"), TS_NewButton("Second"), nullptr);
    TsWarpMouseToCell(3, 3);
    // Draws the window before the counter exists, so the first picture is not counted among the
    // presents.
    Pass();
    TsPresentCounter presents;

    // Under the dummy driver a cell is 8 x 16 pixels: these all stay in cell (3, 3).
    for (int i = 0; i < 50; ++i) {
        // x runs from 24 to 29 and y from 48 to 61, while cell (3, 3) covers 24 to 31 and 48 to
        // 63. The pointer really moves but does not leave the cell.
        SDL_WarpMouseInWindow(TS_GetScreenWindow(), 24 + i % 6, 48 + i % 14);
        Pass();
    }
    for (int i = 0; i < 50; ++i) {
        TsPushKeyUp(SDL_SCANCODE_A, SDLK_a);
        Pass();
    }
    TsPushScancode(SDL_SCANCODE_F5); // taken by nobody
    Pass();
    EXPECT_EQ(presents.count(), 0);

    TsPushScancode(SDL_SCANCODE_DOWN);
    Pass();
    // The second pass has nothing new to show, so the total of 1 also proves that the change is
    // not presented twice.
    Pass();
    EXPECT_EQ(presents.count(), 1) << "the selection moved";

    const TS_Widget *close = TS_WIDGET(window->actions[TS_ACTION_LEFT]);
    TsWarpMouseToCell(close->x + 2, close->y);
    Pass();
    // Moves one cell further within the same action. The pointer's cell changes but no colour
    // does, so this pass adds no present and the total is 1 + 1 = 2.
    TsWarpMouseToCell(close->x + 3, close->y);
    Pass();
    EXPECT_EQ(presents.count(), 2) << "the action under the pointer turned black, once";
}

TEST_F(DesktopTest, KeysWithoutAnyWindowAreDropped) {
    TsPushScancode(SDL_SCANCODE_ESCAPE);
    TsPushScancode(SDL_SCANCODE_F1);
    TS_DispatchEvents();
    // With a null pointer SDL_PollEvent only tells whether an event is waiting, so this checks
    // that the keys were taken off the queue although no window could receive them.
    EXPECT_FALSE(SDL_PollEvent(nullptr));
}

// What the screen shows from `dx` cells right of the cell the last drawing noted for a reader.
std::string ShownAtFocusCell(int dx, int length) {
    int x, y;
    if (TS_GetFocusCell(&x, &y) == 0) {
        return "(no cell)";
    }
    return TsScreenRow(y, x + dx, length);
}

// The cell where a reader of the screen belongs (the terminal's cursor) follows the chosen control
// through a table, a nested box, a scroll pane and a window on top; while a control is edited it
// is where typing goes. Read back from the screen: the cell shows what the player chose.
TEST_F(DesktopTest, FocusCellFollowsTheChosenControlAndTheTypingPosition) {
    char *name = strdup("ab");
    int count = 5;
    TS_Table *rows = TS_NewTable(1);
    for (const char *label : {"Row 1", "Row 2", "Row 3", "Row 4", "Row 5"}) {
        TS_AddToTable(rows, TS_NewButton(label));
    }
    TS_Window *window = TS_NewWindow("Choices");
    TS_AddWidgets(window, TS_NewButton("First"), TS_NewButton("Second"),
                  TS_NewHorizBox(TS_NewLabel("Name "), TS_NewInputBox(&name, 10), nullptr),
                  TS_NewHorizBox(TS_NewLabel("Count "), TS_NewSpinControl(&count, 0, 99), nullptr),
                  TS_NewScrollPane(20, 2, rows), nullptr);

    struct Step {
        std::vector<SDL_Scancode> keys;
        const char *typed;
        int dx;
        const char *shown;
    };
    const auto down = [](int times) { return std::vector<SDL_Scancode>(times, SDL_SCANCODE_DOWN); };
    const Step steps[] = {
        {{}, nullptr, 0, "First"},
        {down(1), nullptr, 0, "Second"},
        {down(1), nullptr, 0, "ab "},
        // Editing: the typing cursor's cell, after the text.
        {{SDL_SCANCODE_RETURN}, nullptr, -2, "ab_"},
        {{}, "c", -3, "abc_"},
        {{SDL_SCANCODE_RETURN}, nullptr, 0, "abc "},
        {down(1), nullptr, 0, "\u2190   5 \u2192"},
        // A number being typed grows leftwards from the cell before the right arrow.
        {{SDL_SCANCODE_RETURN, SDL_SCANCODE_4, SDL_SCANCODE_2}, nullptr, -2, "42 \u2192"},
        {{SDL_SCANCODE_RETURN}, nullptr, 0, "\u2190  42 \u2192"},
        {down(1), nullptr, 0, "Row 1"},
        // Scrolled into the pane's two rows.
        {down(4), nullptr, 0, "Row 5"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.shown);
        for (SDL_Scancode key : step.keys) {
            TsPushScancode(key);
        }
        if (step.typed != nullptr) {
            TsPushText(step.typed);
        }
        TsDispatchAll();
        TS_DrawDesktop();
        EXPECT_EQ(ShownAtFocusCell(step.dx, static_cast<int>(TS_UTF8Length(step.shown))),
                  step.shown);
    }
    int x, y;
    ASSERT_EQ(TS_GetFocusCell(&x, &y), 1);
    EXPECT_EQ(TsCellAttr(x, y) >> 4, TS_COLOR_GREY) << "the cell is on the highlight";

    // A window with nothing to choose: the start of what it says, not a control below it.
    TS_MessageBox("Note", "Saved.\nAll is well.");
    TS_DrawDesktop();
    EXPECT_EQ(ShownAtFocusCell(0, 12), "Saved.      ");

    TsCloseAllWindows();
    TS_DrawDesktop();
    EXPECT_EQ(TS_GetFocusCell(&x, &y), 0);
    free(name);
}

struct CloseLog {
    std::vector<std::string> names;
};

void LogClosed(TS_Widget *widget, void *user_data) {
    // The signal passes the window as its widget, and the cast back relies on the widget part
    // lying at the start of the window record. The title is copied into the log, since the window
    // is on its way out.
    auto *window = reinterpret_cast<TS_Window *>(widget);
    static_cast<CloseLog *>(user_data)->names.push_back(window->title);
}

using MainLoopTest = DesktopTest;

TEST_F(MainLoopTest, MainLoopEndsWhenTheLastWindowCloses) {
    CloseLog log;
    TS_Window *first = TS_NewWindow("First");
    TS_SignalConnect(TS_WIDGET(first), "closed", LogClosed, &log);
    TS_Window *second = TS_NewWindow("Second");
    TS_SignalConnect(TS_WIDGET(second), "closed", LogClosed, &log);

    TsPushScancode(SDL_SCANCODE_ESCAPE);
    TsPushQuit(); // the system window's close button acts as Escape
    TsLoopWatchdog watchdog;
    TS_MainLoop();
    EXPECT_FALSE(watchdog.Stop());

    EXPECT_EQ(log.names, (std::vector<std::string>{"Second", "First"}));
    EXPECT_EQ(TS_GetActiveWindow(), nullptr);
}

// Feeds one key per pass of the loop and notes what the previous pass drew on row 12.
struct InputScript {
    std::vector<SDL_Scancode> keys;
    size_t next = 0;
    std::vector<std::string> rows_seen;
};

// Notes the row before it pushes the next key, so each entry shows the effect of the key before it
// and the first entry shows the untouched start.
void PlayScript(void *user_data) {
    auto *script = static_cast<InputScript *>(user_data);
    script->rows_seen.push_back(TsScreenRow(12, 28, 20));
    if (script->next < script->keys.size()) {
        TsPushScancode(script->keys[script->next++]);
    } else {
        TS_SetPeriodicCallback(nullptr, nullptr, 0);
    }
}

void OpenHelloBox(TS_Widget *, void *) {
    TS_MessageBox("Box", "Hello there");
}

TEST_F(MainLoopTest, MainLoopDrawsWindowsOpenedByHandlersUntilAllAreClosed) {
    TS_Window *window = TS_NewWindow("Menu");
    TS_AddToTable(window, TS_NewButtonWithCallback("Open a message box", OpenHelloBox, nullptr));
    InputScript script;
    script.keys = {SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE};
    TS_SetPeriodicCallback(PlayScript, &script, 1);

    TsLoopWatchdog watchdog;
    TS_MainLoop();
    EXPECT_FALSE(watchdog.Stop());

    // Pass 1 shows the menu, pass 2 the message box on top of it, pass 3 the menu again; the
    // last Escape closes the menu and the loop ends without drawing.
    ASSERT_EQ(script.rows_seen.size(), 3u);
    EXPECT_EQ(script.rows_seen[0], " Open a message box ");
    EXPECT_EQ(script.rows_seen[1], " Open│ Hello there │");
    EXPECT_EQ(script.rows_seen[2], " Open a message box ");
    EXPECT_EQ(TS_GetActiveWindow(), nullptr);
}

struct PeriodicState {
    int calls = 0;
    int stop_after = 0;
};

// Removes itself after a few calls and pushes Escape, which ends the loop.
void PeriodicTick(void *user_data) {
    auto *state = static_cast<PeriodicState *>(user_data);
    // Counts first and then compares, so the callback removes itself during call number
    // `stop_after`. A further call would raise `calls` beyond the 20 the test expects.
    if (++state->calls == state->stop_after) {
        TS_SetPeriodicCallback(nullptr, nullptr, 0);
        TsPushScancode(SDL_SCANCODE_ESCAPE);
    }
}

TEST_F(MainLoopTest, PeriodicCallbackRunsWhileTheLoopIdles) {
    TS_NewWindow("Searching");
    PeriodicState state;
    state.stop_after = 20;
    TS_SetPeriodicCallback(PeriodicTick, &state, 1);

    TsPresentCounter presents;
    TsLoopWatchdog watchdog;
    TS_MainLoop();
    EXPECT_FALSE(watchdog.Stop());
    EXPECT_EQ(state.calls, 20) << "called once per pass without any input, never after removal";
    EXPECT_EQ(presents.count(), 1) << "only the first pass had anything to show";
}

// A pass with no input and no change to any widget or window leaves the cell buffer alone, so
// a cell scribbled over outside any widget stays; each kind of change draws the desktop again
// on the very next pass. Rows added to a table from the callback are on screen one pass later.
struct ChangeScript {
    TS_Window *window = nullptr;
    TS_Label *label = nullptr;
    TS_Table *rows = nullptr;
    int calls = 0;
    std::vector<std::string> failures;
};

void ScribbleOnDesktop() {
    // Each cell takes two bytes, the character and then the attribute, so column 2 of row 20
    // starts at byte (20 * 80 + 2) * 2 = 3204.
    unsigned char *cell = TS_GetScreenData() + (20 * TS_SCREEN_W + 2) * 2;
    cell[0] = 'X';
    cell[1] = 0x4f;
}

bool DesktopScribbled() {
    return TsCellChar(2, 20) == 'X';
}

// Runs once per pass of the loop and works through the steps by counting its own calls. It
// collects failures as text instead of stopping, so one run reports on every step.
void RunChangeScript(void *user_data) {
    auto *s = static_cast<ChangeScript *>(user_data);
    struct Step {
        const char *what;
        void (*change)(ChangeScript *);
        bool (*shown)(ChangeScript *);
    };
    // Each step pairs a change with a check that it is visible. F12 changes nothing to look at, so
    // its check always holds and the vanished scribble alone shows that the desktop was drawn.
    // "window closed" closes the window the step before it opened.
    static const Step steps[] = {
        {"label text", [](ChangeScript *c) { TS_SetLabel(c->label, "Second text"); },
         [](ChangeScript *) { return TsScreenText().find("Second text") != std::string::npos; }},
        {"table row", [](ChangeScript *c) { TS_AddToTable(c->rows, TS_NewLabel("New row")); },
         [](ChangeScript *) { return TsScreenText().find("New row") != std::string::npos; }},
        {"window opened", [](ChangeScript *) { TS_NewWindow("Top window"); },
         [](ChangeScript *) { return TsScreenText().find("Top window") != std::string::npos; }},
        {"window closed", [](ChangeScript *) { TS_CloseWindow(TS_GetActiveWindow()); },
         [](ChangeScript *) { return TsScreenText().find("Top window") == std::string::npos; }},
        {"key pressed", [](ChangeScript *) { TsPushScancode(SDL_SCANCODE_F12); },
         [](ChangeScript *) { return true; }},
    };
    // Each step: scribble, three quiet passes that must keep it, the change, then one pass that
    // must have drawn the desktop and the change.
    constexpr int kPassesPerStep = 5;
    // Five calls make a step: call 7, counted from 0, is step 1, phase 2.
    const int step = s->calls / kPassesPerStep;
    const int phase = s->calls % kPassesPerStep;
    ++s->calls;
    // Phase 0 first judges the change made by the previous call, at the end of the step before. It
    // counts as drawn if the scribble is gone and the change is on screen; either one alone is a
    // failure.
    if (step > 0 && phase == 0 && !DesktopScribbled() && steps[step - 1].shown(s)) {
        // The change of the step before was drawn: fine.
    } else if (step > 0 && phase == 0) {
        s->failures.push_back(std::string(steps[step - 1].what) + ": not drawn on the next pass");
    }
    // Past the last step the callback removes itself and closes the one window left, which ends
    // the loop.
    if (step == static_cast<int>(std::size(steps))) {
        TS_SetPeriodicCallback(nullptr, nullptr, 0);
        TS_CloseWindow(s->window);
        return;
    }
    if (phase == 0) {
        // Placed after the check above, which needs the old scribble gone; the mark then has to
        // last through phases 1 to 3, and phase 4 makes the change.
        ScribbleOnDesktop();
    } else if (phase < kPassesPerStep - 1 && !DesktopScribbled()) {
        s->failures.push_back(std::string("before ") + steps[step].what +
                              ": a quiet pass drew the desktop");
    } else if (phase == kPassesPerStep - 1) {
        steps[step].change(s);
    }
}

TEST_F(MainLoopTest, QuietPassesDrawNothingAndEveryChangeIsDrawnOnTheNextPass) {
    ChangeScript script;
    script.window = TS_NewWindow("Changes");
    TS_SetWindowPosition(script.window, TS_HORIZ_LEFT, TS_VERT_TOP, 26, 4);
    script.label = TS_NewLabel("First text");
    script.rows = TS_NewTable(1);
    TS_AddWidgets(script.window, script.label, TS_NewStrut(20, 1), script.rows, nullptr);
    TS_SetPeriodicCallback(RunChangeScript, &script, 1);

    TsLoopWatchdog watchdog;
    TS_MainLoop();
    EXPECT_FALSE(watchdog.Stop());
    EXPECT_EQ(script.failures, std::vector<std::string>{});
    EXPECT_EQ(script.calls, 26);
}

// Pointer moves into another cell: only those that enter or leave something drawn differently
// under the pointer (a widget of the active window, a window action, the help hint) draw the
// desktop again, and the hover highlighting is what it was.
struct HoverScript {
    struct Move {
        const char *what;
        int x, y; // the cell to move to, relative to the first button (y < 0: absolute)
        bool draws;
    };
    std::vector<Move> moves;
    size_t next = 0;
    TS_Widget *first = nullptr;
    TS_Widget *second = nullptr;
    std::vector<std::string> failures;
    int second_hover_attr = -1;
};

void RunHoverScript(void *user_data) {
    auto *s = static_cast<HoverScript *>(user_data);
    if (s->next > 0) {
        const HoverScript::Move &done = s->moves[s->next - 1];
        if (DesktopScribbled() == done.draws) {
            s->failures.push_back(std::string(done.what) +
                                  (done.draws ? ": not drawn" : ": drawn"));
        }
        if (std::string(done.what) == "onto the second button") {
            s->second_hover_attr = TsCellAttr(s->second->x + 1, s->second->y);
        }
    }
    if (s->next == s->moves.size()) {
        TS_SetPeriodicCallback(nullptr, nullptr, 0);
        TsPushScancode(SDL_SCANCODE_ESCAPE);
        return;
    }
    const HoverScript::Move &move = s->moves[s->next++];
    ScribbleOnDesktop();
    if (move.y < 0) {
        TsWarpMouseToCell(move.x, -move.y - 1);
    } else {
        TsWarpMouseToCell(s->first->x + move.x, s->first->y + move.y);
    }
}

TEST_F(MainLoopTest, PointerMovesDrawOnlyWhenWhatIsHoveredChanges) {
    TS_Window *window = TS_NewWindow("Menu");
    TS_SetWindowHelpURL(window, "https://help.example/setup");
    TS_Button *first = TS_NewButton("First button");
    TS_Button *second = TS_NewButton("Second button");
    TS_AddWidgets(window, first, second, nullptr);
    TS_SelectWidget(TS_ToTable(window), TS_WIDGET(first));
    TsWarpMouseToCell(0, 12);
    TS_DrawDesktop(); // lays the window out
    HoverScript script;
    script.first = TS_WIDGET(first);
    script.second = TS_WIDGET(second);
    const TS_Widget *close = TS_WIDGET(window->actions[TS_ACTION_LEFT]);
    script.moves = {
        {"along the desktop", 1, -13, false},
        {"into the selected first button, grey either way", 1, 0, false},
        {"along the first button", 5, 0, false},
        {"onto the second button", 2, 1, true},
        {"along the second button", 8, 1, false},
        {"off the buttons, inside the window", -2, 1, true},
        {"onto the title bar", 40, -1, false},
        {"onto the help hint", 72, -1, true},
        {"along the help hint", 78, -1, false},
        {"onto the close action", close->x + 1 - script.first->x, close->y - script.first->y, true},
        {"along the close action", close->x + 3 - script.first->x, close->y - script.first->y,
         false},
    };
    TS_SetPeriodicCallback(RunHoverScript, &script, 1);

    TsLoopWatchdog watchdog;
    TS_MainLoop();
    EXPECT_FALSE(watchdog.Stop());
    EXPECT_EQ(script.failures, std::vector<std::string>{});
    EXPECT_EQ(script.second_hover_attr >> 4, TS_COLOR_CYAN) << "the hovered button is cyan";
}

// While an input box is edited its cursor blinks: the loop sleeps until the next blink change
// and presents once for each, never twice in one quarter second.
TEST_F(MainLoopTest, BlinkingCursorPresentsOncePerBlinkChange) {
    static char *name = nullptr;
    TS_Window *window = TS_NewWindow("Name");
    TS_AddWidgets(window, TS_NewInputBox(&name, 10), nullptr);

    struct Watch {
        int passes = 0;
        std::vector<Uint64> present_phases;
        int passes_without_present = 0;
        size_t presents_before = 0;
    } watch;
    TS_SetPresentHook(
        [](SDL_Surface *, void *data) {
            static_cast<Watch *>(data)->present_phases.push_back(SDL_GetTicks64() / 250);
        },
        &watch);
    TS_SetDrawHook(
        [](void *data) {
            auto *w = static_cast<Watch *>(data);
            if (w->present_phases.size() == w->presents_before && w->passes > 0) {
                ++w->passes_without_present;
            }
            w->presents_before = w->present_phases.size();
            if (++w->passes == 1) {
                TsPushScancode(SDL_SCANCODE_RETURN); // starts the edit
            } else if (w->passes == 6) {
                TsPushScancode(SDL_SCANCODE_ESCAPE); // ends the edit
                TsPushScancode(SDL_SCANCODE_ESCAPE); // closes the window
            }
        },
        &watch);
    TsLoopWatchdog watchdog;
    TS_MainLoop();
    EXPECT_FALSE(watchdog.Stop());
    TS_SetDrawHook(nullptr, nullptr);
    TS_SetPresentHook(nullptr, nullptr);
    std::free(name);
    name = nullptr;

    // Passes 1 and 2 show the window and then its edit; passes 3 to 6 each follow a blink change.
    ASSERT_EQ(watch.passes, 6);
    ASSERT_GE(watch.present_phases.size(), 5u);
    for (size_t i = 2; i < watch.present_phases.size(); ++i) {
        EXPECT_GT(watch.present_phases[i], watch.present_phases[i - 1]) << "present " << i;
    }
    EXPECT_LE(watch.passes_without_present, 1) << "the loop woke only for blink changes";
}

} // namespace
