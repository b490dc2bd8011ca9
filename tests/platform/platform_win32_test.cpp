// SPDX-License-Identifier: GPL-2.0-or-later
// The Win32 half of the platform layer against a real Windows (or Wine): the registry through
// reg.exe, processes through CreateProcessW, code pages and GDI.
#include "platform/platform.h"

#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/fake_game/fake_game_record.h"
#include "tests/support/temp_dir.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the system's reg.exe as a child process; fails the test when it refuses.
void Reg(const std::vector<std::string> &args) {
    ChildResult r = RunProgram("reg", args);
    ASSERT_EQ(r.exit_status, 0) << "reg " << args.front() << ": " << r.out << r.err;
}

// A key of its own under HKEY_LOCAL_MACHINE, removed with everything in it at the end.
class ScratchKey {
  public:
    explicit ScratchKey(const char *name)
        : subkey_(std::string("Software\\Quillaven Tests\\") + name) {
        RunProgram("reg", {"delete", Full(), "/f"});
    }
    ~ScratchKey() { RunProgram("reg", {"delete", Full(), "/f"}); }
    ScratchKey(const ScratchKey &) = delete;
    ScratchKey &operator=(const ScratchKey &) = delete;

    const std::string &subkey() const { return subkey_; }
    std::string Full() const { return "HKLM\\" + subkey_; }

  private:
    std::string subkey_;
};

TEST(Win32Registry, OnlyPlainStringValuesAreRead) {
    ScratchKey key("registry-read");
    Reg({"add", key.Full(), "/v", "InstallPath", "/t", "REG_SZ", "/d", "C:\\Games\\Steam", "/f"});
    Reg({"add", key.Full(), "/v", "Empty", "/t", "REG_SZ", "/d", "", "/f"});
    Reg({"add", key.Full(), "/v", "Number", "/t", "REG_DWORD", "/d", "7", "/f"});
    Reg({"add", key.Full(), "/v", "Expanding", "/t", "REG_EXPAND_SZ", "/d", "%WINDIR%", "/f"});
    Reg({"add", key.Full(), "/v", "Several", "/t", "REG_MULTI_SZ", "/d", "a\\0b", "/f"});
    Reg({"add", key.Full(), "/v", "Bytes", "/t", "REG_BINARY", "/d", "414243", "/f"});
    // Names and values outside the ANSI code page come back as UTF-8.
    Reg({"add", key.Full(), "/v", "Größe 日本", "/t", "REG_SZ", "/d", "C:\\Spiele\\Vörn ë 日本",
         "/f"});

    const char *subkey = key.subkey().c_str();
    const auto read = [&](const char *name) {
        std::string value = "none";
        const int error = PL_ReadRegistryString(subkey, name, &value);
        return error == 0 ? value : "error " + std::to_string(error) + ", " + value;
    };
    EXPECT_EQ(read("InstallPath"), "C:\\Games\\Steam");
    EXPECT_EQ(read("Größe 日本"), "C:\\Spiele\\Vörn ë 日本");
    EXPECT_EQ(read("Empty"), "");
    EXPECT_EQ(read("Missing"), "error " + std::to_string(ENOENT) + ", none");
    for (const char *value : {"Number", "Expanding", "Several", "Bytes"}) {
        EXPECT_EQ(read(value), "error " + std::to_string(EINVAL) + ", none") << value;
    }
    std::string value = "none";
    EXPECT_EQ(
        PL_ReadRegistryString((key.subkey() + "\\No such key").c_str(), "InstallPath", &value),
        ENOENT);
    EXPECT_EQ(value, "none");
}

// Installs a copy of the fake game under a name with blanks, as games are installed.
class Win32Launch : public testing::Test {
  protected:
    void SetUp() override {
        game_dir = fs::path(install.path()) / "Program Files" / "Quillaven Games";
        fs::create_directories(game_dir);
        game = (game_dir / "quillaven-vorn.exe").string();
        fs::copy_file(QV_FAKE_GAME_PATH, game);
        setenv(FAKE_GAME_RECORD_ENV, records.File("run").c_str(), 1);
    }
    void TearDown() override {
        unsetenv(FAKE_GAME_RECORD_ENV);
        unsetenv(FAKE_GAME_EXIT_ENV);
    }

    TempDir install;
    TempDir records;
    fs::path game_dir;
    std::string game;
};

TEST_F(Win32Launch, GameInADirectoryWithBlanksStartsAndItsStatusIsRead) {
    const std::string response = records.Write("my response.rsp", "-warp\r\n1\r\n");
    for (int status : {0, 7, 255}) {
        SCOPED_TRACE(status);
        setenv(FAKE_GAME_EXIT_ENV, std::to_string(status).c_str(), 1);
        int seen = -1;
        EXPECT_EQ(PL_RunProgram(game, "@" + response, &seen), 0);
        EXPECT_EQ(seen, status);
        FakeGameRun run;
        ASSERT_TRUE(ReadFakeGameRecord(records.File("run"), &run)) << "the game did not run";
        // The quoted command line gives the game two words, its own path and the argument.
        EXPECT_EQ(run.args, (std::vector<std::string>{game, "@" + response}));
        EXPECT_TRUE(run.has_response_file);
        EXPECT_EQ(run.response_bytes, "-warp\r\n1\r\n");
    }
}

TEST_F(Win32Launch, PathAndArgumentAreUtf8WhateverTheCodePages) {
    // Letters of the ANSI code page (ë, ö) and beyond it (日本), which no narrow call can carry.
    const std::string dir = install.File("Größe ë ö 日本");
    ASSERT_TRUE(fs::create_directory(PathFromUtf8(dir)));
    const std::string unicode_game = dir + "\\quillaven-vorn.exe";
    fs::copy_file(QV_FAKE_GAME_PATH, PathFromUtf8(unicode_game));
    const std::string response = records.Write("Spieler ë 日本.rsp", "-warp\r\n1\r\n");
    int status = -1;
    EXPECT_EQ(PL_RunProgram(unicode_game, "@" + response, &status), 0);
    EXPECT_EQ(status, 0);
    FakeGameRun run;
    ASSERT_TRUE(ReadFakeGameRecord(records.File("run"), &run)) << "the game did not run";
    EXPECT_EQ(run.args, (std::vector<std::string>{unicode_game, "@" + response}));
    EXPECT_TRUE(run.has_response_file);
    EXPECT_EQ(run.response_bytes, "-warp\r\n1\r\n");
}

TEST(Win32CodePage, OemTextBecomesUtf8) {
    ASSERT_EQ(GetOEMCP(), 437u) << "run with LC_ALL=C.UTF-8 (OEM code page 437)";
    struct Case {
        const char *oem;
        const char *utf8;
    };
    const Case cases[] = {
        {"player", "player"},
        {"Zo\x89", "Zo\xC3\xAB"},         // e with diaeresis
        {"\x8E\xE1", "\xC3\x84\xC3\x9F"}, // A with diaeresis, sharp s
        {"\xB0\xC9\xCD\xBB", "\xE2\x96\x91\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"}, // ░╔═╗
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PL_OemToUtf8(c.oem), c.utf8) << c.oem;
    }
}

TEST(Win32Screen, DotsPerInchComeFromTheScreenDeviceContext) {
    int dpi = 0;
    ASSERT_EQ(PL_ScreenDpi(&dpi), 0);
    // Without scaling both Windows and Wine report 96.
    EXPECT_EQ(dpi, 96);
}

} // namespace
