// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/full_disk.h"

#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"
#include "tests/support/mount_namespace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// write may take fewer bytes than asked, so each round goes on from `done`. Empty `bytes` succeed
// without a write.
bool WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// False, with the reason reported as a failure, when the file system was made but could not be
// filled as asked.
bool MountFull(const std::string &directory, const std::map<std::string, std::string> &files) {
    MountSmallFileSystem(directory, 64, "0700");
    for (const auto &[name, bytes] : files) {
        const int fd = open((directory + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        const bool written = fd >= 0 && WriteAll(fd, bytes);
        if (fd >= 0) {
            close(fd);
        }
        if (!written) {
            ADD_FAILURE() << "cannot write " << name << ": " << strerror(errno);
            return false;
        }
    }
    const int fd = open((directory + "/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        ADD_FAILURE() << "cannot make the filler: " << strerror(errno);
        return false;
    }
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    // Partly used pages too: not a single byte may fit anywhere.
    while (write(fd, "f", 1) > 0) {
    }
    const int error = errno;
    close(fd);
    if (error != ENOSPC) {
        ADD_FAILURE() << "the filler stopped short: " << strerror(error);
        return false;
    }
    return true;
}

} // namespace

void MountSmallFileSystem(const std::string &directory, int size_kib, const char *mode) {
    const auto cannot = [](const char *what) {
        ExitCannotRunHere(std::string("no small file system of our own (needs root): cannot ") +
                          what + ": " + strerror(errno));
    };
    if (!EnterPrivateMountNamespace()) {
        cannot("make a private mount namespace");
    }
    const std::string options =
        "size=" + std::to_string(size_kib) + "k,nr_inodes=64,mode=" + std::string(mode);
    if (mount("qv-small", directory.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        cannot("mount a tmpfs");
    }
}

void RunWithFullFileSystem(const std::string &directory,
                           const std::map<std::string, std::string> &files,
                           const std::function<void()> &body) {
    ChildResult result = RunInChild([&] {
        if (MountFull(directory, files)) {
            body();
        }
    });
    SKIP_OUTSIDE_CI_IF_CANNOT_RUN(result);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
}
