// SPDX-License-Identifier: GPL-2.0-or-later
// The setup under the signals of a logout, a Ctrl+C in its terminal and a kill: it ends at once,
// saving nothing, and leaves no run directory behind. The window's close button still asks.
#include "platform/platform.h"
#include "setup/shell.h"
#include "tests/setup/setup_fixture.h"
#include "tests/setup/startup_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/fake_game/fake_game_record.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"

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

// While the game runs the setup waits for it, with the run's private directory in TEMP. The
// game here sends the signal to the setup itself and then waits for the setup to end.
TEST(SetupSignalTest, SignalWhileTheGameRunsEndsTheSetupAndRemovesTheRunDirectory) {
    for (const Signal &signal : termination_signals) {
        SCOPED_TRACE(signal.name);
        ResetSetupState();
        TempDir config;
        LaunchDirs launch;
        ScopedEnv signal_env(FAKE_GAME_SIGNAL_PARENT_ENV, std::to_string(signal.number).c_str());
        ChildResult result = RunSetupInChild(
            {"quillaven-setup", "-game", "vorn", "-config", config.File("default.cfg"),
             "-extraconfig", config.File("quillaven-vorn.cfg"), "-nogui"},
            {"Save parameters and launch"}, [] { PL_EndOnTerminationSignals(); });
        EXPECT_EQ(result.exit_status, -1) << "not ended by the signal: " << result.err;
        FakeGameRun run;
        ASSERT_TRUE(ReadFakeGameRecord(launch.record_path, &run)) << "the game did not run";
        EXPECT_TRUE(run.parent_ended) << "the setup outlived the signal";
        EXPECT_TRUE(fs::is_empty(launch.temp.path())) << "the run directory is left";
        ResetSetupState();
    }
}

#endif

} // namespace
