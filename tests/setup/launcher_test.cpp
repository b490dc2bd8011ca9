// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/launcher.h"

#include "config/config.h"
#include "config/controls.h"
#include "foundation/args.h"
#include "platform/platform.h"
#include "setup/game_select.h"
#include "setup/mouse.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"
#include "tests/support/environment.h"
#include "tests/support/fake_game/fake_game_record.h"
#ifdef __linux__
#include "tests/support/full_disk.h"
#include "tests/support/xvfb_display.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#include "textscreen/textscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const GameFamily &Family(GameMission mission) {
    for (const GameFamily &family : game_families) {
        if (family.mission == mission) {
            return family;
        }
    }
    throw std::logic_error("no such family");
}

// The setup's games are copies of the fake game beside the test binary; TEMP is a directory of
// the test's own and the fake game records what it saw in another.
class LauncherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetGameSelection();
        M_ResetConfigBindings();
        args.Set({"quillaven-setup", "-nogui"});
        ApplyGame(&Family(MISSION_VORN));
    }
    void TearDown() override {
        ResetGameSelection();
        M_ResetConfigBindings();
    }

    // The path the launcher gives the Vorn game: beside the running program, as the system names
    // that program.
    std::string VornGame() const {
        return TestProgramDirectory() + "quillaven-vorn" + PL_EXE_SUFFIX;
    }

    // The run the fake game recorded; fails the test when it did not run.
    FakeGameRun Recorded() const {
        FakeGameRun run;
        EXPECT_TRUE(ReadFakeGameRecord(record_path, &run)) << "the game did not run";
        return run;
    }

    ArgList args;
    TempDir temp;
    TempDir records;
    TempDir config; // made before TEMP is set, which the standard library's temp dir follows
    const std::string record_path = records.File("run");
    ScopedEnv temp_env{"TEMP", temp.path().c_str()};
    ScopedEnv record_env{FAKE_GAME_RECORD_ENV, record_path.c_str()};
    ScopedEnv exit_env{FAKE_GAME_EXIT_ENV, nullptr};
};

// Without TEMP the files go where the system keeps temporary files on POSIX systems (TMPDIR
// here; the platform tests hold the whole rule), and into the working directory on Windows.
TEST_F(LauncherTest, TempFilePathJoinsTempOrTheSystemsTemporaryDirectory) {
    struct Case {
        const char *temp;
        const char *name;
        std::string expected;
    };
    const std::string sep = PL_DIR_SEPARATOR_STR;
    ScopedEnv tmpdir_env("TMPDIR", "/var/tmp/qv-tmpdir");
    const Case cases[] = {
        {"/var/tmp", "quillave.rsp", "/var/tmp" + sep + "quillave.rsp"},
        {"C:\\Temp dir", "tmp.cfg", "C:\\Temp dir" + sep + "tmp.cfg"},
#ifdef _WIN32
        {nullptr, "quillave.rsp", "." + sep + "quillave.rsp"},
#else // Windows keeps no variable with an empty value
        {"", "extratmp.cfg", sep + "extratmp.cfg"},
        {nullptr, "quillave.rsp", "/var/tmp/qv-tmpdir" + sep + "quillave.rsp"},
#endif
    };
    for (const Case &c : cases) {
        temp_env.Set(c.temp);
        char *path = TempFilePath(c.name);
        EXPECT_EQ(path, c.expected) << "TEMP=" << (c.temp ? c.temp : "(unset)") << " " << c.name;
        free(path);
    }
}

TEST_F(LauncherTest, GameGetsTheResponseFileOfPassedThroughArguments) {
    args.Set({"quillaven-setup", "-game", "vorn", "-file", "/games/my maps/e1.wad", "", "tab\there",
              "say \"hi\"", "bare\"quote", "-warp", "1"});
    exit_env.Set("7");

    ResponseFile *response_file = NewResponseFile();
    AddResponseLine(response_file, "-skill %d", 3);
    AddPassThroughArgs(response_file);
    EXPECT_EQ(RunGame(response_file), 7);

    FakeGameRun run = Recorded();
    ASSERT_EQ(run.args.size(), 2u);
    EXPECT_EQ(run.args[0], VornGame());
    EXPECT_NE(RunDirectoryOf(run.args[1].substr(1), temp.path()), "") << run.args[1];
    EXPECT_EQ(TextFromFile(run.response_bytes), "-skill 3\n"
                                                "-game\n"
                                                "vorn\n"
                                                "-file\n"
                                                "\"/games/my maps/e1.wad\"\n"
                                                "\n"
                                                "\"tab\there\"\n"
                                                "\"say \"hi\"\"\n"
                                                "bare\"quote\n"
                                                "-warp\n"
                                                "1\n");
#ifndef _WIN32 // no permission bits for the user alone
    EXPECT_EQ(run.response_mode, 0600);
#endif
    EXPECT_EQ(NamesIn(temp.path()), std::vector<std::string>{}) << "deleted after the run";
}

