// SPDX-License-Identifier: GPL-2.0-or-later
// The launcher of a setup installed under a name outside the ANSI code page, for a user whose
// TEMP lies under such a name too (C:\Users\José\AppData\Local\Temp). This test program, which
// holds the real launcher, is copied there with the fake games beside it and runs its own
// launcher tests from there: launches with response files, a game that cannot start, and a test
// run with its temporary configuration files, all in the new TEMP.
#include "platform/platform.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every entry below `directory`, relative to it, one a line, each directory before what it
// holds; "" when there is none.
std::string EntriesBelow(const fs::path &directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(directory)) {
        names.push_back(Utf8FromPath(fs::relative(entry.path(), directory)) +
                        (entry.is_directory() ? "\\" : ""));
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string &name : names) {
        text += name + "\n";
    }
    return text;
}

TEST(Win32LauncherUnicode, LaunchesAndTestRunsFromANonAsciiInstallWithANonAsciiTemp) {
    TempDir root;
    const fs::path install = PathFromUtf8(root.File("Größe ë ö 日本"));
    const fs::path temp = PathFromUtf8(root.File("tëmp ö 日本"));
    ASSERT_TRUE(fs::create_directory(install));
    ASSERT_TRUE(fs::create_directory(temp));
    const fs::path self = PathFromUtf8(TestProgramDirectory() + "setup_tests.exe");
    fs::copy_file(self, install / self.filename());
    for (const char *game :
         {"quillaven-vorn.exe", "quillaven-umbrane.exe", "quillaven-runak.exe"}) {
        fs::copy_file(QV_FAKE_GAME_PATH, install / game);
    }

    // The system's temporary directory follows TMP, the launcher's TEMP.
    ScopedEnv tmp_env("TMP", Utf8FromPath(temp).c_str());
    ScopedEnv temp_env("TEMP", Utf8FromPath(temp).c_str());
    ChildResult result = RunProgram(Utf8FromPath(install / self.filename()),
                                    {"--gtest_filter=LauncherTest.*:LauncherTestRunTest.*"});
    // CTest takes a test whose output reads "[  SKIPPED ]" for a skipped one; the inner run
    // skips a test on Windows, and its failures must not pass for a skip.
    std::string output = result.out + result.err;
    for (size_t at; (at = output.find("[  SKIPPED ]")) != std::string::npos;) {
        output.replace(at, 12, "[  skipped ]");
    }
    EXPECT_EQ(result.exit_status, 0) << output;
    EXPECT_NE(result.out.find("tests from 2 test suites ran."), std::string::npos) << output;
    // Every directory the tests made below TEMP is gone again.
    EXPECT_EQ(EntriesBelow(temp), "") << "left in TEMP";
}

} // namespace
