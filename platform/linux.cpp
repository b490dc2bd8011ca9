// SPDX-License-Identifier: GPL-2.0-or-later
// Linux half of the platform layer: what only Linux has, behind the calls of posix_system.h.
// portable.cpp holds the same calls the portable way.
#include "platform/posix_system.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

int PL_OpenUnnamedFile(int dirfd) {
    return openat(dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

int PL_NameUnnamedFile(int fd, int dirfd, const char *name) {
    const std::string proc_path = "/proc/self/fd/" + std::to_string(fd);
    int rc = linkat(AT_FDCWD, proc_path.c_str(), dirfd, name, AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno == ENOENT) {
        // No /proc: the direct way needs a privilege, but try it.
        rc = linkat(fd, "", dirfd, name, AT_EMPTY_PATH);
    }
    return rc == 0 ? 0 : errno;
}

int PL_NewPipe(int fds[2]) {
    return pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0 ? 0 : errno;
}

int PL_NewUdpSocket() {
    // Both properties from the start: no program started meanwhile by another thread can
    // inherit the socket.
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}
