// SPDX-License-Identifier: GPL-2.0-or-later
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "foundation/misc.h"
#include "setup/display.h"
#include "setup/game_select.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/ts_harness.h"
#include "textscreen/textscreen.h"

namespace {

// Tests the display dialog through its drawn text: key and click events go in, and the radio
// buttons are read back from the screen and compared with the program variables. The dialog tests
// share the fixture's cycle of resetting the variables, opening the window and drawing it; after
// an event, TS_DrawDesktop has to run before the screen is read again. Further tests check which
// config entries are bound for the selected family and what a reset restores. The video driver
// tests run in child processes, as they change the environment and depend on what the first
// SetVideoDriverEnv call saw.
void PressKey(SDL_Scancode scancode) {
    TsPushScancode(scancode);
    TsDispatchAll();
}

// One radio button found in the drawn text. `offset` orders buttons within a row but is no column
// number, since frame characters and the bullet take several bytes each.
struct SizeButton {
    std::string label;
    bool marked;
    int row;
    int offset; // byte offset in the row, for reading order
};

// The size label ("640x480") at the start of `text`, or empty.
std::string SizeLabelAt(const std::string &text) {
    // For "640x480  " `cross` is 3 and `end` is 7, which gives "640x480". When the text stops
    // after the last digit, `end` is npos and substr takes everything.
    const size_t cross = text.find_first_not_of("0123456789");
    if (cross == 0 || cross == std::string::npos || text[cross] != 'x') {
        return "";
    }
    const size_t end = text.find_first_not_of("0123456789", cross + 1);
    if (end == cross + 1) {
        return "";
    }
    return text.substr(0, end);
}

// Every radio button on screen that is labelled like a window size, in reading order.
std::vector<SizeButton> SizeButtonsOnScreen() {
    std::vector<SizeButton> buttons;
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        const std::string row = TsScreenRow(y);
        // The row is searched once for unmarked and once for marked buttons, so a marked one is
        // added after unmarked ones to its right; the sort below restores reading order.
        for (const std::string mark : {"( ) ", "(•) "}) {
            for (size_t at = row.find(mark); at != std::string::npos; at = row.find(mark, at + 1)) {
                const std::string label = SizeLabelAt(row.substr(at + mark.size()));
                if (!label.empty()) {
                    buttons.push_back({label, mark == "(•) ", y, static_cast<int>(at)});
                }
            }
        }
    }
    std::sort(buttons.begin(), buttons.end(), [](const SizeButton &a, const SizeButton &b) {
        return a.row != b.row ? a.row < b.row : a.offset < b.offset;
    });
    return buttons;
}

std::vector<std::string> Labels(const std::vector<SizeButton> &buttons) {
    std::vector<std::string> labels;
    for (const SizeButton &button : buttons) {
        labels.push_back(button.label);
    }
    return labels;
}

std::vector<std::string> MarkedLabels(const std::vector<SizeButton> &buttons) {
    std::vector<std::string> labels;
    for (const SizeButton &button : buttons) {
        if (button.marked) {
            labels.push_back(button.label);
        }
    }
    return labels;
}

// Expected labels while aspect_ratio_correct is 1, in the order they are read from the screen.
// Comparisons are by whole vector, so order counts as well as content.
const std::vector<std::string> corrected_sizes = {
    "320x240",  "512x400",  "640x480",   "800x600",   "960x720",
    "1024x800", "1280x960", "1600x1200", "1920x1440",
};
// Expected labels while aspect_ratio_correct is 0; in these the width is 1.6 times the height.
// Each width here also occurs in corrected_sizes, so 640 finds a button in either list, while 800
// has one only in the corrected list.
const std::vector<std::string> uncorrected_sizes = {
    "320x200", "640x400", "960x600", "1280x800", "1600x1000",
};

