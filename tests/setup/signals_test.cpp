// SPDX-License-Identifier: GPL-2.0-or-later
// The setup under the signals of a logout, a Ctrl+C in its terminal and a kill: it ends at once,
// saving nothing, and leaves no run directory behind unless its game still runs, which keeps its
// files. The window's close button still asks. A display that goes away ends it too.
#include "foundation/version.h"
#include "platform/platform.h"
#include "setup/shell.h"
#include "tests/setup/setup_fixture.h"
#include "tests/setup/startup_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/fake_game/fake_game_record.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#ifdef __linux__
#include "tests/support/ci_skip.h"
#include "tests/support/xvfb_display.h"
#endif

#include <SDL.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The window's close button: SDL's quit request. It acts as Escape, so the main menu opens the
// quit prompt, and "No" then ends the setup without saving.
TEST(SetupCloseButtonTest, CloseButtonOpensTheQuitPrompt) {
    ResetSetupState();
    TempDir config;
    const std::string main_path = config.Write("default.cfg", "mouse_sensitivity 7\n");
    const std::vector<SetupStep> steps = {+[] {
                                              SDL_Event quit{};
                                              quit.type = SDL_QUIT;
                                              SDL_PushEvent(&quit);
                                          },
                                          SetupStep::PrintScreen(), SDL_SCANCODE_DOWN,
                                          SDL_SCANCODE_RETURN};
    ChildResult result =
        RunSetupInChild({"quillaven-setup", "-game", "vorn", "-config", main_path, "-extraconfig",
                         config.File("quillaven-vorn.cfg"), "-nogui"},
                        steps, [] { PL_EndOnTerminationSignals(); });
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("Exiting setup."), std::string::npos) << result.out;
    EXPECT_EQ(ReadFileBytes(main_path), "mouse_sensitivity 7\n");
    EXPECT_FALSE(FileExists(config.File("quillaven-vorn.cfg")));
    ResetSetupState();
}

#ifndef _WIN32

struct Signal {
    int number;
    const char *name;
};
const Signal termination_signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

// Waits for `pid` for up to `seconds`; false (the process still running) when it did not end.
bool WaitFor(pid_t pid, int seconds, int *status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, status, WNOHANG) == pid) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool HasFrame(const std::string &directory) {
    for (const auto &entry : fs::directory_iterator(directory)) {
        if (entry.path().extension() == ".bmp") {
            return true;
        }
    }
    return false;
}

// The program itself, as a user starts it, waiting in its main loop when the signal comes. The
// dummy video driver writes each picture it presents to the working directory: the first one
// shows that the main loop runs.
TEST(SetupSignalTest, SignalInTheMainLoopEndsTheSetupAtOnceAndSavesNothing) {
    for (const Signal &signal : termination_signals) {
        SCOPED_TRACE(signal.name);
        TempDir config;
        TempDir frames;
        const std::string old_main = "mouse_sensitivity 7\n";
        const std::string main_path = config.Write("default.cfg", old_main);
        const std::string extra_path = config.File("quillaven-vorn.cfg");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(frames.path().c_str()) != 0 ||
                setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1) != 0) {
                _exit(126);
            }
            execl(QV_SETUP_PATH, "quillaven-setup", "-game", "vorn", "-config", main_path.c_str(),
                  "-extraconfig", extra_path.c_str(), "-nogui", static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 3000 && !ended && !HasFrame(frames.path()); ++i) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(ended) << "the setup ended by itself, status " << status;
        ASSERT_TRUE(HasFrame(frames.path())) << "the setup never drew its main menu";
        ASSERT_EQ(kill(pid, signal.number), 0);
        if (!WaitFor(pid, 5, &status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the setup was still running five seconds after the signal";
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal.number)
            << "status " << status;
        EXPECT_EQ(ReadFileBytes(main_path), old_main);
        EXPECT_FALSE(FileExists(extra_path));
    }
}