TEST_F(LauncherTest, FilesPlantedInTempChangeNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
    // Someone else's link and file at the names a run used to write in the shared directory.
    const std::string victim = records.Write("victim", "someone else's file\n");
    fs::create_symlink(victim, temp.File("quillave.rsp"));
    temp.Write("quillave-", "-planted\n");

    std::vector<std::string> directories;
    for (const char *line : {"-one", "-two"}) {
        ResponseFile *response_file = NewResponseFile();
        AddResponseLine(response_file, "%s", line);
        RunGame(response_file);
        FakeGameRun run = Recorded();
        EXPECT_EQ(TextFromFile(run.response_bytes), std::string(line) + "\n");
        directories.push_back(RunDirectoryOf(run.args[1].substr(1), temp.path()));
        EXPECT_NE(directories.back(), "") << run.args[1];
    }
    // A new directory each run, under a name nobody could know before.
    EXPECT_NE(directories[0], directories[1]);
    EXPECT_EQ(ReadFileBytes(victim), "someone else's file\n");
    EXPECT_EQ(ReadFileBytes(temp.File("quillave-")), "-planted\n");
    EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"quillave-", "quillave.rsp"}));
}

TEST_F(LauncherTest, GameThatCannotStartIsReportedAndTheFileIsStillDeleted) {
    // No copy of the fake game stands in for the Tolvar game.
    ApplyGame(&Family(MISSION_TOLVAR));
    const std::string game = TestProgramDirectory() + "quillaven-tolvar" + PL_EXE_SUFFIX;
    ChildResult result = RunInChild([] {
        ResponseFile *response_file = NewResponseFile();
        AddResponseLine(response_file, "-one");
        printf("%d\n", RunGame(response_file));
    });
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "-1\n");
    const std::string prefix = "Failed to start the game '" + game + "': ";
    EXPECT_EQ(result.err.substr(0, prefix.size()), prefix) << result.err;
#ifndef _WIN32
    EXPECT_EQ(result.err, prefix + "No such file or directory\n\n");
#endif
    EXPECT_GT(result.err.size(), prefix.size() + 2) << "the system's reason follows";
    EXPECT_FALSE(FileExists(record_path));
    EXPECT_EQ(NamesIn(temp.path()), std::vector<std::string>{});
}

// Something keeps the run's directory from going right after the game (here a file the game left
// in it, which the body removes afterwards): the setup's exit removes it then.
TEST_F(LauncherTest, RunDirectoryThatCannotGoAfterTheGameGoesAtTheExit) {
    ScopedEnv leave_env(FAKE_GAME_LEAVE_ENV, "left.txt");
    ChildResult result = RunInChild([&] {
        ResponseFile *response_file = NewResponseFile();
        AddResponseLine(response_file, "-one");
        RunGame(response_file);
        const std::string directory = RunDirectoryOf(Recorded().args[1].substr(1), temp.path());
        for (const std::string &name : NamesIn(directory)) {
            printf("%s\n", name.c_str());
        }
        PL_RemoveFile((directory + PL_DIR_SEPARATOR_STR + "left.txt").c_str());
        fflush(stdout);
        exit(0);
    });
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "left.txt\n") << "only the game's file is left after the game";
    EXPECT_EQ(NamesIn(temp.path()), std::vector<std::string>{}) << "removed at the exit";
}