// The size check has to come first: with a shorter text the subtraction would wrap around and
// compare would throw.
bool EndsWith(const std::string &text, const std::string &suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Starts each test from default display variables in window mode, and offers the two dialog
// windows already drawn. Tests that bind config entries or change the mission rely on TearDown to
// undo it.
class DisplayTest : public TsScreenTest {
  protected:
    void SetUp() override {
        TsScreenTest::SetUp();
        saved_mission_ = selected_mission;
        ResetDisplayVariables();
        // A reset leaves fullscreen at 1, which hides the size list, so window mode is set after
        // it.
        fullscreen = 0;
    }

    void TearDown() override {
        // Windows go first, while the variables their controls edit are still as the test left
        // them; the base class comes last, mirroring SetUp.
        TsCloseAllWindows();
        ResetDisplayVariables();
        M_ResetConfigBindings();
        selected_mission = saved_mission_;
        TsScreenTest::TearDown();
    }

    // Opens the dialog and draws it; returns its window.
    TS_Window *OpenDialog() {
        OpenDisplayDialog();
        TS_Window *window = TS_GetActiveWindow();
        TS_DrawDesktop();
        return window;
    }

    // Presses "Advanced" through its key and draws; returns the new window.
    TS_Window *OpenAdvanced() {
        // The key reaches the main window's "Advanced" action only while that window is active. If
        // nothing opened, the main window itself would be returned, so a caller can compare the
        // two.
        PressKey(SDL_SCANCODE_A);
        TS_DrawDesktop();
        return TS_GetActiveWindow();
    }

  private:
    GameMission saved_mission_ = MISSION_VORN;
};

TEST_F(DisplayTest, MainWindowHasItsTitleHelpPageAndAdvancedAction) {
    TS_Window *window = OpenDialog();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->title, "Display Configuration");
    ASSERT_NE(window->help_url, nullptr);
    EXPECT_TRUE(EndsWith(window->help_url, "setup-display")) << window->help_url;
    ASSERT_NE(window->actions[TS_ACTION_CENTER], nullptr);
    EXPECT_EQ(window->actions[TS_ACTION_CENTER]->key, 'a');
    EXPECT_STREQ(window->actions[TS_ACTION_CENTER]->label, "Advanced");
    EXPECT_NE(window->actions[TS_ACTION_LEFT], nullptr);
    EXPECT_NE(window->actions[TS_ACTION_RIGHT], nullptr);
    // Placed with its top edge at row 6, centred on column 40.
    EXPECT_EQ(window->frame_y, 6);
    // 40 - 21 is 19 and 40 + 21 is 61, so the frame must cover at least columns 19 to 60 around
    // the centre.
    EXPECT_LE(window->frame_x, 40 - 21);
    EXPECT_GE(window->frame_x + window->frame_w, 40 + 21);
}

TEST_F(DisplayTest, FullScreenHidesTheSizeListUntilUnchecked) {
    fullscreen = 1;
    OpenDialog();
    ASSERT_TRUE(FindOnScreen("(•) Full screen").has_value()) << ScreenText();
    EXPECT_FALSE(FindOnScreen("Window size").has_value()) << ScreenText();
    EXPECT_TRUE(SizeButtonsOnScreen().empty()) << ScreenText();

    // "Full screen" is the first control, so it holds the selection.
    PressKey(SDL_SCANCODE_SPACE);
    EXPECT_EQ(fullscreen, 0);
    TS_DrawDesktop();
    EXPECT_TRUE(FindOnScreen("( ) Full screen").has_value()) << ScreenText();
    std::optional<Cell> separator = FindOnScreen("Window size");
    ASSERT_TRUE(separator.has_value()) << ScreenText();
    const std::vector<SizeButton> buttons = SizeButtonsOnScreen();
    EXPECT_EQ(Labels(buttons), corrected_sizes) << ScreenText();
    // Three to a row, below the separator.
    ASSERT_EQ(buttons.size(), 9u);
    // Integer division gives the row: indices 0 to 2 sit one row under the separator, 3 to 5 two
    // rows and 6 to 8 three rows under it.
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].row, separator->y + 1 + static_cast<int>(i / 3)) << buttons[i].label;
    }
}

