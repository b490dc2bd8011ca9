// SPDX-License-Identifier: GPL-2.0-or-later
// The screen in a terminal of the test's own (a pseudo-terminal), with what does not come from
// the terminal: a pad's buttons, which SDL reads without a window, and events pushed from
// another thread. Both must end the loop's wait as they do in the window.
#include "tests/support/child_process.h"
#include "textscreen/textscreen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#ifdef QV_TERMINAL_SCREEN
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

// Puts a new pseudo-terminal in place of standard input, output and error and opens the screen
// in it. Its other end (*master) stays open, unread unless the test reads it: the little the
// screen writes fits in its buffer.
bool OpenScreenInPseudoTerminal(int *master_fd = nullptr) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return false;
    }
    if (master_fd != nullptr) {
        *master_fd = master;
    }
    const winsize size = {TS_SCREEN_H, TS_SCREEN_W, 0, 0};
    if (ioctl(master, TIOCSWINSZ, &size) != 0) {
        return false;
    }
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0 || dup2(slave, STDIN_FILENO) < 0 || dup2(slave, STDOUT_FILENO) < 0 ||
        (master_fd != nullptr && dup2(slave, STDERR_FILENO) < 0)) {
        return false;
    }
    setenv("TEXTSCREEN_TERMINAL", "1", 1);
    setenv("TERM", "xterm-256color", 1);
    return TS_InitScreen() == 1 && TS_ScreenInTerminal() == 1;
}

int seen_button = -1;

int WatchPad(SDL_Event *event, void *) {
    if (event->type == SDL_JOYBUTTONDOWN) {
        seen_button = event->jbutton.button;
        return 1;
    }
    return 0;
}

// Waits as the main loop does, with no timeout, until `done`; the alarm fails a wait that never
// ends.
template <typename Done>
void WaitLikeTheMainLoop(Done done) {
    alarm(20);
    while (!done()) {
        TS_WaitForEvent(0);
        while (TS_GetEvent() >= 0) {
        }
    }
    alarm(0);
}

TEST(TerminalScreenInputTest, APadsButtonEndsTheWaitAndReachesTheHook) {
    const ChildResult result = RunInChild([] {
        ASSERT_TRUE(OpenScreenInPseudoTerminal());
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 2;
        desc.nbuttons = 4;
        desc.name = "Terminal Pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        SDL_Joystick *pad = SDL_JoystickOpen(index);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        TS_SetEventCallback(WatchPad, nullptr);
        // The press comes while the loop sleeps in its wait.
        std::thread press([pad] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            SDL_JoystickSetVirtualButton(pad, 2, SDL_PRESSED);
        });
        WaitLikeTheMainLoop([] { return seen_button >= 0; });
        press.join();
        EXPECT_EQ(seen_button, 2);
        TS_SetEventCallback(nullptr, nullptr);
        SDL_JoystickClose(pad);
        TS_ShutdownScreen();
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

TEST(TerminalScreenInputTest, AnEventPushedFromAnotherThreadEndsTheWait) {
    const ChildResult result = RunInChild([] {
        ASSERT_TRUE(OpenScreenInPseudoTerminal());
        static std::atomic<bool> seen{false};
        TS_SetEventCallback(
            [](SDL_Event *event, void *) {
                if (event->type == SDL_USEREVENT) {
                    seen = true;
                    return 1;
                }
                return 0;
            },
            nullptr);
        std::thread push([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            SDL_Event event;
            SDL_zero(event);
            event.type = SDL_USEREVENT;
            SDL_PushEvent(&event);
        });
        WaitLikeTheMainLoop([] { return seen.load(); });
        push.join();
        TS_SetEventCallback(nullptr, nullptr);
        TS_ShutdownScreen();
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

// What reached the terminal so far.
std::string ReadTerminal(int master) {
    std::string text;
    char buffer[4096];
    pollfd ready = {master, POLLIN, 0};
    while (poll(&ready, 1, 100) > 0) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

// A warning while the screen is up does not land on it: it comes once the terminal is the
// shell's again, after the screen has left.
TEST(TerminalScreenInputTest, MessagesWaitUntilTheTerminalIsGivenBack) {
    const ChildResult result = RunInChild([] {
        int master = -1;
        ASSERT_TRUE(OpenScreenInPseudoTerminal(&master));
        TS_GetScreenData()[0] = 'Q';
        TS_GetScreenData()[1] = 0x07;
        TS_RefreshScreen();
        fprintf(stderr, "a warning\n");
        fflush(stderr);
        printf("some information\n");
        fflush(stdout);
        const std::string while_open = ReadTerminal(master);
        EXPECT_NE(while_open.find('Q'), std::string::npos);
        EXPECT_EQ(while_open.find("a warning"), std::string::npos);
        EXPECT_EQ(while_open.find("some information"), std::string::npos);

        TS_ShutdownScreen();
        const std::string after = ReadTerminal(master);
        // xterm's sequence that leaves the screen of its own.
        const size_t left = after.find("\033[?1049l");
        ASSERT_NE(left, std::string::npos);
        EXPECT_NE(after.find("a warning"), std::string::npos);
        EXPECT_GT(after.find("a warning"), left);
        EXPECT_GT(after.find("some information"), left);
        EXPECT_NE(after.find("some information"), std::string::npos);
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

} // namespace
#endif
