#include "platform/platform.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

TEST(Platform, ExecutablePathNamesThisTestProgram) {
    std::string path = PL_ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), PL_DIR_SEPARATOR);
    EXPECT_EQ(path.substr(path.rfind(PL_DIR_SEPARATOR) + 1), std::string("platform_tests"));
}

TEST(Platform, RunProgramPassesOneArgumentAndReturnsTheExitStatus) {
    TempDir dir;
    std::string script = dir.Write("game.sh", "printf '%s' \"$0\" > \"$(dirname \"$0\")/seen\"\n"
                                              "exit 7\n");
    EXPECT_EQ(PL_RunProgram("/bin/sh", script), 7);
    EXPECT_EQ(ReadFileBytes(dir.File("seen")), script);
}

TEST(Platform, RunProgramThatCannotStartGivesMinusOne) {
    TempDir dir;
    EXPECT_EQ(PL_RunProgram(dir.File("no-such-game"), "@x"), -1);
}

TEST(Platform, PosixHasNoRegistryAndUtf8AsOemCodePage) {
    EXPECT_FALSE(PL_ReadRegistryString("Software\\Valve\\Steam", "InstallPath").has_value());
    EXPECT_EQ(PL_OemToUtf8("Sp\xc3\xa4ler"), "Sp\xc3\xa4ler");
}