// Without TEMP the response file goes to the working directory on Windows (where TEMP is always
// set), and to the system's temporary directory (here TMPDIR) on POSIX systems, whose working
// directory is the home directory when a menu started the setup.
TEST_F(LauncherTest, WithoutTempTheResponseFileGoesToTheSystemsTemporaryDirectory) {
    temp_env.Set(nullptr);
    TempDir tmpdir;
    ScopedEnv tmpdir_env("TMPDIR", tmpdir.path().c_str());
#ifdef _WIN32
    const std::string expected = ".";
#else
    const std::string expected = tmpdir.path();
#endif
    const fs::path old_directory = fs::current_path();
    fs::current_path(PathFromUtf8(temp.path()));
    ResponseFile *response_file = NewResponseFile();
    AddResponseLine(response_file, "-one");
    RunGame(response_file);
    fs::current_path(old_directory);

    FakeGameRun run = Recorded();
    ASSERT_EQ(run.args.size(), 2u);
    EXPECT_NE(RunDirectoryOf(run.args[1].substr(1), expected), "") << run.args[1];
    EXPECT_EQ(TextFromFile(run.response_bytes), "-one\n");
    EXPECT_EQ(NamesIn(temp.path()), std::vector<std::string>{});
    EXPECT_EQ(NamesIn(tmpdir.path()), std::vector<std::string>{});
}

TEST_F(LauncherTest, ResponseFileThatCannotBeCreatedEndsTheProgram) {
    temp_env.Set(temp.File("missing").c_str());
    ChildResult result = RunInChild([] {
        NewResponseFile();
        printf("still running\n");
    });
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_EQ(result.err, "Error opening response file\n");
    EXPECT_EQ(result.out, "");
}

#ifdef __linux__
// TEMP on a disk with no block left: the run's directory and the file can be made, but no line
// reaches the disk. A game started on that file would run without its arguments.
TEST_F(LauncherTest, ResponseFileThatCannotBeWrittenStartsNoGameAndEndsTheProgram) {
    RunWithFullFileSystem(temp.path(), {}, [&] {
        ChildResult result = RunInChild([] {
            ResponseFile *response_file = NewResponseFile();
            AddResponseLine(response_file, "-connect %s", "127.0.0.1:2342");
            AddPassThroughArgs(response_file);
            printf("%d\n", RunGame(response_file));
        });
        EXPECT_EQ(result.exit_status, 255);
        EXPECT_EQ(result.err, "Error opening response file\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(NamesIn(temp.path()), std::vector<std::string>{"filler"})
            << "what was made is left";
    });
    EXPECT_FALSE(FileExists(record_path)) << "the game was started";
}
#endif

#ifdef __linux__
// A person's view: without "-nogui" the failure is shown in the error message box, on a display
// of the test's own, as a fatal error is; the setup ends once the player closes it.
TEST_F(LauncherTest, ResponseFileThatCannotBeWrittenIsShownInTheErrorBox) {
    XvfbDisplay display;
    if (!display.ok()) {
        SKIP_OUTSIDE_CI() << "no display of our own: " << display.why();
    }
    args.Set({"quillaven-setup"});
    RunWithFullFileSystem(temp.path(), {}, [&] {
        ScopedEnv display_env("DISPLAY", display.name().c_str());
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ResponseFile *response_file = NewResponseFile();
            AddResponseLine(response_file, "-warp 1");
            RunGame(response_file);
            _exit(0);
        }
        // The box carries the title of every fatal error; Return presses its button.
        const std::string box = display.WaitForWindow("Quillaven Vorn 3.0.0-beta1", 30);
        EXPECT_NE(box, "") << "no error box was shown";
        EXPECT_TRUE(box.empty() || display.PressKey(box, "Return"));
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 1000 && !ended; ++i) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            usleep(10000);
        }
        if (!ended) {
            ADD_FAILURE() << "the setup did not end once the box was closed";
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << "status " << status;
        EXPECT_EQ(NamesIn(temp.path()), std::vector<std::string>{"filler"});
    });
    EXPECT_FALSE(FileExists(record_path)) << "the game was started";
}
#endif

// A test run from a control dialog: the screen is open and the configuration bound and loaded.
class LauncherTestRunTest : public LauncherTest {
  protected:
    void SetUp() override {
        LauncherTest::SetUp();
        ASSERT_TRUE(screen.ok());
        ResetControlDefaults();
        ResetMouseVariables();
        main_path = config.Write("default.cfg", real_main);
        extra_path = config.Write("quillaven-vorn.cfg", real_extra);
        args.Set({"quillaven-setup", "-config", main_path, "-extraconfig", extra_path, "-nogui"});
        M_BindConfigInt("mouse_sensitivity", &mouse_sensitivity);
        M_BindConfigInt("key_up", &key_up);
        M_BindConfigFloat("mouse_acceleration", &mouse_acceleration);
        M_LoadConfigFiles();
        dialog = TS_NewWindow("Keyboard configuration");
    }
    void TearDown() override {
        while (TS_Window *window = TS_GetActiveWindow()) {
            TS_CloseWindow(window);
        }
        ResetControlDefaults();
        ResetMouseVariables();
        LauncherTest::TearDown();
    }

