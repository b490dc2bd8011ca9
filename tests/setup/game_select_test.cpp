// SPDX-License-Identifier: GPL-2.0-or-later
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "foundation/args.h"
#include "game/iwad.h"
#include "platform/platform.h"
#include "setup/game_select.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#include "textscreen/textscreen.h"

namespace {

// Tests how the setup program settles on a game family: by the -game parameter first, then by the
// executable's name, then by the installed IWADs, with a window when more than one family is
// installed. Tests set the arguments and IWADs, then call SelectGame with CountStart as the
// continuation and check how often it ran and with which mission. Those results live in the two
// globals below, so they have to be cleared before a new count, in SetUp or inside a loop over
// cases. The window tests add a text screen and click its buttons.
int start_calls = 0;
GameMission mission_at_start = MISSION_NONE;

// Copies the mission at the moment of the call, which shows that it was already chosen when the
// continuation ran.
void CountStart() {
    ++start_calls;
    mission_at_start = selected_mission;
}

std::vector<std::string> IwadNames(const IwadInfo **list) {
    std::vector<std::string> names;
    for (; *list != nullptr; ++list) {
        names.push_back((*list)->name);
    }
    return names;
}

// The configuration file names that ApplyGame recorded, seen as the files a save creates in the
// working directory.
std::vector<std::string> SavedFileNames() {
    TempDir work;
    std::filesystem::path old_cwd = std::filesystem::current_path();
    // The recorded names are relative, so the files land in the working directory. The old one is
    // put back before `work` goes out of scope, so that the process is not left in a temporary
    // directory.
    std::filesystem::current_path(work.path());
    // Keeps whatever loading and saving print out of the test's own output.
    testing::internal::CaptureStdout();
    M_LoadConfigFiles();
    EXPECT_TRUE(M_SaveConfigFiles().ok());
    testing::internal::GetCapturedStdout();
    std::filesystem::current_path(old_cwd);
    std::vector<std::string> names;
    for (const char *name :
         {"default.cfg", "quillaven-vorn.cfg", "umbrane.cfg", "quillaven-umbrane.cfg", "runak.cfg",
          "quillaven-runak.cfg", "tolvar.cfg", "quillaven-tolvar.cfg"}) {
        if (FileExists(work.File(name))) {
            names.push_back(name);
        }
    }
    return names;
}

class GameSelectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The globals outlive a test, so a count left by the previous one would add to this one.
        start_calls = 0;
        mission_at_start = MISSION_NONE;
    }

    ArgList args_;
    SelectionState state_;
};

TEST(GameSelectTableTest, FamiliesInOrderWithTheirFiles) {
    struct Row {
        const char *title;
        GameMission mission;
        uint32_t mask;
        const char *name, *main, *extra, *executable;
    };
    // The masks do not overlap: 0x3f is the six lowest bits and the other families have one bit
    // each, from 0x40 to 0x100.
    const Row rows[] = {
        {"Vorn", MISSION_VORN, 0x3f, "vorn", "default.cfg", "quillaven-vorn.cfg", "quillaven-vorn"},
        {"Umbrane", MISSION_UMBRANE, 0x40, "umbrane", "umbrane.cfg", "quillaven-umbrane.cfg",
         "quillaven-umbrane"},
        {"Runak", MISSION_RUNAK, 0x80, "runak", "runak.cfg", "quillaven-runak.cfg",
         "quillaven-runak"},
        {"Tolvar", MISSION_TOLVAR, 0x100, "tolvar", "tolvar.cfg", "quillaven-tolvar.cfg",
         "quillaven-tolvar"},
    };
    // `rows` is indexed up to GAME_FAMILY_COUNT, so a new family needs a row here in the same
    // position as in the table.
    for (int i = 0; i < GAME_FAMILY_COUNT; ++i) {
        const GameFamily &family = game_families[i];
        SCOPED_TRACE(rows[i].title);
        EXPECT_STREQ(family.title, rows[i].title);
        EXPECT_EQ(family.mission, rows[i].mission);
        EXPECT_EQ(family.iwad_mask, rows[i].mask);
        EXPECT_STREQ(family.name, rows[i].name);
        EXPECT_STREQ(family.config_file, rows[i].main);
        EXPECT_STREQ(family.extra_config_file, rows[i].extra);
        EXPECT_STREQ(family.executable, rows[i].executable);
    }
}