TEST_F(DisplayTest, SizeListFollowsAspectCorrectionAndTheConfiguredSize) {
    struct Case {
        int aspect;
        int width;
        int height;
        std::vector<std::string> labels;
        std::vector<std::string> marked;
    };
    // Neither list has a button of width 1000, so this size gets an extra button after the regular
    // ones, in both modes.
    std::vector<std::string> corrected_with_odd = corrected_sizes;
    corrected_with_odd.push_back("1000x700");
    std::vector<std::string> uncorrected_with_odd = uncorrected_sizes;
    uncorrected_with_odd.push_back("1000x700");
    // The mark follows the width alone: 640x480 without correction marks "640x400", and 1600x1000
    // with correction marks "1600x1200". The marked label can thus differ from the stored height,
    // which must stay as configured.
    const Case cases[] = {
        {1, 640, 480, corrected_sizes, {"640x480"}},
        {0, 640, 480, uncorrected_sizes, {"640x400"}},
        {0, 320, 240, uncorrected_sizes, {"320x200"}},
        {1, 1600, 1000, corrected_sizes, {"1600x1200"}},
        {1, 1000, 700, corrected_with_odd, {"1000x700"}},
        {0, 1000, 700, uncorrected_with_odd, {"1000x700"}},
        {1, 1920, 1440, corrected_sizes, {"1920x1440"}},
    };
    for (const Case &c : cases) {
        const std::string what = std::to_string(c.aspect) + " " + std::to_string(c.width) + "x" +
                                 std::to_string(c.height);
        aspect_ratio_correct = c.aspect;
        window_width = c.width;
        window_height = c.height;
        OpenDialog();
        const std::vector<SizeButton> buttons = SizeButtonsOnScreen();
        EXPECT_EQ(Labels(buttons), c.labels) << what << "\n" << ScreenText();
        EXPECT_EQ(MarkedLabels(buttons), c.marked) << what << "\n" << ScreenText();
        // Drawing the list changes nothing.
        EXPECT_EQ(window_width, c.width) << what;
        EXPECT_EQ(window_height, c.height) << what;
        TsCloseAllWindows();
    }
}

TEST_F(DisplayTest, ChoosingASizeStoresItsWidthAndHeight) {
    struct Case {
        int aspect;
        const char *label;
        int width;
        int height;
    };
    const Case cases[] = {
        {1, "1920x1440", 1920, 1440},
        {1, "320x240", 320, 240},
        {0, "1600x1000", 1600, 1000},
        {0, "960x600", 960, 600},
        // Already marked, since only the width is compared: a radio button that holds its value
        // emits nothing, so the height stays.
        {0, "640x400", 640, 480},
    };
    for (const Case &c : cases) {
        aspect_ratio_correct = c.aspect;
        window_width = 640;
        window_height = 480;
        OpenDialog();
        // Starting at ")" matches marked and unmarked buttons alike; two cells further on is the
        // first digit of the label, where the click goes.
        std::optional<Cell> cell = FindOnScreen(std::string(") ") + c.label);
        ASSERT_TRUE(cell.has_value()) << c.label << "\n" << ScreenText();
        TsClickCell(cell->x + 2, cell->y);
        TsDispatchAll();
        EXPECT_EQ(window_width, c.width) << c.label;
        EXPECT_EQ(window_height, c.height) << c.label;
        TS_DrawDesktop();
        EXPECT_EQ(MarkedLabels(SizeButtonsOnScreen()), std::vector<std::string>{c.label})
            << ScreenText();
        TsCloseAllWindows();
    }
}