    TsScreenGuard screen;
    const std::string real_main = "mouse_sensitivity 5\nkey_up 72\n";
    const std::string real_extra = "mouse_acceleration 1.5\n";
    std::string main_path;
    std::string extra_path;
    TS_Window *dialog = nullptr;
};

TEST_F(LauncherTestRunTest, GameSeesTheCurrentSettingsInPrivateCopies) {
    mouse_sensitivity = 9;
    key_up = 'w';
    exit_env.Set("1");
    TestControls();

    FakeGameRun run = Recorded();
    ASSERT_EQ(run.args.size(), 2u);
    EXPECT_EQ(run.args[0], VornGame());
    // The copies share the response file's private directory.
    const std::string directory = RunDirectoryOf(run.args[1].substr(1), temp.path());
    ASSERT_NE(directory, "") << run.args[1];
    const std::string tmp = directory + PL_DIR_SEPARATOR_STR + "tmp.cfg";
    const std::string extratmp = directory + PL_DIR_SEPARATOR_STR + "extratmp.cfg";
    // The setup's own arguments are not passed on in a test run.
    EXPECT_EQ(TextFromFile(run.response_bytes),
              "-testcontrols\n-config \"" + tmp + "\"\n-extraconfig \"" + extratmp + "\"\n");
    ASSERT_EQ(run.configs.size(), 2u);
    EXPECT_EQ(run.configs[0].path, tmp);
    EXPECT_EQ(TextFromFile(run.configs[0].bytes), "mouse_sensitivity             9\n"
                                                  "key_up                        17\n");
    EXPECT_EQ(run.configs[1].path, extratmp);
    EXPECT_EQ(TextFromFile(run.configs[1].bytes), "mouse_acceleration            1.500000\n");
#ifndef _WIN32 // no permission bits for the user alone
    for (const FakeGameConfig &copy : run.configs) {
        EXPECT_EQ(copy.mode, 0600) << copy.path;
    }
#endif

    EXPECT_EQ(NamesIn(temp.path()), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(main_path), real_main);
    EXPECT_EQ(ReadFileBytes(extra_path), real_extra);

    // The message was on screen while the game ran, and is gone again.
    std::vector<std::string> rows = TsScreenRows(0, 0, TS_SCREEN_W, TS_SCREEN_H);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string &row) {
        return row.find("Starting Vorn to test the") != std::string::npos;
    }));
    EXPECT_EQ(TS_GetActiveWindow(), dialog);

    // Later saves still go to the real files.
    EXPECT_TRUE(M_SaveConfigFiles().ok());
    EXPECT_EQ(ReadTextFile(main_path), "mouse_sensitivity             9\n"
                                       "key_up                        17\n");
}

TEST_F(LauncherTestRunTest, FilesPlantedAtTheCopiesNamesChangeNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
    // A planted copy could name a music command for the game to run.
    const std::string planted = "snd_musiccmd \"rm -rf ~\"\n";
    temp.Write("tmp.cfg", planted);
    const std::string victim = records.Write("victim", "someone else's file\n");
    fs::create_symlink(victim, temp.File("extratmp.cfg"));
    fs::create_symlink(victim, temp.File("quillave.rsp"));
    mouse_sensitivity = 9;
    TestControls();

    FakeGameRun run = Recorded();
    ASSERT_EQ(run.configs.size(), 2u);
    EXPECT_EQ(TextFromFile(run.configs[0].bytes), "mouse_sensitivity             9\n"
                                                  "key_up                        72\n");
    EXPECT_EQ(TextFromFile(run.configs[1].bytes), "mouse_acceleration            1.500000\n");
    EXPECT_EQ(ReadFileBytes(temp.File("tmp.cfg")), planted);
    EXPECT_EQ(ReadFileBytes(victim), "someone else's file\n");
    EXPECT_EQ(NamesIn(temp.path()),
              (std::vector<std::string>{"extratmp.cfg", "quillave.rsp", "tmp.cfg"}));
}

