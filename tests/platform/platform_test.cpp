#include "platform/platform.h"

#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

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

TEST(Platform, PrivateDirectoriesAreNewEachTimeAndOnlyTheUsersOwn) {
    TempDir dir;
    int error = 0;
    const std::string first = PL_MakePrivateDirectory(dir.path().c_str(), "run-", &error);
    const std::string second = PL_MakePrivateDirectory(dir.path().c_str(), "run-", &error);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    const std::string prefix = dir.path() + PL_DIR_SEPARATOR_STR + "run-";
    EXPECT_EQ(first.rfind(prefix, 0), 0u) << first;
    EXPECT_GE(first.size(), prefix.size() + 6) << "too few unpredictable characters";
    EXPECT_TRUE(std::filesystem::is_directory(first));
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
    EXPECT_TRUE(PL_RemoveDirectory(first.c_str()));
    EXPECT_FALSE(std::filesystem::exists(first));

    EXPECT_EQ(PL_MakePrivateDirectory(dir.File("missing").c_str(), "run-", &error), "");
    EXPECT_EQ(error, ENOENT);
}

TEST(Platform, OpenRegularFileRefusesDirectoriesAndReportsWhy) {
    TempDir dir;
    int error = 0;
    FILE *file = PL_OpenRegularFile(dir.Write("a.cfg", "x").c_str(), false, &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fgetc(file), 'x');
    fclose(file);
    EXPECT_EQ(PL_OpenRegularFile(dir.path().c_str(), false, &error), nullptr);
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(PL_OpenRegularFile(dir.File("missing").c_str(), false, &error), nullptr);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(PL_ErrorText(PL_ERROR_NOT_REGULAR), "Not a regular file");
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

TEST(Platform, OpenRegularFileNeverWaitsOnAPipeOrReadsADevice) {
    TempDir dir;
    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string &path : {pipe, std::string("/dev/zero")}) {
        int error = 0;
        EXPECT_EQ(PL_OpenRegularFile(path.c_str(), true, &error), nullptr) << path;
        EXPECT_EQ(error, PL_ERROR_NOT_REGULAR) << path;
    }
}

TEST(Platform, ResolveLinksFollowsEveryLinkOfTheLastComponent) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directory(dir.File("real"));
    fs::create_symlink("real/file", dir.File("middle"));
    fs::create_symlink(dir.File("middle"), dir.File("link"));
    EXPECT_EQ(PL_ResolveLinks(dir.File("link").c_str()), dir.File("real/file"));
    EXPECT_EQ(PL_ResolveLinks(dir.File("real").c_str()), dir.File("real"));
    EXPECT_EQ(PL_ResolveLinks(dir.File("none").c_str()), dir.File("none"));
    // A loop ends after a bounded number of steps, at some link of it.
    fs::create_symlink("loop-b", dir.File("loop-a"));
    fs::create_symlink("loop-a", dir.File("loop-b"));
    const std::string looped = PL_ResolveLinks(dir.File("loop-a").c_str());
    EXPECT_TRUE(looped == dir.File("loop-a") || looped == dir.File("loop-b")) << looped;
}

TEST(Platform, PosixHasNoRegistryAndUtf8AsOemCodePage) {
    EXPECT_FALSE(PL_ReadRegistryString("Software\\Valve\\Steam", "InstallPath").has_value());
    EXPECT_EQ(PL_OemToUtf8("Sp\xc3\xa4ler"), "Sp\xc3\xa4ler");
}

#endif

TEST(Platform, RunProgramThatCannotStartSaysWhy) {
    TempDir dir;
    std::string failure = "left from before";
    EXPECT_EQ(PL_RunProgram(dir.File("no-such-game"), "@x", &failure), -1);
    EXPECT_FALSE(failure.empty());
#ifndef _WIN32
    EXPECT_EQ(failure, "No such file or directory");
    // A program that runs clears the reason, whatever its status.
    EXPECT_EQ(PL_RunProgram("/bin/sh", "-c", &failure), 2);
    EXPECT_EQ(failure, "");
#endif
}

// Names outside ASCII, and outside the ANSI code page of a western Windows (日本).
TEST(PlatformFiles, StatOpenAndRemoveTellFilesFromDirectories) {
    TempDir dir;
    const std::string file = dir.Write("Zoë vörn 日本.cfg", "abc");
    const std::string sub = dir.File("Größe ë ö 日本");
    ASSERT_TRUE(PL_MakeDirectory(sub.c_str()));
    EXPECT_FALSE(PL_MakeDirectory(sub.c_str())) << "exists already";

    struct Case {
        std::string path;
        bool found;
        bool is_directory;
        bool is_regular;
    };
    const Case cases[] = {
        {file, true, false, true},
        {sub, true, true, false},
        {sub + PL_DIR_SEPARATOR, true, true, false},
        {dir.File("missing"), false, false, false},
        {dir.File("missing") + PL_DIR_SEPARATOR + "x", false, false, false},
        {"", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        PL_FileInfo info{!c.is_directory, !c.is_regular};
        ASSERT_EQ(PL_Stat(c.path.c_str(), &info), c.found);
        if (c.found) {
            EXPECT_EQ(info.is_directory, c.is_directory);
            EXPECT_EQ(info.is_regular, c.is_regular);
        }
    }

    FILE *in = PL_OpenFile(file.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char bytes[8] = {};
    EXPECT_EQ(fread(bytes, 1, sizeof bytes, in), 3u);
    fclose(in);
    EXPECT_STREQ(bytes, "abc");
    EXPECT_EQ(PL_OpenFile(dir.File("missing").c_str(), "rb"), nullptr);

    EXPECT_TRUE(PL_RemoveFile(file.c_str()));
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(PL_RemoveFile(file.c_str())) << "gone already";
    EXPECT_FALSE(PL_RemoveFile(sub.c_str())) << "a directory is no file";
    EXPECT_TRUE(FileExists(sub));

    // A file created afresh and moved over another, inside the directory.
    const std::string old_file =
        dir.Write("Größe ë ö 日本" + std::string(PL_DIR_SEPARATOR_STR) + "默认.cfg", "old");
    const std::string new_file = sub + PL_DIR_SEPARATOR + "neu ë.tmp";
    FILE *out = PL_CreateFileExclusive(new_file.c_str(), true);
    ASSERT_NE(out, nullptr);
    fputs("new", out);
    fclose(out);
    EXPECT_TRUE(PL_ReplaceFile(new_file.c_str(), old_file.c_str()));
    EXPECT_EQ(ReadFileBytes(old_file), "new");
    EXPECT_FALSE(FileExists(new_file));
}

TEST(PlatformEnvironment, ValueOrNoneWhenUnset) {
    setenv("QV_PLATFORM_TEST_VALUE", "C:\\Users\\Zoë\\Vörn 日本", 1);
    EXPECT_EQ(PL_GetEnv("QV_PLATFORM_TEST_VALUE"), "C:\\Users\\Zoë\\Vörn 日本");
    // Longer than any first guess at the value's size.
    const std::string long_value(3000, 'v');
    setenv("QV_PLATFORM_TEST_VALUE", long_value.c_str(), 1);
    EXPECT_EQ(PL_GetEnv("QV_PLATFORM_TEST_VALUE"), long_value);
    unsetenv("QV_PLATFORM_TEST_VALUE");
    EXPECT_FALSE(PL_GetEnv("QV_PLATFORM_TEST_VALUE").has_value());
}
