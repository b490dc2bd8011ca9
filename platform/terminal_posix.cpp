// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal.h"

#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What the restore function gives back; written before it is installed, read by it alone.
struct HeldTerminal {
    int fd = -1;
    termios mode{};
    char bytes[256] = {};
    size_t byte_count = 0;
};
HeldTerminal held;

void WriteAll(int fd, const char *bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
}

// Async-signal-safe: write() and tcsetattr() only.
void RestoreHeldTerminal() {
    const int saved_errno = errno;
    WriteAll(held.fd, held.bytes, held.byte_count);
    tcsetattr(held.fd, TCSANOW, &held.mode);
    errno = saved_errno;
}

int wake_pipe[2] = {-1, -1};
std::atomic<unsigned> noted_signals{0};

constexpr int kTerminalSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
struct sigaction former_actions[3];
bool signals_started = false;

unsigned BitOf(int signal_number) {
    switch (signal_number) {
    case SIGWINCH:
        return PL_TERMINAL_RESIZED;
    case SIGTSTP:
        return PL_TERMINAL_STOP;
    default:
        return PL_TERMINAL_CONTINUED;
    }
}

void NoteSignal(int signal_number) {
    noted_signals.fetch_or(BitOf(signal_number));
    PL_WakeTerminalWait();
}

void DrainWakePipe() {
    char buffer[64];
    while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

} // namespace

bool PL_StdioIsTerminal() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

int PL_TerminalSize(int fd, int *columns, int *rows) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) {
        return errno;
    }
    *columns = size.ws_col;
    *rows = size.ws_row;
    return 0;
}

int PL_KeepTerminalMode(int fd) {
    PL_SetTerminalRestore(nullptr);
    if (tcgetattr(fd, &held.mode) != 0) {
        return errno;
    }
    held.fd = fd;
    return 0;
}

void PL_HoldTerminal(std::string_view restore_bytes) {
    PL_SetTerminalRestore(nullptr);
    held.byte_count = std::min(restore_bytes.size(), sizeof held.bytes);
    std::memcpy(held.bytes, restore_bytes.data(), held.byte_count);
    if (held.fd >= 0) {
        PL_SetTerminalRestore(RestoreHeldTerminal);
    }
}

void PL_ReleaseTerminal() {
    PL_SetTerminalRestore(nullptr);
}

int PL_StartTerminalSignals() {
    if (signals_started) {
        return 0;
    }
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return errno;
    }
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kTerminalSignals); ++i) {
        sigaction(kTerminalSignals[i], &action, &former_actions[i]);
    }
    signals_started = true;
    return 0;
}

void PL_StopTerminalSignals() {
    if (!signals_started) {
        return;
    }
    for (size_t i = 0; i < std::size(kTerminalSignals); ++i) {
        sigaction(kTerminalSignals[i], &former_actions[i], nullptr);
    }
    signals_started = false;
}

unsigned PL_TakeTerminalSignals() {
    return noted_signals.exchange(0);
}

void PL_WakeTerminalWait() {
    if (wake_pipe[1] >= 0) {
        const int saved_errno = errno;
        const char byte = 1;
        // A full pipe wakes the wait already.
        [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);
        errno = saved_errno;
    }
}

unsigned PL_WaitTerminal(int fd, int timeout_ms) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const int ready = poll(fds, wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
    if (ready < 0) {
        // A signal came between the pipe's last look and the poll: its byte is in the pipe.
        return errno == EINTR ? PL_TERMINAL_WOKEN : 0;
    }
    unsigned result = 0;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        result |= PL_TERMINAL_INPUT;
    }
    if (wake_pipe[0] >= 0 && (fds[1].revents & POLLIN) != 0) {
        DrainWakePipe();
        result |= PL_TERMINAL_WOKEN;
    }
    return result;
}

void PL_StopProgram() {
    struct sigaction stop {};
    struct sigaction ours {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(SIGTSTP);
    // Here once SIGCONT has come.
    sigaction(SIGTSTP, &ours, nullptr);
}