TEST_F(GameSelectTest, StateBeforeAnyChoice) {
    EXPECT_STREQ(GetGameTitle(), "Vorn");
    // Before a choice the list is empty but not null, so code that walks it needs no special case.
    ASSERT_NE(GetInstalledIwads(), nullptr);
    EXPECT_EQ(GetInstalledIwads()[0], nullptr);
}

TEST_F(GameSelectTest, ApplyGameRecordsEverythingThatDependsOnTheFamily) {
    state_.InstallIwads({"vorn.wad", "vorn2.wad", "umbrane.wad", "zorq.wad"});
    struct Case {
        int family;
        std::vector<std::string> iwads;
        std::vector<std::string> files;
    };
    // The IWADs come back in a fixed order and not as installed: vorn2.wad stands before vorn.wad.
    // The two families without an IWAD are applied just the same and get an empty list.
    const Case cases[] = {
        {0, {"vorn2.wad", "vorn.wad", "zorq.wad"}, {"default.cfg", "quillaven-vorn.cfg"}},
        {1, {"umbrane.wad"}, {"umbrane.cfg", "quillaven-umbrane.cfg"}},
        {2, {}, {"runak.cfg", "quillaven-runak.cfg"}},
        {3, {}, {"tolvar.cfg", "quillaven-tolvar.cfg"}},
    };
    // The families are applied one after another, so a value kept from the one before would show
    // up as a mismatch.
    for (const Case &c : cases) {
        const GameFamily &family = game_families[c.family];
        SCOPED_TRACE(family.title);
        ApplyGame(&family);
        EXPECT_EQ(selected_mission, family.mission);
        EXPECT_STREQ(GetGameTitle(), family.title);
        EXPECT_EQ(GetGameExecutable(), std::string(family.executable) + PL_EXE_SUFFIX);
        EXPECT_EQ(IwadNames(GetInstalledIwads()), c.iwads);
        EXPECT_EQ(SavedFileNames(), c.files);
    }
}

TEST_F(GameSelectTest, GameParameterChoosesTheFamilyByExactName) {
    struct Case {
        const char *name;
        GameMission mission;
    };
    const Case cases[] = {{"vorn", MISSION_VORN},
                          {"umbrane", MISSION_UMBRANE},
                          {"runak", MISSION_RUNAK},
                          {"tolvar", MISSION_TOLVAR}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_calls = 0;
        // The executable's name would say otherwise; the parameter wins.
        args_.Set({"/opt/games/quillaven-vorn-setup", "-warp", "1", "-GAME", c.name});
        // "-GAME" is accepted in upper case and after other arguments; the family name itself is
        // compared exactly, so "Umbrane" is refused in the test below.
        SelectGame(CountStart);
        EXPECT_EQ(start_calls, 1);
        EXPECT_EQ(mission_at_start, c.mission);
        EXPECT_EQ(TS_GetActiveWindow(), nullptr);
    }
}

