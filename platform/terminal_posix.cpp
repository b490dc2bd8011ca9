// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal.h"

#include "platform/platform.h"
#include "platform/posix_system.h"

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

#include "platform/no_linux_names.h"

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

// Standard output and standard error while the screen holds the terminal: each stream's own
// descriptor as it was, and the file that takes its text meanwhile.
struct DivertedStream {
    int fd;
    int original = -1;
    int kept = -1;
};
DivertedStream diverted[2] = {{STDOUT_FILENO}, {STDERR_FILENO}};
// Read by the termination signals' handler, which may come while the main thread puts the
// output back: whichever takes it first writes the held text, once.
std::atomic<bool> output_diverted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");
FILE *screen_output = nullptr;

// Async-signal-safe: dup2(), pread(), write() and ftruncate() only.
void PutDivertedOutputBack() {
    if (!output_diverted.exchange(false)) {
        return;
    }
    for (DivertedStream &stream : diverted) {
        dup2(stream.original, stream.fd);
        char buffer[4096];
        off_t offset = 0;
        ssize_t count;
        while ((count = pread(stream.kept, buffer, sizeof buffer, offset)) > 0) {
            WriteAll(stream.fd, buffer, static_cast<size_t>(count));
            offset += count;
        }
        if (ftruncate(stream.kept, 0) == 0) {
            lseek(stream.kept, 0, SEEK_SET);
        }
    }
}

// Async-signal-safe: write(), tcsetattr() and the above only.
void RestoreHeldTerminal() {
    const int saved_errno = errno;
    WriteAll(held.fd, held.bytes, held.byte_count);
    tcsetattr(held.fd, TCSANOW, &held.mode);
    PutDivertedOutputBack();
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
    // A descriptor of its own, which the diversion of the output leaves on the terminal.
    if (held.fd < 0) {
        held.fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (held.fd < 0) {
            return errno;
        }
    }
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

FILE *PL_DivertOutput() {
    if (screen_output == nullptr) {
        for (DivertedStream &stream : diverted) {
            if (stream.original < 0) {
                stream.original = fcntl(stream.fd, F_DUPFD_CLOEXEC, 3);
            }
            if (stream.kept < 0) {
                if (FILE *file = tmpfile(); file != nullptr) {
                    stream.kept = fcntl(fileno(file), F_DUPFD_CLOEXEC, 3);
                    fclose(file);
                }
            }
            if (stream.original < 0 || stream.kept < 0) {
                return nullptr;
            }
        }
        const int screen_fd = fcntl(diverted[0].original, F_DUPFD_CLOEXEC, 3);
        screen_output = screen_fd < 0 ? nullptr : fdopen(screen_fd, "w");
        if (screen_output == nullptr) {
            return nullptr;
        }
    }
    // The program's messages flush themselves (foundation/message.h), so nothing of before is
    // left in a buffer to come out in the diverted streams.
    if (!output_diverted.load()) {
        for (DivertedStream &stream : diverted) {
            dup2(stream.kept, stream.fd);
        }
        output_diverted.store(true);
    }
    return screen_output;
}

void PL_RestoreOutput() {
    PutDivertedOutputBack();
}

void PL_ReleaseTerminal() {
    PL_SetTerminalRestore(nullptr);
}

int PL_StartTerminalSignals() {
    if (signals_started) {
        return 0;
    }
    if (wake_pipe[0] < 0) {
        if (const int error = PL_NewPipe(wake_pipe); error != 0) {
            return error;
        }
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
        return errno == EINTR ? static_cast<unsigned>(PL_TERMINAL_WOKEN) : 0u;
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
