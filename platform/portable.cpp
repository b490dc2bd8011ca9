// SPDX-License-Identifier: GPL-2.0-or-later
// The calls of posix_system.h the portable way, for POSIX systems other than Linux and for a
// build without the Linux half, which tests these paths on Linux too.
#include "platform/posix_system.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/no_linux_names.h"

int PL_OpenUnnamedFile(int) {
    // A save then writes a hidden named file beside the target, which the next save of the same
    // file removes if a killed process left it there.
    errno = EOPNOTSUPP;
    return -1;
}

int PL_NameUnnamedFile(int, int, const char *) {
    return EOPNOTSUPP;
}

namespace {

// Two steps where Linux takes one: a program started in between by another thread would inherit
// the descriptor, but the setup makes its pipe and socket on the thread that starts programs.
int MakeNonBlockingAndPrivate(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
        fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
        return errno;
    }
    return 0;
}

} // namespace

int PL_NewPipe(int fds[2]) {
    int made[2];
    if (pipe(made) != 0) {
        return errno;
    }
    for (int fd : made) {
        if (const int error = MakeNonBlockingAndPrivate(fd); error != 0) {
            close(made[0]);
            close(made[1]);
            return error;
        }
    }
    fds[0] = made[0];
    fds[1] = made[1];
    return 0;
}

int PL_NewUdpSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return -1;
    }
    if (const int error = MakeNonBlockingAndPrivate(fd); error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}