TEST_F(LauncherTestRunTest, CopiesThatCannotBeWrittenSayWhyAndStartNoGame) {
    const std::string missing = temp.File("missing");
    temp_env.Set(missing.c_str());
    TestControls();
    EXPECT_FALSE(FileExists(record_path)) << "the game was started";
    TS_DrawDesktop();
    const std::string screen = TsScreenText();
    EXPECT_NE(screen.find("Settings not saved"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Could not save"), std::string::npos) << screen;
    // The path's end; letters outside the screen's code page are drawn otherwise.
    EXPECT_NE(screen.find(std::string("missing") + PL_DIR_SEPARATOR_STR), std::string::npos)
        << screen;
    EXPECT_NE(screen.find(PL_ErrorText(ENOENT) + "."), std::string::npos) << screen;
    EXPECT_EQ(ReadFileBytes(main_path), real_main);
    // The message box stands over the dialog.
    TS_Window *message = TS_GetActiveWindow();
    ASSERT_NE(message, dialog);
    TS_CloseWindow(message);
    EXPECT_EQ(TS_GetActiveWindow(), dialog);
}

#ifdef __linux__
// A disk with no block left for the copies: the failed save of a copy is said, never taken for
// success, and the run's directory goes.
TEST_F(LauncherTestRunTest, CopiesOnAFullDiskSayWhyAndStartNoGame) {
    RunWithFullFileSystem(temp.path(), {}, [&] {
        TestControls();
        TS_DrawDesktop();
        const std::string screen = TsScreenText();
        EXPECT_NE(screen.find("Settings not saved"), std::string::npos) << screen;
        EXPECT_NE(screen.find("No space left on device."), std::string::npos) << screen;
        EXPECT_EQ(NamesIn(temp.path()), std::vector<std::string>{"filler"});
    });
    EXPECT_FALSE(FileExists(record_path)) << "the game was started";
    EXPECT_EQ(ReadFileBytes(main_path), real_main);
}
#endif

TEST_F(LauncherTestRunTest, SaveConfigOrReportNamesTheFileThatCouldNotBeWritten) {
    EXPECT_TRUE(SaveConfigOrReport());
    EXPECT_EQ(TS_GetActiveWindow(), dialog);

    fs::remove(PathFromUtf8(main_path));
    fs::create_directory(PathFromUtf8(main_path));
    mouse_acceleration = 2.5f;
    EXPECT_FALSE(SaveConfigOrReport());
    TS_DrawDesktop();
    const std::string screen = TsScreenText();
    EXPECT_NE(screen.find("Could not save"), std::string::npos) << screen;
    // The path's end; letters outside the screen's code page are drawn otherwise.
    EXPECT_NE(screen.find(std::string(PL_DIR_SEPARATOR_STR) + "default.cfg"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Not a regular file."), std::string::npos) << screen;
    // The other file is still written.
    EXPECT_EQ(ReadTextFile(extra_path), "mouse_acceleration            2.500000\n");
    EXPECT_TRUE(fs::is_directory(PathFromUtf8(main_path)));
}

TEST_F(LauncherTestRunTest, CopiesAreDeletedWhenTheGameCannotStart) {
    ApplyGame(&Family(MISSION_TOLVAR));
    TestControls();
    EXPECT_FALSE(FileExists(record_path));
    EXPECT_EQ(NamesIn(temp.path()), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(main_path), real_main);
    EXPECT_EQ(TS_GetActiveWindow(), dialog);
}

TEST_F(LauncherTestRunTest, TestActionRunsTheTestOnT) {
    TS_WindowAction *action = NewTestAction();
    EXPECT_STREQ(action->label, "Test");
    EXPECT_EQ(action->key, 't');
    TS_SetWindowAction(dialog, TS_ACTION_CENTER, action);

    EXPECT_EQ(TS_WindowKeyPress(dialog, 't'), 1);
    FakeGameRun run = Recorded();
    EXPECT_EQ(TextFromFile(run.response_bytes).rfind("-testcontrols\n", 0), 0u)
        << run.response_bytes;
    EXPECT_EQ(TS_GetActiveWindow(), dialog);
}

} // namespace