// Follows one main window through several lists: the first with 1000x700 as extra button, the one
// rebuilt after correction is switched off, and the one rebuilt around 800x600. The steps build on
// each other, since later ones start from the size and aspect setting the earlier ones left.
TEST_F(DisplayTest, OddSizeCanBeChosenAgainUntilTheListIsRebuilt) {
    window_width = 1000;
    window_height = 700;
    TS_Window *main_window = OpenDialog();

    std::optional<Cell> other = FindOnScreen(") 800x600");
    ASSERT_TRUE(other.has_value()) << ScreenText();
    TsClickCell(other->x + 2, other->y);
    TsDispatchAll();
    EXPECT_EQ(window_width, 800);
    EXPECT_EQ(window_height, 600);

    // The extra button still stands for 1000x700 while the list is unchanged.
    TS_DrawDesktop();
    std::optional<Cell> odd = FindOnScreen(") 1000x700");
    ASSERT_TRUE(odd.has_value()) << ScreenText();
    TsClickCell(odd->x + 2, odd->y);
    TsDispatchAll();
    EXPECT_EQ(window_width, 1000);
    EXPECT_EQ(window_height, 700);

    // Choose a size of both lists, then switch aspect correction off in the advanced window.
    std::optional<Cell> common = FindOnScreen(") 640x480");
    ASSERT_TRUE(common.has_value()) << ScreenText();
    TsClickCell(common->x + 2, common->y);
    TsDispatchAll();
    ASSERT_EQ(window_width, 640);
    TS_Window *advanced = OpenAdvanced();
    ASSERT_NE(advanced, main_window);
    // Opening the advanced window puts the selection on "Fix aspect ratio", so Space toggles it
    // without moving first.
    PressKey(SDL_SCANCODE_SPACE);
    EXPECT_EQ(aspect_ratio_correct, 0);
    // The advanced window stays open above the main window.
    EXPECT_EQ(TS_GetActiveWindow(), advanced);

    PressKey(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(TS_GetActiveWindow(), main_window);
    TS_DrawDesktop();
    std::vector<SizeButton> buttons = SizeButtonsOnScreen();
    // The extra 1000x700 button is gone, because the list was rebuilt for the current width 640,
    // which has a button of its own.
    EXPECT_EQ(Labels(buttons), uncorrected_sizes) << ScreenText();
    EXPECT_EQ(MarkedLabels(buttons), std::vector<std::string>{"640x400"}) << ScreenText();
    EXPECT_EQ(window_width, 640);
    EXPECT_EQ(window_height, 480);

    // A chosen size that is in neither list becomes the extra entry of the rebuilt list.
    window_width = 800;
    window_height = 600;
    OpenAdvanced();
    // Two toggles, 0 to 1 and back to 0, force a rebuild and end with the same setting. Width 800
    // has a button in the corrected list but none in the uncorrected one, so the second rebuild
    // adds "800x600".
    PressKey(SDL_SCANCODE_SPACE);
    ASSERT_EQ(aspect_ratio_correct, 1);
    PressKey(SDL_SCANCODE_SPACE);
    ASSERT_EQ(aspect_ratio_correct, 0);
    PressKey(SDL_SCANCODE_ESCAPE);
    TS_DrawDesktop();
    std::vector<std::string> with_current = uncorrected_sizes;
    with_current.push_back("800x600");
    buttons = SizeButtonsOnScreen();
    EXPECT_EQ(Labels(buttons), with_current) << ScreenText();
    EXPECT_EQ(MarkedLabels(buttons), std::vector<std::string>{"800x600"}) << ScreenText();
}

TEST_F(DisplayTest, FixAspectRatioRebuildsTheMainWindowsList) {
    TS_Window *main_window = OpenDialog();
    // Put the selection on the last corrected size, a row that the shorter list does not have.
    std::optional<Cell> last = FindOnScreen(") 1920x1440");
    ASSERT_TRUE(last.has_value()) << ScreenText();
    TsClickCell(last->x + 2, last->y);
    TsDispatchAll();
    ASSERT_EQ(window_width, 1920);
    // Writing the variables directly leaves the selection on the clicked ninth button while the
    // width says 640, so the rebuild has to cope with a selected control that disappears.
    window_width = 640;
    window_height = 480;

    OpenAdvanced();
    PressKey(SDL_SCANCODE_SPACE);
    ASSERT_EQ(aspect_ratio_correct, 0);
    PressKey(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(TS_GetActiveWindow(), main_window);
    TS_DrawDesktop();
    std::vector<SizeButton> buttons = SizeButtonsOnScreen();
    EXPECT_EQ(Labels(buttons), uncorrected_sizes) << ScreenText();
    // Only the width is compared: 640x400 shows selected for a 640x480 window.
    EXPECT_EQ(MarkedLabels(buttons), std::vector<std::string>{"640x400"}) << ScreenText();

    // The main window still takes keys after its list was replaced under its selection.
    PressKey(SDL_SCANCODE_UP);
    PressKey(SDL_SCANCODE_DOWN);
    PressKey(SDL_SCANCODE_SPACE);
    TS_DrawDesktop();
    EXPECT_EQ(Labels(SizeButtonsOnScreen()), uncorrected_sizes);

    OpenAdvanced();
    PressKey(SDL_SCANCODE_SPACE);
    ASSERT_EQ(aspect_ratio_correct, 1);
    PressKey(SDL_SCANCODE_ESCAPE);
    TS_DrawDesktop();
    buttons = SizeButtonsOnScreen();
    EXPECT_EQ(Labels(buttons), corrected_sizes) << ScreenText();
    // Just one button may be marked, whichever control the earlier Space acted on, so the count is
    // checked and not the label.
    EXPECT_EQ(MarkedLabels(buttons).size(), 1u) << ScreenText();
}

TEST_F(DisplayTest, AdvancedWindowShowsTheFamilysSwitches) {
    const std::vector<std::string> all = {"Fix aspect ratio", "Graphical startup",
                                          "Show ENVORN screen on exit",
                                          "Save screenshots in PNG format"};
    struct Case {
        GameMission mission;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {MISSION_VORN, {all[0], all[2], all[3]}},
        {MISSION_UMBRANE, {all[0], all[1], all[2], all[3]}},
        {MISSION_RUNAK, {all[0], all[1], all[3]}},
        {MISSION_TOLVAR, {all[0], all[1], all[2], all[3]}},
    };
    for (const Case &c : cases) {
        selected_mission = c.mission;
        OpenDialog();
        TS_Window *advanced = OpenAdvanced();
        ASSERT_NE(advanced, nullptr);
        EXPECT_STREQ(advanced->title, "Advanced display options");
        ASSERT_NE(advanced->help_url, nullptr);
        EXPECT_TRUE(EndsWith(advanced->help_url, "setup-display"));

        std::vector<std::string> shown;
        std::vector<int> rows;
        for (const std::string &label : all) {
            if (std::optional<Cell> cell = FindOnScreen(") " + label)) {
                shown.push_back(label);
                rows.push_back(cell->y);
            }
        }
        EXPECT_EQ(shown, c.shown) << "mission " << c.mission << "\n" << ScreenText();
        // A left-out switch leaves no gap.
        for (size_t i = 1; i < rows.size(); ++i) {
            // Since `rows` follows the order of `all`, this also fails when the switches are drawn
            // in another order.
            EXPECT_EQ(rows[i], rows[i - 1] + 1) << "mission " << c.mission << " " << shown[i];
        }
        TsCloseAllWindows();
    }
}

TEST_F(DisplayTest, AdvancedSwitchesEditTheirVariables) {
    selected_mission = MISSION_TOLVAR;
    OpenDialog();
    OpenAdvanced();
    struct Step {
        const char *label;
        int *variable;
        int before;
    };
    // The steps must be in screen order, because Space acts on the selected switch and Down then
    // moves to the next one.
    const Step steps[] = {
        {"Fix aspect ratio", &aspect_ratio_correct, 1},
        {"Graphical startup", &graphical_startup, 1},
        {"Show ENVORN screen on exit", &show_envorn, 1},
        {"Save screenshots in PNG format", &png_screenshots, 0},
    };
    for (const Step &step : steps) {
        ASSERT_EQ(*step.variable, step.before) << step.label;
        PressKey(SDL_SCANCODE_SPACE);
        EXPECT_EQ(*step.variable, 1 - step.before) << step.label;
        PressKey(SDL_SCANCODE_DOWN);
    }
    TS_DrawDesktop();
    EXPECT_TRUE(FindOnScreen("( ) Graphical startup").has_value()) << ScreenText();
    EXPECT_TRUE(FindOnScreen("(•) Save screenshots in PNG format").has_value()) << ScreenText();
}

TEST_F(DisplayTest, BindingFollowsTheFamily) {
    // Names expected to be bound for every family; the three that vary are in the case table, and
    // video_display is expected to stay unbound.
    const char *always[] = {
        "aspect_ratio_correct", "fullscreen",    "fullscreen_width", "fullscreen_height",
        "window_width",         "window_height", "startup_delay",    "video_driver",
        "window_position",      "usegamma",      "png_screenshots",  "force_software_renderer",
    };
    struct Case {
        GameMission mission;
        bool envorn;
        bool diskicon;
        bool graphical;
    };
    const Case cases[] = {
        {MISSION_VORN, true, true, false},
        {MISSION_UMBRANE, true, false, true},
        {MISSION_RUNAK, false, false, true},
        {MISSION_TOLVAR, true, true, true},
    };
    // Searches the main collection, then the extra one, and returns the flag of the first entry
    // with that name. An unknown name fails the test instead of passing for an unbound entry;
    // ADD_FAILURE is used since a fatal assertion cannot return from a lambda that yields a value.
    auto is_bound = [](const char *name) {
        for (ConfigCollection *collection : {M_MainConfigCollection(), M_ExtraConfigCollection()}) {
            for (int i = 0; i < collection->count; ++i) {
                if (std::strcmp(collection->variables[i].name, name) == 0) {
                    return collection->variables[i].bound;
                }
            }
        }
        ADD_FAILURE() << "no entry " << name;
        return false;
    };
    for (const Case &c : cases) {
        // Clears what the previous family bound; otherwise show_diskicon, left over from Vorn,
        // could pass as bound by Umbrane.
        M_ResetConfigBindings();
        selected_mission = c.mission;
        BindDisplayVariables();
        for (const char *name : always) {
            EXPECT_TRUE(is_bound(name)) << name << " mission " << c.mission;
        }
        EXPECT_EQ(is_bound("show_envorn"), c.envorn) << "mission " << c.mission;
        EXPECT_EQ(is_bound("show_diskicon"), c.diskicon) << "mission " << c.mission;
        EXPECT_EQ(is_bound("graphical_startup"), c.graphical) << "mission " << c.mission;
        EXPECT_FALSE(is_bound("video_display")) << "mission " << c.mission;
    }

    // The entries lead to the program variables the dialog edits.
    M_ResetConfigBindings();
    selected_mission = MISSION_TOLVAR;
    BindDisplayVariables();
    struct Value {
        const char *name;
        const char *text;
        int *variable;
        int expected;
    };
    // Text goes in by entry name and the number comes out of the variable: "1000" turns
    // window_width from its default 640 into 1000.
    const Value values[] = {
        {"fullscreen", "0", &fullscreen, 0},
        {"aspect_ratio_correct", "0", &aspect_ratio_correct, 0},
        {"window_width", "1000", &window_width, 1000},
        {"window_height", "700", &window_height, 700},
        {"graphical_startup", "0", &graphical_startup, 0},
        {"show_envorn", "0", &show_envorn, 0},
        {"show_diskicon", "0", &show_diskicon, 0},
        {"png_screenshots", "1", &png_screenshots, 1},
        {"usegamma", "3", &usegamma, 3},
        {"startup_delay", "250", &startup_delay, 250},
        {"fullscreen_width", "1920", &fullscreen_width, 1920},
        {"fullscreen_height", "1080", &fullscreen_height, 1080},
        {"force_software_renderer", "1", &force_software_renderer, 1},
    };
    for (const Value &v : values) {
        ASSERT_TRUE(M_SetConfigValue(v.name, v.text)) << v.name;
        EXPECT_EQ(*v.variable, v.expected) << v.name;
    }
    ASSERT_TRUE(M_SetConfigValue("video_driver", "x11"));
    ASSERT_TRUE(M_SetConfigValue("window_position", "center"));
    EXPECT_STREQ(video_driver, "x11");
    EXPECT_STREQ(window_position, "center");
}

TEST_F(DisplayTest, ResetRestoresTheDefaults) {
    // The int settings are moved off their defaults first; the 0, 1 or 7 written here differs from
    // what the checks below expect, so a variable the reset skipped would show.
    fullscreen = 0;
    aspect_ratio_correct = 0;
    window_width = window_height = 1;
    fullscreen_width = fullscreen_height = 1;
    startup_delay = 0;
    graphical_startup = show_envorn = show_diskicon = 0;
    png_screenshots = usegamma = force_software_renderer = 7;
    // video_driver owns a heap string: the old one is freed before the pointer is replaced with a
    // fresh copy.
    free(video_driver);
    video_driver = M_DupString("x11");
    ResetDisplayVariables();
    EXPECT_EQ(fullscreen, 1);
    EXPECT_EQ(aspect_ratio_correct, 1);
    EXPECT_EQ(window_width, 640);
    EXPECT_EQ(window_height, 480);
    EXPECT_EQ(fullscreen_width, 0);
    EXPECT_EQ(fullscreen_height, 0);
    EXPECT_EQ(startup_delay, 1000);
    EXPECT_EQ(graphical_startup, 1);
    EXPECT_EQ(show_envorn, 1);
    EXPECT_EQ(show_diskicon, 1);
    EXPECT_EQ(png_screenshots, 0);
    EXPECT_EQ(usegamma, 0);
    EXPECT_EQ(force_software_renderer, 0);
    ASSERT_NE(video_driver, nullptr);
    EXPECT_STREQ(video_driver, "");
    ASSERT_NE(window_position, nullptr);
    EXPECT_STREQ(window_position, "");
}

// Runs the steps in a child that starts without SDL_VIDEODRIVER (unless `initial` names one) and
// reports the variable after each step, "-" for unset.
std::string VideoDriverAfter(const char *initial, const std::vector<const char *> &configured,
                             const char *unset_between = nullptr) {
    // SetVideoDriverEnv remembers what its first call found, and setenv changes the whole process,
    // so each run gets a child of its own and reports back through its standard output.
    ChildResult result = RunInChild([&] {
        ResetDisplayVariables();
        if (initial != nullptr) {
            setenv("SDL_VIDEODRIVER", initial, 1);
        } else {
            unsetenv("SDL_VIDEODRIVER");
        }
        bool first = true;
        for (const char *value : configured) {
            // `unset_between` works as a flag: any non-null text removes the variable before the
            // second and later steps, while the first step still sees the initial state.
            if (!first && unset_between != nullptr) {
                unsetenv("SDL_VIDEODRIVER");
            }
            first = false;
            free(video_driver);
            video_driver = M_DupString(value);
            SetVideoDriverEnv();
            const char *now = getenv("SDL_VIDEODRIVER");
            printf("[%s]", now != nullptr ? now : "-");
        }
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return result.out;
}

TEST(DisplayVideoDriver, ConfiguredDriverReachesTheEnvironmentUnlessTheUserSetOne) {
    struct Case {
        const char *what;
        const char *initial;
        std::vector<const char *> configured;
        const char *unset_between;
        std::string expected;
    };
    // In the last case the first call sees "dummy" and leaves it. The variable is then removed,
    // yet the second call still does not put in "x11", because the decision was made on the first
    // call; hence "[dummy][-]".
    const Case cases[] = {
        {"configured driver is put in", nullptr, {"x11"}, nullptr, "[x11]"},
        {"empty driver leaves the environment alone", nullptr, {""}, nullptr, "[-]"},
        {"the user's driver wins", "dummy", {"x11"}, nullptr, "[dummy]"},
        {"later changes apply while the user set none",
         nullptr,
         {"", "x11", "wayland"},
         nullptr,
         "[-][x11][wayland]"},
        {"empty later keeps what we put in", nullptr, {"x11", ""}, nullptr, "[x11][x11]"},
        {"the first look decides for good", "dummy", {"x11", "x11"}, "unset", "[dummy][-]"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VideoDriverAfter(c.initial, c.configured, c.unset_between), c.expected) << c.what;
    }
}

TEST(DisplayVideoDriver, ResetForgetsWhatTheFirstCallSaw) {
    ChildResult result = RunInChild([] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ResetDisplayVariables();
        SetVideoDriverEnv();
        unsetenv("SDL_VIDEODRIVER");
        // The first call saw the user's "dummy", which would keep "x11" out from then on. This
        // reset clears that memory, so the next call finds the variable unset and puts the
        // configured driver in.
        ResetDisplayVariables();
        free(video_driver);
        video_driver = M_DupString("x11");
        SetVideoDriverEnv();
        const char *now = getenv("SDL_VIDEODRIVER");
        printf("%s", now != nullptr ? now : "-");
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "x11");
}

} // namespace
