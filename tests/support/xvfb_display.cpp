// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/xvfb_display.h"

#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

XvfbDisplay::XvfbDisplay() {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        why_ = std::string("no pipe: ") + strerror(errno);
        return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        why_ = std::string("no fork: ") + strerror(errno);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return;
    }
    if (pid == 0) {
        close(pipe_fds[0]);
        // Xvfb writes the number it found free to the descriptor once it is ready. Without
        // -noreset the server resets whenever its last client leaves, and drops every client
        // that connected meanwhile: a program opening its window just as a WaitForWindow poll
        // ends would lose its connection and show nothing.
        const std::string fd = std::to_string(pipe_fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "640x480x24",
               "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    std::string number;
    pollfd ready = {pipe_fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 20000) > 0 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
        number.push_back(c);
    }
    close(pipe_fds[0]);
    if (number.empty()) {
        why_ = "Xvfb did not start (is it installed?)";
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return;
    }
    pid_ = pid;
    name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string XvfbDisplay::WaitForWindow(const std::string &title, int seconds) const {
    // xwininfo reads titles of every encoding (xdotool misses UTF-8 ones).
    const std::string command = "DISPLAY=" + name_ + " xwininfo -root -children 2>/dev/null";
    // With the quotes in the pattern, a window titled "Setup 2" does not match "Setup".
    const std::string quoted = "\"" + title + "\"";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (FILE *pipe = popen(command.c_str(), "r")) {
            std::string window;
            char line[512];
            while (fgets(line, sizeof line, pipe) != nullptr) {
                const std::string text = line;
                const size_t id = text.find("0x");
                if (window.empty() && id != std::string::npos &&
                    text.find(quoted) != std::string::npos) {
                    window = text.substr(id, text.find(' ', id) - id);
                }
            }
            pclose(pipe);
            if (!window.empty()) {
                return window;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

bool XvfbDisplay::PressKey(const std::string &window, const char *key) const {
    const std::string command =
        "DISPLAY=" + name_ + " xdotool key --window " + window + " " + key + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}
