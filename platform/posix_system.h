// SPDX-License-Identifier: GPL-2.0-or-later
// Inside the platform layer only: what the POSIX half asks of the system beyond POSIX itself.
// The Linux half (linux.cpp) answers with what only Linux has; portable.cpp answers the portable
// way, on every other POSIX system and in a build without the Linux half (QV_LINUX_PLATFORM off).
#pragma once

// A new file without a name in the directory `dirfd`, open for writing with mode 0600 and closed
// in programs the setup starts: its descriptor, or -1 with errno set (EOPNOTSUPP and others where
// the system or the file system has no such files). A process killed before the file is named
// leaves nothing behind.
int PL_OpenUnnamedFile(int dirfd);

// Gives the unnamed file open as `fd` the name `name` in `dirfd`: 0 or the error.
int PL_NameUnnamedFile(int fd, int dirfd, const char *name);

// A new pipe whose two ends never block and are closed in programs the setup starts: 0 and the
// ends in `fds` (read end first), or the error.
int PL_NewPipe(int fds[2]);

// A new IPv4 UDP socket that never blocks and is closed in programs the setup starts: its
// descriptor, or -1 with errno set.
int PL_NewUdpSocket();
