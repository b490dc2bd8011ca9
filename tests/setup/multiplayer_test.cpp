// SPDX-License-Identifier: GPL-2.0-or-later
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "config/config.h"
#include "foundation/misc.h"
#include "setup/multiplayer.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#include "textscreen/textscreen.h"

namespace {

// Tests the player name and the chat macros from their defaults through the configuration files to
// the dialog that edits them. All of these are global pointers to heap strings: a test assigns
// M_DupString copies and frees a default before replacing it, and the fixture resets the variables
// around each of its tests. Tests that depend on USER and USERNAME run their code in a child
// process instead, so that their changes to the environment and the globals stay there.
class MultiplayerTest : public TsScreenTest {
  protected:
    void SetUp() override {
        TsScreenTest::SetUp();
        ResetMultiplayerVariables();
    }

    void TearDown() override {
        // The windows go first, because the dialog's input boxes edit the variables reset on the
        // next line.
        TsCloseAllWindows();
        ResetMultiplayerVariables();
        // Bindings hold the addresses of the variables, so one left over would let a later load or
        // save reach them.
        M_ResetConfigBindings();
        TsScreenTest::TearDown();
    }
};

TEST_F(MultiplayerTest, ChatMacroDefaultsFillOnlyMacrosWithoutAString) {
    SetChatMacroDefaults();
    std::set<std::string> texts;
    for (int i = 0; i < NUM_CHAT_MACROS; ++i) {
        ASSERT_NE(chat_macros[i], nullptr) << i;
        const size_t length = std::strlen(chat_macros[i]);
        EXPECT_GT(length, 0u) << i;
        // Short enough to show whole in the dialog's 40-character boxes.
        EXPECT_LE(TS_UTF8Length(chat_macros[i]), 40u) << i;
        // The set drops duplicates, so its size equals the number of macros only if no two texts
        // are alike.
        texts.insert(chat_macros[i]);
    }
    EXPECT_EQ(texts.size(), static_cast<size_t>(NUM_CHAT_MACROS)) << "ten different texts";

    // Defaults are fresh copies: distinct macros never share a string.
    for (int i = 0; i < NUM_CHAT_MACROS; ++i) {
        for (int j = i + 1; j < NUM_CHAT_MACROS; ++j) {
            // Compares the addresses, not the texts. Each macro is freed on its own, so a shared
            // string would be freed twice.
            EXPECT_NE(chat_macros[i], chat_macros[j]);
        }
    }
    // Kept as std::string copies, since the reset below discards the macros themselves.
    const std::string default3 = chat_macros[3];
    const std::string default4 = chat_macros[4];

    ResetMultiplayerVariables();
    // A macro counts as unset only when its pointer is null. The empty string in 3 is therefore
    // kept just like the text in 7, while 4, null after the reset, gets its default again.
    chat_macros[3] = M_DupString("");
    chat_macros[7] = M_DupString("mine");
    char *const kept3 = chat_macros[3];
    char *const kept7 = chat_macros[7];
    SetChatMacroDefaults();
    EXPECT_EQ(chat_macros[3], kept3);
    EXPECT_STREQ(chat_macros[3], "");
    EXPECT_EQ(chat_macros[7], kept7);
    EXPECT_STREQ(chat_macros[7], "mine");
    EXPECT_EQ(chat_macros[4], default4);
    // Were the default for 3 itself empty, finding "" there would not show that the default was
    // held back.
    EXPECT_NE(default3, "");
}

TEST_F(MultiplayerTest, EmptyMacroFromTheFileStaysEmpty) {
    TempDir dir;
    const std::string main_path =
        dir.Write("main.cfg", "chatmacro3                    \"\"\n"
                              "chatmacro5                    \"Ready\"\n");
    const std::string extra_path = dir.File("extra.cfg");
    for (int i = 0; i < NUM_CHAT_MACROS; ++i) {
        // "chatmacro" with one digit and the terminator takes 11 of the 16 bytes.
        char name[16];
        M_FormatString(name, sizeof(name), "chatmacro%i", i);
        M_BindConfigString(name, &chat_macros[i]);
    }
    // The defaults go in before the load, so the file's entries replace them: 3 becomes "", 5
    // becomes "Ready", and 4, which the file does not name, keeps its default.
    SetChatMacroDefaults();
    const std::string default4 = chat_macros[4];
    M_SetConfigFileNames(main_path.c_str(), extra_path.c_str());
    // Keeps what the load prints out of the test's output. The captured text is dropped.
    testing::internal::CaptureStdout();
    M_LoadConfigFiles();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(chat_macros[3], nullptr);
    EXPECT_STREQ(chat_macros[3], "");
    EXPECT_STREQ(chat_macros[5], "Ready");
    EXPECT_EQ(chat_macros[4], default4);

    // A later call does not bring the default back either.
    SetChatMacroDefaults();
    EXPECT_STREQ(chat_macros[3], "");
}

// The name SetPlayerNameDefault gives in a child whose environment holds only the given
// variables (null: unset); "held" is the name player_name holds before the call, if any.
std::string DefaultName(const char *user, const char *username, const char *held = nullptr) {
    // The child changes its own environment and globals, and hands the name back through its
    // standard output.
    ChildResult result = RunInChild([&] {
        ResetMultiplayerVariables();
        for (auto [name, value] : {std::pair{"USER", user}, std::pair{"USERNAME", username}}) {
            if (value != nullptr) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
        if (held != nullptr) {
            player_name = M_DupString(held);
        }
        // Serves only for comparing addresses. A held "Keeper" must come back as the same text at
        // a new address. With nothing held this is null, which cannot equal the non-null name
        // compared below.
        char *before = player_name;
        SetPlayerNameDefault();
        if (player_name == nullptr) {
            printf("(none)");
        } else {
            // A fresh string in every case: the old one is freed, the environment's kept.
            printf("%s%s", player_name,
                   player_name == before || player_name == getenv("USER") ||
                           player_name == getenv("USERNAME")
                       ? " (not a copy)"
                       : "");
        }
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return result.out;
}

TEST(MultiplayerPlayerName, DefaultComesFromUserThenUsernameThenPlayer) {
    struct Case {
        const char *user;
        const char *username;
        const char *held;
        std::string expected;
    };
    // USER wins over USERNAME, and a held name wins over both. A USER that is set but empty still
    // counts as set, so "bob" is not used and the name is "".
    const Case cases[] = {
        {"alice", "bob", nullptr, "alice"},
        {nullptr, "bob", nullptr, "bob"},
        {nullptr, nullptr, nullptr, "player"},
#ifndef _WIN32 // Windows keeps no variable with an empty value
        {"", "bob", nullptr, ""},
#endif
        // Letters outside ASCII arrive as they were set (on Windows read as wide text, so
        // also those outside the ANSI and OEM code pages).
        {"Zoë", nullptr, nullptr, "Zoë"},
        {nullptr, "Zoë 日本", nullptr, "Zoë 日本"},
        {"alice", "bob", "Keeper", "Keeper"},
    };
    for (const Case &c : cases) {
        // The conditionals keep null pointers out of the message stream, which must not be given a
        // null string.
        EXPECT_EQ(DefaultName(c.user, c.username, c.held), c.expected)
            << "USER=" << (c.user ? c.user : "(unset)")
            << " USERNAME=" << (c.username ? c.username : "(unset)")
            << " held=" << (c.held ? c.held : "(none)");
    }
}

TEST(MultiplayerPlayerName, NameFromUsernameIsSavedAsUtf8) {
    TempDir dir;
    const std::string main_path = dir.File("main.cfg");
    const std::string extra_path = dir.File("extra ë.cfg");
    ChildResult result = RunInChild([&] {
        unsetenv("USER");
        setenv("USERNAME", "Zoë", 1);
        // The child starts from cleared variables and bindings, so player_name is the only setting
        // bound and the file compared below has a single line.
        ResetMultiplayerVariables();
        M_ResetConfigBindings();
        M_BindConfigString("player_name", &player_name);
        SetPlayerNameDefault();
        M_SetConfigFileNames(main_path.c_str(), extra_path.c_str());
        // Neither file exists yet, so the load has no value to put in place of the default name.
        M_LoadConfigFiles();
        if (!M_SaveConfigFiles().ok()) {
            // A failed save reaches the parent as a nonzero exit status.
            exit(4);
        }
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // The name is saved in the extra file, not the main one, and that file's own path has a letter
    // outside ASCII.
    EXPECT_EQ(ReadTextFile(extra_path), "player_name                   \"Zoë\"\n");
}

TEST_F(MultiplayerTest, DialogListsTheNameAndTenNumberedMacros) {
    player_name = M_DupString("Ada");
    SetChatMacroDefaults();
    // The default is a heap copy owned by the macro, so it is freed before its pointer is
    // overwritten.
    free(chat_macros[0]);
    chat_macros[0] = M_DupString("macro zero");
    free(chat_macros[1]);
    chat_macros[1] = M_DupString("macro one");

    OpenMultiplayerConfigDialog();
    TS_Window *window = TS_GetActiveWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->title, "Multiplayer Configuration");
    ASSERT_NE(window->help_url, nullptr);
    const std::string url = window->help_url;
    const std::string page = "setup-multi-config";
    // Without this check a shorter address would make the subtraction wrap around and substr
    // throw.
    ASSERT_GE(url.size(), page.size());
    EXPECT_EQ(url.substr(url.size() - page.size()), page) << url;
    EXPECT_NE(window->actions[TS_ACTION_LEFT], nullptr);
    EXPECT_NE(window->actions[TS_ACTION_RIGHT], nullptr);

    TS_DrawDesktop();
    std::optional<Cell> name = FindOnScreen("Player name:  Ada");
    ASSERT_TRUE(name.has_value()) << ScreenText();
    std::optional<Cell> separator = FindOnScreen("Chat macros");
    ASSERT_TRUE(separator.has_value()) << ScreenText();
    // A blank line above the name and another between the name and the separator.
    EXPECT_EQ(separator->y, name->y + 2);

    // The space after the digit keeps "#1 " from matching "#10 ".
    std::optional<Cell> first = FindOnScreen("#1 ");
    ASSERT_TRUE(first.has_value()) << ScreenText();
    EXPECT_EQ(first->y, separator->y + 1);
    for (int i = 1; i <= NUM_CHAT_MACROS; ++i) {
        const std::string number = "#" + std::to_string(i) + " ";
        std::optional<Cell> row = FindOnScreen(number);
        ASSERT_TRUE(row.has_value()) << number << "\n" << ScreenText();
        EXPECT_EQ(row->y, first->y + i - 1) << number;
        // The low four bits of a cell's attribute are its foreground colour.
        EXPECT_EQ(TsCellAttr(row->x, row->y) & 0x0f, TS_COLOR_BRIGHT_CYAN) << number;
        const std::string text = TsScreenRow(row->y);
        // Rows 1 to 9 show the macro of the same number, and row 10 shows macro 0, as 10 % 10 is
        // 0.
        const char *expected = chat_macros[i % NUM_CHAT_MACROS];
        EXPECT_NE(text.find(expected), std::string::npos)
            << number << " shows macro " << i % NUM_CHAT_MACROS << "\n"
            << text;
    }
    // The loop has asserted that this row exists, so the optional can be dereferenced. The fixed
    // text confirms the wrap without using the % above.
    EXPECT_NE(TsScreenRow(FindOnScreen("#10 ")->y).find("macro zero"), std::string::npos);
}

TEST_F(MultiplayerTest, TenthRowEditsMacroZeroAndTheNameBoxEditsThePlayerName) {
    player_name = M_DupString("Ada");
    SetChatMacroDefaults();
    free(chat_macros[0]);
    chat_macros[0] = M_DupString("zero");
    // Macro 9 is what row 10 would edit if rows were simply numbered from 0, so it is checked for
    // staying unchanged.
    const std::string macro9 = chat_macros[9];

    OpenMultiplayerConfigDialog();
    TS_DrawDesktop();
    std::optional<Cell> tenth = FindOnScreen("zero");
    ASSERT_TRUE(tenth.has_value()) << ScreenText();
    ASSERT_NE(TsScreenRow(tenth->y).find("#10 "), std::string::npos) << ScreenText();
    // The click starts editing in the box, the typed text is added at the end, and Return stores
    // it: "zero" becomes "zero!". Events are dispatched after each step, so the box is already
    // being edited when the text arrives.
    TsClickCell(tenth->x, tenth->y);
    TsDispatchAll();
    TsPushText("!");
    TsDispatchAll();
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_STREQ(chat_macros[0], "zero!");
    EXPECT_EQ(chat_macros[9], macro9);

    std::optional<Cell> name = FindOnScreen("Ada");
    ASSERT_TRUE(name.has_value()) << ScreenText();
    // The same sequence on the name box adds "m" to "Ada".
    TsClickCell(name->x, name->y);
    TsDispatchAll();
    TsPushText("m");
    TsDispatchAll();
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_STREQ(player_name, "Adam");
}

} // namespace
