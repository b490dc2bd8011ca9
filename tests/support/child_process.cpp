// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/child_process.h"

#include "tests/support/child_failures.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads the pipes until the child closes them, so that none can fill up and block the child.
void Drain(const int (&fds)[3], std::string *const (&sinks)[3]) {
    pollfd polled[3];
    for (int i = 0; i < 3; ++i) {
        polled[i] = {fds[i], POLLIN, 0};
    }
    int open_count = 3;
    char buffer[4096];
    while (open_count > 0) {
        if (poll(polled, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 3; ++i) {
            if (polled[i].fd < 0 || polled[i].revents == 0) {
                // poll() passes over a negative descriptor, so a closed pipe keeps its slot and
                // its index still matches its sink.
                continue;
            }
            // A hangup without data also comes here: read() then returns 0, which is how the end
            // of a pipe is noticed.
            ssize_t n = read(polled[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // End of file and errors other than EINTR both retire the pipe; without the count
                // going down the outer loop would wait forever.
                close(polled[i].fd);
                polled[i].fd = -1;
                --open_count;
            }
        }
    }
}

// Repeats after short writes and interruptions, and gives up silently on another error;
// ReportChildChecks then finds the incomplete record by its lengths.
void WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

ChildResult RunInChild(const std::function<void()> &body) {
    int out_pipe[2];
    int err_pipe[2];
    // The child's failed checks; closed on exec, so that a program started from the body cannot
    // hold it open.
    int check_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe2(check_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "RunInChild: no pipe: " << strerror(errno);
        return {-1, "", "pipe failed"};
    }
    // Text still buffered at the fork would exist in both processes, and the child's flush would
    // put the parent's copy into the captured output.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "RunInChild: no fork: " << strerror(errno);
        for (int fd :
             {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], check_pipe[0], check_pipe[1]}) {
            close(fd);
        }
        return {-1, "", "fork failed"};
    }
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(check_pipe[0]);
        // The child now writes through descriptors 1 and 2 alone, so the pipes end when those
        // close.
        close(out_pipe[1]);
        close(err_pipe[1]);
        const int checks = check_pipe[1];
        ForwardChildChecks([checks](const std::string &record) { WriteAll(checks, record); });
        body();
        fflush(stdout);
        fflush(stderr);
        // Skips exit handlers and static destructors inherited from the parent; hence the explicit
        // flushes before it.
        _exit(0);
    }
    // While the parent held a write end, Drain would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(check_pipe[1]);
    ChildResult result{-1, "", ""};
    std::string checks;
    // Comes before waitpid(): a child blocked on a full pipe could not exit.
    Drain({out_pipe[0], err_pipe[0], check_pipe[0]}, {&result.out, &result.err, &checks});
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // exit(3) gives 3, while abort() ends by a signal and gives -1.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ReportChildChecks(checks);
    return result;
}

ChildResult RunProgram(const std::string &path, const std::vector<std::string> &args) {
    return RunInChild([&] {
        std::vector<char *> argv{const_cast<char *>(path.c_str())};
        for (const std::string &a : args) {
            argv.push_back(const_cast<char *>(a.c_str()));
        }
        argv.push_back(nullptr);
        execvp(path.c_str(), argv.data());
        // Reached only when execvp() fails, since success replaces the process image.
        _exit(127);
    });
}