TEST_F(GameSelectTest, GameParameterThatNamesNoFamilyIsFatal) {
    struct Case {
        std::vector<const char *> tail;
        const char *message;
    };
    const Case cases[] = {
        {{"-game", "Umbrane"}, "Invalid parameter - 'Umbrane'"},
        {{"-game", "ostrakel"}, "Invalid parameter - 'ostrakel'"},
        {{"-game", "vorn2"}, "Invalid parameter - 'vorn2'"},
        // Nothing after "-game": no family is named, which is as wrong as a misspelt name.
        {{"-game"}, "Invalid parameter - ''"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // A refused name ends the process, so SelectGame runs in a child; the parent then looks at
        // the exit status and the error text.
        ChildResult child = RunInChild([&] {
            std::vector<const char *> words = {"quillaven-vorn-setup", "-nogui"};
            words.insert(words.end(), c.tail.begin(), c.tail.end());
            // argv holds pointers into `storage`, so `storage` must be complete before they are
            // taken and must outlive the call. The closing null is not counted, as in main's own
            // argument array.
            std::vector<std::string> storage(words.begin(), words.end());
            std::vector<char *> argv;
            for (std::string &word : storage) {
                argv.push_back(word.data());
            }
            argv.push_back(nullptr);
            M_SetArgs(static_cast<int>(storage.size()), argv.data());
            SelectGame(CountStart);
            // Printed only if SelectGame returns; the parent checks that it is absent.
            printf("continued with mission %d\n", static_cast<int>(selected_mission));
        });
        EXPECT_EQ(child.exit_status, 255);
        EXPECT_NE(child.err.find(c.message), std::string::npos) << child.err;
        EXPECT_EQ(child.out.find("continued"), std::string::npos) << child.out;
    }
}

TEST_F(GameSelectTest, ExecutableNameChoosesTheFirstFamilyItContains) {
    struct Case {
        const char *argv0;
        GameMission mission;
    };
    const Case cases[] = {
        {"quillaven-umbrane-setup.exe", MISSION_UMBRANE},
        {"/usr/games/quillaven-tolvar-setup", MISSION_TOLVAR},
        {"runak", MISSION_RUNAK},
        // Both names occur: the table's order decides.
        {"runak-and-vorn-setup", MISSION_VORN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argv0);
        start_calls = 0;
        args_.Set({c.argv0, "-nomonsters"});
        SelectGame(CountStart);
        EXPECT_EQ(start_calls, 1);
        EXPECT_EQ(mission_at_start, c.mission);
        EXPECT_EQ(TS_GetActiveWindow(), nullptr);
    }
}

TEST_F(GameSelectTest, DirectoryPartOfTheExecutablePathIsNotItsName) {
    // Only the part after the last separator counts, so a directory named after a family does
    // not choose it; with no IWADs installed the first family is configured.
    std::string argv0 =
        std::string("games") + PL_DIR_SEPARATOR + "tolvar" + PL_DIR_SEPARATOR + "quillaven-setup";
    // What remains after the last separator is "quillaven-setup", which contains no family name,
    // so the choice falls through to the installed IWADs.
    args_.Set({argv0.c_str()});
    TsScreenGuard screen;
    ASSERT_TRUE(screen.ok());
    SelectGame(CountStart);
    EXPECT_EQ(start_calls, 1);
    EXPECT_EQ(mission_at_start, MISSION_VORN);
}

// Adds an open text screen and an executable name that picks no family, so that SelectGame decides
// by the IWADs a test installs.
class GameSelectWindowTest : public GameSelectTest {
  protected:
    void SetUp() override {
        GameSelectTest::SetUp();
        screen_ = std::make_unique<TsScreenGuard>();
        ASSERT_TRUE(screen_->ok()) << SDL_GetError();
        // Upper case would not match the lower-case family names.
        args_.Set({"Quillaven-Umbrane-Setup"});
    }
    void TearDown() override {
        // The windows are closed while the screen still exists; the guard goes after them.
        TsCloseAllWindows();
        screen_.reset();
    }

    // The screen's text rows that the active window covers.
    std::vector<std::string> WindowRows() {
        // Drawing first makes the rows show the current state. Without a window the result is
        // empty, which fails a comparison instead of reading through null.
        TS_DrawDesktop();
        TS_Window *window = TS_GetActiveWindow();
        if (window == nullptr) {
            return {};
        }
        return TsScreenRows(window->frame_x, window->frame_y, window->frame_w, window->frame_h);
    }

    // Clicks the first cell of the window row that reads `text` after the frame.
    void ClickButton(const char *text) {
        TS_DrawDesktop();
        TS_Window *window = TS_GetActiveWindow();
        ASSERT_NE(window, nullptr);
        for (int y = window->frame_y; y < window->frame_y + window->frame_h; ++y) {
            std::string row = TsScreenRow(y, window->frame_x, window->frame_w);
            size_t at = row.find(text);
            if (at != std::string::npos) {
                // The frame's first character is a multi-byte box-drawing character, so count
                // cells, not bytes, up to the text.
                std::string before = row.substr(0, at);
                int cells = 0;
                for (unsigned char byte : before) {
                    // UTF-8 continuation bytes have 10 as their top bits and are not counted.
                    // Before "Vorn" stand a frame character and a space, 4 bytes but 2 cells, so
                    // the click goes to frame_x + 2.
                    cells += (byte & 0xc0) != 0x80;
                }
                // Leftover events are dropped first, so the click is not dispatched behind older
                // input.
                TsDrainEvents();
                TsClickCell(window->frame_x + cells, y);
                // With a null argument SDL_PollEvent reports a waiting event without removing it;
                // TS_DispatchEvents takes it from the queue.
                while (SDL_PollEvent(nullptr)) {
                    TS_DispatchEvents();
                }
                return;
            }
        }
        FAIL() << "no row reads " << text;
    }

    std::unique_ptr<TsScreenGuard> screen_;
};

TEST_F(GameSelectWindowTest, TwoInstalledFamiliesOpenTheWindowAndAButtonChooses) {
    // Runak is installed first, yet the window lists Vorn first: the table's order counts and not
    // the order of installing.
    state_.InstallIwads({"runak.wad", "vorn1.wad"});
    SelectGame(CountStart);
    EXPECT_EQ(start_calls, 0);
    TS_Window *window = TS_GetActiveWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->title, "Select game");

    // The families in table order, only those with an IWAD, and a blank line below them.
    const std::vector<std::string> expected = {
        "┌─────────────────────────────┐", //
        "│         Select game         │", //
        "├─────────────────────────────┤", //
        "│ Select a game to configure: │", //
        "│                             │", //
        "│ Vorn                        │", //
        "│ Runak                       │", //
        "│                             │", //
        "├─────────────────────────────┤", //
        "│ ESC=Close      ENTER=Select │", //
        "└─────────────────────────────┘", //
    };
    EXPECT_EQ(WindowRows(), expected);

    ClickButton("Runak");
    EXPECT_EQ(start_calls, 1);
    EXPECT_EQ(mission_at_start, MISSION_RUNAK);
    EXPECT_EQ(IwadNames(GetInstalledIwads()), std::vector<std::string>{"runak.wad"});
    // The window stays, below whatever the continuation opens.
    EXPECT_EQ(TS_GetActiveWindow(), window);

    ClickButton("Vorn");
    // The same window can be used again; the second choice replaces the mission and IWAD list of
    // the first.
    EXPECT_EQ(start_calls, 2);
    EXPECT_EQ(mission_at_start, MISSION_VORN);
    EXPECT_EQ(IwadNames(GetInstalledIwads()), std::vector<std::string>{"vorn1.wad"});
}