// While the game runs the setup waits for it, with the run's private directory in TEMP. A
// signal then ends the setup at once, but the run's files are the game's: this game sends the
// signal, waits for the setup to end and only then reads its response file (and, in a test run,
// the copies of the configuration). The next start of the setup, once the game has ended,
// removes what is left.
TEST(SetupSignalTest, SignalWhileTheGameRunsLeavesTheGameItsFiles) {
    struct Case {
        Signal signal;
        const char *what;
        std::vector<SetupStep> steps;
        size_t copies; // configuration files the response file names
    };
    const std::vector<SetupStep> test_run = {"Configure Keyboard", SDL_SCANCODE_T};
    const Case cases[] = {
        {termination_signals[0], "launch", {"Save parameters and launch"}, 0},
        {termination_signals[1], "launch", {"Save parameters and launch"}, 0},
        {termination_signals[2], "launch", {"Save parameters and launch"}, 0},
        {termination_signals[0], "test run", test_run, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.signal.name) + ", " + c.what);
        ResetSetupState();
        TempDir config;
        LaunchDirs launch;
        ScopedEnv signal_env(FAKE_GAME_SIGNAL_PARENT_ENV, std::to_string(c.signal.number).c_str());
        ScopedEnv late_env(FAKE_GAME_READ_LATE_ENV, "1");
        const std::vector<std::string> args = {"quillaven-setup",
                                               "-game",
                                               "vorn",
                                               "-config",
                                               config.File("default.cfg"),
                                               "-extraconfig",
                                               config.File("quillaven-vorn.cfg"),
                                               "-nogui"};
        ChildResult result = RunSetupInChild(args, c.steps, [] { PL_EndOnTerminationSignals(); });
        EXPECT_EQ(result.exit_status, -1) << "not ended by the signal: " << result.err;
        // The record is complete once the game is about to end.
        FakeGameRun run;
        for (int i = 0;
             i < 1000 && !(ReadFakeGameRecord(launch.record_path, &run) && run.parent_ended); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(run.parent_ended) << "the setup outlived the signal";
        EXPECT_TRUE(run.has_response_file) << "the response file was gone when the game read it";
        ASSERT_EQ(run.configs.size(), c.copies);
        for (const FakeGameConfig &copy : run.configs) {
            EXPECT_TRUE(copy.exists) << copy.path << " was gone when the game read it";
        }
        EXPECT_FALSE(fs::is_empty(launch.temp.path())) << "nothing left for the game";

        // Each start removes what ended runs left; the game may take a moment to end.
        ScopedEnv no_signal(FAKE_GAME_SIGNAL_PARENT_ENV, nullptr);
        for (int start = 0; start < 50 && !fs::is_empty(launch.temp.path()); ++start) {
            ChildResult again = RunSetupInChild(
                args, {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN});
            ASSERT_EQ(again.exit_status, 0) << again.err;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(fs::is_empty(launch.temp.path())) << "the next start left the run's files";
        ResetSetupState();
    }
}

#endif

#ifdef __linux__
// The X server goes away under the window, as when the player's X session ends or a forwarded
// display drops. Xlib then ends the process itself, with status 1, from inside whatever call
// met the lost connection; on its way out nothing may wait for the display. Where the loss meets
// the program varies from run to run, so the display is lost at a range of moments after the
// window shows.
TEST(SetupDisplayLossTest, LosingTheDisplayEndsTheSetupAndSavesNothing) {
    const std::string title = std::string("Quillaven Vorn Setup ver ") + QV_VERSION;
    for (int delay_ms = 0; delay_ms < 1000; delay_ms += 100) {
        SCOPED_TRACE("display lost " + std::to_string(delay_ms) + " ms after the window showed");
        std::optional<XvfbDisplay> display(std::in_place);
        if (!display->ok()) {
            SKIP_OUTSIDE_CI() << "no display of our own: " << display->why();
        }
        TempDir config;
        const std::string old_main = "mouse_sensitivity 7\n";
        const std::string main_path = config.Write("default.cfg", old_main);
        const std::string extra_path = config.File("quillaven-vorn.cfg");
        const std::string output_path = config.File("output.txt");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (setenv("DISPLAY", display->name().c_str(), 1) != 0 ||
                setenv("SDL_VIDEODRIVER", "x11", 1) != 0 ||
                setenv("TEXTSCREEN_TERMINAL", "0", 1) != 0 ||
                freopen(output_path.c_str(), "w", stdout) == nullptr ||
                dup2(fileno(stdout), STDERR_FILENO) < 0) {
                _exit(126);
            }
            execl(QV_SETUP_PATH, "quillaven-setup", "-game", "vorn", "-config", main_path.c_str(),
                  "-extraconfig", extra_path.c_str(), "-nogui", static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (display->WaitForWindow(title, 30).empty()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the setup never showed its window, status " << status << ":\n"
                   << ReadFileBytes(output_path);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        display.reset(); // ends the X server and waits for it
        if (!WaitFor(pid, 20, &status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the setup was still running 20 seconds after its display went away:\n"
                   << ReadFileBytes(output_path);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << ":\n"
                                                                   << ReadFileBytes(output_path);
        EXPECT_EQ(ReadFileBytes(main_path), old_main);
        EXPECT_FALSE(FileExists(extra_path));
    }
}
#endif

} // namespace
