// SPDX-License-Identifier: GPL-2.0-or-later
// The program's entry on Windows: SDL2's main-function glue turns the wide command line into the
// UTF-8 argument list. The real quillaven-setup.exe runs from a directory of its own with a
// blank and letters outside the ANSI code page in its name, which also shows that it needs no
// DLL beside it.
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Win32Entry : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(PathFromUtf8(install.File("Quillaven Setup ë ö 日本")));
        setup = install.File("Quillaven Setup ë ö 日本\\quillaven-setup.exe");
        fs::copy_file(QV_SETUP_PATH, PathFromUtf8(setup));
    }

    TempDir install;
    std::string setup;
};

TEST_F(Win32Entry, WideCommandLineArrivesAsUtf8Words) {
    struct Case {
        std::string game; // the word after -game, which the setup names in its error
    };
    const Case cases[] = {
        {"Sp\xC3\xA4ler \xE6\x97\xA5\xE6\x9C\xAC"}, // Späler 日本: non-ASCII and a blank
        {"say \"hi\""},                             // quotes inside a word
        {"\\\\server\\share\\"},                    // backslashes, one at the end
        {""},                                       // the empty word
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.game);
        // RunProgram quotes each word for the C runtime's rules on the wide command line.
        ChildResult r = RunProgram(setup, {"-nogui", "-game", c.game});
        EXPECT_EQ(r.exit_status, 255);
        EXPECT_EQ(r.err, "Invalid parameter - '" + c.game + "'\n\n");
    }
}

TEST_F(Win32Entry, ResponseFileWordsJoinTheArgumentList) {
    const std::string response =
        install.Write("Zoë ö 日本.rsp", "-nogui\r\n-game \"Zo\xC3\xAB \xCE\xA9\"\r\n");
    ChildResult r = RunProgram(setup, {"@" + response});
    EXPECT_EQ(r.exit_status, 255);
    EXPECT_EQ(r.out, "Found response file " + response + "!\n");
    EXPECT_EQ(r.err, "Invalid parameter - 'Zo\xC3\xAB \xCE\xA9'\n\n");
}

} // namespace