TEST_F(GameSelectWindowTest, EscapeClosesTheWindowWithoutConfiguring) {
    state_.InstallIwads({"umbrane1.wad", "tolvar1.wad"});
    SelectGame(CountStart);
    ASSERT_NE(TS_GetActiveWindow(), nullptr);
    TsDrainEvents();
    // The key is queued before TS_MainLoop starts, because the call comes back only once the loop
    // has ended.
    TsPushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    TS_MainLoop();
    EXPECT_EQ(TS_GetActiveWindow(), nullptr);
    EXPECT_EQ(start_calls, 0);
}

TEST_F(GameSelectWindowTest, OneOrNoInstalledFamilyNeedsNoWindow) {
    struct Case {
        std::vector<const char *> iwads;
        GameMission mission;
    };
    // Two IWADs of one family still count as one, so no window opens; with none, the first family
    // in the table is taken.
    const Case cases[] = {
        {{"runak.wad"}, MISSION_RUNAK},
        {{"umbrane1.wad", "umbrane.wad"}, MISSION_UMBRANE},
        {{}, MISSION_VORN},
        // A file that is no known IWAD counts for nothing.
        {{"notes.wad"}, MISSION_VORN},
    };
    for (const Case &c : cases) {
        // A fresh state per case keeps the IWADs of earlier cases out; the empty case depends on
        // that.
        SelectionState state;
        for (const char *name : c.iwads) {
            state.InstallIwads({name});
        }
        SCOPED_TRACE(c.iwads.empty() ? "none" : c.iwads[0]);
        start_calls = 0;
        SelectGame(CountStart);
        EXPECT_EQ(start_calls, 1);
        EXPECT_EQ(mission_at_start, c.mission);
        EXPECT_EQ(TS_GetActiveWindow(), nullptr);
    }
}

} // namespace
