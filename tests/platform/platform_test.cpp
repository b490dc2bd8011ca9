#include "platform/platform.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

TEST(Platform, ExecutablePathNamesThisTestProgram) {
    std::string path = PL_ExecutablePath();
    ASSERT_FALSE(path.empty());
#ifdef _WIN32
    // A full path starts with its drive: "C:\".
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), ":\\");
#else
    EXPECT_EQ(path.front(), PL_DIR_SEPARATOR);
#endif
    EXPECT_EQ(path.substr(path.rfind(PL_DIR_SEPARATOR) + 1),
              std::string("platform_tests") + PL_EXE_SUFFIX);
}

TEST(Platform, RunProgramThatCannotStartGivesMinusOne) {
    TempDir dir;
    EXPECT_EQ(PL_RunProgram(dir.File("no-such-game"), "@x"), -1);
}

#ifndef _WIN32

TEST(Platform, RunProgramPassesOneArgumentAndReturnsTheExitStatus) {
    TempDir dir;
    std::string script = dir.Write("game.sh", "printf '%s' \"$0\" > \"$(dirname \"$0\")/seen\"\n"
                                              "exit 7\n");
    EXPECT_EQ(PL_RunProgram("/bin/sh", script), 7);
    EXPECT_EQ(ReadFileBytes(dir.File("seen")), script);
}

TEST(Platform, PosixHasNoRegistryAndUtf8AsOemCodePage) {
    EXPECT_FALSE(PL_ReadRegistryString("Software\\Valve\\Steam", "InstallPath").has_value());
    EXPECT_EQ(PL_OemToUtf8("Sp\xc3\xa4ler"), "Sp\xc3\xa4ler");
}

#endif
